/*
 * Checks the program's start-up: the single-copy lock, the checks on the database file and on the
 * clinic's server, the sign-in at start, recovery after a killed writer, and several Qt dialogs.
 * Most tests call Startup::runProgram or Startup::openDatabase with ScriptedDialogs, which records
 * every dialog call so the test can count the calls and read their title, text and icon. A
 * zero-interval quit timer ends the event loop if a start-up that should refuse lets the program
 * run instead. Some tests run start-up in a child process built as STARTUP_CHILD, either to kill
 * it in the middle of a write or to run it as an unprivileged user through setpriv. Tests that
 * need root, setpriv or a test server skip when these are absent. Most refusal tests also compare
 * the file's bytes before and after, so start-up is shown to write nothing.
 */
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"
#include "ui/QtDialogs.h"
#include "ui/SingleInstance.h"
#include "shell/Startup.h"

#include <QSettings>
#include <QTcpServer>

#include "data/DatabaseSchema.h"
#include "data/Passphrase.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <sys/fsuid.h>
#include <QSet>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QFile>
#include <QGuiApplication>
#include <QLockFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

// QtTest runs each private slot as one test function, in declaration order. A slot ending in _data
// supplies the rows for the test of the same name, which reads each row with QFETCH.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void secondCopyRefused();
    void lockNotMadeIsNotAnotherCopy();
    void databaseCheck_data();
    void databaseCheck();
    void startupChangesNothing();
    void rowRepairedAndSaid();
    void noticeClosesItself();
    void saveDialogAsksNothingOfItsOwn();
    void hotJournalRolledBack();
    void columnMissing();
    void newerDatabaseRefused();
    void signInAtStart_data();
    void signInAtStart();
    void fullDisk();
    void unwritable_data();
    void unwritable();
    void crashWhileRegistering();
    void serverCheck_data();
    void serverCheck();
    void serverSettingsReadableByEveryone_data();
    void serverSettingsReadableByEveryone();
    void qtOwnTextsArePersian();
    void previewOpensReadable();
    void messageLinesReadRightToLeft();
};

namespace {

// A file that cannot be opened reads as a fixed marker instead of empty bytes. A file that
// vanishes then differs from its earlier contents, and a file missing both times compares equal.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A program folder with a fresh database, as installed.
QString makeProgramFolder(const QTemporaryDir& dir)
{
    // The subfolder is made before createFile, which writes at the path Database::filePathIn gives
    // for this folder.
    QDir(dir.path()).mkpath(QStringLiteral("Pelimora1"));
    const QString path = Database::filePathIn(dir.path());
    QString error;
    // qFatal ends the whole test run, because no test that uses this helper can go on without a
    // database.
    if (!DatabaseSchema::createFile(path, &error))
        qFatal("cannot make the database: %s", qPrintable(error));
    return path;
}

// Outcome of one child start-up. exitCode stays -1 and lines stays empty when the child times out
// or crashes, so any check against 0 or 1 fails.
struct ChildRun
{
    int exitCode = -1;
    QStringList lines;
};

// The program's start-up in its own process, optionally as the unprivileged user.
ChildRun runStart(const QString& folder, bool unprivileged = false)
{
    QProcess child;
    // stderr is forwarded to the test's own stderr, so only stdout becomes lines. The start-up's
    // messages are expected on stdout.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral("start"), folder};
    // Only root can switch identity with setpriv. A non-root test is already unprivileged, so the
    // child then runs directly as the current user.
    if (unprivileged && ::getuid() == 0) {
        args = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                           QStringLiteral("--clear-groups"), QStringLiteral(STARTUP_CHILD)} +
               args;
        child.start(QStringLiteral("setpriv"), args);
    } else {
        child.start(QStringLiteral(STARTUP_CHILD), args);
    }
    ChildRun run;
    // The child gets up to 60 s. A child that hangs or dies by a signal leaves the run at its
    // defaults.
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = child.exitCode();
    // Empty lines are dropped, so a start-up that prints nothing gives an empty list.
    run.lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return run;
}

// Returns false at once without root. Otherwise it returns whether mount exited with code 0. A
// tmpfs mounted on an existing folder hides that folder's contents until it is unmounted.
bool mountTmpfs(const QString& at, const char* options)
{
    if (::getuid() != 0)
        return false;
    return QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                       QLatin1String(options), QStringLiteral("tmpfs"), at}) == 0;
}

} // namespace

// The first copy runs from a copy of the program placed in the environment's folder, so the lock
// it takes is the one SingleInstance::lockPath gives for that folder.
void TestStartup::secondCopyRefused()
{
    // The first copy is the real program, started in its own process from a fresh folder.
    TestEnvironment env;
    const QString program = env.folder() + QStringLiteral("/Pelimora");
    QVERIFY(QFile::copy(qEnvironmentVariable("PELIMORA_PROGRAM_DIR") + QStringLiteral("/Pelimora"), program));
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(program, {});
    QVERIFY(first.waitForStarted());
    QLockFile probe(SingleInstance::lockPath(env.folder()));
    qint64 pid = 0;
    QString host, app;
    // Waits up to 20 s until the lock file's recorded pid is the first process. This proves the
    // first copy holds the lock before the second start is tried.
    QTRY_VERIFY_WITH_TIMEOUT(probe.getLockInfo(&pid, &host, &app) && pid == first.processId(), 20000);

    ScriptedDialogs dialogs;
    // A refused second copy ends with code 0 and exactly one information dialog. Being refused is
    // not treated as an error.
    QCOMPARE(Startup::runProgram(env.folder(), dialogs), 0);
    QCOMPARE(dialogs.calls.size(), 1);
    QCOMPARE(dialogs.calls[0].title, QStringLiteral("Warnnig"));
    QCOMPARE(dialogs.calls[0].text, QStringLiteral("برنامه در حال اجراست"));
    QCOMPARE(dialogs.calls[0].icon, Dialogs::Icon::Information);
    // The short wait gives the first copy time to react if the second start had disturbed or
    // killed it.
    QTest::qWait(200);
    QCOMPARE(first.state(), QProcess::Running); // the first copy is undisturbed
    first.kill();
    first.waitForFinished();
}

// TMPDIR points at a folder owned by root, and only the file-system identity is lowered for the
// one call, so the lock file cannot be created there.
void TestStartup::lockNotMadeIsNotAnotherCopy()
{
    // A temporary folder where the lock file cannot be made is told as such, not as a
    // second running copy.
    if (::getuid() != 0)
        QSKIP("needs root to take an unprivileged file-system identity for one step");
    TestEnvironment env;
    const QString temp = env.folder() + QStringLiteral("/temp");
    QVERIFY(QDir().mkpath(temp));
    // The earlier TMPDIR is saved and put back after the call, so later tests use the usual
    // temporary folder.
    const QByteArray previous = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    ScriptedDialogs dialogs;
    ::setfsuid(65534); // the folder is root's: nobody may make the lock there
    const int code = Startup::runProgram(env.folder(), dialogs);
    ::setfsuid(0);
    qputenv("TMPDIR", previous);
    QCOMPARE(code, 1);
    QCOMPARE(dialogs.calls.size(), 1);
    QVERIFY(dialogs.calls[0].text != QStringLiteral("برنامه در حال اجراست"));
    // The message names the lock path under the redirected temporary folder, as opposed to the
    // running-copy text checked just above.
    QVERIFY2(dialogs.calls[0].text.contains(QStringLiteral("/temp/pelimora-")), qPrintable(dialogs.calls[0].text));
}

// Each row gives how the file at the database's path is prepared, a phrase the message must
// contain, and a phrase of a neighbouring cause it must not contain. A message that names the
// wrong cause therefore fails the row.
void TestStartup::databaseCheck_data()
{
    // How the file at the database's place is made, and the words that name its cause.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("notCause"); // what another cause would say instead
    QTest::newRow("missing") << "missing" << QStringLiteral("پیدا نشد") << QStringLiteral("خوانده نمی‌شود");
    QTest::newRow("a folder in its place") << "folder" << QStringLiteral("خوانده نمی‌شود") << QStringLiteral("پیدا نشد");
    QTest::newRow("not a database") << "text" << QStringLiteral("این برنامه نیست") << QStringLiteral("آسیب دیده");
    QTest::newRow("header cut short") << "header" << QStringLiteral("آسیب دیده") << QStringLiteral("این برنامه نیست");
    QTest::newRow("first page damaged") << "first page" << QStringLiteral("آسیب دیده")
                                        << QStringLiteral("این برنامه نیست");
    QTest::newRow("padded to 3 GiB") << "padded" << QStringLiteral("سرآیند") << QStringLiteral("این برنامه نیست");
    QTest::newRow("IDE without its key") << "key" << QStringLiteral("کلید اصلی") << QStringLiteral("خوانده نمی‌شود");
    QTest::newRow("write lock held by another program") << "locked" << QStringLiteral("در دست برنامه دیگری")
                                                        << QStringLiteral("نمی‌توان نوشت");
}

// For each prepared fault, start-up must end with code 1 after one dialog that names the path and
// the right cause, and must leave the file as it found it.
void TestStartup::databaseCheck()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    QFETCH(QString, notCause);
    QTemporaryDir dir;
    const QString path = Database::filePathIn(dir.path());
    QDir(dir.path()).mkpath(QStringLiteral("Pelimora1"));
    auto write = [&](const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Used only by the "locked" row. It keeps a second connection with an open transaction alive
    // until the end, and the rollback at the end releases it.
    std::unique_ptr<Database> other;
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("text")) {
        write("just some words, no database\n");
    } else if (kind == QLatin1String("header")) {
        // A 19-byte file that begins with SQLite's magic string but ends long before the 100-byte
        // header is complete.
        write(QByteArray("SQLite format 3\0\x10\0", 19));
    } else if (kind != QLatin1String("missing")) {
        makeProgramFolder(dir);
    }
    if (kind == QLatin1String("first page")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(100));
        // Overwrites every byte from offset 100 up to 4096, keeping the 100-byte header. The file
        // is still recognised as SQLite, but its first page is ruined.
        f.write(QByteArray(4096 - 100, char(0x5a)));
    } else if (kind == QLatin1String("padded")) {
        // 3LL << 30 is 3,221,225,472 bytes. Growing the file this way only extends its length, so
        // the header is intact but the size no longer matches.
        QVERIFY(QFile(path).resize(3LL << 30)); // sparse
    } else if (kind == QLatin1String("key")) {
        Database db(QStringLiteral("setup"));
        QVERIFY(db.open(path));
        QSqlQuery q(db.connection());
        // In SQLite, CREATE TABLE ... AS SELECT copies the columns and rows but no constraints.
        // After the rename, IDE has its data but no primary key.
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE tmp AS SELECT * FROM IDE")));
        QVERIFY(q.exec(QStringLiteral("DROP TABLE IDE")));
        QVERIFY(q.exec(QStringLiteral("ALTER TABLE tmp RENAME TO IDE")));
    } else if (kind == QLatin1String("locked")) {
        other = std::make_unique<Database>(QStringLiteral("other program"));
        QVERIFY(other->open(path));
        QVERIFY(other->begin()); // holds the write lock
    }
    // The padded file is compared by its length: reading 3 GiB is what the check avoids.
    auto contents = [&] {
        return kind == QLatin1String("padded") ? QByteArray::number(QFileInfo(path).size()) : readAll(path);
    };
    const QByteArray content = contents();
    ScriptedDialogs dialogs;
    QTimer quit; // a start-up that wrongly lets the program run ends at once
    QObject::connect(&quit, &QTimer::timeout, qApp, &QCoreApplication::quit);
    // An interval of 0 fires on the first pass of the event loop, so a program that wrongly
    // started quits at once and returns 0, which fails the check for 1.
    quit.start(0);
    QCOMPARE(Startup::runProgram(dir.path(), dialogs), 1);
    QCOMPARE(dialogs.calls.size(), 1);
    const QString text = dialogs.calls[0].text;
    // The path is set left to right inside the Persian message.
    QVERIFY2(text.contains(QChar(0x2066) + QDir::toNativeSeparators(path) + QChar(0x2069)), qPrintable(text));
    QVERIFY2(text.contains(cause), qPrintable(text));
    QVERIFY2(!text.contains(notCause), qPrintable(text));
    QCOMPARE(QFileInfo::exists(path), kind != QLatin1String("missing")); // never an empty database in its place
    // For the padded row, both sides are the file length, so the check never reads 3 GiB.
    QCOMPARE(contents(), content);
    if (other)
        other->rollback();
}

// Start-up must not rewrite anything while checking that the file can be written. Both the theme
// row and every byte of the file must stay the same.
void TestStartup::startupChangesNothing()
{
    // The start-up's check that the file can be written changes nothing: the clinic's
    // theme row, and every byte of the file, stay as they were.
    QTemporaryDir dir;
    const QString path = makeProgramFolder(dir);
    {
        Database db(QStringLiteral("setup"));
        QVERIFY(db.open(path));
        // A row unlike the installed one. Any rewrite of the Theme table by start-up would show in
        // the values read below.
        QVERIFY(QSqlQuery(db.connection()).exec(QStringLiteral("UPDATE Theme SET TH = '7', Name = 'clinic'")));
    }
    const QByteArray before = readAll(path);
    Database db(QStringLiteral("start"));
    ScriptedDialogs dialogs;
    QVERIFY(Startup::openDatabase(db, path, dialogs));
    QCOMPARE(dialogs.calls.size(), 0);
    QSqlQuery q(db.connection());
    QVERIFY(q.exec(QStringLiteral("SELECT TH, Name, count(*) FROM Theme")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("7"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("clinic"));
    QCOMPARE(q.value(2).toInt(), 1);
    // The query is finished and the connection closed before the file is read, so the byte compare
    // sees the file as start-up left it.
    q.finish();
    db.close();
    QCOMPARE(readAll(path), before);

    // The same on the clinic's server.
    ServerSettings server;
    QString why;
    // Without a test server, the test ends here as a pass. Only the file half has been checked.
    if (!TestEnvironment::testServer(&server, &why))
        return;
    Database admin(QStringLiteral("admin"));
    QVERIFY(admin.openServer(server));
    QSqlQuery a(admin.connection());
    // The results of these three statements are not checked. Lowering client_min_messages hides
    // the notices that DROP ... CASCADE prints on the server.
    a.exec(QStringLiteral("SET client_min_messages = warning"));
    a.exec(QStringLiteral("DROP SCHEMA public CASCADE"));
    a.exec(QStringLiteral("CREATE SCHEMA public"));
    QString error;
    QVERIFY2(DatabaseSchema::createOnServer(admin, &error), qPrintable(error));
    QVERIFY(a.exec(QStringLiteral("UPDATE \"Theme\" SET \"TH\" = '7', \"Name\" = 'clinic'")));
    const QString ini = ServerSettings::filePathIn(dir.path());
    TestEnvironment::writeServerIni(ini, server);
    // Readable by its owner only, as a server.ini with a password should be.
    QVERIFY(QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    Database onServer(QStringLiteral("start on server"));
    QVERIFY(Startup::openServer(onServer, ini, dialogs));
    QCOMPARE(dialogs.calls.size(), 0);
    onServer.close();
    // count(*) OVER () puts the row count on every row. PostgreSQL rejects a bare count(*) next to
    // columns that are not grouped.
    QVERIFY(a.exec(QStringLiteral("SELECT \"TH\", \"Name\", count(*) OVER () FROM \"Theme\"")) && a.next());
    QCOMPARE(a.value(0).toString(), QStringLiteral("7"));
    QCOMPARE(a.value(1).toString(), QStringLiteral("clinic"));
    QCOMPARE(a.value(2).toInt(), 1);
}

// A file whose Theme table lost its row gets the installed row back, and the operator is told in
// one information dialog. openDatabase still returns true, so the program goes on.
void TestStartup::rowRepairedAndSaid()
{
    // A file whose Theme table lost its row gets the installed row and the operator is
    // told; then the program starts.
    QTemporaryDir dir;
    const QString path = makeProgramFolder(dir);
    {
        Database db(QStringLiteral("setup"));
        QVERIFY(db.open(path));
        QVERIFY(QSqlQuery(db.connection()).exec(QStringLiteral("DELETE FROM Theme")));
    }
    Database db(QStringLiteral("start"));
    ScriptedDialogs dialogs;
    QVERIFY(Startup::openDatabase(db, path, dialogs));
    QCOMPARE(dialogs.calls.size(), 1);
    QVERIFY2(dialogs.calls[0].text.contains(QStringLiteral("Theme")), qPrintable(dialogs.calls[0].text));
    QCOMPARE(dialogs.calls[0].icon, Dialogs::Icon::Information);
    QSqlQuery q(db.connection());
    QVERIFY(q.exec(QStringLiteral("SELECT TH, count(*) FROM Theme")) && q.next());
    // After the repair, the table holds exactly one row, with TH set to the installed value.
    QCOMPARE(q.value(0).toString(), QStringLiteral("1"));
    QCOMPARE(q.value(1).toInt(), 1);
}

// Drives the real QtDialogs::notice. It blocks in a modal loop, so the single-shot timers fire
// inside that loop and act on the open box.
void TestStartup::noticeClosesItself()
{
    QtDialogs dialogs;
    QWidget owner;
    owner.show();
    // Left alone, the notice closes after its delay.
    QElapsedTimer t;
    t.start();
    QString title, text;
    // After 50 ms, the active modal widget is the notice. The lambda records its title and text
    // and checks that it has no icon and one button.
    QTimer::singleShot(50, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            QCOMPARE(box->icon(), QMessageBox::NoIcon);
            QCOMPARE(box->buttons().size(), 1);
        }
    });
    dialogs.notice(&owner, QStringLiteral("یک پیام"), 600);
    // The notice was given 600 ms. Allowing 50 ms of timer slack, it must not close before 550 ms.
    QVERIFY(t.elapsed() >= 550);
    QCOMPARE(title, QStringLiteral("پيام"));
    QCOMPARE(text, QStringLiteral("یک پیام"));

    // OK closes it at once; its timer then touches nothing else.
    t.restart();
    // Clicking OK after 50 ms must end the notice long before its 2000 ms delay. The 1500 ms bound
    // leaves room for slow machines.
    QTimer::singleShot(50, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Ok)->click();
    });
    dialogs.notice(&owner, QStringLiteral("دوم"), 2000);
    QVERIFY(t.elapsed() < 1500);
}

void TestStartup::saveDialogAsksNothingOfItsOwn()
{
    // The backup window asks its own question about an existing file; Qt's file dialog
    // must not ask its English one first.
    QtDialogs dialogs;
    QTemporaryDir dir;
    // An existing file with the suggested name, so an overwrite question would be due if the
    // dialog asked one.
    QFile existing(dir.filePath(QStringLiteral("old.mdbB")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    bool asksNothing = false;
    bool seen = false;
    QTimer::singleShot(50, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            seen = true;
            // The option is read from the live dialog, and reject then closes it with nothing
            // chosen. seen stays false if no QFileDialog became the active modal widget.
            asksNothing = dialog->testOption(QFileDialog::DontConfirmOverwrite);
            dialog->reject();
        }
    });
    dialogs.saveFile(nullptr, dir.path(), QStringLiteral("old.mdbB"), QStringLiteral("Database Backup |*.mdbB"));
    QVERIFY(seen);
    QVERIFY(asksNothing);
}

// A writer killed while its change was half in the file leaves a hot journal. The next start, in
// its own process, must roll it back and go on with the data as last committed.
void TestStartup::hotJournalRolledBack()
{
    // A writer killed while its change was half in the file leaves a hot journal; the
    // next start rolls it back and goes on with the data as last committed.
    QTemporaryDir dir;
    const QString path = makeProgramFolder(dir);
    {
        Database db(QStringLiteral("setup"));
        QVERIFY(db.open(path));
        // This row is committed before the snapshot, so the committed bytes include it.
        QVERIFY(QSqlQuery(db.connection()).exec(QStringLiteral("INSERT INTO IDE (Code, F1) VALUES ('kept', 'x')")));
    }
    const QByteArray committed = readAll(path);

    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QStringLiteral(STARTUP_CHILD), {QStringLiteral("spill"), path});
    QVERIFY(writer.waitForStarted());
    QByteArray said;
    // stdout is collected until the child prints "ready" or exits. If it exits first, the gathered
    // output becomes the failure message.
    QTRY_VERIFY_WITH_TIMEOUT((said += writer.readAllStandardOutput()).contains("ready") ||
                                 writer.state() != QProcess::Running,
                             20000);
    QVERIFY2(writer.state() == QProcess::Running, said.constData());
    writer.kill(); // SIGKILL: no chance to roll back or clean up
    QVERIFY(writer.waitForFinished());
    // A journal file that still has content after the kill is what SQLite treats as hot on the
    // next open.
    QVERIFY(QFileInfo(path + QStringLiteral("-journal")).size() > 0);
    QVERIFY(readAll(path) != committed); // half of the change is in the file

    const ChildRun run = runStart(dir.path());
    // An empty stdout means start-up showed no message at all.
    QVERIFY2(run.lines.isEmpty(), qPrintable(run.lines.join(u'\n')));
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    // Rolling back the journal restores the file byte for byte, and the journal is removed.
    QCOMPARE(readAll(path), committed);
    Database db(QStringLiteral("after"));
    QVERIFY(db.open(path));
    QSqlQuery q(db.connection());
    QVERIFY(q.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM IDE), (SELECT Name FROM Theme)")) && q.next());
    // Only the committed row is in IDE, and the Theme name is not the value the killed writer was
    // writing.
    QCOMPARE(q.value(0).toInt(), 1);
    QVERIFY(q.value(1).toString() != QLatin1String("uncommitted"));
}

void TestStartup::columnMissing()
{
    QTemporaryDir dir;
    const QString path = makeProgramFolder(dir);
    {
        Database db(QStringLiteral("setup"));
        QVERIFY(db.open(path));
        // Dropping a single column leaves a file that opens as SQLite but no longer matches the
        // schema.
        QVERIFY(QSqlQuery(db.connection()).exec(QStringLiteral("ALTER TABLE IDE DROP COLUMN F8")));
    }
    const QByteArray before = readAll(path);
    ScriptedDialogs dialogs;
    QTimer quit; // a start-up that wrongly lets the program run ends at once
    QObject::connect(&quit, &QTimer::timeout, qApp, &QCoreApplication::quit);
    quit.start(0);
    QCOMPARE(Startup::runProgram(dir.path(), dialogs), 1);
    QCOMPARE(dialogs.calls.size(), 1);
    QVERIFY(dialogs.calls[0].text.contains(QDir::toNativeSeparators(path)));
    QVERIFY(dialogs.calls[0].text.contains(QStringLiteral("این پرونده پایگاه داده این برنامه نیست")));
    // The message names the missing column as table.column, next to the path and the
    // not-this-program phrase.
    QVERIFY2(dialogs.calls[0].text.contains(QStringLiteral("IDE.F8")), qPrintable(dialogs.calls[0].text));
    QCOMPARE(readAll(path), before);
}

void TestStartup::newerDatabaseRefused()
{
    // A file made by a newer program: one message naming both versions and the file; the
    // program ends and the file keeps its bytes.
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Pelimora1"));
    const QString path = Database::filePathIn(dir.path());
    QString error;
    QVERIFY2(DatabaseSchema::createFile(path, &error), qPrintable(error));
    {
        Database db(QStringLiteral("stamp"));
        QVERIFY(db.open(path));
        // SQLite's user_version holds the schema version. One above kVersion marks a file made by
        // a newer program.
        QVERIFY(QSqlQuery(db.connection()).exec(QStringLiteral("PRAGMA user_version = %1").arg(DatabaseSchema::kVersion + 1)));
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    ScriptedDialogs dialogs;
    QTimer quit;
    QObject::connect(&quit, &QTimer::timeout, qApp, &QCoreApplication::quit);
    quit.start(0);
    QCOMPARE(Startup::runProgram(dir.path(), dialogs), 1);
    QCOMPARE(dialogs.calls.size(), 1);
    const QString text = dialogs.calls[0].text;
    // Both versions appear in parentheses. For example, if kVersion were 5, the text must contain
    // "(6)" and "(5)".
    QVERIFY2(text.contains(QStringLiteral("(%1)").arg(DatabaseSchema::kVersion + 1)) &&
                 text.contains(QStringLiteral("(%1)").arg(DatabaseSchema::kVersion)) &&
                 text.contains(QDir::toNativeSeparators(path)),
             qPrintable(text));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

void TestStartup::signInAtStart_data()
{
    // ScriptedDialogs hands out these texts in order, one for each passphrase prompt.
    QTest::addColumn<QStringList>("typed"); // an empty text is Cancel
    QTest::addColumn<bool>("asked");        // ask at start ticked
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("mainShown");
    const QString right = QStringLiteral("نگهبان 9");
    QTest::newRow("not asked") << QStringList() << false << 0 << true;
    QTest::newRow("right") << QStringList{right} << true << 0 << true;
    QTest::newRow("wrong, then right") << QStringList{QStringLiteral("x"), right} << true << 0 << true;
    // Cancelling ends the program with code 0, but the main window is never shown.
    QTest::newRow("cancelled") << QStringList{QString()} << true << 0 << false;
    // The fourth text is the right one but is never asked for. After three wrong tries, start-up
    // ends with code 1.
    QTest::newRow("three wrong") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), right}
                                 << true << 1 << false;
}

void TestStartup::signInAtStart()
{
    QFETCH(QStringList, typed);
    QFETCH(bool, asked);
    QFETCH(int, code);
    QFETCH(bool, mainShown);
    TestEnvironment env;
    QString error;
    // Stores the passphrase with an empty old passphrase. asked sets whether it is asked for at
    // start.
    QVERIFY2(Passphrase::store(env.db, QString(), QStringLiteral("نگهبان 9"), asked, &error), qPrintable(error));
    env.db.close(); // the program opens its own connection
    ScriptedDialogs dialogs;
    dialogs.passphrases = typed;
    QList<qint64> askedAt;
    QElapsedTimer clock;
    clock.start();
    // Records the moment of every passphrase prompt, so the gaps between tries can be measured.
    dialogs.onCall = [&](const ScriptedDialogs::Call& call) {
        if (call.kind == QLatin1String("passphrase"))
            askedAt << clock.elapsed();
    };
    bool mainVisible = false;
    QTimer quit;
    // Before quitting, the timer looks for a visible top-level widget named Frm1, which is taken
    // as the main window.
    QObject::connect(&quit, &QTimer::timeout, qApp, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            mainVisible = mainVisible || (w->objectName() == QLatin1String("Frm1") && w->isVisible());
        QCoreApplication::quit();
    });
    quit.start(0);
    QCOMPARE(Startup::runProgram(env.folder(), dialogs), code);
    QCOMPARE(mainVisible, mainShown);
    // Without asking, there are no prompts. With asking, there is one prompt per text up to three:
    // one for "right", two for "wrong, then right", and three for the four-text row.
    const int tries = asked ? int(std::min<qsizetype>(typed.size(), 3)) : 0;
    QCOMPARE(askedAt.size(), tries);
    // Each wrong one makes the next try wait longer: 1 s, then 2 s.
    for (int i = 1; i < askedAt.size(); ++i)
        QVERIFY2(askedAt[i] - askedAt[i - 1] >= (1000 << (i - 1)) - 50, qPrintable(QString::number(askedAt[i] - askedAt[i - 1])));
    // After three wrong tries, the last message dialog must contain the phrase checked here.
    if (code == 1)
        QVERIFY2(dialogs.texts(QStringLiteral("message")).last().contains(QStringLiteral("سه بار")),
                 qPrintable(dialogs.texts(QStringLiteral("message")).join(u'|')));
}

void TestStartup::fullDisk()
{
    QTemporaryDir dir;
    const QString path = makeProgramFolder(dir);
    // The bytes are kept, and the file is removed, because the tmpfs mounted over its folder hides
    // anything already there.
    const QByteArray database = readAll(path);
    const QString folder = QFileInfo(path).absolutePath();
    QVERIFY(QFile::remove(path));
    if (!mountTmpfs(folder, "size=512k"))
        QSKIP("a small tmpfs cannot be mounted here (it needs root)");
    // The guard unmounts on every exit from the test, including an early return from a failed
    // check.
    auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {folder}); });
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(database), qint64(database.size()));
        QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        // Writes 4 KiB blocks until a write or flush fails, so the 512 KiB tmpfs has no free space
        // when start-up runs.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    ScriptedDialogs dialogs;
    QTimer quit; // a start-up that wrongly lets the program run ends at once
    QObject::connect(&quit, &QTimer::timeout, qApp, &QCoreApplication::quit);
    quit.start(0);
    QCOMPARE(Startup::runProgram(dir.path(), dialogs), 1);
    QCOMPARE(dialogs.calls.size(), 1);
    QVERIFY(dialogs.calls[0].text.contains(QDir::toNativeSeparators(path)));
    QVERIFY2(dialogs.calls[0].text.contains(QStringLiteral("نمی‌توان نوشت")), qPrintable(dialogs.calls[0].text));
    // Start-up on a full disk must end with one cannot-write message, leave the file's bytes
    // unchanged and leave no journal behind.
    QCOMPARE(readAll(path), database);
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
}

void TestStartup::unwritable_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode");
    // The first row makes the file read-only in a writable folder. The second keeps the file
    // writable but makes the folder read-only, so no journal can be created next to it.
    QTest::newRow("read-only file") << 0777 << 0444;
    QTest::newRow("read-only folder, no journal can be made") << 0555 << 0666;
}

namespace {

// A program folder the unprivileged user can reach, with the given modes.
QString unprivilegedFolder(const QTemporaryDir& dir, int folderMode, int fileMode)
{
    // Opening the temporary folder to 0755 lets the unprivileged user pass through it, since that
    // user does not own it.
    const QString path = makeProgramFolder(dir);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(path).constData(), mode_t(fileMode));
    ::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), mode_t(folderMode));
    return path;
}

// Whether the program starts as the unprivileged user from a folder it may write; when
// not (no such user, a build folder that user cannot reach), why.
bool unprivilegedStartWorks(QString* why)
{
    // As root, the only way to drop privileges here is setpriv. Without it, runStart would run the
    // child as root, and root ignores the modes being tested.
    if (::getuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
        *why = QStringLiteral("runs as root and setpriv is missing: no way to start as an unprivileged user");
        return false;
    }
    QTemporaryDir dir;
    unprivilegedFolder(dir, 0777, 0666);
    const ChildRun run = runStart(dir.path(), true);
    // A working start exits with 0 and prints nothing. Anything else is put into why, with the
    // exit code and the child's lines.
    if (run.exitCode == 0 && run.lines.isEmpty())
        return true;
    *why = QStringLiteral("the unprivileged user cannot run the test's child here (exit %1: %2)")
               .arg(run.exitCode)
               .arg(run.lines.join(u' '));
    return false;
}

} // namespace

void TestStartup::unwritable()
{
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    // Both statics are set once per process, so the probe runs for the first row only and later
    // rows reuse its result and its skip reason.
    static QString why;
    static const bool works = unprivilegedStartWorks(&why);
    if (!works)
        QSKIP(qPrintable(why));
    QTemporaryDir dir;
    const QString path = unprivilegedFolder(dir, folderMode, fileMode);
    // The folder is set back to 0755 on exit, so the temporary folder's cleanup can delete the
    // file from it.
    auto restore = qScopeGuard([&] { ::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0755); });
    const QByteArray before = readAll(path);

    const ChildRun run = runStart(dir.path(), true);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.lines.size(), 1);
    // The child's one line is the start-up message. It must be the cannot-write cause and must
    // name the database path.
    QVERIFY2(run.lines[0].contains(QStringLiteral("نمی‌توان نوشت")), qPrintable(run.lines[0]));
    QVERIFY(run.lines[0].contains(QDir::toNativeSeparators(path)));
    QCOMPARE(readAll(path), before);
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
}

// Repeated kills at random moments must leave a database whose four answer tables name the same
// subjects and still hold every subject the child confirmed.
void TestStartup::crashWhileRegistering()
{
    // A child registers subjects through the main window until it is killed at a random
    // moment, again and again; every start after a kill must find a whole database with
    // every confirmed subject and no half of any subject.
    QTemporaryDir dir;
    const QString path = makeProgramFolder(dir);
    QSet<QString> confirmed;
    // The seed appears in every failure and in the closing summary, so a failing sequence of kill
    // delays can be replayed.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    int hotJournals = 0;
    const int rounds = 12;
    for (int round = 0; round < rounds; ++round) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(STARTUP_CHILD),
                    {QStringLiteral("register"), dir.path(), QStringLiteral("r%1-").arg(round)});
        QVERIFY(child.waitForStarted());
        QByteArray out;
        // Waiting for the first "saved" line means every round confirms at least one subject
        // before it is killed.
        QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput()).contains("saved") ||
                                     child.state() != QProcess::Running,
                                 20000);
        QVERIFY2(child.state() == QProcess::Running, out.constData());
        // The kill comes 0 to 79 ms later, at a random point in whatever the child is doing.
        QTest::qWait(int(random.bounded(80)));
        child.kill();
        QVERIFY(child.waitForFinished());
        out += child.readAllStandardOutput();
        QVERIFY2(!out.contains("failed") && !out.contains("refused"), out.constData());
        for (const QByteArray& line : out.split('\n'))
            if (line.startsWith("saved "))
                confirmed.insert(QString::fromUtf8(line.mid(6)));
        // Counted only for the closing summary. A hot journal is not required in any round.
        if (QFileInfo(path + QStringLiteral("-journal")).size() > 0)
            ++hotJournals;

        // The program's own start-up opens the file.
        Database db(QStringLiteral("after-kill"));
        ScriptedDialogs dialogs;
        // On failure, value(0) gives an empty call when no dialog was shown, so the message is
        // empty rather than out of range.
        QVERIFY2(Startup::openDatabase(db, path, dialogs), qPrintable(dialogs.calls.value(0).text));
        QSqlQuery q(db.connection());
        QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
        QSet<QString> codes[4];
        const QStringList tables{"IDE", "AnswerAAS", "AnswerAPS", "AnswerMACR"};
        for (int t = 0; t < 4; ++t) {
            QVERIFY(q.exec(QStringLiteral("SELECT Code FROM %1").arg(tables[t])));
            while (q.next())
                codes[t].insert(q.value(0).toString());
        }
        // A subject is all or nothing. Every answer table must hold exactly the codes that IDE
        // holds.
        for (int t = 1; t < 4; ++t)
            QVERIFY2(codes[t] == codes[0], qPrintable(QStringLiteral("%1 differs from IDE (seed %2)").arg(tables[t]).arg(seed)));
        for (const QString& code : std::as_const(confirmed))
            QVERIFY2(codes[0].contains(code), qPrintable(QStringLiteral("confirmed %1 lost (seed %2)").arg(code).arg(seed)));
    }
    // At least one subject is confirmed per round and codes never repeat across rounds, so 12
    // rounds give at least 12.
    QVERIFY(confirmed.size() >= rounds);
    qInfo("%d rounds, %lld confirmed subjects, %d kills left a hot journal (seed %u)", rounds,
          qlonglong(confirmed.size()), hotJournals, seed);
}

void TestStartup::serverCheck_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("unreachable") << "unreachable";
    QTest::newRow("wrong password") << "password";
    QTest::newRow("database without our tables") << "tables";
    QTest::newRow("database without one column") << "column";
    QTest::newRow("tables under lower-case names") << "case";
    QTest::newRow("a login that may only read") << "reader";
    QTest::newRow("settings naming no server") << "ini";
    QTest::newRow("tables of a newer version") << "newer";
    QTest::newRow("tables of an older version") << "older";
}

// Each fault is set up on a freshly made schema. Start-up must end with code 1 after one message
// that names the server or the settings file, and must create nothing locally or on the server.
void TestStartup::serverCheck()
{
    // A program folder whose server.ini names a server the program cannot work on: one
    // message naming the server, the program ends, nothing is made anywhere.
    QFETCH(QString, fault);
    ServerSettings server;
    QString why;
    if (!TestEnvironment::testServer(&server, &why))
        QSKIP(qPrintable(why));
    Database admin(QStringLiteral("admin"));
    QVERIFY(admin.openServer(server));
    QSqlQuery q(admin.connection());
    q.exec(QStringLiteral("SET client_min_messages = warning"));
    q.exec(QStringLiteral("DROP SCHEMA public CASCADE"));
    q.exec(QStringLiteral("CREATE SCHEMA public"));
    QString error;
    QVERIFY2(DatabaseSchema::createOnServer(admin, &error), qPrintable(error));
    if (fault == QLatin1String("unreachable")) {
        // Listening on port 0 picks a free local port. Closing the listener straight after leaves
        // a port where nothing answers.
        QTcpServer probe; // a port that nothing listens on
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        server.port = probe.serverPort();
        probe.close();
    } else if (fault == QLatin1String("password")) {
        server.password += QStringLiteral("-wrong");
    } else if (fault == QLatin1String("tables")) {
        q.exec(QStringLiteral("DROP TABLE \"Theme\""));
    } else if (fault == QLatin1String("case")) {
        // The server keeps the case of quoted names: "ide" is not the table IDE.
        QVERIFY(q.exec(QStringLiteral("ALTER TABLE \"IDE\" RENAME TO ide")));
    } else if (fault == QLatin1String("column")) {
        // Removes a single column, so the tables exist but do not match the schema.
        q.exec(QStringLiteral("ALTER TABLE \"AnswerMACR\" DROP COLUMN \"49\""));
    } else if (fault == QLatin1String("newer")) {
        QVERIFY(q.exec(QStringLiteral("UPDATE \"SchemaVersion\" SET \"Version\" = %1").arg(DatabaseSchema::kVersion + 1)));
    } else if (fault == QLatin1String("older")) {
        q.exec(QStringLiteral("DROP SCHEMA public CASCADE"));
        q.exec(QStringLiteral("CREATE SCHEMA public"));
        // The "older" row recreates the whole schema at version kVersion - 1 instead of altering
        // the current one.
        QVERIFY2(DatabaseSchema::createOnServer(admin, &error, DatabaseSchema::kVersion - 1), qPrintable(error));
    } else if (fault == QLatin1String("reader")) {
        // The role name includes the test's pid, so repeated runs do not collide. The role is
        // granted read access only.
        server.user = QStringLiteral("reader_%1").arg(QCoreApplication::applicationPid());
        server.password = QStringLiteral("only-reads");
        QVERIFY(q.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(server.user, server.password)));
        QVERIFY(q.exec(QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(server.user)));
        QVERIFY(q.exec(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(server.user)));
    }
    // Counted after the fault is set up, so any table start-up created on the server would change
    // the count. A failed query gives -1.
    const auto tablesBefore = q.exec(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'")) &&
                                      q.next()
                                  ? q.value(0).toInt()
                                  : -1;

    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Pelimora1"));
    const QString ini = ServerSettings::filePathIn(dir.path());
    TestEnvironment::writeServerIni(ini, server);
    if (fault == QLatin1String("ini"))
        QSettings(ini, QSettings::IniFormat).remove(QStringLiteral("server/host"));
    ScriptedDialogs dialogs;
    QTimer quit; // a start-up that wrongly lets the program run ends at once
    QObject::connect(&quit, &QTimer::timeout, qApp, &QCoreApplication::quit);
    quit.start(0);
    QCOMPARE(Startup::runProgram(dir.path(), dialogs), 1);
    QCOMPARE(dialogs.calls.size(), 1);
    const QString text = dialogs.calls[0].text;
    if (fault == QLatin1String("case"))
        QVERIFY2(text.contains(QStringLiteral("IDE")), qPrintable(text));
    if (fault == QLatin1String("ini"))
        QVERIFY2(text.contains(QDir::toNativeSeparators(ini)), qPrintable(text));
    else
        QVERIFY2(text.contains(server.displayName()), qPrintable(text));
    // In every row, the message must not name a local database file.
    QVERIFY(!text.contains(QStringLiteral("Pelimora1.mdb")));
    if (fault == QLatin1String("reader"))
        QVERIFY2(text.contains(QStringLiteral("نمی‌توان نوشت")), qPrintable(text));
    if (fault == QLatin1String("newer") || fault == QLatin1String("older")) {
        // Both versions named; an older server is left to its administrator.
        const int found = fault == QLatin1String("newer") ? DatabaseSchema::kVersion + 1 : DatabaseSchema::kVersion - 1;
        QVERIFY2(text.contains(QStringLiteral("(%1)").arg(found)) &&
                     text.contains(QStringLiteral("(%1)").arg(DatabaseSchema::kVersion)),
                 qPrintable(text));
        // The upgrade hint appears only for an older server, and the server's stored version must
        // be left untouched.
        QCOMPARE(text.contains(QStringLiteral("makedb --upgrade")), fault == QLatin1String("older"));
        QCOMPARE(DatabaseSchema::version(admin.connection()), found);
    }
    // Even with the server refused, start-up must not fall back to creating a local file.
    QVERIFY(!QFile::exists(Database::filePathIn(dir.path()))); // no file made in the server's place
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'")) && q.next());
    QCOMPARE(q.value(0).toInt(), tablesBefore); // nothing made on the server
}

void TestStartup::serverSettingsReadableByEveryone_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("warned");
    // A warning is due only when everyone may read the file and it holds a non-empty password.
    // Group read, as in 0640, gives no warning.
    QTest::newRow("owner only") << 0600 << "secret" << false;
    QTest::newRow("owner and group") << 0640 << "secret" << false;
    QTest::newRow("everyone, with a password") << 0644 << "secret" << true;
    QTest::newRow("everyone, no password") << 0644 << "" << false;
}

void TestStartup::serverSettingsReadableByEveryone()
{
    QFETCH(int, mode);
    QFETCH(QString, password);
    QFETCH(bool, warned);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("server.ini"));
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Written by hand, so the chmod below sets the file's exact mode.
        f.write("[server]\nhost=127.0.0.1\ndatabase=pelimora\nuser=clinic\npassword=" + password.toUtf8() + "\n");
    }
    QCOMPARE(::chmod(QFile::encodeName(ini).constData(), mode_t(mode)), 0);
    ServerSettings server;
    QString error;
    QVERIFY2(ServerSettings::read(ini, &server, &error), qPrintable(error));
    ScriptedDialogs dialogs;
    // The return value must say whether a warning was shown. A warning is one dialog with a
    // warning icon that names the file.
    QCOMPARE(Startup::warnIfReadableByOthers(ini, server, dialogs), warned);
    QCOMPARE(dialogs.calls.size(), warned ? 1 : 0);
    if (warned) {
        QCOMPARE(dialogs.calls[0].icon, Dialogs::Icon::Warning);
        QVERIFY2(dialogs.calls[0].text.contains(ini), qPrintable(dialogs.calls[0].text));
    }
}

void TestStartup::qtOwnTextsArePersian()
{
    const QDialogButtonBox::StandardButton kinds[] = {QDialogButtonBox::Ok, QDialogButtonBox::Cancel,
                                                       QDialogButtonBox::Yes, QDialogButtonBox::No};
    // The current directory is saved and restored around prepareApplication, so later tests
    // resolve relative paths as before.
    const QString before = QDir::currentPath();
    QTemporaryDir folder;
    Startup::prepareApplication(folder.path());
    QDir::setCurrent(before);
    for (auto kind : kinds) {
        QDialogButtonBox box(kind);
        // The '&' marks a keyboard mnemonic and is removed before the letters are checked. Each
        // text must be non-empty and contain no Latin letter.
        const QString text = box.button(kind)->text().remove(u'&');
        QVERIFY2(!text.isEmpty(), qPrintable(text));
        for (QChar c : text)
            QVERIFY2(c.script() != QChar::Script_Latin, qPrintable(text)); // not "OK", "Cancel", "Yes", "No"
    }
}

// Opens the real print preview and inspects it while it is open. The test checks its size, zoom
// and printer settings, and that the paint callback ran.
void TestStartup::previewOpensReadable()
{
    // The real preview, looked at while it is open and then closed.
    QtDialogs dialogs;
    QSize size;
    int zoom = -1;
    QString file, document;
    bool pdf = false;
    // The preview runs its own modal loop, so a 20 ms poll finds it. The poll stops at the first
    // sighting, then records the values and rejects the dialog.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        poll.stop();
        size = d->size();
        zoom = d->findChild<QPrintPreviewWidget*>()->zoomMode();
        pdf = d->printer()->outputFormat() == QPrinter::PdfFormat;
        file = d->printer()->outputFileName();
        document = d->printer()->docName();
        d->reject();
    });
    poll.start();
    int painted = 0;
    // painted counts calls of the paint callback. It must be called at least once while the
    // preview is open.
    dialogs.preview(nullptr, QStringLiteral("برگه"), QStringLiteral("1001-1405.9.21"), [&](QPrinter*) { ++painted; });
    QVERIFY(painted > 0);
    QCOMPARE(zoom, int(QPrintPreviewWidget::FitToWidth));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Height must be at least 80% of the available screen height, and width at least 60% of the
    // dialog's own height. For example, a 1000-pixel screen needs 800 pixels of height, which then
    // needs 480 pixels of width.
    QVERIFY2(size.height() >= screen.height() * 8 / 10, qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    QVERIFY(size.width() >= size.height() * 6 / 10);
    QCOMPARE(document, QStringLiteral("1001-1405.9.21"));
    // Only when the printer writes PDF, the output file must be named after the document, and must
    // lie outside the current directory unless that directory is home.
    if (pdf) {
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("1001-1405.9.21.pdf"));
        QVERIFY(QFileInfo(file).absolutePath() != QDir::currentPath() || QDir::currentPath() == QDir::homePath());
    }
}

void TestStartup::messageLinesReadRightToLeft()
{
    // The unanswered-items warning (its longest sentence): a sentence, an empty line, then
    // numbers only. The numbers stand under the sentence, set from the same (right) edge.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("خطا"),
                    QStringLiteral("شما به سوالات زير مربوط به مقياس استعداد اعتياد پاسخ نداده ايد\r\n\r\n2  7  "),
                    QMessageBox::Ok);
    QFont font = box.font(); // a face wide enough that Qt alone would wrap the sentence
    font.setPointSizeF(font.pointSizeF() * 1.3);
    box.setFont(font);
    // The layout is applied before show, so the grabbed label shows the laid-out text.
    QtDialogs::layOutRightToLeft(box);
    box.show();
    // qt_msgbox_label is the object name Qt gives the text label inside a QMessageBox.
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    const QImage image = label->grab().toImage();
    // The top-left pixel is taken as the background. A pixel counts as ink when its gray value is
    // more than 80 below the background's.
    const QRgb ground = image.pixel(0, 0);
    // The right end of the ink of the first and of the last text line.
    const int lineHeight = label->fontMetrics().height();
    auto ink = [&](int x, int y) { return qGray(image.pixel(x, y)) < qGray(ground) - 80; };
    // Finds the first inked row scanning from the top or from the bottom. It then scans a band one
    // line height below or above that row for the rightmost inked column, or returns -1 if none.
    auto inkRight = [&](bool fromTop) {
        int first = -1;
        for (int i = 0; i < image.height() && first < 0; ++i) {
            const int y = fromTop ? i : image.height() - 1 - i;
            for (int x = 0; x < image.width() && first < 0; ++x)
                if (ink(x, y))
                    first = y;
        }
        const int from = fromTop ? first : std::max(0, first - lineHeight);
        const int to = fromTop ? std::min(image.height() - 1, first + lineHeight) : first;
        int right = -1;
        for (int y = from; y <= to; ++y)
            for (int x = image.width() - 1; x > right; --x)
                if (ink(x, y))
                    right = x;
        return right;
    };
    const int sentence = inkRight(true), numbers = inkRight(false);
    QVERIFY(sentence > 0 && numbers > 0);
    // The right edge of the sentence and the right edge of the numbers must lie within 12 pixels
    // of each other.
    QVERIFY2(qAbs(sentence - numbers) < 12, qPrintable(QStringLiteral("%1 %2").arg(sentence).arg(numbers)));
    // The sentence stands on one line: the label holds three lines (sentence, empty line,
    // numbers), not a fourth made by breaking the sentence.
    const int lines = qRound(double(label->heightForWidth(label->width())) / lineHeight);
    QVERIFY2(lines <= 3, qPrintable(QString::number(lines)));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
