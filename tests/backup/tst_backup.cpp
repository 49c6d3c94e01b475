/*
 * Tests Backup::CopyBackupFile, which copies a source file over a destination and returns 1 on
 * success or 0 with an error text, and Backup::failureMessage. Through CopyHooks a test can count
 * the blocks of 4048 bytes as they are written, stop the copy between blocks, and refuse the final
 * replace of the destination. Failures are forced by an rlimit on file size, by a replaced fsync,
 * by truncating the source partway through the copy, and by bad paths. Every failure case checks
 * that an existing destination keeps its bytes and that no stray file is left in the folder.
 * initTestCase ignores SIGXFSZ, and init makes a new temporary folder for each test.
 */
#include "backup/Backup.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "FileSizeLimit.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <memory>

// The copy's own flush to disk goes through fsync; a test makes it fail as a disk would.
static std::atomic<int> g_fsyncError{0};

// Replaces the C library's fsync for the whole test binary. While g_fsyncError is non-zero, every
// call fails with that errno; otherwise the call goes to the next fsync in link order, which is
// looked up once with RTLD_NEXT.
extern "C" int fsync(int fd)
{
    if (const int error = g_fsyncError.load()) {
        errno = error;
        return -1;
    }
    using Fn = int (*)(int);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

namespace {

// The same size and seed always give the same bytes. Tests pass different seeds when two files
// must differ, as in replacesLongerFile where the source uses seed 1 and the older destination
// uses seed 2.
QByteArray randomBytes(qint64 size, quint32 seed = 7)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char(gen.bounded(256));
    return data;
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(f.errorString()));
    QCOMPARE(f.write(data), qint64(data.size()));
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A missing file reads as a marker, not as empty data, so it can never compare equal to an
    // empty copy such as the one in the "empty" row.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

QStringList entries(const QString& folder)
{
    // Hidden and system entries are listed too, so a leftover temporary file shows up however it
    // is named. Sorting by name allows comparison with a fixed list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class tst_Backup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void copiesExactly_data();
    void copiesExactly();
    void replacesLongerFile();
    void missingSource();
    void unwritableFolder_data();
    void unwritableFolder();
    void fullDiskHalfway();
    void syncedBeforeRename();
    void stoppedHalfway();
    void sourceShrinksDuringCopy_data();
    void sourceShrinksDuringCopy();
    void replaceStepRunsLastAndCanRefuse();
    void failureMessage();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString folder() const { return m_dir->path(); }
    QString path(const char* name) const { return QDir(folder()).filePath(QLatin1String(name)); }
};

void tst_Backup::initTestCase()
{
    // As the program does: a write past the file-size limit fails instead of ending it.
    std::signal(SIGXFSZ, SIG_IGN);
}

void tst_Backup::init()
{
    // A fresh folder per test, so that leftovers of one case cannot hide in the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_Backup::copiesExactly_data()
{
    // The block count is the size divided by 4048, rounded up: 0 bytes gives no block, 4049 gives
    // 2, and 5 × 4048 + 17 gives 6. An empty source therefore never calls beforeBlock.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("blocks");
    QTest::newRow("empty") << qint64(0) << 0;
    QTest::newRow("one byte") << qint64(1) << 1;
    QTest::newRow("one byte short of a block") << qint64(4047) << 1;
    QTest::newRow("one block") << qint64(4048) << 1;
    QTest::newRow("one byte more") << qint64(4049) << 2;
    QTest::newRow("several blocks and a remainder") << qint64(5 * 4048 + 17) << 6;
}

void tst_Backup::copiesExactly()
{
    QFETCH(qint64, size);
    QFETCH(int, blocks);
    const QByteArray data = randomBytes(size);
    writeFile(path("db.mdb"), data);

    // beforeBlock runs once before each block, so the counter ends up equal to the number of
    // blocks written; returning true lets each block go ahead.
    int yields = 0;
    Backup::CopyHooks hooks;
    hooks.beforeBlock = [&yields] {
        ++yields;
        return true;
    };
    QString error;
    QCOMPARE(Backup::CopyBackupFile(path("db.mdb"), path("copy.mdbB"), &error, hooks), 1);
    QCOMPARE(error, QString());
    QCOMPARE(yields, blocks);
    QCOMPARE(readFile(path("copy.mdbB")), data);
    // Only the source and the finished copy remain, so no temporary file is left behind after a
    // successful copy.
    QCOMPARE(entries(folder()), QStringList({"copy.mdbB", "db.mdb"}));
}

void tst_Backup::replacesLongerFile()
{
    // The source is 3 × 4048 + 5 = 12149 bytes and the old destination is 40480 bytes. The size
    // check shows that the copy replaces the longer file instead of writing into it and leaving
    // its tail.
    const QByteArray data = randomBytes(3 * 4048 + 5, 1);
    writeFile(path("db.mdb"), data);
    writeFile(path("old.mdbB"), randomBytes(10 * 4048, 2));
    QCOMPARE(Backup::CopyBackupFile(path("db.mdb"), path("old.mdbB")), 1);
    QCOMPARE(QFileInfo(path("old.mdbB")).size(), qint64(data.size()));
    QCOMPARE(readFile(path("old.mdbB")), data);

    // And back from a shorter file.
    const QByteArray shorter = randomBytes(100, 3);
    writeFile(path("short.mdbB"), shorter);
    // Copying the other way, onto the .mdb name, shows that the copy does not depend on the file
    // extension.
    QCOMPARE(Backup::CopyBackupFile(path("short.mdbB"), path("db.mdb")), 1);
    QCOMPARE(readFile(path("db.mdb")), shorter);
}

void tst_Backup::missingSource()
{
    writeFile(path("old.mdbB"), "old backup");
    QString error;
    // With no source, an existing destination keeps its content and a new destination is never
    // created; the folder still holds only old.mdbB.
    QCOMPARE(Backup::CopyBackupFile(path("none.mdb"), path("old.mdbB"), &error), 0);
    QVERIFY(!error.isEmpty());
    QCOMPARE(readFile(path("old.mdbB")), QByteArray("old backup"));
    QCOMPARE(Backup::CopyBackupFile(path("none.mdb"), path("new.mdbB"), &error), 0);
    QCOMPARE(entries(folder()), QStringList({"old.mdbB"}));
    // A folder is not a source either.
    QCOMPARE(Backup::CopyBackupFile(folder(), path("new.mdbB"), &error), 0);
    QVERIFY(!error.isEmpty());
    QCOMPARE(entries(folder()), QStringList({"old.mdbB"}));
}

void tst_Backup::unwritableFolder_data()
{
    QTest::addColumn<QString>("destination");
    // Three destinations that cannot be written: a parent that does not exist, a parent that is a
    // regular file, and a destination that is itself a folder.
    QTest::newRow("folder missing") << QStringLiteral("no such folder/copy.mdbB");
    QTest::newRow("folder is a file") << QStringLiteral("plain.txt/copy.mdbB");
    QTest::newRow("destination is a folder") << QStringLiteral("sub");
}

void tst_Backup::unwritableFolder()
{
    QFETCH(QString, destination);
    writeFile(path("db.mdb"), randomBytes(9000));
    writeFile(path("plain.txt"), "text");
    QVERIFY(QDir(folder()).mkdir(QStringLiteral("sub")));
    QString error;
    QCOMPARE(Backup::CopyBackupFile(path("db.mdb"), QDir(folder()).filePath(destination), &error), 0);
    QVERIFY(!error.isEmpty());
    // Nothing new appears in the test folder or in sub, and plain.txt, which stood where a folder
    // was expected, keeps its text.
    QCOMPARE(entries(folder()), QStringList({"db.mdb", "plain.txt"}));
    QCOMPARE(readFile(path("plain.txt")), QByteArray("text"));
    QVERIFY(entries(path("sub")).isEmpty());
}

void tst_Backup::fullDiskHalfway()
{
    const QByteArray data = randomBytes(64 * 1024);
    writeFile(path("db.mdb"), data);
    const QByteArray old = randomBytes(20000, 9);
    writeFile(path("old.mdbB"), old);
    QString error;
    {
        // With a 16 KiB limit on a 64 KiB source, the write fails with EFBIG once the copy passes
        // 16384 bytes. The limit is lifted when the scope ends, before any check runs.
        FileSizeLimit limit(16 * 1024);
        QCOMPARE(Backup::CopyBackupFile(path("db.mdb"), path("old.mdbB"), &error), 0);
    }
    QVERIFY2(error.contains(qt_error_string(EFBIG)), qPrintable(error));
    // The old 20000-byte destination is already larger than the limit, yet it keeps every byte,
    // because the failed copy never wrote into it.
    QCOMPARE(readFile(path("old.mdbB")), old);
    QCOMPARE(entries(folder()), QStringList({"db.mdb", "old.mdbB"}));
}

void tst_Backup::syncedBeforeRename()
{
    // The copy must be on the disk before it takes the old file's place: a disk that
    // fails the flush fails the copy, and the old file stays.
    const QByteArray data = randomBytes(3 * 4048);
    writeFile(path("db.mdb"), data);
    writeFile(path("old.mdbB"), "old backup");
    QString error;
    // The forced error is cleared right after the call, before any check that could end the test
    // early and leave every later fsync failing.
    g_fsyncError = EIO;
    const int result = Backup::CopyBackupFile(path("db.mdb"), path("old.mdbB"), &error);
    g_fsyncError = 0;
    QCOMPARE(result, 0);
    QVERIFY2(error.contains(qt_error_string(EIO)), qPrintable(error));
    QCOMPARE(readFile(path("old.mdbB")), QByteArray("old backup"));
    QCOMPARE(entries(folder()), QStringList({"db.mdb", "old.mdbB"}));
}

void tst_Backup::stoppedHalfway()
{
    writeFile(path("db.mdb"), randomBytes(10 * 4048));
    writeFile(path("old.mdbB"), "old backup");
    int yields = 0;
    Backup::CopyHooks hooks;
    // The hook returns true for calls 1 to 3 and false on the fourth, so three blocks are written
    // and then the copy stops.
    hooks.beforeBlock = [&yields] { return ++yields < 4; };
    QString error;
    QCOMPARE(Backup::CopyBackupFile(path("db.mdb"), path("old.mdbB"), &error, hooks), 0);
    // Exactly four calls show that the copy asks no further block after the refusal.
    QCOMPARE(yields, 4);
    QVERIFY(!error.isEmpty());
    QCOMPARE(readFile(path("old.mdbB")), QByteArray("old backup"));
    QCOMPARE(entries(folder()), QStringList({"db.mdb", "old.mdbB"}));
}

void tst_Backup::sourceShrinksDuringCopy_data()
{
    QTest::addColumn<qint64>("cutTo");
    QTest::newRow("inside a block") << qint64(4 * 4048 + 10);
    // Here the cut falls exactly on a block boundary, so every block read is full until the data
    // runs out early; the copy must still see that the source got shorter.
    QTest::newRow("at a block's end") << qint64(4 * 4048);
}

void tst_Backup::sourceShrinksDuringCopy()
{
    // A source cut short while it is copied (another program truncating it) never ends
    // as a shorter "successful" copy.
    QFETCH(qint64, cutTo);
    writeFile(path("db.mdb"), randomBytes(10 * 4048));
    writeFile(path("old.mdbB"), "old backup");
    int yields = 0;
    Backup::CopyHooks hooks;
    // On the third call two blocks (8096 bytes) have been copied, and the source is then cut to
    // fewer bytes than it had when the copy began.
    hooks.beforeBlock = [&] {
        if (++yields == 3)
            QFile(path("db.mdb")).resize(cutTo);
        return true;
    };
    QString error;
    QCOMPARE(Backup::CopyBackupFile(path("db.mdb"), path("old.mdbB"), &error, hooks), 0);
    QVERIFY2(error.contains(QStringLiteral("shorter")), qPrintable(error));
    QCOMPARE(readFile(path("old.mdbB")), QByteArray("old backup"));
    QCOMPARE(entries(folder()), QStringList({"db.mdb", "old.mdbB"}));
}

void tst_Backup::replaceStepRunsLastAndCanRefuse()
{
    const QByteArray data = randomBytes(3 * 4048);
    writeFile(path("db.mdb"), data);
    writeFile(path("old.mdbB"), "old backup");
    int yields = 0;
    int yieldsAtReplace = -1;
    QByteArray destinationAtReplace;
    Backup::CopyHooks hooks;
    hooks.beforeBlock = [&yields] {
        ++yields;
        return true;
    };
    // beforeReplace receives the error text to fill in. Returning false makes the copy fail with
    // exactly that text.
    hooks.beforeReplace = [&](QString& error) {
        yieldsAtReplace = yields;
        destinationAtReplace = readFile(path("old.mdbB"));
        error = QStringLiteral("not now");
        return false;
    };
    QString error;
    QCOMPARE(Backup::CopyBackupFile(path("db.mdb"), path("old.mdbB"), &error, hooks), 0);
    QCOMPARE(error, QStringLiteral("not now"));
    // All three blocks were already written when the replace step ran, so it comes after the whole
    // copy.
    QCOMPARE(yieldsAtReplace, 3);
    // At that moment the destination still held its old bytes, so the replace had not started.
    QCOMPARE(destinationAtReplace, QByteArray("old backup"));
    QCOMPARE(readFile(path("old.mdbB")), QByteArray("old backup"));
    QCOMPARE(entries(folder()), QStringList({"db.mdb", "old.mdbB"}));

    // Once the hook allows it, the same copy completes and the destination takes the source's
    // bytes.
    hooks.beforeReplace = [](QString&) { return true; };
    QCOMPARE(Backup::CopyBackupFile(path("db.mdb"), path("old.mdbB"), &error, hooks), 1);
    QCOMPARE(readFile(path("old.mdbB")), data);
}

void tst_Backup::failureMessage()
{
    // The message is a fixed line, a CRLF, and then the detail that was passed in.
    QCOMPARE(Backup::failureMessage(QStringLiteral("Disk full")),
             QStringLiteral("اشکال در ايجاد نسخه پشتيباني") + QStringLiteral("\r\nDisk full"));
}

QTEST_GUILESS_MAIN(tst_Backup)
#include "tst_backup.moc"
