/*
 * Maps an X keysym to the private-range character macOS gives the same key. The F-keys are
 * computed as an offset from one base, the rest looked up in a switch, and a keysym matched by
 * neither gives a null QChar. The lookup depends on the keysym alone and keeps no state.
 */
#include "platform/linux/input/X11FunctionKeyCharacters.h"

namespace platform {

namespace {

// The macOS code points, named as AppKit names them.
enum : char16_t {
    upArrow = 0xF700,
    downArrow = 0xF701,
    leftArrow = 0xF702,
    rightArrow = 0xF703,
    // F35 lands on 0xF704 + 34 = 0xF726, the last value before insert, so the computed run meets
    // no other constant.
    f1 = 0xF704, // F1 … F35 follow one another
    insert = 0xF727,
    deleteForward = 0xF728,
    home = 0xF729,
    begin = 0xF72A,
    end = 0xF72B,
    pageUp = 0xF72C,
    pageDown = 0xF72D,
    printScreen = 0xF72E,
    scrollLock = 0xF72F,
    pause = 0xF730,
    sysReq = 0xF731,
    breakKey = 0xF732,
    stop = 0xF734,
    menu = 0xF735,
    clearLine = 0xF739,
    select = 0xF741,
    execute = 0xF742,
    undo = 0xF743,
    redo = 0xF744,
    find = 0xF745,
    help = 0xF746,
};

} // namespace

QChar functionKeyCharacter(xkb_keysym_t keysym)
{
    // The subtraction relies on the keysyms F1 to F35 being consecutive: F5 gives 0xF704 + 4 =
    // 0xF708. The keypad's own KP_F1 to KP_F4 lie outside this range and end up null.
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F35)
        return QChar(char16_t(f1 + (keysym - XKB_KEY_F1)));
    switch (keysym) {
    case XKB_KEY_Up:
    // The KP_ variants are what the keypad sends while Num Lock is off; its digit keysyms match no
    // case here.
    case XKB_KEY_KP_Up:
        return QChar(upArrow);
    case XKB_KEY_Down:
    case XKB_KEY_KP_Down:
        return QChar(downArrow);
    case XKB_KEY_Left:
    case XKB_KEY_KP_Left:
        return QChar(leftArrow);
    case XKB_KEY_Right:
    case XKB_KEY_KP_Right:
        return QChar(rightArrow);
    case XKB_KEY_Insert:
    case XKB_KEY_KP_Insert:
        return QChar(insert);
    // Only the keypad's Delete is matched, since xkbcommon already gives XKB_KEY_Delete a text,
    // U+007F.
    case XKB_KEY_KP_Delete:
        return QChar(deleteForward);
    case XKB_KEY_Home:
    case XKB_KEY_KP_Home:
        return QChar(home);
    case XKB_KEY_Begin:
    case XKB_KEY_KP_Begin:
        return QChar(begin);
    case XKB_KEY_End:
    case XKB_KEY_KP_End:
        return QChar(end);
    // Prior and Next are X's names for Page Up and Page Down; XKB_KEY_Page_Up has the same value,
    // so a case for it would be a duplicate and not compile.
    case XKB_KEY_Prior:
    case XKB_KEY_KP_Prior:
        return QChar(pageUp);
    case XKB_KEY_Next:
    case XKB_KEY_KP_Next:
        return QChar(pageDown);
    case XKB_KEY_Print:
        return QChar(printScreen);
    case XKB_KEY_Scroll_Lock:
        return QChar(scrollLock);
    case XKB_KEY_Pause:
        return QChar(pause);
    case XKB_KEY_Sys_Req:
        return QChar(sysReq);
    case XKB_KEY_Break:
        return QChar(breakKey);
    case XKB_KEY_Cancel:
        return QChar(stop);
    case XKB_KEY_Menu:
        return QChar(menu);
    case XKB_KEY_Clear:
        return QChar(clearLine);
    case XKB_KEY_Select:
        return QChar(select);
    case XKB_KEY_Execute:
        return QChar(execute);
    case XKB_KEY_Undo:
        return QChar(undo);
    case XKB_KEY_Redo:
        return QChar(redo);
    case XKB_KEY_Find:
        return QChar(find);
    case XKB_KEY_Help:
        return QChar(help);
    default:
        // U+0000, which callers can tell from a real result with isNull().
        return QChar();
    }
}

} // namespace platform
