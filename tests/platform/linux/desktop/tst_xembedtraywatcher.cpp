// XEmbedTrayWatcher under Xvfb, on Qt's own connection. Another client plays
// the tray: a tray announces itself by taking the selection
// _NET_SYSTEM_TRAY_S<screen> for a window of its own.

#include "platform/linux/desktop/XEmbedTrayWatcher.h"
#include "support/XPeer.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <cstring>

using platform::XEmbedTrayWatcher;
using xpeer::XPeer;

namespace {

xcb_atom_t internAtom(XPeer &peer, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        peer.connection(), xcb_intern_atom(peer.connection(), 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The peer owns the selection with a window of its own (none: gives it up).
void setOwner(XPeer &peer, const char *selection, bool owned)
{
    const xcb_window_t owner =
        owned ? peer.createWindow(QRect(0, 0, 1, 1), true) : xcb_window_t(XCB_WINDOW_NONE);
    xcb_set_selection_owner(peer.connection(), owner, internAtom(peer, selection), XCB_CURRENT_TIME);
    peer.sync();
}

const char *const trayOfThisScreen = "_NET_SYSTEM_TRAY_S0";

bool trayOwned(XPeer &peer)
{
    xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
        peer.connection(), xcb_get_selection_owner(peer.connection(), internAtom(peer, trayOfThisScreen)),
        nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

} // namespace

class XEmbedTrayWatcherTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(XEmbedTrayWatcher::canWatch());
        // The tray of the case before went with its connection, which the
        // server may notice only a moment later.
        XPeer peer;
        QTRY_VERIFY(!trayOwned(peer));
    }

    // The watcher wakes for its tray's selection only, and an event about
    // any other leaves it watching.
    void reportsTheTrayOfItsScreenOnly_data()
    {
        QTest::addColumn<QByteArray>("selection");
        QTest::addColumn<bool>("owned");
        QTest::newRow("another screen's tray") << QByteArray("_NET_SYSTEM_TRAY_S1") << true;
        QTest::newRow("the clipboard") << QByteArray("CLIPBOARD") << true;
        QTest::newRow("its tray's selection given up unowned") << QByteArray(trayOfThisScreen) << false;
    }
    void reportsTheTrayOfItsScreenOnly()
    {
        QFETCH(QByteArray, selection);
        QFETCH(bool, owned);
        XPeer other, tray;
        XEmbedTrayWatcher watcher;
        QSignalSpy appeared(&watcher, &XEmbedTrayWatcher::appeared);
        QVERIFY(!watcher.trayPresent());

        setOwner(other, selection.constData(), owned);
        QTest::qWait(300);
        QCOMPARE(appeared.count(), 0);
        QVERIFY(!watcher.trayPresent());

        setOwner(tray, trayOfThisScreen, true);
        QTRY_COMPARE(appeared.count(), 1);
        QVERIFY(watcher.trayPresent());
    }

    // The first tray is reported once; one that takes over from it later is
    // Qt's to dock into.
    void reportsTheFirstTrayOnce()
    {
        XEmbedTrayWatcher watcher;
        QSignalSpy appeared(&watcher, &XEmbedTrayWatcher::appeared);
        XPeer first;
        setOwner(first, trayOfThisScreen, true);
        QTRY_COMPARE(appeared.count(), 1);
        XPeer second;
        setOwner(second, trayOfThisScreen, true);
        QTest::qWait(300);
        QCOMPARE(appeared.count(), 1);
    }

    // A tray there before the watcher is found by asking.
    void aTrayAlreadyThereIsPresent()
    {
        XPeer tray;
        setOwner(tray, trayOfThisScreen, true);
        XEmbedTrayWatcher watcher;
        QVERIFY(watcher.trayPresent());
    }
};

QTEST_MAIN(XEmbedTrayWatcherTest)
#include "tst_xembedtraywatcher.moc"
