// X11Desktop under Xvfb. Xvfb runs no window manager, so the test plays the
// other application (its windows on a connection of its own) and, where a
// case needs one, the window manager: it publishes the EWMH support
// properties and takes the root's substructure redirect, which is how a
// window manager receives _NET_ACTIVE_WINDOW requests.

#include "platform/desktop.h"

#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

// Named, not anonymous: the test class below holds one, and a unity build
// compiles this file as if it were a header.
namespace x11desktoptest {

template <typename T> struct FreeDeleter {
    void operator()(T *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

// A second X client: the application that was in front, and the window manager.
class OtherClient {
public:
    OtherClient() : connection_(xcb_connect(nullptr, nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~OtherClient() { xcb_disconnect(connection_); }
    bool usable() const { return !xcb_connection_has_error(connection_); }

    xcb_atom_t atom(const char *name)
    {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    xcb_window_t window(bool mapped)
    {
        const xcb_window_t id = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, root_, 10, 10, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (mapped)
            xcb_map_window(connection_, id);
        sync();
        return id;
    }

    void setWindows(xcb_window_t on, const char *name, std::initializer_list<uint32_t> values)
    {
        setList(on, atom(name), XCB_ATOM_WINDOW, values);
    }
    void setList(xcb_window_t on, xcb_atom_t name, xcb_atom_t type, std::initializer_list<uint32_t> values)
    {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, on, name, type, 32, uint32_t(values.size()),
                            std::data(values));
        sync();
    }
    void deleteProperty(xcb_window_t on, const char *name)
    {
        xcb_delete_property(connection_, on, atom(name));
        sync();
    }

    void focus(xcb_window_t window)
    {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        sync();
    }
    xcb_window_t focused()
    {
        Reply<xcb_get_input_focus_reply_t> reply(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        return reply ? reply->focus : xcb_window_t(XCB_NONE);
    }

    // Plays a window manager that supports activation requests. A stale one
    // leaves its check window without the property that points back at itself.
    void beWindowManager(bool live, bool supportsActivation)
    {
        const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &redirect);
        const xcb_window_t check = window(false);
        setWindows(root_, "_NET_SUPPORTING_WM_CHECK", {check});
        if (live)
            setWindows(check, "_NET_SUPPORTING_WM_CHECK", {check});
        const xcb_atom_t supported = supportsActivation ? atom("_NET_ACTIVE_WINDOW") : atom("_NET_WM_STATE");
        setList(root_, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, {supported});
    }

    // The _NET_ACTIVE_WINDOW requests that reached the window manager so far.
    QList<xcb_client_message_event_t> activationRequests()
    {
        sync(); // every event sent before this is now queued
        QList<xcb_client_message_event_t> requests;
        const xcb_atom_t activeWindow = atom("_NET_ACTIVE_WINDOW");
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                if (message->type == activeWindow)
                    requests << *message;
            }
            std::free(event);
        }
        return requests;
    }

    void sync()
    {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    xcb_connection_t *connection() const { return connection_; }
    xcb_window_t root() const { return root_; }

private:
    xcb_connection_t *connection_;
    xcb_window_t root_ = XCB_NONE;
};

} // namespace x11desktoptest

using x11desktoptest::OtherClient;

class TestX11Desktop : public QObject {
    Q_OBJECT

    std::unique_ptr<OtherClient> other_;

private Q_SLOTS:
    void init()
    {
        other_ = std::make_unique<OtherClient>();
        QVERIFY(other_->usable());
    }

    void cleanup()
    {
        // The window manager's properties outlive its connection: take them away.
        for (const char *name : {"_NET_ACTIVE_WINDOW", "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED"})
            other_->deleteProperty(other_->root(), name);
        other_.reset();
    }

    // Without _NET_ACTIVE_WINDOW (absent or None) only a session without a
    // window manager has a window in front: the one holding the focus.
    void frontmostWithoutActiveWindow_data()
    {
        QTest::addColumn<bool>("propertyIsNone");
        QTest::addColumn<bool>("windowFocused");
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("no property, focus follows pointer") << false << false << false;
        QTest::newRow("None, focus follows pointer") << true << false << false;
        QTest::newRow("no property, window focused") << false << true << false;
        QTest::newRow("None, window focused") << true << true << false;
        QTest::newRow("no property, window focused, window manager") << false << true << true;
    }

    void frontmostWithoutActiveWindow()
    {
        QFETCH(bool, propertyIsNone);
        QFETCH(bool, windowFocused);
        QFETCH(bool, windowManager);
        if (propertyIsNone)
            other_->setWindows(other_->root(), "_NET_ACTIVE_WINDOW", {XCB_NONE});
        if (windowManager)
            other_->beWindowManager(true, true);
        const xcb_window_t focused = other_->window(true);
        const xcb_window_t elsewhere = other_->window(true);
        other_->focus(windowFocused ? focused : xcb_window_t(XCB_INPUT_FOCUS_POINTER_ROOT));
        auto desktop = platform::createDesktop();
        auto previous = desktop->frontmostApplication();

        if (!windowFocused || windowManager) {
            QVERIFY(!previous);
            return;
        }
        // It is the focused window: activating it gives the focus back.
        QVERIFY(previous);
        other_->focus(elsewhere);
        desktop->activate(*previous);
        QCOMPARE(other_->focused(), focused);
    }

    // With no window manager the remembered window gets the focus back, if
    // it can still take it.
    void activateWithoutWindowManager_data()
    {
        QTest::addColumn<QString>("fate");
        QTest::addColumn<bool>("refocused");
        QTest::newRow("still shown") << "shown" << true;
        QTest::newRow("unmapped since") << "unmapped" << false;
        QTest::newRow("destroyed since") << "destroyed" << false;
    }

    void activateWithoutWindowManager()
    {
        QFETCH(QString, fate);
        QFETCH(bool, refocused);
        const xcb_window_t front = other_->window(true);
        const xcb_window_t elsewhere = other_->window(true);
        other_->setWindows(other_->root(), "_NET_ACTIVE_WINDOW", {front});
        auto desktop = platform::createDesktop();
        auto previous = desktop->frontmostApplication();
        QVERIFY(previous);

        if (fate == QLatin1String("unmapped"))
            xcb_unmap_window(other_->connection(), front);
        else if (fate == QLatin1String("destroyed"))
            xcb_destroy_window(other_->connection(), front);
        other_->focus(elsewhere);

        desktop->activate(*previous);
        QCOMPARE(other_->focused(), refocused ? front : elsewhere);
        QVERIFY(other_->activationRequests().isEmpty());
    }

    // A window manager is asked, as a pager would ask, and focus is left to it;
    // one that has gone or does not handle activation is not asked.
    void activateThroughWindowManager_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("supportsActivation");
        QTest::addColumn<bool>("asked");
        QTest::newRow("window manager activates") << true << true << true;
        QTest::newRow("window manager has gone") << false << true << false;
        QTest::newRow("window manager without activation") << true << false << false;
    }

    void activateThroughWindowManager()
    {
        QFETCH(bool, live);
        QFETCH(bool, supportsActivation);
        QFETCH(bool, asked);
        const xcb_window_t front = other_->window(true);
        const xcb_window_t elsewhere = other_->window(true);
        other_->setWindows(other_->root(), "_NET_ACTIVE_WINDOW", {front});
        other_->beWindowManager(live, supportsActivation);
        other_->focus(elsewhere);
        auto desktop = platform::createDesktop();
        auto previous = desktop->frontmostApplication();
        QVERIFY(previous);

        desktop->activate(*previous);
        const auto requests = other_->activationRequests();
        if (asked) {
            QCOMPARE(requests.size(), 1);
            QCOMPARE(requests[0].window, front);
            QCOMPARE(requests[0].format, uint8_t(32));
            QCOMPARE(requests[0].data.data32[0], 2u); // source: pager
            QCOMPARE(other_->focused(), elsewhere);
        } else {
            QVERIFY(requests.isEmpty());
            QCOMPARE(other_->focused(), front);
        }
    }

    void activateIgnoringOtherAppsFocusesOwnWindow()
    {
        auto desktop = platform::createDesktop();
        const xcb_window_t elsewhere = other_->window(true);
        other_->focus(elsewhere);
        desktop->activateIgnoringOtherApps(); // no window of ours yet: nothing to do

        QWidget own;
        own.resize(300, 200);
        own.show();
        QVERIFY(QTest::qWaitForWindowExposed(&own));
        QCOMPARE(other_->focused(), elsewhere);

        desktop->activateIgnoringOtherApps();
        QTRY_COMPARE(other_->focused(), xcb_window_t(own.winId()));
    }

    // A window of ours brought to the front while another program has the
    // focus: with a window manager it is asked as a pager asks, which
    // focus-stealing prevention lets through; without one, focus is set.
    void bringToFrontAsksAsThePager()
    {
        auto desktop = platform::createDesktop();
        QWidget own;
        own.resize(300, 200);
        own.show();
        QVERIFY(QTest::qWaitForWindowExposed(&own));
        const xcb_window_t elsewhere = other_->window(true);
        other_->focus(elsewhere);

        desktop->bringToFront(own);
        QTRY_COMPARE(other_->focused(), xcb_window_t(own.winId()));

        other_->focus(elsewhere);
        other_->beWindowManager(true, true);
        own.hide();
        desktop->bringToFront(own);
        QVERIFY(own.isVisible());
        const auto requests = other_->activationRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].window, xcb_window_t(own.winId()));
        QCOMPARE(requests[0].data.data32[0], 2u); // source: pager
    }
};

QTEST_MAIN(TestX11Desktop)
#include "tst_x11desktop.moc"
