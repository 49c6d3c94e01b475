/*
 * GUI tests of Frmbackup, the window that backs up the program's database to a file and restores
 * it from one. Each test runs on a fresh TestEnvironment, which holds either a database file or a
 * server connection (isServer). Tests queue dialog answers and chosen files in m_env->dialogs
 * before clicking, then read the recorded calls and endProgramCalls afterwards. state and stateOf
 * describe the live database and a backup in the same terms: raw bytes for a file, and sorted rows
 * of every table for the server. Failures are forced by a file-size limit, a small tmpfs, chmod
 * with setfsuid, a replaced rename, scripted server refusals and specially made backup files. Each
 * failing case checks that the database, the chosen file and the Back folder are left as they
 * were. cleanup undoes the rename override and the mounts before it drops the environment.
 */
#include "FileSizeLimit.h"
#include "TestEnvironment.h"
#include "backup/Backup.h"
#include "backup/Frmbackup.h"
#include "data/DatabaseSchema.h"
#include "data/Scales.h"
#include "shell/Startup.h"
#include "backup/PathField.h"
#include "ui/Twips.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QProcess>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <memory>

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

// The last step of a copy is the rename over the destination; a test makes it fail.
static std::atomic<int> g_renameError{0};

// Replaces the C library's rename for the whole test binary. While g_renameError is non-zero,
// every rename fails with that errno; otherwise the call goes to the next rename found with
// RTLD_NEXT.
extern "C" int rename(const char* from, const char* to)
{
    if (const int error = g_renameError.load()) {
        errno = error;
        return -1;
    }
    using Fn = int (*)(const char*, const char*);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}

using Icon = Dialogs::Icon;
using Answer = Dialogs::Answer;

namespace {

const QString kBackupDone = QStringLiteral("نسخه پشتيبان تهيه گرديد");
const QString kOverwriteQuestion =
    QStringLiteral("فايل پشتيباني با اين نام قبلا ايجاد شده آيا ميخواهيد اين فايل را جايگزين کنيد؟");
const QString kOverwriteRefused = QStringLiteral("عدم موفقيت در تهيه نسخه پشتيبان");
const QString kRestoreQuestion = QStringLiteral("آيا ميخواهيد اطلاعات را بازيابي کنيد؟");
const QString kRestoreDone = QStringLiteral("بازيابي اطلاعات انجام شد");
const QString kRestoreRefused = QStringLiteral("عدم موفقيت در بازيابي اطلاعات ");
// The copy-failure prefix ends in CRLF, the same text that Backup::failureMessage puts before the
// detail.
const QString kCopyFailed = QStringLiteral("اشکال در ايجاد نسخه پشتيباني\r\n");

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(f.errorString()));
    QCOMPARE(f.write(data), qint64(data.size()));
}

// Every row of the nine tables, table by table, each table's rows sorted.
QByteArray allRows(const QSqlDatabase& db)
{
    // Row values are joined with the unit separator character, so a value that contains blanks or
    // commas cannot merge with its neighbour and hide a difference.
    QByteArray out;
    for (const QString& table : Tables::all()) {
        out += table.toUtf8() + ":\n";
        for (const QStringList& row : TestEnvironment::rows(db, table))
            out += row.join(QChar(0x1f)).toUtf8() + '\n';
    }
    return out;
}

QByteArray rowsOfFile(const QString& path)
{
    QByteArray out;
    {
        // The backup is opened read-only on a connection of its own name, so reading it changes
        // neither the file nor the program's connection. The handle lives in an inner scope, so it
        // is gone before removeDatabase runs.
        QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("backup-file"));
        file.setDatabaseName(path);
        file.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        // A file that will not open gives a marker, which can never equal the rows of a real
        // database.
        out = file.open() ? allRows(file) : QByteArray("<not a database>");
        file.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("backup-file"));
    return out;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class tst_Frmbackup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUp();
    void readingDirections();
    void clock_data();
    void clock();
    void browse_data();
    void browse();
    void emptyField_data();
    void emptyField();
    void backupToNewFile();
    void backupOverLongerFile();
    void overwriteRefused();
    void backupFailsHalfway();
    void restoreFromShorterBackup();
    void restoreDeclined();
    void restoreRefused_data();
    void restoreRefused();
    void restoreFailsHalfway();
    void restoreOlderBackup();
    void backupOnFullDisk();
    void restoreIntoFolderThatCannotBeWritten();
    void restoreWhoseRenameFails();
    void restoreLeavesNoOldJournal();
    void restoreBringsWalWhole();
    void backupOverDatabaseRefused_data();
    void backupOverDatabaseRefused();
    void backupOfDamagedFileRefused();
    void noSecondCopyWhileOneRuns();
    void exitDuringCopy();
    void helpPanel();
    void crossEngineRoundTrip();
    void wayOut_data();
    void wayOut();

private:
    Frmbackup* open();
    template <class W = QWidget> W* child(const QString& name)
    {
        // A missing control stops the whole run with qFatal, so a test never goes on with a null
        // widget.
        W* w = m_window ? m_window->findChild<W*>(name) : nullptr;
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }
    void click(const QString& name) { child<QPushButton>(name)->click(); }
    QString back(const QString& name) const { return QDir(m_env->folder()).filePath(QStringLiteral("Back/") + name); }
    QString backFolder() const { return m_env->folder() + QStringLiteral("/Back"); }
    QList<ScriptedDialogs::Call> messages() const;
    // What the program's database holds now: the file's bytes, or the server's rows.
    QByteArray state() const
    {
        // On the server the rows are compared; on a file the exact bytes are compared.
        return m_env->isServer() ? allRows(m_env->db.connection()) : readFile(m_env->databasePath());
    }
    // What a backup file holds, in the same terms as state().
    QByteArray stateOf(const QString& backup) const
    {
        return m_env->isServer() ? rowsOfFile(backup) : readFile(backup);
    }
    // A copy of the database as it is now, as a backup file in Back.
    QString makeBackup(const QString& name);
    void growDatabase(int subjects);
    // Mounts a small tmpfs over a folder of the program folder; false where that is not
    // possible. Unmounted by cleanup.
    bool mountTmpfs(const QString& folder, const char* options);

    QStringList m_mounts;
    std::unique_ptr<TestEnvironment> m_env;
    QPointer<Frmbackup> m_window;
};

void tst_Frmbackup::initTestCase()
{
    // What the program prepares first, the file-size signal among it.
    Startup::prepareApplication(QDir::tempPath());
}

bool tst_Frmbackup::mountTmpfs(const QString& folder, const char* options)
{
    // Only root can mount. Returning false lets the caller skip the test.
    if (::getuid() != 0)
        return false;
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QLatin1String(options), QStringLiteral("tmpfs"), folder}) != 0)
        return false;
    // The folder is remembered so that cleanup can unmount it.
    m_mounts << folder;
    return true;
}

void tst_Frmbackup::init()
{
    m_env = std::make_unique<TestEnvironment>();
    // 18 Ordibehesht 1394, 14:05.
    m_env->fixedNow = QDateTime(QDate(2015, 5, 8), QTime(14, 5, 33));
}

void tst_Frmbackup::cleanup()
{
    // The override is cleared here as well, in case a test failed before it could clear it itself.
    g_renameError = 0;
    if (m_env)
        m_env->db.close();
    for (const QString& folder : std::as_const(m_mounts))
        QProcess::execute(QStringLiteral("umount"), {folder});
    m_mounts.clear();
    m_env.reset();
}

Frmbackup* tst_Frmbackup::open()
{
    // m_window is a QPointer, so it becomes null when the window is destroyed; exitDuringCopy
    // depends on this.
    m_window = m_env->windows->show<Frmbackup>();
    return m_window;
}

QList<ScriptedDialogs::Call> tst_Frmbackup::messages() const
{
    QList<ScriptedDialogs::Call> out;
    // Only message boxes are kept; file dialog calls are left out.
    for (const auto& c : m_env->dialogs.calls)
        if (c.kind == QLatin1String("message"))
            out << c;
    return out;
}

QString tst_Frmbackup::makeBackup(const QString& name)
{
    const QString path = back(name);
    // QFile::copy does not overwrite an existing file, so any earlier file of that name is removed
    // first. On the server the backup is made with the program's own Backup::BackupServer.
    QFile::remove(path);
    QString error;
    if (m_env->isServer() ? !Backup::BackupServer(m_env->db, path, &error)
                          : !QFile::copy(m_env->databasePath(), path))
        qFatal("cannot copy the database: %s", qPrintable(error));
    return path;
}

void tst_Frmbackup::growDatabase(int subjects)
{
    // Each subject carries eight values of 200 characters. With 50 subjects this pushes the
    // database file past 64 KiB, which the tests that need a large file check.
    m_env->db.begin();
    for (int i = 0; i < subjects; ++i)
        m_env->addSubject(QStringLiteral("S%1").arg(i), QStringList(8, QString(200, u'x')));
    m_env->db.commit();
}

void tst_Frmbackup::startUp()
{
    Frmbackup* w = open();
    QCOMPARE(w->windowTitle(), QStringLiteral("Back up ...  Reastor"));
    QCOMPARE(w->pos(), QPoint(tw(2340), tw(765)));
    // The date and time labels show the fixed clock set in init, and the default backup name is
    // built from those same two labels.
    QCOMPARE(child<QLabel>("lblDate")->text(), QStringLiteral("1394.2.18"));
    QCOMPARE(child<QLabel>("lblTime")->text(), QStringLiteral("14.05"));
    QCOMPARE(child<QLabel>("lblDate2")->text(), QStringLiteral("1394.2.18"));
    QCOMPARE(w->defaultBackupName(), QStringLiteral("در تاريخ1394.2.18 ساعت)14.05).mdbB"));
    QCOMPARE(child<QPushButton>("b1")->text(), QStringLiteral("---"));
    QCOMPARE(child<QPushButton>("b2")->text(), QStringLiteral("---"));
    QCOMPARE(child<QPushButton>("cmdBackup")->text(), QStringLiteral("BACKUP"));
    QCOMPARE(child<QPushButton>("cmdRestore")->text(), QStringLiteral("REASTOR"));
    QCOMPARE(child<QPushButton>("cmdHelp")->text(), QStringLiteral("راهنما"));
    QCOMPARE(child<QPushButton>("cmdExit")->text(), QStringLiteral("خروج"));
    QVERIFY(child<QLineEdit>("Text1")->text().isEmpty());
    QVERIFY(child<QLineEdit>("Text2")->text().isEmpty());
    QVERIFY(!child("helpPanel")->isVisible());
    // The clock timer is running from the start, ticking once a second.
    QVERIFY(child<QTimer>("Timer1")->isActive());
    QCOMPARE(child<QTimer>("Timer1")->interval(), 1000);
}

void tst_Frmbackup::readingDirections()
{
    Frmbackup* w = open();
    // The help reads right to left, set from the right.
    const QTextOption help = child<QPlainTextEdit>("txtHelp")->document()->defaultTextOption();
    QCOMPARE(help.textDirection(), Qt::RightToLeft);
    // AlignAbsolute makes AlignRight mean the physical right side, whatever the text direction.
    QCOMPARE(help.alignment(), Qt::AlignRight | Qt::AlignAbsolute);
    // The path reads left to right; the Persian file name inside it is one piece, so the
    // date stays before the time as it is read, and the path itself is kept as chosen.
    const QString path = back(w->defaultBackupName());
    m_env->dialogs.files << path;
    click(QStringLiteral("b1"));
    auto* field = child<QLineEdit>("Text1");
    QCOMPARE(field->text(), path);
    QCOMPARE(field->layoutDirection(), Qt::LeftToRight);
    // displayText wraps only the file name in first-strong isolate marks, so the right-to-left
    // name is laid out as one piece inside the left-to-right path. A path with no Persian
    // characters comes back unchanged.
    const QString shown = PathField::displayText(field->text());
    QCOMPARE(shown, backFolder() + QStringLiteral("/\u2068در تاريخ1394.2.18 ساعت)14.05)\u2069.mdbB"));
    QCOMPARE(PathField::displayText(back(QStringLiteral("1394.2.1.mdbB"))), back(QStringLiteral("1394.2.1.mdbB")));
}

void tst_Frmbackup::clock_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("shown");
    QTest::newRow("afternoon") << QTime(16, 7, 59) << QStringLiteral("16.07");
    QTest::newRow("morning, no leading zero") << QTime(9, 5) << QStringLiteral("9.05");
    QTest::newRow("midnight") << QTime(0, 0) << QStringLiteral("0.00");
    QTest::newRow("last minute") << QTime(23, 59, 59) << QStringLiteral("23.59");
}

void tst_Frmbackup::clock()
{
    QFETCH(QTime, time);
    QFETCH(QString, shown);
    open();
    // The next day: the time follows the clock, the date stays the one of the opening.
    m_env->fixedNow = QDateTime(QDate(2015, 5, 9), time);
    QVERIFY(QMetaObject::invokeMethod(child<QTimer>("Timer1"), "timeout"));
    QCOMPARE(child<QLabel>("lblTime")->text(), shown);
    QCOMPARE(child<QLabel>("lblDate")->text(), QStringLiteral("1394.2.18"));
    QCOMPARE(m_window->defaultBackupName(),
             QStringLiteral("در تاريخ1394.2.18 ساعت)") + shown + QStringLiteral(").mdbB"));
}

void tst_Frmbackup::browse_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("withDefaultName");
    QTest::newRow("backup") << "b1"
                            << "Text1"
                            << "saveFile" << true;
    QTest::newRow("restore") << "b2"
                             << "Text2"
                             << "openFile" << false;
}

void tst_Frmbackup::browse()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, kind);
    QFETCH(bool, withDefaultName);
    Frmbackup* w = open();
    auto* edit = child<QLineEdit>(field);
    edit->setText(QStringLiteral("typed"));

    // Cancel leaves the field as it was.
    click(button);
    QCOMPARE(m_env->dialogs.calls.size(), 1);
    const auto call = m_env->dialogs.calls.first();
    QCOMPARE(call.kind, kind);
    QCOMPARE(call.folder, backFolder());
    QCOMPARE(call.filter, QStringLiteral("Database Backup |*.mdbB"));
    QCOMPARE(call.defaultText, withDefaultName ? w->defaultBackupName() : QString());
    QCOMPARE(edit->text(), QStringLiteral("typed"));

    // A queued path is what the next file dialog returns, and it replaces whatever was typed in
    // the field.
    m_env->dialogs.files << back(QStringLiteral("chosen.mdbB"));
    click(button);
    QCOMPARE(edit->text(), back(QStringLiteral("chosen.mdbB")));
    QVERIFY(messages().isEmpty());
}

void tst_Frmbackup::emptyField_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning");
    QTest::newRow("backup") << "cmdBackup"
                            << "Text1"
                            << "" << QStringLiteral("لطفا مسير تهيه نسخه پشتيبان را وارد کنيد");
    // A field of blanks only counts as empty for the backup path.
    QTest::newRow("backup, blanks only") << "cmdBackup"
                                         << "Text1"
                                         << "   " << QStringLiteral("لطفا مسير تهيه نسخه پشتيبان را وارد کنيد");
    QTest::newRow("restore") << "cmdRestore"
                             << "Text2"
                             << "" << QStringLiteral("لطفا مسير فايل مربوطه را وارد کنيد");
}

void tst_Frmbackup::emptyField()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, warning);
    open();
    child<QLineEdit>(field)->setText(typed);
    click(button);
    QCOMPARE(messages().size(), 1);
    QCOMPARE(messages()[0].title, QStringLiteral("خطا"));
    QCOMPARE(messages()[0].text, warning);
    QCOMPARE(messages()[0].icon, Icon::Warning);
    // A refused empty path ends nothing, keeps the window open and writes nothing in Back.
    QCOMPARE(m_env->endProgramCalls, 0);
    QVERIFY(m_window && m_window->isVisible());
    QCOMPARE(entries(backFolder()), QStringList());
}

void tst_Frmbackup::backupToNewFile()
{
    open();
    // Typed by hand, relative to the program folder, used as it is.
    child<QLineEdit>("Text1")->setText(QStringLiteral("Back/by hand.mdbB"));
    click("cmdBackup");
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("message")), QStringList{kBackupDone});
    QCOMPARE(messages()[0].title, QString());
    // A successful backup ends the program once.
    QCOMPARE(m_env->endProgramCalls, 1);
    QCOMPARE(stateOf(back(QStringLiteral("by hand.mdbB"))), state());
    QCOMPARE(entries(backFolder()), QStringList{QStringLiteral("by hand.mdbB")});
}

void tst_Frmbackup::backupOverLongerFile()
{
    const QString path = back(QStringLiteral("old.mdbB"));
    // On the server there is no database file to measure, so any size will do; on a file, the old
    // backup is made three times as long as the database, so the new copy has to shrink it.
    const qint64 dbSize = m_env->isServer() ? 100000 : QFileInfo(m_env->databasePath()).size();
    writeFile(path, QByteArray(dbSize * 3, 'z'));
    open();
    child<QLineEdit>("Text1")->setText(path);
    // Answers are used in order, one for each yes/no question the window asks.
    m_env->dialogs.answers << Answer::Yes;
    click("cmdBackup");
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("message")), QStringList({kOverwriteQuestion, kBackupDone}));
    QCOMPARE(messages()[0].buttons, Dialogs::Buttons::YesNo);
    QCOMPARE(messages()[0].title, QString());
    if (!m_env->isServer())
        QCOMPARE(QFileInfo(path).size(), dbSize);
    QCOMPARE(stateOf(path), state());
    QCOMPARE(m_env->endProgramCalls, 1);
}

void tst_Frmbackup::overwriteRefused()
{
    const QString path = back(QStringLiteral("old.mdbB"));
    writeFile(path, "old backup");
    open();
    child<QLineEdit>("Text1")->setText(path);
    m_env->dialogs.answers << Answer::No;
    click("cmdBackup");
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("message")), QStringList({kOverwriteQuestion, kOverwriteRefused}));
    QCOMPARE(messages()[1].icon, Icon::Information);
    QCOMPARE(readFile(path), QByteArray("old backup"));
    QCOMPARE(entries(backFolder()), QStringList{QStringLiteral("old.mdbB")});
    QCOMPARE(m_env->endProgramCalls, 0);
    QVERIFY(m_window && m_window->isVisible());
}

void tst_Frmbackup::backupFailsHalfway()
{
    // The database is made larger than 64 KiB, so the 32 KiB limit below stops the copy partway
    // through.
    growDatabase(50);
    if (!m_env->isServer())
        QVERIFY(QFileInfo(m_env->databasePath()).size() > 64 * 1024);
    const QString path = back(QStringLiteral("old.mdbB"));
    writeFile(path, "old backup");
    open();
    child<QLineEdit>("Text1")->setText(path);
    m_env->dialogs.answers << Answer::Yes;
    {
        // The limit holds only for this click and is lifted before the checks.
        FileSizeLimit full(32 * 1024);
        click("cmdBackup");
    }
    QCOMPARE(messages().size(), 2);
    QVERIFY2(messages()[1].text.startsWith(kCopyFailed), qPrintable(messages()[1].text));
    if (!m_env->isServer()) // the server's backup is written by SQLite, which tells it in its own words
        QVERIFY2(messages()[1].text.contains(qt_error_string(EFBIG)), qPrintable(messages()[1].text));
    QVERIFY(messages()[1].text.size() > kCopyFailed.size());
    QCOMPARE(messages()[1].icon, Icon::Critical);
    QCOMPARE(readFile(path), QByteArray("old backup"));
    QCOMPARE(entries(backFolder()), QStringList{QStringLiteral("old.mdbB")});
    QCOMPARE(m_env->endProgramCalls, 0);
    QVERIFY(m_window && m_window->isVisible());

    // The window is ready for another try.
    child<QLineEdit>("Text1")->setText(back(QStringLiteral("second.mdbB")));
    click("cmdBackup");
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("message")).last(), kBackupDone);
    QCOMPARE(stateOf(back(QStringLiteral("second.mdbB"))), state());
    QCOMPARE(m_env->endProgramCalls, 1);
}

void tst_Frmbackup::restoreFromShorterBackup()
{
    // The backup is made before the database grows, so the restore has to replace a larger file
    // with a smaller one.
    const QString backup = makeBackup(QStringLiteral("fresh.mdbB"));
    const QByteArray backedUp = state();
    growDatabase(100);
    if (!m_env->isServer())
        QVERIFY(QFileInfo(m_env->databasePath()).size() > QFileInfo(backup).size());
    open();
    child<QLineEdit>("Text2")->setText(backup);
    m_env->dialogs.answers << Answer::Yes;
    click("cmdRestore");
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("message")), QStringList({kRestoreQuestion, kRestoreDone}));
    QCOMPARE(messages()[0].buttons, Dialogs::Buttons::YesNo);
    QCOMPARE(messages()[1].title, QString());
    QCOMPARE(m_env->endProgramCalls, 1);
    if (!m_env->isServer()) {
        QCOMPARE(readFile(m_env->databasePath()), readFile(backup));
        // Nothing besides the database is left in its folder, neither a temporary copy nor a
        // journal.
        QCOMPARE(entries(m_env->folder() + QStringLiteral("/Pelimora1")), QStringList{QStringLiteral("Pelimora1.mdb")});
    }
    // The program ends after a restore; opened again, it finds the backup's data.
    QVERIFY(m_env->db.reopen());
    QCOMPARE(state(), backedUp);
    // The backup was made before this test added any subject, so after the restore the IDE table
    // is empty again.
    QCOMPARE(m_env->count(QStringLiteral("IDE")), 0);
}

void tst_Frmbackup::restoreDeclined()
{
    const QString backup = makeBackup(QStringLiteral("fresh.mdbB"));
    growDatabase(3);
    const QByteArray before = state();
    open();
    child<QLineEdit>("Text2")->setText(backup);
    m_env->dialogs.answers << Answer::No;
    click("cmdRestore");
    // Answering No gives the refusal message and leaves the three new subjects in place.
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("message")), QStringList({kRestoreQuestion, kRestoreRefused}));
    QCOMPARE(state(), before);
    QCOMPARE(m_env->count(QStringLiteral("IDE")), 3);
    QCOMPARE(m_env->endProgramCalls, 0);
}

void tst_Frmbackup::restoreRefused_data()
{
    // How the chosen file is made, and the words of the refusal that name its cause.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");
    QTest::newRow("text file") << "text" << QStringLiteral("پایگاه داده نیست");
    QTest::newRow("database of another program") << "foreign" << QStringLiteral("جدول");
    QTest::newRow("damaged copy of ours") << "damaged" << QStringLiteral("آسیب دیده");
    QTest::newRow("no such file") << "missing" << QStringLiteral("پيدا نشد");
    QTest::newRow("a folder") << "folder" << QStringLiteral("خوانده نمي شود");
    QTest::newRow("our tables, a column missing") << "columns" << QStringLiteral("ستون \u2066IDE.F8\u2069");
    QTest::newRow("IDE without its key") << "key" << QStringLiteral("کلید اصلی");
    QTest::newRow("Theme without its row") << "no theme" << QStringLiteral("جدول \u2066Theme\u2069 ردیف");
    QTest::newRow("padded to 3 GiB") << "padded" << QStringLiteral("سرآیند");
    QTest::newRow("made by a newer version") << "newer" << QStringLiteral("تازه");
}

void tst_Frmbackup::restoreRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    growDatabase(2);
    QString path = back(QStringLiteral("chosen.mdbB"));
    // Changes a copy of the database with a connection of the test's own.
    auto change = [&](const QString& sql) {
        makeBackup(QStringLiteral("chosen.mdbB"));
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("change"));
            other.setDatabaseName(path);
            QVERIFY(other.open());
            for (const QString& statement : sql.split(u';'))
                QVERIFY(QSqlQuery(other).exec(statement));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("change"));
    };
    // Kinds: "missing" never creates the file; "foreign" is a database with a one-column IDE
    // table; "damaged" keeps the first 4096 bytes and fills the rest with one fixed byte; "folder"
    // points at Back itself; "key" rebuilds IDE with CREATE TABLE AS, which keeps the columns but
    // drops the primary key.
    if (kind == QLatin1String("text")) {
        writeFile(path, "not a database at all\r\n");
    } else if (kind == QLatin1String("foreign")) {
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
            other.setDatabaseName(path);
            QVERIFY(other.open());
            QSqlQuery(other).exec(QStringLiteral("CREATE TABLE IDE (Code TEXT)"));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    } else if (kind == QLatin1String("damaged")) {
        makeBackup(QStringLiteral("chosen.mdbB"));
        QByteArray bytes = readFile(path);
        for (qsizetype i = 4096; i < bytes.size(); ++i)
            bytes[i] = char(0x5a);
        writeFile(path, bytes);
    } else if (kind == QLatin1String("folder")) {
        path = backFolder();
    } else if (kind == QLatin1String("newer")) {
        makeBackup(QStringLiteral("chosen.mdbB"));
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
            other.setDatabaseName(path);
            QVERIFY(other.open());
            // The schema version is set one above the program's own, which gives a file made by a
            // newer version.
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("PRAGMA user_version = %1").arg(DatabaseSchema::kVersion + 1)));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("newer"));
    } else if (kind == QLatin1String("columns")) {
        change(QStringLiteral("ALTER TABLE IDE DROP COLUMN F8"));
    } else if (kind == QLatin1String("key")) {
        change(QStringLiteral("CREATE TABLE tmp AS SELECT * FROM IDE;DROP TABLE IDE;ALTER TABLE tmp RENAME TO IDE"));
    } else if (kind == QLatin1String("no theme")) {
        change(QStringLiteral("DELETE FROM Theme"));
    } else if (kind == QLatin1String("padded")) {
        makeBackup(QStringLiteral("chosen.mdbB"));
        QVERIFY(QFile(path).resize(3LL << 30)); // sparse: refused from its header, without reading it
    }
    // The padded file is 3 GiB, so it is not read. Every other chosen file is kept in memory to
    // prove afterwards that the restore did not change it.
    const QByteArray before = state();
    const bool padded = kind == QLatin1String("padded");
    const QByteArray chosen = padded ? QByteArray() : readFile(path);

    open();
    child<QLineEdit>("Text2")->setText(path);
    m_env->dialogs.answers << Answer::Yes;
    click("cmdRestore");
    QCOMPARE(messages().size(), 2);
    QCOMPARE(messages()[0].text, kRestoreQuestion);
    QCOMPARE(messages()[1].title, QStringLiteral("خطا"));
    QCOMPARE(messages()[1].icon, Icon::Warning);
    // A refused file gives a warning titled with the error word, not the copy-failure message,
    // because the refusal comes before any copy.
    QVERIFY(!messages()[1].text.startsWith(kCopyFailed));
    QVERIFY2(messages()[1].text.contains(cause), qPrintable(messages()[1].text));
    // The message names the chosen path in native separators, wrapped in left-to-right isolate
    // marks.
    QVERIFY2(messages()[1].text.contains(QChar(0x2066) + QDir::toNativeSeparators(path) + QChar(0x2069)),
             qPrintable(messages()[1].text));
    if (kind == QLatin1String("newer"))
        QVERIFY2(messages()[1].text.contains(QString::number(DatabaseSchema::kVersion + 1)), qPrintable(messages()[1].text));
    QCOMPARE(state(), before);
    if (padded)
        QCOMPARE(QFileInfo(path).size(), 3LL << 30);
    else
        QCOMPARE(readFile(path), chosen);
    // The database stays open with its two subjects, and the window stays for another try.
    QVERIFY(m_env->db.isOpen());
    QCOMPARE(m_env->count(QStringLiteral("IDE")), 2);
    QCOMPARE(m_env->endProgramCalls, 0);
    QVERIFY(m_window && m_window->isVisible());
}

void tst_Frmbackup::restoreOlderBackup()
{
    // A backup made before the tables' last upgrade restores, and comes in upgraded.
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("old.mdbB"));
    QString error;
    // The file is created with the schema one version older than the current one, and then one
    // subject is stored in it.
    QVERIFY2(DatabaseSchema::createFile(backup, &error, true, DatabaseSchema::kVersion - 1), qPrintable(error));
    {
        QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        old.setDatabaseName(backup);
        QVERIFY(old.open());
        QVERIFY(QSqlQuery(old).exec(QStringLiteral("INSERT INTO IDE (Code, F1) VALUES ('kept', 'آرش')")));
        old.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
    const QByteArray chosen = readFile(backup);
    growDatabase(3);
    open();
    child<QLineEdit>("Text2")->setText(backup);
    m_env->dialogs.answers << Answer::Yes;
    click("cmdRestore");
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("message")), QStringList({kRestoreQuestion, kRestoreDone}));
    QCOMPARE(readFile(backup), chosen); // the chosen file itself is only read
    QVERIFY(m_env->db.reopen());
    // After the restore the database reports the current schema version, and the subject stored in
    // the older file is still there.
    QCOMPARE(DatabaseSchema::version(m_env->db.connection()), DatabaseSchema::kVersion);
    QCOMPARE(m_env->count(QStringLiteral("IDE")), 1);
    QCOMPARE(m_env->value(QStringLiteral("IDE"), QStringLiteral("kept"), QStringLiteral("F1")), QStringLiteral("آرش"));
}

void tst_Frmbackup::restoreFailsHalfway()
{
    // The backup holds 60 subjects and is larger than 64 KiB, while the live database is cut down
    // to the single subject S0, so a partial restore would change the count.
    growDatabase(60);
    const QString backup = makeBackup(QStringLiteral("big.mdbB"));
    m_env->exec(QStringLiteral("DELETE FROM IDE WHERE Code <> 'S0'"));
    const QByteArray before = state();
    QVERIFY(QFileInfo(backup).size() > 64 * 1024);
    open();
    child<QLineEdit>("Text2")->setText(backup);
    m_env->dialogs.answers << Answer::Yes;
    if (m_env->isServer()) {
        // The server refuses the last table's rows, after every other table was replaced.
        m_env->refuse(QStringLiteral("Theme"), QStringLiteral("INSERT"), QStringLiteral("theme rows refused"));
        click("cmdRestore");
        // The refusal is lifted right after the click so that later statements work.
        m_env->allow(QStringLiteral("Theme"), QStringLiteral("INSERT"));
    } else {
        // On a file the restore writes its copy beside the database, and the 32 KiB limit stops
        // that copy partway through.
        FileSizeLimit full(32 * 1024);
        click("cmdRestore");
    }
    QCOMPARE(messages().size(), 2);
    QVERIFY2(messages()[1].text.startsWith(kCopyFailed), qPrintable(messages()[1].text));
    QVERIFY2(messages()[1].text.contains(m_env->isServer() ? QStringLiteral("theme rows refused") : qt_error_string(EFBIG)),
             qPrintable(messages()[1].text));
    QCOMPARE(messages()[1].icon, Icon::Critical);
    QCOMPARE(state(), before); // all or nothing
    if (!m_env->isServer())
        QCOMPARE(entries(m_env->folder() + QStringLiteral("/Pelimora1")), QStringList{QStringLiteral("Pelimora1.mdb")});
    // The program goes on with its database.
    QVERIFY(m_env->db.isOpen());
    QCOMPARE(m_env->count(QStringLiteral("IDE")), 1);
    QCOMPARE(m_env->endProgramCalls, 0);
}

void tst_Frmbackup::backupOnFullDisk()
{
    if (m_env->isServer())
        QSKIP("the byte copy of the file: a workstation on a file only");
    growDatabase(50);
    QVERIFY(QFileInfo(m_env->databasePath()).size() > 64 * 1024);
    // The 48 KiB tmpfs over Back holds the short old backup but not a database of more than 64
    // KiB, so the write fails with ENOSPC instead of EFBIG.
    if (!mountTmpfs(backFolder(), "size=48k"))
        QSKIP("a small tmpfs cannot be mounted here (it needs root); the file-size limit case stands in");
    const QString path = back(QStringLiteral("old.mdbB"));
    writeFile(path, "old backup");
    open();
    child<QLineEdit>("Text1")->setText(path);
    m_env->dialogs.answers << Answer::Yes;
    click("cmdBackup");
    QCOMPARE(messages().size(), 2);
    QVERIFY2(messages()[1].text.startsWith(kCopyFailed), qPrintable(messages()[1].text));
    // The real cause, never "Unknown error".
    QVERIFY2(messages()[1].text.contains(qt_error_string(ENOSPC)), qPrintable(messages()[1].text));
    QCOMPARE(readFile(path), QByteArray("old backup"));
    QCOMPARE(entries(backFolder()), QStringList{QStringLiteral("old.mdbB")});
    QCOMPARE(m_env->endProgramCalls, 0);
}

void tst_Frmbackup::restoreIntoFolderThatCannotBeWritten()
{
    if (m_env->isServer())
        QSKIP("the byte copy over the file: a workstation on a file only");
    // No temporary file can be made beside the database (its folder cannot be written,
    // the file itself can): the restore is refused rather than written over the live
    // file, where a failure halfway would leave it damaged.
    const QString backup = makeBackup(QStringLiteral("fresh.mdbB"));
    growDatabase(30);
    const QByteArray before = readFile(m_env->databasePath());
    const QString dbFolder = QFileInfo(m_env->databasePath()).absolutePath();
    auto mode = [](const QString& path, mode_t m) { QVERIFY(::chmod(QFile::encodeName(path).constData(), m) == 0); };
    // The folders stay open to traverse and the database file itself can be written by anyone, but
    // its own folder becomes read-only, so no new file can be created beside it.
    mode(m_env->folder(), 0755);
    mode(backFolder(), 0755);
    mode(backup, 0644);
    mode(m_env->databasePath(), 0666);
    mode(dbFolder, 0555);
    open();
    child<QLineEdit>("Text2")->setText(backup);
    m_env->dialogs.answers << Answer::Yes;
    // Root passes every permission check; for this one step the files are reached as
    // the unprivileged user.
    const bool root = ::geteuid() == 0;
    // setfsuid changes only the user used for file permission checks. It is set back to 0 right
    // after the click, before the folder's mode is restored and before any check.
    if (root)
        ::setfsuid(65534);
    click("cmdRestore");
    if (root)
        ::setfsuid(0);
    // The folder is made writable again so that the environment can remove it later.
    mode(dbFolder, 0755);
    QCOMPARE(messages().size(), 2);
    QVERIFY2(messages()[1].text.startsWith(kCopyFailed), qPrintable(messages()[1].text));
    QVERIFY2(messages()[1].text.contains(qt_error_string(EACCES)), qPrintable(messages()[1].text));
    QCOMPARE(readFile(m_env->databasePath()), before);
    QCOMPARE(entries(dbFolder), QStringList{QStringLiteral("Pelimora1.mdb")});
    QVERIFY(m_env->db.isOpen());
    QCOMPARE(m_env->count(QStringLiteral("IDE")), 30);
    QCOMPARE(m_env->endProgramCalls, 0);
}

void tst_Frmbackup::restoreWhoseRenameFails()
{
    if (m_env->isServer())
        QSKIP("the byte copy over the file: a workstation on a file only");
    // The connection lets go of the file before the rename; when the rename fails the
    // program goes on with its database, open, and every later Save works.
    const QString backup = makeBackup(QStringLiteral("fresh.mdbB"));
    growDatabase(3);
    const QByteArray before = readFile(m_env->databasePath());
    open();
    child<QLineEdit>("Text2")->setText(backup);
    m_env->dialogs.answers << Answer::Yes;
    // Every rename in the process fails during this click, including the final rename over the
    // database.
    g_renameError = EACCES;
    click("cmdRestore");
    g_renameError = 0;
    QCOMPARE(messages().size(), 2);
    QVERIFY2(messages()[1].text.startsWith(kCopyFailed), qPrintable(messages()[1].text));
    QVERIFY2(messages()[1].text.contains(qt_error_string(EACCES)), qPrintable(messages()[1].text));
    QCOMPARE(readFile(m_env->databasePath()), before);
    QCOMPARE(entries(m_env->folder() + QStringLiteral("/Pelimora1")), QStringList{QStringLiteral("Pelimora1.mdb")});
    QVERIFY(m_env->db.isOpen());
    // A new transaction succeeds after the failed restore, so the connection works again and is
    // not merely flagged open.
    QVERIFY(m_env->db.begin());
    m_env->addSubject(QStringLiteral("after"));
    QVERIFY(m_env->db.commit());
    QCOMPARE(m_env->count(QStringLiteral("IDE")), 4);
    QCOMPARE(m_env->endProgramCalls, 0);
}

void tst_Frmbackup::restoreLeavesNoOldJournal()
{
    if (m_env->isServer())
        QSKIP("the file's own journal: a workstation on a file only");
    // A journal of the old file, left beside it, must never be played back into the
    // restored data when the file is next opened.
    growDatabase(5);
    const QString backup = makeBackup(QStringLiteral("fresh.mdbB"));
    const QString scratch = m_env->folder() + QStringLiteral("/scratch.mdb");
    QVERIFY(QFile::copy(m_env->databasePath(), scratch));
    m_env->exec(QStringLiteral("DELETE FROM IDE"));
    QByteArray journal;
    {
        // A change that spills into the file leaves the old pages in the journal.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("spill"));
        other.setDatabaseName(scratch);
        QVERIFY(other.open());
        QSqlQuery q(other);
        // With a cache of only two pages, the updates spill into the file, and SQLite first copies
        // the old pages into the rollback journal.
        q.exec(QStringLiteral("PRAGMA cache_size=2"));
        QVERIFY(q.exec(QStringLiteral("BEGIN")));
        // Each pass puts 50 more characters in front of F1, so the rows keep growing and touch
        // more and more pages.
        for (int i = 0; i < 200; ++i)
            QVERIFY(q.exec(QStringLiteral("UPDATE IDE SET F1 = '%1' || F1").arg(QString(50, u'j'))) || true);
        // The journal is read while the transaction is still open, before the rollback deletes it.
        journal = readFile(scratch + QStringLiteral("-journal"));
        q.exec(QStringLiteral("ROLLBACK"));
        q = QSqlQuery();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("spill"));
    QVERIFY(journal.size() > 512);

    open();
    // The journal is placed beside the live database after the window has opened, where SQLite
    // would treat it as a hot journal.
    writeFile(m_env->databasePath() + QStringLiteral("-journal"), journal);
    child<QLineEdit>("Text2")->setText(backup);
    m_env->dialogs.answers << Answer::Yes;
    click("cmdRestore");
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("message")), QStringList({kRestoreQuestion, kRestoreDone}));
    // The restore removes the journal. The reopened database then has the backup's five subjects
    // and exactly the backup's bytes.
    QVERIFY(!QFile::exists(m_env->databasePath() + QStringLiteral("-journal")));
    QVERIFY(m_env->db.open(m_env->databasePath()));
    QCOMPARE(m_env->count(QStringLiteral("IDE")), 5);
    QCOMPARE(readFile(m_env->databasePath()), readFile(backup));
}

void tst_Frmbackup::restoreBringsWalWhole()
{
    // A backup in WAL mode whose last subject is only in its WAL: the subject comes back.
    growDatabase(2);
    const QString made = makeBackup(QStringLiteral("made.mdbB"));
    const QString chosen = back(QStringLiteral("chosen.mdbB"));
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("wal"));
        other.setDatabaseName(made);
        QVERIFY(other.open());
        QSqlQuery q(other);
        // The backup is switched to WAL mode, and turning off the automatic checkpoint keeps the
        // new rows in the -wal file only.
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
        q.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        // Adds one row to each of four tables, all of it held in the WAL.
        for (const QString& table : {"IDE", "AnswerAAS", "AnswerAPS", "AnswerMACR"})
            QVERIFY(q.exec(QStringLiteral("INSERT INTO %1 (Code) VALUES ('in-wal')").arg(table)));
        // Copied while open, so that the WAL was never written into the file.
        QVERIFY(QFile::copy(made, chosen));
        QVERIFY(QFile::copy(made + QStringLiteral("-wal"), chosen + QStringLiteral("-wal")));
        q = QSqlQuery();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("wal"));
    const QByteArray chosenBytes = readFile(chosen), walBytes = readFile(chosen + QStringLiteral("-wal"));

    open();
    child<QLineEdit>("Text2")->setText(chosen);
    m_env->dialogs.answers << Answer::Yes;
    click("cmdRestore");
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("message")), QStringList({kRestoreQuestion, kRestoreDone}));
    if (!m_env->isServer()) {
        // The restored database has no -wal beside it, yet it holds the WAL's rows: 2 grown
        // subjects plus 1 gives 3.
        QVERIFY(!QFile::exists(m_env->databasePath() + QStringLiteral("-wal")));
        QVERIFY(m_env->db.open(m_env->databasePath()));
    }
    QCOMPARE(m_env->count(QStringLiteral("IDE")), 3);
    QCOMPARE(m_env->count(QStringLiteral("AnswerMACR")), 3);
    QCOMPARE(m_env->value(QStringLiteral("IDE"), QStringLiteral("in-wal"), QStringLiteral("Code")), QStringLiteral("in-wal"));
    // The backup itself was only read.
    QCOMPARE(readFile(chosen), chosenBytes);
    QCOMPARE(readFile(chosen + QStringLiteral("-wal")), walBytes);
}

void tst_Frmbackup::backupOverDatabaseRefused_data()
{
    QTest::addColumn<QString>("target");
    // Four ways of naming the live database file as the backup target.
    QTest::newRow("the database itself") << "database";
    QTest::newRow("its journal") << "journal";
    QTest::newRow("a link to it") << "symlink";
    QTest::newRow("a second name of the same file") << "hardlink";
}

void tst_Frmbackup::backupOverDatabaseRefused()
{
    if (m_env->isServer())
        QSKIP("the database file of a workstation on a file only");
    QFETCH(QString, target);
    growDatabase(3);
    const QString database = m_env->databasePath();
    QString path = database;
    if (target == QLatin1String("journal")) {
        path = database + QStringLiteral("-journal");
    } else if (target == QLatin1String("symlink")) {
        path = back(QStringLiteral("link.mdbB"));
        QVERIFY(QFile::link(database, path));
    } else if (target == QLatin1String("hardlink")) {
        path = back(QStringLiteral("same.mdbB"));
        // A hard link gives the same file under a second name, so comparing paths alone cannot
        // catch it.
        QCOMPARE(::link(QFile::encodeName(database).constData(), QFile::encodeName(path).constData()), 0);
    }
    const QByteArray before = readFile(database);
    open();
    child<QLineEdit>("Text1")->setText(path);
    m_env->dialogs.answers << Answer::Yes; // would the overwrite question come, it would be answered Yes
    click("cmdBackup");
    // The target is refused before the overwrite question, so the queued Yes is never used and
    // only the warning appears.
    QCOMPARE(messages().size(), 1);
    QCOMPARE(messages()[0].title, QStringLiteral("خطا"));
    QCOMPARE(messages()[0].icon, Icon::Warning);
    QVERIFY2(messages()[0].text.contains(QChar(0x2066) + QDir::toNativeSeparators(path) + QChar(0x2069)),
             qPrintable(messages()[0].text));
    QCOMPARE(readFile(database), before);
    // Checking the target must not create a journal beside the database.
    QVERIFY(!QFile::exists(database + QStringLiteral("-journal")));
    QCOMPARE(m_env->endProgramCalls, 0);
    // The program goes on with its file, and can still store.
    m_env->addSubject(QStringLiteral("after"));
    QCOMPARE(m_env->count(QStringLiteral("IDE")), 4);
}

void tst_Frmbackup::backupOfDamagedFileRefused()
{
    // A damaged database is not copied over an older, good backup.
    if (m_env->isServer())
        QSKIP("the database file of a workstation on a file only");
    growDatabase(300);
    // The IDE table's root page number comes from sqlite_master. Page 1 holds the file header, so
    // a root above 1 keeps the header intact.
    QSqlQuery q = m_env->exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'IDE'"));
    QVERIFY(q.next());
    const qint64 root = q.value(0).toLongLong();
    q = QSqlQuery();
    QVERIFY(root > 1);
    {
        QFile f(m_env->databasePath());
        // The offset assumes 4096-byte pages; for a root page of 3 it is (3 − 1) × 4096 = 8192,
        // and that whole page is overwritten.
        QVERIFY(f.open(QIODevice::ReadWrite) && f.seek((root - 1) * 4096));
        QCOMPARE(f.write(QByteArray(4096, char(0x5a))), qint64(4096));
    }
    const QString old = back(QStringLiteral("old.mdbB"));
    writeFile(old, "older backup");
    open();
    child<QLineEdit>("Text1")->setText(old);
    m_env->dialogs.answers << Answer::Yes; // replace the older backup
    click("cmdBackup");
    // The overwrite question still comes first, then the copy fails because the database is
    // damaged, and the older backup keeps its bytes.
    QCOMPARE(messages().size(), 2);
    QCOMPARE(messages()[0].text, kOverwriteQuestion);
    QVERIFY2(messages()[1].text.startsWith(kCopyFailed), qPrintable(messages()[1].text));
    QVERIFY2(messages()[1].text.contains(QStringLiteral("آسیب دیده")), qPrintable(messages()[1].text));
    QCOMPARE(readFile(old), QByteArray("older backup"));
    QCOMPARE(entries(backFolder()), QStringList{QStringLiteral("old.mdbB")});
    QCOMPARE(m_env->endProgramCalls, 0);
}

void tst_Frmbackup::noSecondCopyWhileOneRuns()
{
    growDatabase(20);
    const QString backup = makeBackup(QStringLiteral("fresh.mdbB"));
    open();
    child<QLineEdit>("Text1")->setText(back(QStringLiteral("new.mdbB")));
    child<QLineEdit>("Text2")->setText(backup);
    // Second answers and second files are queued so that any button a running copy failed to block
    // would use them and leave extra recorded calls.
    m_env->dialogs.answers << Answer::Yes << Answer::Yes;
    m_env->dialogs.files << back(QStringLiteral("other.mdbB")) << back(QStringLiteral("other.mdbB"));
    bool copying = false;
    int ran = 0;
    // Runs at the copy's first yield to the event loop.
    QTimer::singleShot(0, m_window, [&] {
        copying = m_window->isCopying();
        click("b1");
        click("b2");
        click("cmdBackup");
        click("cmdRestore");
        ++ran;
    });
    click("cmdBackup");
    QVERIFY(copying);
    QCOMPARE(ran, 1);
    // Only the first copy ran: no dialog, question or second message.
    QCOMPARE(m_env->dialogs.calls.size(), 1);
    QCOMPARE(m_env->dialogs.calls[0].text, kBackupDone);
    QCOMPARE(stateOf(back(QStringLiteral("new.mdbB"))), state());
    QCOMPARE(entries(backFolder()), QStringList({QStringLiteral("fresh.mdbB"), QStringLiteral("new.mdbB")}));
    QCOMPARE(m_env->endProgramCalls, 1);
}

void tst_Frmbackup::exitDuringCopy()
{
    growDatabase(20);
    const QString path = back(QStringLiteral("old.mdbB"));
    writeFile(path, "old backup");
    open();
    child<QLineEdit>("Text1")->setText(path);
    m_env->dialogs.answers << Answer::Yes;
    // Exit is pressed from inside the running copy. The copy stops, the window is destroyed so
    // m_window becomes null, and the program ends once.
    QTimer::singleShot(0, m_window, [this] { click("cmdExit"); });
    click("cmdBackup");
    QCOMPARE(m_env->endProgramCalls, 1);
    QVERIFY(!m_window);
    // Nothing after the question: the copy stopped, the old backup is whole.
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("message")), QStringList{kOverwriteQuestion});
    QCOMPARE(readFile(path), QByteArray("old backup"));
    QCOMPARE(entries(backFolder()), QStringList{QStringLiteral("old.mdbB")});
}

void tst_Frmbackup::crossEngineRoundTrip()
{
    if (!m_env->isServer())
        QSKIP("works on the suite's server: the _server run");
    // Values that must come through unchanged: Persian text, an apostrophe, blanks, empty
    // and null values, a long multi-line text.
    m_env->addSubject(QStringLiteral("۱۲ "), {QStringLiteral("مینا"), QStringLiteral("O'Brien"), QString(),
                                               QStringLiteral(" 29 "), QStringLiteral("ك ی ي ک")});
    m_env->exec(QStringLiteral("UPDATE IDE SET F6 = NULL, AAS = '7' WHERE Code = ?"), {QStringLiteral("۱۲ ")});
    m_env->setAnswers(QStringLiteral("۱۲ "), 1, {QStringLiteral("1"), QStringLiteral("2"), QString(), QStringLiteral("1")});
    m_env->exec(QStringLiteral("UPDATE Settings SET T3 = ?"), {QString(QStringLiteral("سطر\r\n")).repeated(500)});
    growDatabase(30);
    const QByteArray onServer = state();

    // The server's backup is a database file of the program holding the same rows...
    const QString first = back(QStringLiteral("from server.mdbB"));
    open();
    child<QLineEdit>("Text1")->setText(first);
    click("cmdBackup");
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("message")), QStringList{kBackupDone});
    // The backup taken from the server passes the program's own file check, and its rows equal the
    // server's.
    QCOMPARE(Database::checkFile(first, true), Database::FileCheck::Ok);
    QCOMPARE(rowsOfFile(first), onServer);

    // ...that a workstation on a file restores (a byte copy) and works on...
    QTemporaryDir workstation;
    QDir(workstation.path()).mkpath(QStringLiteral("Pelimora1"));
    // A byte copy into a fresh workstation folder, at the path where a workstation keeps its
    // database file, is all a workstation restore does.
    const QString file = Database::filePathIn(workstation.path());
    QCOMPARE(Backup::CopyBackupFile(first, file), 1);
    {
        // The connection is scoped so that it is closed before the temporary folder goes away.
        Database onFile(QStringLiteral("workstation"));
        QVERIFY(onFile.open(file));
        QCOMPARE(allRows(onFile.connection()), onServer);
    }
    // ...and whose own backup restores on the server, emptied meanwhile, row for row.
    const QString second = back(QStringLiteral("from file.mdbB"));
    QCOMPARE(Backup::CopyBackupFile(file, second), 1);
    // The server is emptied table by table, so only the restore can bring the rows back.
    for (const QString& table : Tables::all())
        m_env->exec(QStringLiteral("DELETE FROM %1").arg(table));
    // Earlier recorded dialogs are cleared, so the check below sees only the restore's messages.
    m_env->dialogs.clear();
    open();
    child<QLineEdit>("Text2")->setText(second);
    m_env->dialogs.answers << Answer::Yes;
    click("cmdRestore");
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("message")), QStringList({kRestoreQuestion, kRestoreDone}));
    QCOMPARE(state(), onServer);
}

void tst_Frmbackup::helpPanel()
{
    open();
    QWidget* panel = child("helpPanel");
    QVERIFY(!panel->isVisible());
    click("cmdHelp");
    QVERIFY(panel->isVisible());
    const QStringList lines = child<QPlainTextEdit>("txtHelp")->toPlainText().split(u'\n');
    // The help text ends with a newline, so splitting it gives 41 pieces, the last one empty.
    QCOMPARE(lines.size(), 41);
    QCOMPARE(lines[0], QStringLiteral("اين قسمت از برنامه جهت پشتيبان گيري و "));
    QCOMPARE(lines[1], QStringLiteral("برگرداندن "));
    QCOMPARE(lines[39], QStringLiteral("موفق و پيروز باشيد"));
    QCOMPARE(lines[40], QString());
    click("cmdHelpExit");
    QVERIFY(!panel->isVisible());
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_env->endProgramCalls, 0);
}

void tst_Frmbackup::wayOut_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("exit button") << false;
    QTest::newRow("close box") << true;
}

void tst_Frmbackup::wayOut()
{
    QFETCH(bool, closeBox);
    open();
    // The close box and the Exit button end the program the same way: one end call and no dialog.
    if (closeBox)
        m_window->close();
    else
        click("cmdExit");
    QCOMPARE(m_env->endProgramCalls, 1);
    QVERIFY(m_env->dialogs.calls.isEmpty());
}

QTEST_MAIN(tst_Frmbackup)
#include "tst_frmbackup.moc"
