// The unlock word on the keys marked with its letters, whatever layout the
// session has active: the decoder reads each key in the active layout and in
// the keymap's first Latin layout, and the matcher counts either. Keymaps are
// compiled from their names, as the display server hands them over.

#include "main/lock/UnlockMatcher.h"
#include "platform/linux/input/evdev/EvdevKeyDecoder.h"

#include <QTest>

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <memory>

using platform::EvdevKeyDecoder;

namespace {

// The keymap text of `layouts` ("ru,us"), with `active` as the locked layout.
platform::EvdevSessionKeymap sessionKeymap(const QByteArray &layouts, std::uint32_t active)
{
    platform::EvdevSessionKeymap session;
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                       &xkb_context_unref);
    if (!context)
        return session;
    const xkb_rule_names names{"evdev", "pc105", layouts.constData(), nullptr, nullptr};
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), &xkb_keymap_unref);
    if (!keymap)
        return session;
    if (char *text = xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1)) {
        session.text = text;
        std::free(text);
    }
    session.layout = active;
    return session;
}

struct Typed {
    QString characters; // what the active layout typed
    bool unlocked = false;
};

// Presses and releases each key (negative: only its release, positive with
// a release following: a tap), feeding every key-down through the matcher.
Typed typeKeys(EvdevKeyDecoder &decoder, const QList<int> &keys)
{
    Typed result;
    QString record;
    for (int key : keys) {
        const auto code = static_cast<std::uint16_t>(std::abs(key));
        if (key < 0) {
            decoder.noteKey(code, false);
            continue;
        }
        if (!decoder.isModifierKey(code)) {
            const QString characters = decoder.charactersIgnoringModifiers(code);
            result.characters += characters;
            const UnlockStep step =
                unlockStep(record, QStringLiteral("kelp"), characters, decoder.latinCharacters(code));
            record = step.typed;
            result.unlocked = result.unlocked || step.unlock;
        }
        decoder.noteKey(code, true);
    }
    return result;
}

const QList<int> kelp{KEY_K, -KEY_K, KEY_E, -KEY_E, KEY_L, -KEY_L, KEY_P, -KEY_P};

} // namespace

class TestEvdevKeyDecoder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wordOnItsMarkedKeys_data();
    void wordOnItsMarkedKeys();
    void latinNotReadTwiceInTheLatinLayout();
};

void TestEvdevKeyDecoder::wordOnItsMarkedKeys_data()
{
    QTest::addColumn<QByteArray>("layouts");
    QTest::addColumn<int>("active");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("capsLock");
    QTest::addColumn<QString>("characters"); // in the active layout
    QTest::addColumn<bool>("unlocks");

    const QList<int> shifted{KEY_LEFTSHIFT, KEY_K,  -KEY_K, KEY_E,  -KEY_E,
                             KEY_L,         -KEY_L, KEY_P,  -KEY_P, -KEY_LEFTSHIFT};
    // Latin layouts type the word themselves.
    QTest::newRow("us") << QByteArray("us") << 0 << kelp << false << QStringLiteral("kelp") << true;
    QTest::newRow("de") << QByteArray("de") << 0 << kelp << false << QStringLiteral("kelp") << true;
    QTest::newRow("fr") << QByteArray("fr") << 0 << kelp << false << QStringLiteral("kelp") << true;
    // Layouts of other scripts, with a Latin layout beside them: first or
    // second, the one active being the other script.
    QTest::newRow("ru,us") << QByteArray("ru,us") << 0 << kelp << false << QStringLiteral("лудз") << true;
    QTest::newRow("us,ru, ru active")
        << QByteArray("us,ru") << 1 << kelp << false << QStringLiteral("лудз") << true;
    QTest::newRow("gr,us") << QByteArray("gr,us") << 0 << kelp << false << QStringLiteral("κελπ") << true;
    QTest::newRow("us,gr, gr active")
        << QByteArray("us,gr") << 1 << kelp << false << QStringLiteral("κελπ") << true;
    QTest::newRow("il,us") << QByteArray("il,us") << 0 << kelp << false << QStringLiteral("לקךפ") << true;
    QTest::newRow("us,il, il active")
        << QByteArray("us,il") << 1 << kelp << false << QStringLiteral("לקךפ") << true;
    QTest::newRow("ua,us") << QByteArray("ua,us") << 0 << kelp << false << QStringLiteral("лудз") << true;
    QTest::newRow("us,ua, ua active")
        << QByteArray("us,ua") << 1 << kelp << false << QStringLiteral("лудз") << true;
    // The Latin layout is not the first: the first that has Latin letters.
    QTest::newRow("ru,de,us") << QByteArray("ru,de,us") << 0 << kelp << false << QStringLiteral("лудз")
                              << true;
    // Shift and Caps Lock carry over to the Latin layout, whose capitals the
    // matcher counts as the small letters.
    QTest::newRow("ru,us, shift held")
        << QByteArray("ru,us") << 0 << shifted << false << QStringLiteral("ЛУДЗ") << true;
    QTest::newRow("us,ru, caps lock")
        << QByteArray("us,ru") << 1 << kelp << true << QStringLiteral("ЛУДЗ") << true;
    // Control and Alt change nothing in either layout.
    QTest::newRow("ru,us, control and alt held")
        << QByteArray("ru,us") << 0 << QList<int>{KEY_LEFTCTRL, KEY_K, -KEY_K, KEY_E, -KEY_E, -KEY_LEFTCTRL,
                                                  KEY_LEFTALT,  KEY_L, -KEY_L, KEY_P, -KEY_P, -KEY_LEFTALT}
        << false << QStringLiteral("лудз") << true;
    // A wrong key between breaks the word in the Latin reading too.
    QTest::newRow("ru,us, wrong key between")
        << QByteArray("ru,us") << 0
        << QList<int>{KEY_K, -KEY_K, KEY_E, -KEY_E, KEY_X, -KEY_X, KEY_L, -KEY_L, KEY_P} << false
        << QStringLiteral("лучдз") << false;
    // A keymap with no Latin layout has no keys for the word at all.
    QTest::newRow("ru alone") << QByteArray("ru") << 0 << kelp << false << QStringLiteral("лудз") << false;
}

void TestEvdevKeyDecoder::wordOnItsMarkedKeys()
{
    QFETCH(QByteArray, layouts);
    QFETCH(int, active);
    QFETCH(QList<int>, keys);
    QFETCH(bool, capsLock);
    QFETCH(QString, characters);
    QFETCH(bool, unlocks);
    const platform::EvdevSessionKeymap session = sessionKeymap(layouts, static_cast<std::uint32_t>(active));
    QVERIFY2(!session.text.isEmpty(), "no keymap for these layouts (xkb-data)");
    EvdevKeyDecoder decoder(session);
    QVERIFY(decoder.isReady());
    decoder.reset(capsLock, false);

    const Typed typed = typeKeys(decoder, keys);
    QCOMPARE(typed.characters, characters);
    QCOMPARE(typed.unlocked, unlocks);
}

void TestEvdevKeyDecoder::latinNotReadTwiceInTheLatinLayout()
{
    // Where the active layout is the Latin one there is no second reading.
    for (const auto &[layouts, active] : {std::pair{QByteArray("us"), 0}, std::pair{QByteArray("us,ru"), 0},
                                          std::pair{QByteArray("ru,us"), 1}}) {
        EvdevKeyDecoder decoder(sessionKeymap(layouts, static_cast<std::uint32_t>(active)));
        QVERIFY(decoder.isReady());
        decoder.reset(false, false);
        QCOMPARE(decoder.charactersIgnoringModifiers(KEY_K), QStringLiteral("k"));
        QCOMPARE(decoder.latinCharacters(KEY_K), QString());
    }
}

QTEST_APPLESS_MAIN(TestEvdevKeyDecoder)
#include "tst_evdevkeydecoder.moc"
