// Giving back a file's pages, on real mappings of a real file: which pages
// this process has in memory is read from its pagemap, independently of the
// code under test.

#include "platform/linux/memory/MappedFilePages.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
// Four times the kernel's usual fault-around window of 16 pages, so that
// reading one page leaves others of the file out of memory.
constexpr std::size_t pages = 64;

// Which pages of [start, start + count pages) are in this process's memory.
QList<bool> present(const void *start, std::size_t count)
{
    QList<bool> result;
    const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return result;
    std::vector<std::uint64_t> entries(count);
    const off_t at = off_t(reinterpret_cast<std::uintptr_t>(start) / page * sizeof(std::uint64_t));
    if (::pread(fd, entries.data(), count * sizeof(std::uint64_t), at) ==
        ssize_t(count * sizeof(std::uint64_t)))
        for (const std::uint64_t entry : entries)
            result.append((entry >> 63) & 1);
    ::close(fd);
    return result;
}

// The byte each page of the file starts with.
char mark(std::size_t index)
{
    return char('A' + index % 26);
}

class MappedFile {
public:
    MappedFile(const QString &path, int protection, int flags)
    {
        fd_ = ::open(QFile::encodeName(path).constData(), (protection & PROT_WRITE) ? O_RDWR : O_RDONLY);
        if (fd_ >= 0)
            data_ = static_cast<char *>(::mmap(nullptr, pages * page, protection, flags, fd_, 0));
    }
    ~MappedFile()
    {
        if (data_ != MAP_FAILED)
            ::munmap(data_, pages * page);
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool isValid() const { return data_ != MAP_FAILED; }
    char *data() const { return data_; }
    // Reads the page, which brings it (and its neighbours) into memory.
    char read(std::size_t index) const { return *static_cast<volatile char *>(data_ + index * page); }
    QList<bool> present() const { return ::present(data_, pages); }

private:
    int fd_ = -1;
    char *data_ = static_cast<char *>(MAP_FAILED);
};

} // namespace

class MappedFilePagesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        path = dir.filePath(QStringLiteral("pages"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray contents(int(pages * page), '\0');
        for (std::size_t i = 0; i < pages; ++i)
            contents[int(i * page)] = mark(i);
        QCOMPARE(file.write(contents), contents.size());
        file.close();
        QVERIFY(!present(&page, 1).isEmpty()); // the pagemap can be read here
    }

    // Only pages read since the idle note go, each read back as it was; a
    // release before any note gives back nothing.
    void givesBackOnlyPagesBroughtInSinceIdle()
    {
        MappedFile file(path, PROT_READ, MAP_PRIVATE);
        QVERIFY(file.isValid());
        platform::MappedFilePages pages_;

        file.read(0);
        pages_.releaseSinceIdle();
        const QList<bool> idle = file.present();
        QVERIFY(idle[0]);

        pages_.noteIdle();
        file.read(40);
        const QList<bool> busy = file.present();
        QVERIFY(busy[40]);
        pages_.releaseSinceIdle();

        const QList<bool> after = file.present();
        for (std::size_t i = 0; i < pages; ++i)
            QVERIFY2(after[i] == idle[i], qPrintable(QStringLiteral("page %1").arg(i)));
        for (std::size_t i = 0; i < pages; ++i)
            QCOMPARE(file.read(i), mark(i));
    }

    // Only the first note counts: what was read after it goes even if the
    // note is asked for again.
    void laterNotesChangeNothing()
    {
        MappedFile file(path, PROT_READ, MAP_PRIVATE);
        QVERIFY(file.isValid());
        platform::MappedFilePages pages_;
        pages_.noteIdle();
        file.read(20);
        pages_.noteIdle();
        pages_.releaseSinceIdle();
        QVERIFY(!file.present()[20]);
    }

    // A page this process may write, or has written, is never given back:
    // it stays in memory and keeps what was written.
    void keepsWritableAndCopiedPages_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("write");
        QTest::addColumn<bool>("readOnlyAfter");
        QTest::newRow("private, writable, only read") << int(MAP_PRIVATE) << false << false;
        QTest::newRow("private, written") << int(MAP_PRIVATE) << true << false;
        // As the dynamic linker leaves relocated data (RELRO): copied pages
        // in a mapping no longer writable.
        QTest::newRow("private, written, then read-only") << int(MAP_PRIVATE) << true << true;
        QTest::newRow("shared, writable, only read") << int(MAP_SHARED) << false << false;
    }
    void keepsWritableAndCopiedPages()
    {
        QFETCH(int, flags);
        QFETCH(bool, write);
        QFETCH(bool, readOnlyAfter);
        const QString copy = dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QFile::remove(copy);
        QVERIFY(QFile::copy(path, copy));
        MappedFile file(copy, PROT_READ | PROT_WRITE, flags);
        QVERIFY(file.isValid());
        platform::MappedFilePages pages_;
        pages_.noteIdle();

        // One page changed (or only read), one neighbour only read.
        if (write)
            file.data()[40 * page] = 'x';
        file.read(40);
        file.read(41);
        if (readOnlyAfter)
            QCOMPARE(::mprotect(file.data(), pages * page, PROT_READ), 0);
        pages_.releaseSinceIdle();

        const QList<bool> after = file.present();
        QVERIFY(after[40]);
        QVERIFY(after[41]);
        QCOMPARE(file.read(40), write ? 'x' : mark(40));
        QCOMPARE(file.read(41), mark(41));
    }
};

QTEST_GUILESS_MAIN(MappedFilePagesTest)
#include "tst_mappedfilepages.moc"
