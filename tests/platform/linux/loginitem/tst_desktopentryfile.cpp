/*
 * Checks that a desktop entry file can be parsed, read and edited while the text that is not
 * edited keeps its bytes. Parsed text is written straight back in one test, queried by group and
 * key in another, and changed through one key in the third. Each test works on byte arrays in
 * memory, so no file is touched and no state passes between cases. The rows come from the function
 * of the same name ending in _data, which Qt Test runs first to fill the columns that QFETCH then
 * reads by name.
 */
#include "platform/linux/loginitem/DesktopEntryFile.h"

#include <QTest>

using platform::DesktopEntryFile;

class TestDesktopEntryFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void untouchedTextComesBackUnchanged_data();
    void untouchedTextComesBackUnchanged();
    void readsValues_data();
    void readsValues();
    void setValueKeepsOtherLines_data();
    void setValueKeepsOtherLines();
};

void TestDesktopEntryFile::untouchedTextComesBackUnchanged_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("comments, blanks, two groups")
        << QByteArray("# mine\n\n[Desktop Entry]\nName=Q\nName[de]=Ü\n"
                      "\n[Desktop Action x]\nExec=x\n");
    // The missing newline has to be remembered, because writing one after the last line would
    // already count as a change.
    QTest::newRow("no final newline") << QByteArray("[Desktop Entry]\nType=Application");
    QTest::newRow("odd spacing and garbage") << QByteArray("[Desktop Entry]\n  Name =  Q  \nnot a key\n\n\n");
    // The carriage return belongs to the line as it was read, so it must come back before each
    // newline.
    QTest::newRow("carriage returns") << QByteArray("[Desktop Entry]\r\nName=Q\r\n");
}

void TestDesktopEntryFile::untouchedTextComesBackUnchanged()
{
    QFETCH(QByteArray, text);
    // No setter runs between parsing and writing, so a difference here comes from those two steps
    // alone.
    QCOMPARE(DesktopEntryFile::parse(text).toText(), text);
}

void TestDesktopEntryFile::readsValues_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("present");

    const QByteArray head("[Desktop Entry]\n");
    QTest::newRow("plain") << head + "Name=Quellpad\n"
                           << "Name"
                           << "Quellpad" << true;
    QTest::newRow("space around equals") << head + "Name  =  Quellpad\n"
                                         << "Name"
                                         << "Quellpad" << true;
    // There are two layers of escaping here. The C++ literal puts \sa\\b\nc\td into the file, and
    // reading turns that into space, a, one backslash, b, line feed, c, tab, d.
    QTest::newRow("escapes") << head + "Comment=\\sa\\\\b\\nc\\td\n"
                             << "Comment"
                             << " a\\b\nc\td" << true;
    // Splitting lists is not part of reading a value, so the backslash before the semicolon
    // survives for whoever splits it.
    QTest::newRow("list separator left alone") << head + "Keywords=a\\;b;\n"
                                               << "Keywords"
                                               << "a\\;b;" << true;
    // The expected "" is empty but not null, unlike the QString() of the absent rows. The test
    // tells the two apart.
    QTest::newRow("empty value is present") << head + "Hidden=\n"
                                            << "Hidden"
                                            << "" << true;
    QTest::newRow("last repeat wins") << head + "Hidden=true\nHidden=false\n"
                                      << "Hidden"
                                      << "false" << true;
    QTest::newRow("localised key is another key") << head + "Name[de]=Q\n"
                                                  << "Name" << QString() << false;
    // The key exists in the text, but under a later group header, so a lookup in the main group
    // must miss it.
    QTest::newRow("other group") << head + "[Desktop Action a]\nName=A\n"
                                 << "Name" << QString() << false;
    QTest::newRow("comment") << head + "#Name=A\n"
                             << "Name" << QString() << false;
}

void TestDesktopEntryFile::readsValues()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, present);
    const auto file = DesktopEntryFile::parse(text);
    QCOMPARE(file.contains(DesktopEntryFile::mainGroup(), key), present);
    const QString read = file.value(DesktopEntryFile::mainGroup(), key);
    QCOMPARE(read, value);
    // QString compares null and empty as equal, so the comparison above cannot tell an absent key
    // from an empty one. This line can.
    QCOMPARE(read.isNull(), !present);
}

void TestDesktopEntryFile::setValueKeepsOtherLines_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // The edited line is written afresh without its spaces around the equals sign. The comment and
    // the neighbouring key stay as they were.
    QTest::newRow("replaces in place")
        << QByteArray("[Desktop Entry]\n# keep\nHidden = true\nName=Q\n") << "Hidden"
        << "false" << QByteArray("[Desktop Entry]\n# keep\nHidden=false\nName=Q\n");
    // Changing both repeats gives the same answer to a reader that takes the first one and to a
    // reader that takes the last.
    QTest::newRow("replaces every repeat")
        << QByteArray("[Desktop Entry]\nHidden=true\nHidden=true\n") << "Hidden"
        << "false" << QByteArray("[Desktop Entry]\nHidden=false\nHidden=false\n");
    // The new line goes before the blank line that separates the groups, so it stays visually with
    // its own group.
    QTest::newRow("adds after the group's last entry")
        << QByteArray("[Desktop Entry]\nName=Q\n\n[Desktop Action a]\nName=A\n") << "Exec"
        << "q" << QByteArray("[Desktop Entry]\nName=Q\nExec=q\n\n[Desktop Action a]\nName=A\n");
    // A missing main group is created ahead of the other group, not at the end of the text.
    QTest::newRow("same key of another group untouched")
        << QByteArray("[Desktop Action a]\nExec=a\n") << "Exec"
        << "q" << QByteArray("[Desktop Entry]\nExec=q\n[Desktop Action a]\nExec=a\n");
    QTest::newRow("creates the group in an empty file")
        << QByteArray() << "Type"
        << "Application" << QByteArray("[Desktop Entry]\nType=Application\n");
    QTest::newRow("creates the group below opening comments")
        << QByteArray("# by hand\n") << "Type"
        << "Application" << QByteArray("# by hand\n[Desktop Entry]\nType=Application\n");
    // A hand-edited file with a line that is no entry is still edited, not refused.
    QTest::newRow("a stray line stays")
        << QByteArray("[Desktop Entry]\nName=Q\nnot a key\n") << "Hidden"
        << "false" << QByteArray("[Desktop Entry]\nName=Q\nHidden=false\nnot a key\n");
    // The leading space must become \s, since plain spaces after the equals sign are dropped on
    // reading.
    QTest::newRow("escapes the value")
        << QByteArray("[Desktop Entry]\n") << "Comment"
        << " a\\b\nc" << QByteArray("[Desktop Entry]\nComment=\\sa\\\\b\\nc\n");
}

void TestDesktopEntryFile::setValueKeepsOtherLines()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    auto file = DesktopEntryFile::parse(before);
    file.setValue(DesktopEntryFile::mainGroup(), key, value);
    QCOMPARE(file.toText(), after);
    // This asks the edited object itself, so it must hold the unescaped value and not the text
    // that was written.
    QCOMPARE(file.value(DesktopEntryFile::mainGroup(), key), value);
    // What was written reads back the same from the text alone.
    QCOMPARE(DesktopEntryFile::parse(file.toText()).value(DesktopEntryFile::mainGroup(), key), value);
}

QTEST_GUILESS_MAIN(TestDesktopEntryFile)
#include "tst_desktopentryfile.moc"
