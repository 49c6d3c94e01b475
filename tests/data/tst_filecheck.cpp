// The checks of a database file before the program works on it (start-up) or puts it in
// the place of its own (restore), and the causes they name; the causes named when a write
// fails; the durability of the program's commits.

#include "../backup/FileSizeLimit.h"
#include "data/Database.h"
#include "data/DatabaseSchema.h"
#include "data/View.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <dlfcn.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using Cause = FileProblem::Cause;
using Check = Database::FileCheck;
Q_DECLARE_METATYPE(Cause)
Q_DECLARE_METATYPE(Check)

// The flush of a file to the disk goes through fsync or fdatasync; a test makes it fail
// for the database file and its journal, as a failing disk would.
static std::atomic<bool> g_syncFails{false};
static std::atomic<int> g_syncs{0};

namespace {

bool isDatabaseFile(int fd)
{
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = 0;
    return std::strstr(target, "durable.mdb") != nullptr;
}

template <class Fn> int sync(const char* name, int fd)
{
    if (isDatabaseFile(fd)) {
        ++g_syncs;
        if (g_syncFails) {
            errno = EIO;
            return -1;
        }
    }
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    return real(fd);
}

} // namespace

extern "C" int fsync(int fd)
{
    return sync<int (*)(int)>("fsync", fd);
}

extern "C" int fdatasync(int fd)
{
    return sync<int (*)(int)>("fdatasync", fd);
}

namespace {

// A plain connection of the test's own, for making faults.
struct Raw
{
    QString name;
    QSqlDatabase db;
    explicit Raw(const QString& path) : name(QStringLiteral("raw-") + QFileInfo(path).fileName())
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
    }
    ~Raw()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    bool exec(const QString& sql)
    {
        QSqlQuery q(db);
        if (!q.exec(sql))
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return !q.lastError().isValid();
    }
    QString one(const QString& sql)
    {
        QSqlQuery q(db);
        return q.exec(sql) && q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void overwrite(const QString& path, qint64 at, qint64 length, char byte)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(at));
    QCOMPARE(f.write(QByteArray(length, byte)), length);
}

QString fresh(const QString& path)
{
    QString error;
    if (!DatabaseSchema::createFile(path, &error))
        qFatal("cannot make %s: %s", qPrintable(path), qPrintable(error));
    return path;
}

void addSubjects(const QString& path, int count, const QString& prefix = QStringLiteral("s"))
{
    Raw raw(path);
    raw.exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < count; ++i)
        for (const char* table : {"IDE", "AnswerAAS", "AnswerAPS", "AnswerMACR"})
            raw.exec(QStringLiteral("INSERT INTO %1 (Code) VALUES ('%2%3')").arg(QLatin1String(table), prefix).arg(i));
    raw.exec(QStringLiteral("UPDATE IDE SET F1 = '%1'").arg(QString(150, u'x')));
    raw.exec(QStringLiteral("COMMIT"));
}

// A crash in the middle of a change: the file with part of an uncommitted change in it,
// and the journal that undoes it, copied to path while the change was under way.
void makeHotJournal(const QString& path, const QString& scratch)
{
    fresh(scratch);
    addSubjects(scratch, 3, QStringLiteral("kept"));
    Raw raw(scratch);
    raw.exec(QStringLiteral("PRAGMA cache_size=10"));
    raw.exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < 400; ++i)
        raw.exec(QStringLiteral("INSERT INTO IDE (Code, F1) VALUES ('lost%1', '%2')").arg(i).arg(QString(300, u'y')));
    QVERIFY(QFileInfo(scratch + QStringLiteral("-journal")).size() > 0);
    QVERIFY(QFile::copy(scratch, path));
    QVERIFY(QFile::copy(scratch + QStringLiteral("-journal"), path + QStringLiteral("-journal")));
    raw.exec(QStringLiteral("ROLLBACK"));
}

// A file in WAL mode whose subject "in-wal" is only in its WAL, copied to path while a
// connection held it open (so that the WAL was never written into the file).
void makeWal(const QString& path, const QString& scratch)
{
    fresh(scratch);
    Raw raw(scratch);
    QCOMPARE(raw.one(QStringLiteral("PRAGMA journal_mode=WAL")), QStringLiteral("wal"));
    raw.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    for (const char* table : {"IDE", "AnswerAAS", "AnswerAPS", "AnswerMACR"})
        raw.exec(QStringLiteral("INSERT INTO %1 (Code) VALUES ('in-wal')").arg(QLatin1String(table)));
    QVERIFY(QFileInfo(scratch + QStringLiteral("-wal")).size() > 0);
    QVERIFY(QFile::copy(scratch, path));
    QVERIFY(QFile::copy(scratch + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
}

// Rebuilds a table without its primary key, keeping its columns and rows.
void dropKey(const QString& path, const QString& table)
{
    Raw raw(path);
    const QString columns = raw.one(QStringLiteral("SELECT group_concat('\"' || name || '\" TEXT', ', ') "
                                                   "FROM pragma_table_info('%1')").arg(table));
    raw.exec(QStringLiteral("CREATE TABLE tmp (%1)").arg(columns));
    raw.exec(QStringLiteral("INSERT INTO tmp SELECT * FROM \"%1\"").arg(table));
    raw.exec(QStringLiteral("DROP TABLE \"%1\"").arg(table));
    raw.exec(QStringLiteral("ALTER TABLE tmp RENAME TO \"%1\"").arg(table));
}

int subjects(const QString& path, const QString& code)
{
    Raw raw(path);
    return raw.one(QStringLiteral("SELECT count(*) FROM IDE WHERE Code = '%1'").arg(code)).toInt();
}

} // namespace

class TestFileCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void badFiles_data();
    void badFiles();
    void broughtWhole_data();
    void broughtWhole();
    void journalThatCannotBeRolledBack();
    void inUseElsewhere();
    void rowsRepairedFromInstalledDefaults();
    void writeFailuresNamed();
    void commitsReachTheDisk();
    void serverPorts_data();
    void serverPorts();
};

void TestFileCheck::initTestCase()
{
    // As the program does: a write past the file-size limit fails instead of ending it.
    std::signal(SIGXFSZ, SIG_IGN);
}

void TestFileCheck::badFiles_data()
{
    // How the file is made from a fresh database, what the restore check (which reads
    // only, with the integrity check) says of it, and what the start-up check says.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<Check>("restoreCheck");
    QTest::addColumn<Cause>("restoreCause");
    QTest::addColumn<Check>("startCheck");
    QTest::addColumn<Cause>("startCause");
    QTest::addColumn<QString>("item");

    QTest::newRow("as installed") << "none" << Check::Ok << Cause::None << Check::Ok << Cause::None << "";
    QTest::newRow("no file") << "missing" << Check::Missing << Cause::Missing << Check::Missing << Cause::Missing << "";
    QTest::newRow("a folder") << "folder" << Check::Unreadable << Cause::Unreadable << Check::Unreadable
                              << Cause::Unreadable << "";
    QTest::newRow("text") << "text" << Check::NotOurs << Cause::NotDatabase << Check::NotOurs << Cause::NotDatabase << "";
    QTest::newRow("header cut short") << "header" << Check::Unreadable << Cause::Damaged << Check::Unreadable
                                      << Cause::Damaged << "";
    QTest::newRow("first page damaged") << "first page" << Check::Unreadable << Cause::Damaged << Check::Unreadable
                                        << Cause::Damaged << "";
    // Start-up reads only what it checks; the damage is named at the first write.
    QTest::newRow("table page damaged") << "table page" << Check::NotOurs << Cause::Damaged << Check::Ok << Cause::None
                                        << "";
    QTest::newRow("padded to 3 GiB") << "padded" << Check::NotOurs << Cause::SizeMismatch << Check::NotOurs
                                     << Cause::SizeMismatch << "";
    QTest::newRow("last page cut off") << "cut" << Check::NotOurs << Cause::SizeMismatch << Check::NotOurs
                                       << Cause::SizeMismatch << "";
    QTest::newRow("table missing") << "drop APS" << Check::NotOurs << Cause::MissingTable << Check::NotOurs
                                   << Cause::MissingTable << "APS";
    QTest::newRow("column missing") << "drop IDE.F8" << Check::NotOurs << Cause::MissingColumn << Check::NotOurs
                                    << Cause::MissingColumn << "IDE.F8";
    QTest::newRow("IDE without its key") << "key IDE" << Check::NotOurs << Cause::MissingKey << Check::NotOurs
                                         << Cause::MissingKey << "IDE";
    QTest::newRow("answers without their key") << "key AnswerAPS" << Check::NotOurs << Cause::MissingKey
                                               << Check::NotOurs << Cause::MissingKey << "AnswerAPS";
    // Start-up gives the table its installed row (rowsRepairedFromInstalledDefaults).
    QTest::newRow("Theme without its row") << "empty Theme" << Check::NotOurs << Cause::MissingRow << Check::Ok
                                           << Cause::None << "Theme";
    QTest::newRow("Settings without its row") << "empty Settings" << Check::NotOurs << Cause::MissingRow << Check::Ok
                                              << Cause::None << "Settings";
    // Start-up rolls the journal back and brings the WAL in, in place; the restore check
    // leaves that to a private copy (broughtWhole).
    QTest::newRow("crash journal beside it") << "journal" << Check::Unreadable << Cause::Journal << Check::Ok
                                             << Cause::None << "";
    QTest::newRow("subject only in its WAL") << "wal" << Check::Unreadable << Cause::Wal << Check::Ok << Cause::None
                                             << "";
}

void TestFileCheck::badFiles()
{
    QFETCH(QString, fault);
    QFETCH(Check, restoreCheck);
    QFETCH(Cause, restoreCause);
    QFETCH(Check, startCheck);
    QFETCH(Cause, startCause);
    QFETCH(QString, item);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.mdb"));
    const QString scratch = dir.filePath(QStringLiteral("scratch.mdb"));
    if (fault == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (fault == QLatin1String("text")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("just some words, no database\n");
    } else if (fault == QLatin1String("header")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("SQLite format 3\0\x10\0", 19));
    } else if (fault == QLatin1String("journal")) {
        makeHotJournal(path, scratch);
    } else if (fault == QLatin1String("wal")) {
        makeWal(path, scratch);
    } else if (fault != QLatin1String("missing")) {
        fresh(path);
    }
    if (fault == QLatin1String("first page")) {
        overwrite(path, 100, 4096 - 100, char(0x5a));
    } else if (fault == QLatin1String("table page")) {
        addSubjects(path, 300);
        Raw raw(path);
        const qint64 root = raw.one(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'IDE'")).toLongLong();
        const qint64 page = raw.one(QStringLiteral("PRAGMA page_size")).toLongLong();
        raw.db.close();
        QVERIFY(root > 1);
        overwrite(path, (root - 1) * page, page, char(0x5a));
    } else if (fault == QLatin1String("padded")) {
        QFile f(path);
        QVERIFY(f.resize(3LL << 30)); // sparse: no disk is used for the padding
    } else if (fault == QLatin1String("cut")) {
        addSubjects(path, 50);
        QFile f(path);
        QVERIFY(f.resize(f.size() - 4096));
    } else if (fault.startsWith(QLatin1String("drop "))) {
        const QStringList what = fault.mid(5).split(u'.');
        Raw(path).exec(what.size() == 1 ? QStringLiteral("DROP TABLE %1").arg(what[0])
                                        : QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(what[0], what[1]));
    } else if (fault.startsWith(QLatin1String("key "))) {
        addSubjects(path, 2);
        dropKey(path, fault.mid(4));
    } else if (fault.startsWith(QLatin1String("empty "))) {
        Raw(path).exec(QStringLiteral("DELETE FROM %1").arg(fault.mid(6)));
    }
    // The padded file is compared by its length: reading 3 GiB is what the check avoids.
    const bool padded = fault == QLatin1String("padded");
    auto contents = [&] { return padded ? QByteArray::number(QFileInfo(path).size()) : readAll(path); };
    const QByteArray before = contents();

    FileProblem problem;
    QString detail;
    QCOMPARE(int(Database::checkFile(path, true, &detail, &problem)), int(restoreCheck));
    QVERIFY2(problem.cause == restoreCause, qPrintable(QStringLiteral("cause %1: %2").arg(int(problem.cause)).arg(problem.detail)));
    if (!item.isEmpty())
        QCOMPARE(problem.item, item);
    QCOMPARE(contents(), before); // only read
    if (restoreCause != Cause::None) {
        QVERIFY2(!problem.text(false).isEmpty(), qPrintable(problem.text(false)));
        if (!item.isEmpty())
            QVERIFY2(problem.text(false).contains(item), qPrintable(problem.text(false)));
    }

    Database db(QStringLiteral("start"));
    QCOMPARE(int(db.openChecked(path, &detail, &problem)), int(startCheck));
    QVERIFY2(problem.cause == startCause, qPrintable(QStringLiteral("cause %1: %2").arg(int(problem.cause)).arg(problem.detail)));
    if (!item.isEmpty() && startCause != Cause::None)
        QCOMPARE(problem.item, item);
    QCOMPARE(db.isOpen(), startCheck == Check::Ok);
    if (startCheck != Check::Ok && fault != QLatin1String("journal") && fault != QLatin1String("wal"))
        QCOMPARE(contents(), before); // a refused file is left as it was
    if (fault == QLatin1String("journal") || fault == QLatin1String("wal")) {
        db.close();
        QCOMPARE(subjects(path, QStringLiteral("kept0")), fault == QLatin1String("journal") ? 1 : 0);
        QCOMPARE(subjects(path, QStringLiteral("lost0")), 0);
        QCOMPARE(subjects(path, QStringLiteral("in-wal")), fault == QLatin1String("wal") ? 1 : 0);
        // Whole now: the restore check takes it as it stands.
        QCOMPARE(Database::checkFile(path, true, &detail, &problem), Check::Ok);
    }
}

void TestFileCheck::broughtWhole_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("present");
    QTest::addColumn<QString>("absent");
    QTest::newRow("crash journal") << "journal" << "kept1" << "lost0";
    QTest::newRow("WAL") << "wal" << "in-wal" << "lost0";
}

void TestFileCheck::broughtWhole()
{
    // A backup with a journal or WAL beside it is brought whole in a private copy, which
    // is then checked and restored; the backup itself is only read.
    QFETCH(QString, fault);
    QFETCH(QString, present);
    QFETCH(QString, absent);
    QTemporaryDir dir, whole;
    const QString path = dir.filePath(QStringLiteral("backup.mdbB"));
    if (fault == QLatin1String("journal"))
        makeHotJournal(path, dir.filePath(QStringLiteral("scratch.mdb")));
    else
        makeWal(path, dir.filePath(QStringLiteral("scratch.mdb")));
    const QByteArray before = readAll(path);
    QVERIFY(Database::needsBringingWhole(path));
    FileProblem problem;
    const QString copy = Database::wholeCopy(path, whole.path(), &problem);
    QVERIFY2(!copy.isEmpty(), qPrintable(problem.detail));
    QVERIFY(!Database::needsBringingWhole(copy));
    QCOMPARE(Database::checkFile(copy, true, nullptr, &problem), Check::Ok);
    QCOMPARE(subjects(copy, present), 1);
    QCOMPARE(subjects(copy, absent), 0);
    QCOMPARE(readAll(path), before);
    QVERIFY(QFileInfo(path + (fault == QLatin1String("journal") ? QStringLiteral("-journal") : QStringLiteral("-wal")))
                .size() > 0);
}

void TestFileCheck::journalThatCannotBeRolledBack()
{
    // A crash journal in a folder that cannot be written: the file is named unreadable
    // because of its journal, never foreign and never a bare "disk I/O error".
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString folder = dir.filePath(QStringLiteral("ro"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/db.mdb");
    makeHotJournal(path, dir.filePath(QStringLiteral("scratch.mdb")));
    ::chmod(QFile::encodeName(path).constData(), 0666);
    ::chmod(QFile::encodeName(path + QStringLiteral("-journal")).constData(), 0666);
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    const bool root = ::getuid() == 0;
    if (root)
        ::setfsuid(65534); // root is not held back by a folder's mode: look as nobody
    FileProblem problem;
    Database db(QStringLiteral("start"));
    const Check check = db.openChecked(path, nullptr, &problem);
    FileProblem restoreProblem;
    const Check restoreCheck = Database::checkFile(path, true, nullptr, &restoreProblem);
    if (root)
        ::setfsuid(0);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    QCOMPARE(check, Check::Unreadable);
    QCOMPARE(problem.cause, Cause::Journal);
    QVERIFY(problem.text().contains(QStringLiteral("journal")));
    QCOMPARE(restoreCheck, Check::Unreadable);
    QCOMPARE(restoreProblem.cause, Cause::Journal);
    // Nothing lost: where the folder can be written, the journal is rolled back.
    QCOMPARE(subjects(path, QStringLiteral("kept0")), 1);
    QCOMPARE(subjects(path, QStringLiteral("lost0")), 0);
}

void TestFileCheck::inUseElsewhere()
{
    // Another program holds the write lock: "in use, try again", not "cannot be written".
    QTemporaryDir dir;
    const QString path = fresh(dir.filePath(QStringLiteral("db.mdb")));
    Raw other(path);
    QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
    FileProblem problem;
    Database db(QStringLiteral("start"));
    QCOMPARE(db.openChecked(path, nullptr, &problem), Check::Unreadable);
    QCOMPARE(problem.cause, Cause::InUse);
    QVERIFY(!db.isOpen());
    other.exec(QStringLiteral("ROLLBACK"));
    QCOMPARE(db.openChecked(path, nullptr, &problem), Check::Ok);
}

void TestFileCheck::rowsRepairedFromInstalledDefaults()
{
    QTemporaryDir dir;
    const QString installed = fresh(dir.filePath(QStringLiteral("installed.mdb")));
    const QString path = fresh(dir.filePath(QStringLiteral("db.mdb")));
    Raw(path).exec(QStringLiteral("DELETE FROM Theme"));
    Raw(path).exec(QStringLiteral("DELETE FROM Settings"));
    Database db(QStringLiteral("start"));
    QString repaired;
    QCOMPARE(db.openChecked(path, nullptr, nullptr, &repaired), Check::Ok);
    QCOMPARE(repaired, QStringLiteral("Settings, Theme"));
    db.close();
    for (const char* table : {"Theme", "Settings"}) {
        const QString sql = QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table));
        Raw a(installed), b(path);
        QSqlQuery qa(a.db), qb(b.db);
        QVERIFY(qa.exec(sql) && qb.exec(sql));
        QVERIFY(qa.next() && qb.next());
        for (int i = 0; i < qa.record().count(); ++i)
            QCOMPARE(qb.value(i), qa.value(i));
        QVERIFY(!qb.next()); // one row, not two
    }
    // Whole again: nothing to repair the next time, and the restore check takes it.
    QCOMPARE(db.openChecked(path, nullptr, nullptr, &repaired), Check::Ok);
    QCOMPARE(repaired, QString());
    db.close();
    QCOMPARE(Database::checkFile(path, true), Check::Ok);
}

void TestFileCheck::writeFailuresNamed()
{
    // A registration's four rows stored as the panel stores them, in one transaction of
    // the database; what fails is named.
    auto registerSubject = [](Database& db, const QString& code, QString* error) {
        const bool stored = db.runTransaction([&] {
            for (const QString& table : {QStringLiteral("AnswerAAS"), QStringLiteral("AnswerAPS"),
                                         QStringLiteral("AnswerMACR"), QStringLiteral("IDE")}) {
                View v(db, table);
                if (!(v.open() && v.addRow() && v.setColumn(QStringLiteral("Code"), code) &&
                      (table != QLatin1String("IDE") || v.setColumn(QStringLiteral("F8"), QString(60000, u'z'))) &&
                      v.commit()))
                    return false;
            }
            return true;
        });
        if (!stored)
            *error = db.lastError();
        return stored;
    };
    QTemporaryDir dir;
    {
        // Damage in a table page that start-up did not read.
        const QString path = fresh(dir.filePath(QStringLiteral("damaged.mdb")));
        addSubjects(path, 300);
        qint64 root, page;
        {
            Raw raw(path);
            root = raw.one(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'IDE'")).toLongLong();
            page = raw.one(QStringLiteral("PRAGMA page_size")).toLongLong();
        }
        overwrite(path, (root - 1) * page, page, char(0x5a));
        Database db(QStringLiteral("damaged"));
        QCOMPARE(db.openChecked(path), Check::Ok);
        QString error;
        QVERIFY(!registerSubject(db, QStringLiteral("new"), &error));
        QVERIFY2(error.contains(QStringLiteral("آسیب دیده")) && error.contains(QStringLiteral("نسخه پشتیبان")),
                 qPrintable(error));
    }
    {
        // The file-size limit, not "disk I/O error".
        const QString path = fresh(dir.filePath(QStringLiteral("limit.mdb")));
        Database db(QStringLiteral("limit"));
        QCOMPARE(db.openChecked(path), Check::Ok);
        QString error;
        bool stored;
        {
            FileSizeLimit limit(QFileInfo(path).size() + 16 * 1024);
            stored = registerSubject(db, QStringLiteral("big"), &error);
        }
        QVERIFY(!stored);
        QVERIFY2(error.contains(QStringLiteral("بیشترین اندازه")), qPrintable(error));
        QVERIFY(registerSubject(db, QStringLiteral("after"), &error)); // nothing half-stored is left in the way
    }
}

void TestFileCheck::commitsReachTheDisk()
{
    // A commit is reported only once it is on the disk: with the disk's flush failing,
    // the program's commit fails and nothing of it is stored.
    QTemporaryDir dir;
    const QString path = fresh(dir.filePath(QStringLiteral("durable.mdb")));
    Database db(QStringLiteral("durable"));
    QCOMPARE(db.openChecked(path), Check::Ok);
    QVERIFY(db.begin());
    QVERIFY(QSqlQuery(db.connection()).exec(QStringLiteral("INSERT INTO IDE (Code) VALUES ('flushed')")));
    g_syncs = 0;
    QVERIFY(db.commit());
    QVERIFY2(g_syncs >= 2, qPrintable(QString::number(g_syncs))); // the journal and the file
    QVERIFY(db.begin());
    QVERIFY(QSqlQuery(db.connection()).exec(QStringLiteral("INSERT INTO IDE (Code) VALUES ('not flushed')")));
    g_syncFails = true;
    const bool committed = db.commit();
    g_syncFails = false;
    QVERIFY(!committed);
    db.close();
    QCOMPARE(subjects(path, QStringLiteral("flushed")), 1);
    QCOMPARE(subjects(path, QStringLiteral("not flushed")), 0);
}

void TestFileCheck::serverPorts_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("expected"); // 0: refused
    QTest::newRow("left out") << "" << 5432;
    QTest::newRow("lowest") << "1" << 1;
    QTest::newRow("highest") << "65535" << 65535;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("too high") << "65536" << 0;
    QTest::newRow("negative") << "-5432" << 0;
    QTest::newRow("not a number") << "pg" << 0;
}

void TestFileCheck::serverPorts()
{
    QFETCH(QString, port);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("server.ini"));
    {
        QSettings s(ini, QSettings::IniFormat);
        s.beginGroup(QStringLiteral("server"));
        s.setValue(QStringLiteral("host"), QStringLiteral("127.0.0.1"));
        s.setValue(QStringLiteral("database"), QStringLiteral("pelimora"));
        if (!port.isEmpty())
            s.setValue(QStringLiteral("port"), port);
    }
    ServerSettings server;
    QString error;
    QCOMPARE(ServerSettings::read(ini, &server, &error), expected != 0);
    if (expected != 0)
        QCOMPARE(server.port, expected);
    else
        QVERIFY2(error.contains(port), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestFileCheck)
#include "tst_filecheck.moc"
