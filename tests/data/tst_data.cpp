/*
 * Runs the data layer's tests on whichever engine TestEnvironment picks: the installed tables,
 * View editing, filtering and conflict handling, file and column checks, statement loading, schema
 * upgrades and the stored passphrase. Most tests build a TestEnvironment and set rows up through
 * its exec or addSubject. They then act through View, Database or DatabaseSchema and compare what
 * env.count, env.value or TestEnvironment::rows read back. Many tests branch on isServer(): on the
 * file engine the connection is closed before a tool or file-level call works on the file and
 * reopened afterwards, while on the server it stays open. The makedb tool runs as a separate
 * process from the MAKEDB path, and its exit code and standard error are what the tests check.
 */
#include "TestEnvironment.h"
#include "data/Database.h"
#include "data/DatabaseSchema.h"
#include "data/Passphrase.h"
#include "data/Scales.h"
#include "data/TextNumber.h"
#include "data/View.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTemporaryDir>
#include <QProcess>
#include <QTest>

#include <sodium.h>

// Each private slot is one QTest test function; a slot with a _data twin runs once per row that
// twin adds and reads the row's columns with QFETCH.
class TestData : public QObject
{
    Q_OBJECT
private slots:
    void installedDatabase();
    void viewOperations_data();
    void viewOperations();
    void rowCountOfLargeTable();
    void fileCheck();
    void missingColumns_data();
    void missingColumns();
    void failureKinds();
    void controlCharactersNeverStored();
    void statements_data();
    void statements();
    void makedbOnAServer();
    void staleRowRefused_data();
    void staleRowRefused();
    void successiveCommitsOfOneRow();
    void leadingNumber_data();
    void leadingNumber();
    void schemaUpgrade_data();
    void schemaUpgrade();
    void newerSchemaRefused();
    void makedbUpgrade();
    void passphraseStoredAsHash();
};

// Checks a newly made environment: one Settings row, one Theme row, each scale's item table
// holding its items, and each answer table empty and shaped as one column ahead of one column per
// item.
void TestData::installedDatabase()
{
    TestEnvironment env;
    QCOMPARE(env.count(QStringLiteral("Settings")), 1);
    QCOMPARE(env.count(QStringLiteral("Theme")), 1);
    for (const ScaleInfo& s : kScales) {
        QCOMPARE(env.count(QLatin1String(s.itemTable)), s.items);
        QCOMPARE(env.count(QLatin1String(s.answerTable)), 0);
        // One answer column per item, named by its number.
        QSqlQuery q = env.exec(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(s.answerTable)));
        // record() describes the columns even when there are no rows; with items + 1 fields the
        // last one sits at index items and carries that number as its name, e.g. 13 items give 14
        // fields, field 13 named "13".
        QCOMPARE(q.record().count(), s.items + 1);
        QCOMPARE(q.record().fieldName(s.items), QString::number(s.items));
    }
    QCOMPARE(env.exec(QStringLiteral("SELECT TH FROM Theme")).next(), true);
    QString error;
    // A fresh database lacks no column the schema expects, so the list is empty.
    QCOMPARE(DatabaseSchema::missingColumns(env.db.connection()), QStringList());
    if (env.isServer()) {
        QVERIFY(!DatabaseSchema::createOnServer(env.db, &error)); // never over existing tables
        // The refusal names the server by its displayName().
        QVERIFY2(error.contains(env.db.server().displayName()), qPrintable(error));
        // Names keep their case on the server: the folded name is another table.
        QSqlQuery q(env.db.connection());
        // A plain QSqlQuery sends IDE unquoted, which the server folds to lower case; no such
        // table exists, so the query fails, while count() reads the real IDE and finds it empty.
        QVERIFY(!q.exec(QStringLiteral("SELECT Code FROM IDE")));
        QCOMPARE(env.count(QStringLiteral("IDE")), 0);
    } else {
        QVERIFY(!DatabaseSchema::createFile(env.databasePath(), &error)); // never over an existing file
        // With true, checkFile also applies the column check (missingColumns shows it answering
        // NotOurs when a column is gone); the installed file passes.
        QCOMPARE(Database::checkFile(env.databasePath(), true), Database::FileCheck::Ok);
    }
    // A table without one of its columns is not ours.
    env.exec(QStringLiteral("ALTER TABLE Theme RENAME COLUMN Adress TO Address"));
    // The rename goes through env.exec, which quotes the bare names for either engine, and leaves
    // exactly one gap, reported as Table.Column.
    QCOMPARE(DatabaseSchema::missingColumns(env.db.connection()), QStringList{QStringLiteral("Theme.Adress")});
}

// Each case runs a few view operations on IDE holding subject "1", then checks what
// the file and the view hold.
void TestData::viewOperations_data()
{
    // lastOk is the result of the script's last step, storedRows what a separate count of IDE
    // finds, and viewRows what the view shows, which exceeds storedRows when an added row was
    // refused.
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("lastOk");
    QTest::addColumn<int>("storedRows");
    QTest::addColumn<int>("viewRows");

    // Steps are separated by '|'; values keep their blanks.
    QTest::newRow("refresh drops an uncommitted change") << "set:F1=changed|refresh" << true << 1 << 1;
    QTest::newRow("refresh drops an added row") << "add|set:Code=2|refresh" << true << 1 << 1;
    QTest::newRow("added row committed") << "add|set:Code=2|commit" << true << 2 << 2;
    // Code 1 already exists, so the commit fails; the view still shows the added row, giving 2
    // view rows over 1 stored.
    QTest::newRow("duplicate commit fails") << "add|set:Code=1|commit" << false << 1 << 2;
    QTest::newRow("apostrophe code stored") << "add|set:Code=O'Brien|commit|filter:O'Brien" << true << 2 << 1;
    // The second O'Brien collides with the first: 2 rows stored, while the view shows both of them
    // plus the refused one, 3 in all.
    QTest::newRow("apostrophe code refused twice")
        << "add|set:Code=O'Brien|commit|add|set:Code=O'Brien|commit" << false << 2 << 3;
    // Filtering matches exactly, so "1 " with its trailing blank finds no row, and the filter
    // itself still succeeds.
    QTest::newRow("exact match: trailing blank differs") << "filter:1 " << true << 1 << 0;
    QTest::newRow("exact match: same code") << "filter:1" << true << 1 << 1;
    // Deleting the only filtered row empties both the table and the view.
    QTest::newRow("delete current row") << "filter:1|delete" << true << 0 << 0;
}

void TestData::viewOperations()
{
    QFETCH(QString, script);
    QFETCH(bool, lastOk);
    QFETCH(int, storedRows);
    QFETCH(int, viewRows);
    TestEnvironment env;
    env.addSubject(QStringLiteral("1"));
    View view(env.db, Tables::IDE);
    QVERIFY(view.open());
    bool ok = true;
    // Each step overwrites ok, so only the last step's result is compared with lastOk.
    for (const QString& step : script.split(u'|')) {
        if (step == QLatin1String("add"))
            ok = view.addRow();
        else if (step == QLatin1String("refresh"))
            ok = view.refresh();
        else if (step == QLatin1String("commit"))
            ok = view.commit();
        else if (step == QLatin1String("delete"))
            ok = view.deleteRow();
        else if (step.startsWith(QLatin1String("set:"))) {
            // kv[0] is the column and kv[1] the value, blanks included.
            const QStringList kv = step.mid(4).split(u'=');
            ok = view.setColumn(kv[0], kv[1]);
        } else if (step.startsWith(QLatin1String("filter:"))) {
            // The filter column is spelled "code" here while other steps set "Code".
            ok = view.filter(QStringLiteral("code"), step.mid(7));
        }
        // Any failing step, not only the last one, must leave a message in lastError().
        if (!ok)
            QVERIFY(!view.lastError().isEmpty());
    }
    QCOMPARE(ok, lastOk);
    QCOMPARE(env.count(QStringLiteral("IDE")), storedRows);
    QCOMPARE(view.rowCount(), viewRows);
    // For the script starting with set:F1, the stored F1 must still hold v1, the value addSubject
    // stores, showing that refresh threw the change away.
    if (script.startsWith(QLatin1String("set:F1")))
        QCOMPARE(env.value(QStringLiteral("IDE"), QStringLiteral("1"), QStringLiteral("F1")), QStringLiteral("v1"));
}

void TestData::rowCountOfLargeTable()
{
    TestEnvironment env;
    // One transaction wraps all 1000 inserts and is committed before the view opens.
    env.db.begin();
    for (int i = 0; i < 1000; ++i)
        env.exec(QStringLiteral("INSERT INTO AnswerAAS (Code) VALUES (?)"), {QString::number(i)});
    env.db.commit();
    View view(env.db, Tables::AnswerAAS);
    view.open();
    if (!env.isServer()) // the server's driver counts the rows it sends
        QVERIFY(view.model()->canFetchMore()); // the view has not read every row
    // rowCount() reports 1000 even while the model can still fetch more, so the view's count does
    // not wait for every row to be read.
    QCOMPARE(view.rowCount(), 1000);
    view.addRow();
    // An added, uncommitted row counts in the view: 1000 + 1 = 1001.
    QCOMPARE(view.rowCount(), 1001);
    // Filtering replaces that view; only the row coded 999 is left.
    QVERIFY(view.filter(QStringLiteral("Code"), QStringLiteral("999")));
    QCOMPARE(view.rowCount(), 1);
    QCOMPARE(view.text(QStringLiteral("code")), QStringLiteral("999"));
    // A code that exists only in IDE is not in an answer table.
    env.exec(QStringLiteral("INSERT INTO IDE (Code) VALUES ('only-ide')"));
    // AnswerMACR is still empty in this environment, so a code found only in IDE leaves the
    // filtered view with no row and no current row.
    View macr(env.db, Tables::AnswerMACR);
    macr.open();
    macr.filter(QStringLiteral("code"), QStringLiteral("only-ide"));
    QCOMPARE(macr.rowCount(), 0);
    QVERIFY(!macr.hasCurrent());
    // An empty filter value finds the fields that hold nothing, null or empty text alike.
    env.exec(QStringLiteral("INSERT INTO IDE (Code, F1) VALUES ('empty-f1', '')"));
    View ide(env.db, Tables::IDE);
    ide.open();
    // The two matches are empty-f1, whose F1 is empty text, and only-ide, inserted with just a
    // Code so that its F1 is null.
    ide.filter(QStringLiteral("F1"), QString());
    QCOMPARE(ide.rowCount(), 2);
}

void TestData::fileCheck()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("none.mdb"));
    // A path with no file behind it is Missing.
    QCOMPARE(Database::checkFile(missing), Database::FileCheck::Missing);
    Database db(QStringLiteral("check"));
    // open refuses a missing file instead of letting SQLite create an empty database at that path.
    QVERIFY(!db.open(missing));
    QVERIFY(!QFile::exists(missing)); // never made in its place

    const QString text = dir.filePath(QStringLiteral("text.mdb"));
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a database at all, just some bytes of text\n");
    f.close();
    // A file that is not SQLite at all is NotOurs, the same answer as a real SQLite file without
    // the program's tables.
    QCOMPARE(Database::checkFile(text), Database::FileCheck::NotOurs);

    const QString other = dir.filePath(QStringLiteral("other.mdb"));
    {
        // The inner block ends the QSqlDatabase handle's life before removeDatabase, which Qt
        // needs to drop the connection without it still being in use.
        QSqlDatabase s = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        s.setDatabaseName(other);
        QVERIFY(s.open());
        // A genuine SQLite database holding an IDE table of a single column is still NotOurs: a
        // table of the right name is not enough.
        QSqlQuery(s).exec(QStringLiteral("CREATE TABLE IDE (Code TEXT)"));
        s.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    QCOMPARE(Database::checkFile(other), Database::FileCheck::NotOurs);
}

void TestData::missingColumns_data()
{
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QStringList>("missing");
    QTest::newRow("as installed") << QStringList() << QStringList();
    QTest::newRow("names in another case") // the windows spell "code", "F1" or "f1" alike
        << QStringList{"ALTER TABLE IDE RENAME COLUMN F8 TO f8", "ALTER TABLE Theme RENAME COLUMN Adress TO ADRESS",
                       "ALTER TABLE AnswerAAS RENAME COLUMN Code TO code"}
        << QStringList();
    // A missing column is listed as Table.Column.
    QTest::newRow("IDE without F8") << QStringList{"ALTER TABLE IDE DROP COLUMN F8"} << QStringList{"IDE.F8"};
    // Answer columns are named by numbers, so the statement quotes "49"; the gap is reported as
    // AnswerMACR.49.
    QTest::newRow("last answer column") << QStringList{"ALTER TABLE AnswerMACR DROP COLUMN \"49\""}
                                        << QStringList{"AnswerMACR.49"};
    QTest::newRow("score and address")
        << QStringList{"ALTER TABLE IDE DROP COLUMN MACR", "ALTER TABLE Theme DROP COLUMN Adress"}
        << QStringList{"IDE.MACR", "Theme.Adress"};
    QTest::newRow("introduction text") << QStringList{"ALTER TABLE Settings DROP COLUMN T3"}
                                       << QStringList{"Settings.T3"};
    // A missing table is reported by its name alone, with no column part.
    QTest::newRow("item table") << QStringList{"DROP TABLE APS"} << QStringList{"APS"};
    QTest::newRow("extra columns do no harm") << QStringList{"ALTER TABLE IDE ADD COLUMN CodeMeli TEXT"}
                                              << QStringList();
}

void TestData::missingColumns()
{
    QFETCH(QStringList, changes);
    QFETCH(QStringList, missing);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.mdb"));
    QString error;
    // Each case starts from a new file made by createFile, so the changes apply to the schema as
    // installed.
    QVERIFY2(DatabaseSchema::createFile(path, &error), qPrintable(error));
    {
        // The block ends the altering connection's scope before checkFile and openChecked look at
        // the file.
        Database db(QStringLiteral("alter"));
        QVERIFY(db.open(path));
        for (const QString& change : changes) {
            QSqlQuery q(db.connection());
            QVERIFY2(q.exec(change), qPrintable(q.lastError().text()));
        }
        QCOMPARE(DatabaseSchema::missingColumns(db.connection()), missing);
    }
    // The restore check and the start-up check use the same list.
    QString detail;
    // The same list decides both checks: no missing entry gives Ok, any gives NotOurs, and the
    // detail text must name every missing entry.
    QCOMPARE(Database::checkFile(path, true, &detail),
             missing.isEmpty() ? Database::FileCheck::Ok : Database::FileCheck::NotOurs);
    Database db(QStringLiteral("start"));
    QCOMPARE(db.openChecked(path, &detail), missing.isEmpty() ? Database::FileCheck::Ok : Database::FileCheck::NotOurs);
    // openChecked leaves the database closed when it refuses the file.
    QCOMPARE(db.isOpen(), missing.isEmpty());
    for (const QString& m : missing)
        QVERIFY2(detail.contains(m), qPrintable(detail));
}

void TestData::failureKinds()
{
    TestEnvironment env;
    env.addSubject(QStringLiteral("7"));
    View answers(env.db, Tables::AnswerAAS);
    answers.open();
    // addSubject already made subject 7's answer row, so a second row coded 7 fails as
    // DuplicateKey.
    QVERIFY(answers.addRow());
    QVERIFY(answers.setColumn(QStringLiteral("Code"), QStringLiteral("7")));
    QVERIFY(!answers.commit());
    QCOMPARE(answers.lastFailure(), Database::Failure::DuplicateKey);
    // refresh drops the refused row so the next addRow starts from the stored rows.
    answers.refresh();

    // Another connection holds the write lock (on the server, the table refuses new rows):
    // the commit fails, and not as a duplicate.
    QSqlDatabase other;
    if (env.isServer()) {
        env.refuse(Tables::AnswerAAS, QStringLiteral("INSERT"));
    } else {
        other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        other.setDatabaseName(env.databasePath());
        // A zero busy timeout makes this second connection fail at once instead of waiting, and
        // BEGIN IMMEDIATE takes SQLite's write lock, held until the ROLLBACK below.
        other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        QVERIFY(other.open());
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN IMMEDIATE")));
    }
    QVERIFY(answers.addRow());
    QVERIFY(answers.setColumn(QStringLiteral("Code"), QStringLiteral("8")));
    QVERIFY(!answers.commit());
    // A locked or refused write is reported as Other, kept apart from DuplicateKey so that it is
    // not told as a duplicate code.
    QCOMPARE(answers.lastFailure(), Database::Failure::Other);
    QVERIFY2(answers.lastError().contains(env.isServer() ? QStringLiteral("refused") : QStringLiteral("locked")),
             qPrintable(answers.lastError()));
    if (env.isServer()) {
        env.allow(Tables::AnswerAAS, QStringLiteral("INSERT"));
    } else {
        QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
        other.close();
        // The handle is replaced by an empty QSqlDatabase before removeDatabase, so no copy of the
        // connection is still alive when it is removed.
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    }
    // The row coded 8 is still pending in the view, so committing again succeeds once the lock or
    // refusal is gone; the table then holds 7 and 8, two rows.
    QVERIFY(answers.commit());
    QCOMPARE(answers.lastFailure(), Database::Failure::None);
    QCOMPARE(env.count(Tables::AnswerAAS), 2);
}

void TestData::controlCharactersNeverStored()
{
    TestEnvironment env;
    View ide(env.db, Tables::IDE);
    ide.open();
    QVERIFY(ide.addRow());
    // The NUL and the tab are dropped on storing, so "4", NUL, "2", tab is stored as the code 42.
    QVERIFY(ide.setColumn(QStringLiteral("Code"), QStringLiteral("4") + QChar(0) + QStringLiteral("2\t")));
    // ESC, CR, LF, DEL and U+0085 are removed while the printable "[2J" stays, which leaves
    // a[2Jbc.
    QVERIFY(ide.setColumn(QStringLiteral("F1"), QStringLiteral("a\x1b[2Jb\r\nc") + QChar(0x7f) + QChar(0x85)));
    QVERIFY(ide.commit());
    QCOMPARE(env.value(Tables::IDE, QStringLiteral("42"), QStringLiteral("F1")), QStringLiteral("a[2Jbc"));
    // A value pasted into a filter finds what was stored from it; an apostrophe is an
    // ordinary character of the value, never part of the statement.
    QVERIFY(ide.filter(QStringLiteral("Code"), QStringLiteral("42") + QChar(0)));
    // The NUL in the filter value is dropped just as on storing, so "42" followed by NUL finds the
    // stored 42.
    QCOMPARE(ide.rowCount(), 1);
    // The quoted OR clause is matched as text of the value, so no row is found instead of every
    // row.
    QVERIFY(ide.filter(QStringLiteral("Code"), QStringLiteral("x") + QChar(0) + QStringLiteral("' OR '1'='1")));
    QCOMPARE(ide.rowCount(), 0);
    // With no row in the filtered view there is no current row, so deleteRow fails and the one
    // stored row remains.
    QVERIFY(ide.deleteRow() == false);
    QCOMPARE(env.count(Tables::IDE), 1);
    // Persian text keeps its joiners and marks, which are not control characters.
    const QString persian = QStringLiteral("می\u200cخواهم\u200f");
    QCOMPARE(View::storable(persian), persian);
}

void TestData::statements_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error"); // empty: accepted

    // Builds the whole AAS scale as tab-separated lines of scale, item number and text, for items
    // 1 to 13.
    QByteArray aas;
    for (int i = 1; i <= 13; ++i)
        aas += "AAS\t" + QByteArray::number(i) + "\tجمله " + QByteArray::number(i) + "\n";
    QTest::newRow("whole scale") << aas << QString();
    QTest::newRow("wrong count") << aas.left(aas.lastIndexOf("AAS\t13")) << QStringLiteral("line 12:");
    QTest::newRow("duplicate") << aas + "AAS\t5\tagain\n" << QStringLiteral("line 14:");
    // Item 14 lies beyond the 13 items the scale has.
    QTest::newRow("unknown item") << aas + "AAS\t14\textra\n" << QStringLiteral("line 14:");
    QTest::newRow("unknown scale") << "XYZ\t1\ttext\n" + aas << QStringLiteral("line 1:");
    QTest::newRow("bad encoding") << aas.left(20) + "\xff\xfe bad\n" + aas.mid(20) << QStringLiteral("line 2:");
}

void TestData::statements()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    TestEnvironment env;
    // Item 1's text before loading, for showing that a refused file leaves the table as it was.
    const QString before = env.value(QStringLiteral("AAS"), QStringLiteral("1"), QStringLiteral("1"));
    const QString path = env.folder() + QStringLiteral("/statements.tsv");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    QString message;
    bool ok;
    if (env.isServer()) {
        ok = DatabaseSchema::loadStatements(env.db, path, &message);
    } else {
        env.db.close(); // the tool works on the file alone
        ok = DatabaseSchema::loadStatements(env.databasePath(), path, &message);
        // Reopened so that env.value can read the result.
        env.db.open(env.databasePath());
    }
    if (error.isEmpty()) {
        QVERIFY2(ok, qPrintable(message));
        // Item 7 is a sample showing that the loaded text replaced what AAS held.
        QCOMPARE(env.value(QStringLiteral("AAS"), QStringLiteral("7"), QStringLiteral("1")), QStringLiteral("جمله 7"));
    } else {
        QVERIFY(!ok);
        QVERIFY2(message.startsWith(error), qPrintable(message));
        // Loading is all or nothing: even when the early lines were valid, as in the wrong count
        // case, item 1 keeps its old text.
        QCOMPARE(env.value(QStringLiteral("AAS"), QStringLiteral("1"), QStringLiteral("1")), before);
    }
}

void TestData::makedbOnAServer()
{
    ServerSettings server;
    QString why;
    // Without a suite server for this test program the test is skipped, with the reason from
    // testServer.
    if (!TestEnvironment::testServer(&server, &why))
        QSKIP(qPrintable(why));
    // A database of its own on the suite's server, empty, named by a server.ini.
    const QString name = server.database + QStringLiteral("_makedb");
    {
        Database admin(QStringLiteral("admin"));
        QVERIFY(admin.openServer(server));
        QSqlQuery q(admin.connection());
        // Lowers the server's notices so DROP DATABASE IF EXISTS prints none when the database is
        // absent.
        q.exec(QStringLiteral("SET client_min_messages = warning"));
        // Dropped first so that a database left from a previous run does not make CREATE DATABASE
        // fail.
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\"").arg(name));
        QVERIFY(q.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name)));
    }
    server.database = name;
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("server.ini"));
    TestEnvironment::writeServerIni(ini, server);
    // Runs makedb to its end with a 60000 ms limit; an abnormal exit gives -1, otherwise the exit
    // code, and err receives standard error when given.
    auto makedb = [](const QStringList& args, QString* err = nullptr) {
        QProcess p;
        p.start(QStringLiteral(MAKEDB), args);
        p.waitForFinished(60000);
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    // Exit 0: makedb --server made the tables on the empty database the ini names.
    QCOMPARE(makedb({QStringLiteral("--server"), ini}), 0);
    Database db(QStringLiteral("made"));
    QVERIFY(db.openServer(server));
    QCOMPARE(DatabaseSchema::missingColumns(db.connection()), QStringList());
    QSqlQuery q(db.connection());
    // Names are quoted by hand because this query does not go through TestEnvironment's quoting.
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM \"MACR\"")) && q.next());
    QCOMPARE(q.value(0).toInt(), 49);
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM \"Settings\"")) && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    // A row the later runs must keep, showing that neither the refused run nor --if-missing remade
    // the tables.
    q.exec(QStringLiteral("INSERT INTO \"IDE\" (\"Code\") VALUES ('kept')"));

    // Never over existing tables; with --if-missing nothing is done.
    QString err;
    // Exit 1, with the server's displayName() in standard error, because the tables already exist.
    QCOMPARE(makedb({QStringLiteral("--server"), ini}, &err), 1);
    QVERIFY2(err.contains(server.displayName()), qPrintable(err));
    QCOMPARE(makedb({QStringLiteral("--server"), ini, QStringLiteral("--if-missing")}), 0);
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM \"IDE\"")) && q.next());
    // The kept row is still the only one in IDE.
    QCOMPARE(q.value(0).toInt(), 1);

    // Licensed statements load as into a file; a faulty file changes nothing.
    QByteArray aas;
    for (int i = 1; i <= 13; ++i)
        aas += "AAS\t" + QByteArray::number(i) + "\tجمله " + QByteArray::number(i) + "\n";
    const QString good = dir.filePath(QStringLiteral("good.tsv"));
    const QString bad = dir.filePath(QStringLiteral("bad.tsv"));
    QFile f(good);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(aas);
    f.close();
    QFile b(bad);
    QVERIFY(b.open(QIODevice::WriteOnly));
    // A file holding only item 1, short of the whole scale, which makedb must refuse.
    b.write("AAS\t1\tفقط یکی\n");
    b.close();
    QCOMPARE(makedb({QStringLiteral("--server"), ini, QStringLiteral("--statements"), good}), 0);
    QCOMPARE(makedb({QStringLiteral("--server"), ini, QStringLiteral("--statements"), bad}, &err), 1);
    QVERIFY2(err.contains(QStringLiteral("line 1:")), qPrintable(err));
    // Item 1 still holds the good file's text, so the refused load changed nothing.
    QVERIFY(q.exec(QStringLiteral("SELECT \"1\" FROM \"AAS\" WHERE \"Code\" = '1'")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("جمله 1"));
    // finish releases the result before the connection is closed.
    q.finish();
    db.close();
}

void TestData::staleRowRefused_data()
{
    QTest::addColumn<QString>("otherSide"); // what the other connection does to subject 1
    QTest::newRow("changed") << "UPDATE IDE SET F1 = 'theirs' WHERE Code = '1'";
    // This case also writes F2, the very column the view edits, along with F1.
    QTest::newRow("changed the same column") << "UPDATE IDE SET F2 = 'theirs', F1 = 'theirs' WHERE Code = '1'";
    QTest::newRow("deleted") << "DELETE FROM IDE WHERE Code = '1'";
}

void TestData::staleRowRefused()
{
    // Two workstations: this view read subject 1, the other one changed it and committed.
    QFETCH(QString, otherSide);
    TestEnvironment env;
    env.addSubject(QStringLiteral("1"));
    View view(env.db, Tables::IDE);
    // filter opens the view by itself, without a separate open().
    QVERIFY(view.filter(QStringLiteral("Code"), QStringLiteral("1")));
    QCOMPARE(view.text(QStringLiteral("F2")), QStringLiteral("v2"));
    const auto other = env.openAnotherConnection(QStringLiteral("other"));
    QVERIFY(TestEnvironment::exec(other->connection(), otherSide).isActive());
    // A snapshot of IDE after the other side's change, for showing that the refused commit wrote
    // nothing.
    const auto stored = TestEnvironment::rows(env.db.connection(), QStringLiteral("IDE"));

    QVERIFY(view.setColumn(QStringLiteral("F2"), QStringLiteral("mine")));
    // The row is no longer as the view read it, so the commit is refused.
    QVERIFY(!view.commit());
    QCOMPARE(TestEnvironment::rows(env.db.connection(), QStringLiteral("IDE")), stored); // nothing overwritten
    if (otherSide.startsWith(QLatin1String("DELETE"))) {
        // A row gone is told as the subject removed, not as a change to save over.
        QCOMPARE(view.lastFailure(), Database::Failure::Removed);
        QVERIFY2(view.lastError().contains(QStringLiteral("حذف شده است")), qPrintable(view.lastError()));
        return;
    }
    QCOMPARE(view.lastFailure(), Database::Failure::Changed);
    QCOMPARE(view.lastError(), View::conflictMessage());
    // The view keeps the operator's value over the row as stored now; a second commit
    // stores it, knowingly, and keeps what the other side wrote elsewhere in the row.
    QCOMPARE(view.text(QStringLiteral("F2")), QStringLiteral("mine"));
    // After the refusal the view shows the row as stored with only the operator's edited column
    // kept: F2 is mine, F1 is what the other side wrote.
    QCOMPARE(view.text(QStringLiteral("F1")), QStringLiteral("theirs"));
    // The second commit goes through, since the view now builds on the row as stored.
    QVERIFY2(view.commit(), qPrintable(view.lastError()));
    QCOMPARE(env.value(QStringLiteral("IDE"), QStringLiteral("1"), QStringLiteral("F2")), QStringLiteral("mine"));
    QCOMPARE(env.value(QStringLiteral("IDE"), QStringLiteral("1"), QStringLiteral("F1")), QStringLiteral("theirs"));
}

void TestData::successiveCommitsOfOneRow()
{
    // Next commits the answer row after every answer: each commit builds on the last.
    TestEnvironment env;
    env.addSubject(QStringLiteral("1"));
    View answers(env.db, Tables::AnswerAAS);
    QVERIFY(answers.filter(QStringLiteral("code"), QStringLiteral("1")));
    for (int item = 1; item <= 13; ++item) {
        // Odd items get 1 and even items 2, e.g. item 3 is 1 and item 4 is 2, so each column's own
        // value can be told apart afterwards.
        QVERIFY(answers.setColumn(QString::number(item), item % 2 ? QStringLiteral("1") : QStringLiteral("2")));
        // Every commit must succeed even though the one before it changed the same row.
        QVERIFY2(answers.commit(), qPrintable(answers.lastError()));
    }
    for (int item = 1; item <= 13; ++item)
        QCOMPARE(env.value(QStringLiteral("AnswerAAS"), QStringLiteral("1"), QString::number(item)),
                 item % 2 ? QStringLiteral("1") : QStringLiteral("2"));
}

void TestData::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("whole") << "3" << 3.0;
    QTest::newRow("point zero") << "3.0" << 3.0;
    QTest::newRow("fraction") << "3.5" << 3.5;
    // Reading stops at the second point, so 2.1.1 gives 2.1.
    QTest::newRow("second point ends") << "2.1.1" << 2.1;
    // Leading blanks are skipped and reading stops at the first letter, giving 12.
    QTest::newRow("leading blanks") << "  12abc" << 12.0;
    // Text with no leading number, empty or letters alone, gives 0.
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    // A leading minus sign belongs to the number.
    QTest::newRow("negative") << "-4" << -4.0;
}

void TestData::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    // The :: selects the free function leadingNumber instead of this slot of the same name.
    QCOMPARE(::leadingNumber(text), value);
}

namespace {

// Makes the environment's database again, at an older version of the tables, with one
// subject in it.
void remakeAt(TestEnvironment& env, int version)
{
    QString error;
    if (env.isServer()) {
        QSqlQuery q(env.db.connection());
        q.exec(QStringLiteral("SET client_min_messages = warning"));
        // Dropping and recreating the public schema removes every table on the server, so
        // createOnServer can make them again at the older version.
        QVERIFY(q.exec(QStringLiteral("DROP SCHEMA public CASCADE")) && q.exec(QStringLiteral("CREATE SCHEMA public")));
        QVERIFY2(DatabaseSchema::createOnServer(env.db, &error, version), qPrintable(error));
    } else {
        env.db.close();
        // The file is removed first, because createFile never writes over an existing file.
        QVERIFY(QFile::remove(env.databasePath()));
        QVERIFY2(DatabaseSchema::createFile(env.databasePath(), &error, true, version), qPrintable(error));
        QVERIFY(env.db.open(env.databasePath()));
    }
    // The remade tables report exactly the requested version.
    QCOMPARE(DatabaseSchema::version(env.db.connection()), version);
    // The subject and the Settings value are data the upgrade must carry over; schemaUpgrade
    // checks both.
    env.addSubject(QStringLiteral("old-1"), {QStringLiteral("کیان")});
    env.exec(QStringLiteral("UPDATE Settings SET F1 = 'clinic'"));
}

// The columns of every table of an open database, by table.
QHash<QString, QStringList> columnsOf(const QSqlDatabase& db)
{
    QHash<QString, QStringList> out;
    for (const QString& t : Tables::all()) {
        // On PostgreSQL the name is quoted so that record() finds the table in its own case; the
        // file engine takes the name bare.
        const QSqlRecord r = db.record(db.driverName() == QLatin1String("QPSQL") ? u'"' + t + u'"' : t);
        for (int i = 0; i < r.count(); ++i)
            out[t] << r.fieldName(i);
    }
    return out;
}

// The same runner as the lambda in makedbOnAServer: -1 when makedb did not exit normally,
// otherwise its exit code, with standard error placed in err when given.
int runMakedb(const QStringList& args, QString* err = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(MAKEDB), args);
    p.waitForFinished(60000);
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

void TestData::schemaUpgrade_data()
{
    // Every upgrade step is tried from the version before it.
    QTest::addColumn<int>("from");
    // One row per version from 0 to kVersion - 1; if kVersion were 3, the rows would start from
    // versions 0, 1 and 2.
    for (int from = 0; from < DatabaseSchema::kVersion; ++from)
        QTest::newRow(qPrintable(QStringLiteral("from version %1").arg(from))) << from;
}

void TestData::schemaUpgrade()
{
    QFETCH(int, from);
    // There is one upgrade step per version, counted from version 0.
    QCOMPARE(DatabaseSchema::upgradeSteps(), DatabaseSchema::kVersion);
    TestEnvironment env;
    // The columns of a database made today, the shape every upgrade must reach.
    const auto fresh = columnsOf(env.db.connection());
    QCOMPARE(DatabaseSchema::version(env.db.connection()), DatabaseSchema::kVersion);
    remakeAt(env, from);
    const QList<QStringList> subjects = TestEnvironment::rows(env.db.connection(), QStringLiteral("IDE"));
    QString error;
    if (env.isServer()) {
        // The server is brought up by its administrator (makedb --upgrade).
        QVERIFY2(DatabaseSchema::upgrade(env.db, &error), qPrintable(error));
    } else {
        // The program brings the file up as it opens it.
        env.db.close();
        // fileVersion reads the version from the closed file by its path.
        QCOMPARE(DatabaseSchema::fileVersion(env.databasePath()), from);
        QCOMPARE(Database::checkFile(env.databasePath(), true), Database::FileCheck::Ok); // an older backup restores
        // openChecked brings the file up as it opens it, and foundVersion still reports the
        // version found before the upgrade.
        QCOMPARE(env.db.openChecked(env.databasePath(), &error), Database::FileCheck::Ok);
        QCOMPARE(env.db.foundVersion(), from);
    }
    QCOMPARE(DatabaseSchema::version(env.db.connection()), DatabaseSchema::kVersion);
    QCOMPARE(columnsOf(env.db.connection()), fresh); // as a database made today
    // Every IDE row survives the upgrade unchanged.
    QCOMPARE(TestEnvironment::rows(env.db.connection(), QStringLiteral("IDE")), subjects);
    QSqlQuery settings = env.exec(QStringLiteral("SELECT F1 FROM Settings"));
    QVERIFY(settings.next());
    // The Settings value remakeAt wrote is carried over as well.
    QCOMPARE(settings.value(0).toString(), QStringLiteral("clinic"));
    settings.finish();
    QVERIFY2(DatabaseSchema::upgrade(env.db, &error), qPrintable(error)); // a second time changes nothing
    QCOMPARE(DatabaseSchema::version(env.db.connection()), DatabaseSchema::kVersion);
}

void TestData::newerSchemaRefused()
{
    // A database made by a newer program: refused, and not a byte of it changed.
    TestEnvironment env(Database::Engine::File);
    const int newer = DatabaseSchema::kVersion + 1;
    // checkFile takes the version from user_version, so one beyond kVersion makes the file look
    // like a newer program's.
    env.exec(QStringLiteral("PRAGMA user_version = %1").arg(newer));
    env.db.close();
    const QString path = env.databasePath();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Every byte of the file before the checks, compared after the refused attempts.
    const QByteArray before = f.readAll();
    f.close();
    QString detail;
    QCOMPARE(Database::checkFile(path, true, &detail), Database::FileCheck::Newer);
    QCOMPARE(env.db.openChecked(path, &detail), Database::FileCheck::Newer);
    QVERIFY(!env.db.isOpen());
    QCOMPARE(env.db.foundVersion(), newer);
    // The detail gives both the version found and the version this program supports.
    QVERIFY2(detail.contains(QString::number(newer)) && detail.contains(QString::number(DatabaseSchema::kVersion)),
             qPrintable(detail));
    QString error;
    QVERIFY(!DatabaseSchema::upgradeFile(path, &error));
    // makedb --upgrade exits 1 too, with "newer" in its standard error.
    QCOMPARE(runMakedb({QStringLiteral("--upgrade"), path}, &error), 1);
    QVERIFY2(error.contains(QStringLiteral("newer")), qPrintable(error));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file is byte for byte as before: neither the checks nor the refused upgrades wrote to
    // it.
    QCOMPARE(f.readAll(), before);
}

void TestData::makedbUpgrade()
{
    // makedb --upgrade, on the file or on the server the environment names.
    TestEnvironment env;
    // One version behind, so makedb has a single step to take.
    remakeAt(env, DatabaseSchema::kVersion - 1);
    QStringList args{QStringLiteral("--upgrade")};
    if (env.isServer())
        args << QStringLiteral("--server") << ServerSettings::filePathIn(env.folder());
    else
        args << env.databasePath();
    // The file connection is closed while makedb works on the file, and reopened afterwards to
    // check the result.
    if (!env.isServer())
        env.db.close();
    QString err;
    QCOMPARE(runMakedb(args, &err), 0);
    if (!env.isServer())
        QVERIFY(env.db.open(env.databasePath()));
    QCOMPARE(DatabaseSchema::version(env.db.connection()), DatabaseSchema::kVersion);
    // The one subject remakeAt added survives the upgrade.
    QCOMPARE(env.count(QStringLiteral("IDE")), 1);
    if (!env.isServer())
        env.db.close();
    QCOMPARE(runMakedb(args, &err), 0); // already up to date: nothing to do
    // Something that is not a database of the program is left alone.
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.mdb"));
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("some notes\n");
    f.close();
    // A text file named .mdb is refused with exit 1, and the error names its path.
    QCOMPARE(runMakedb({QStringLiteral("--upgrade"), text}, &err), 1);
    QVERIFY2(err.contains(text), qPrintable(err));
}

void TestData::passphraseStoredAsHash()
{
    // Only libsodium's Argon2id string is stored, one row for every workstation; libsodium
    // itself takes the text against it. makedb --reset-passphrase removes it.
    TestEnvironment env;
    const QString text = QStringLiteral("رمز ۷ secret");
    QString error;
    // The empty first argument stands for no passphrase stored before; true is stored as
    // AskAtStart "1".
    QVERIFY2(Passphrase::store(env.db, QString(), text, true, &error), qPrintable(error));
    QSqlQuery q = env.exec(QStringLiteral("SELECT Passphrase, AskAtStart FROM Operator"));
    QVERIFY(q.next());
    // The Argon2id string is ASCII, so toLatin1 passes it to libsodium whole.
    const QByteArray stored = q.value(0).toString().toLatin1();
    QCOMPARE(q.value(1).toString(), QStringLiteral("1"));
    QVERIFY(!q.next());
    q.finish();
    QVERIFY2(stored.startsWith("$argon2id$"), stored.constData());
    QVERIFY(!stored.contains("secret"));
    QVERIFY(sodium_init() >= 0);
    const QByteArray bytes = text.toUtf8();
    // crypto_pwhash_str_verify returns 0 for the matching passphrase, given as its UTF-8 bytes.
    QCOMPARE(crypto_pwhash_str_verify(stored.constData(), bytes.constData(), quint64(bytes.size())), 0);
    // The Latin part alone is not the passphrase.
    QVERIFY(crypto_pwhash_str_verify(stored.constData(), "secret", 6) != 0);
    QVERIFY(Passphrase::verify(QString::fromLatin1(stored), text));
    // A trailing blank makes it a different passphrase.
    QVERIFY(!Passphrase::verify(QString::fromLatin1(stored), text + u' '));

    // Changed elsewhere meanwhile: a change made over the old passphrase is refused.
    QVERIFY(!Passphrase::store(env.db, Passphrase::makeHash(text), QStringLiteral("other"), false, &error));
    QVERIFY2(error.contains(QStringLiteral("ایستگاه کاری دیگری")), qPrintable(error));

    QStringList args{QStringLiteral("--reset-passphrase")};
    if (env.isServer())
        args << QStringLiteral("--server") << ServerSettings::filePathIn(env.folder());
    else
        args << env.databasePath();
    QString err;
    // makedb resets the passphrase from outside while env.db stays open, on either engine.
    QCOMPARE(runMakedb(args, &err), 0);
    Passphrase::Stored now;
    QVERIFY(Passphrase::read(env.db, &now, &error));
    // After the reset nothing is set and AskAtStart is off.
    QVERIFY(!now.isSet() && !now.askAtStart);
}

QTEST_MAIN(TestData)
#include "tst_data.moc"
