/*
 * Takes slave input devices away from other clients with XInput 2 grabs and gives them back. The
 * device list is requested early and read by the next grab call, which then asks for each wanted
 * device and notes those the server granted. That list of held devices decides what later calls
 * skip and what the release methods ungrab. If the extension check in the constructor fails, the
 * opcode stays 0 and no device is ever asked for.
 */
#include "platform/linux/input/X11DeviceGrabs.h"

#include "platform/linux/x11/XcbReply.h"

#include <xcb/xinput.h>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

constexpr std::uint32_t deviceEventMask =
    XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE |
    XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_BUTTON_RELEASE |
    XCB_INPUT_XI_EVENT_MASK_MOTION;

} // namespace

X11DeviceGrabs::X11DeviceGrabs(xcb_connection_t *connection, xcb_window_t root)
    : connection_(connection), root_(root)
{
    const xcb_query_extension_reply_t *xinput = xcb_get_extension_data(connection_, &xcb_input_id);
    if (!xinput || !xinput->present)
        return;
    XcbReply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        connection_, xcb_input_xi_query_version(connection_, 2, 2), nullptr));
    if (!version || version->major_version < 2)
        return;
    opcode_ = xinput->major_opcode;
    // The request expects the mask words directly behind the header in memory; the header's 1 is
    // their number. Hierarchy events can be selected only for all devices together, hence the
    // device id.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } hierarchy{{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY};
    xcb_input_xi_select_events(connection_, root_, 1, &hierarchy.head);
}

void X11DeviceGrabs::askForDevices()
{
    // A question still unanswered is kept, since overwriting its cookie would leave a reply nobody
    // collects.
    if (isAvailable() && !askedDevices_)
        askedDevices_ = xcb_input_xi_query_device(connection_, XCB_INPUT_DEVICE_ALL);
}

void X11DeviceGrabs::grabAll(xcb_cursor_t cursor, bool pointers)
{
    if (!isAvailable())
        return;
    askForDevices();
    // There is a cookie here in any case: either an earlier one was pending or the call above has
    // just sent the question. It is cleared at once, because a reply can be fetched only once.
    const xcb_input_xi_query_device_cookie_t listCookie = *askedDevices_;
    askedDevices_.reset();
    XcbReply<xcb_input_xi_query_device_reply_t> devices(
        xcb_input_xi_query_device_reply(connection_, listCookie, nullptr));
    if (!devices)
        return;
    // Every grab is asked for before any answer is read: one wait on the
    // server for all devices, not one each.
    struct Asked {
        xcb_input_device_id_t id;
        // False for a floating device too, so releasePointers leaves that one held.
        bool pointer;
        xcb_input_xi_grab_device_cookie_t cookie;
    };
    std::vector<Asked> asked;
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem;
         xcb_input_xi_device_info_next(&it)) {
        const xcb_input_xi_device_info_t &device = *it.data;
        // A device floating already moves no pointer: it is held in any case.
        const bool pointer = device.type == XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER;
        const bool wanted = device.type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD ||
                            device.type == XCB_INPUT_DEVICE_TYPE_FLOATING_SLAVE || (pointer && pointers);
        // Skipping devices already held lets this run again after a hierarchy change: with
        // keyboard 9 held and keyboard 12 new, only 12 is asked for.
        if (!wanted || !device.enabled ||
            std::any_of(grabbed_.begin(), grabbed_.end(),
                        [&](const Held &held) { return held.id == device.deviceid; }))
            continue;
        std::uint32_t mask = deviceEventMask;
        asked.push_back(
            {device.deviceid, pointer,
             xcb_input_xi_grab_device(connection_, root_, XCB_CURRENT_TIME, cursor, device.deviceid,
                                      XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                      XCB_INPUT_GRAB_OWNER_NO_OWNER, 1, &mask)});
    }
    for (const Asked &grab : asked) {
        XcbReply<xcb_input_xi_grab_device_reply_t> reply(
            xcb_input_xi_grab_device_reply(connection_, grab.cookie, nullptr));
        // A refused device is not noted, so it is never ungrabbed here and the next grabAll tries
        // it again.
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS)
            grabbed_.push_back({grab.id, grab.pointer});
    }
}

void X11DeviceGrabs::releaseAll()
{
    // A reply that is neither read nor discarded would stay stored in the connection.
    if (askedDevices_) {
        xcb_discard_reply(connection_, askedDevices_->sequence);
        askedDevices_.reset();
    }
    // These requests are only queued; they leave with the connection's next flush or wait for a
    // reply.
    for (const Held &held : grabbed_)
        xcb_input_xi_ungrab_device(connection_, XCB_CURRENT_TIME, held.id);
    grabbed_.clear();
}

void X11DeviceGrabs::releasePointers()
{
    // The predicate also sends the ungrab, which works because it runs once for each element.
    // Keyboards stay in the list and stay grabbed.
    std::erase_if(
        grabbed_,
        [this](const Held &held) {
            if (held.pointer)
                xcb_input_xi_ungrab_device(connection_, XCB_CURRENT_TIME, held.id);
            return held.pointer;
        });
}

} // namespace platform
