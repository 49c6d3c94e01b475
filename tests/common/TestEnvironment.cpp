/*
 * Builds a program installation for one test in its own folder: the program's subfolders and
 * skins, a database on the file engine or on the suite's server, and an application context.
 * Processes started, links opened, the program ending and the clock are captured in fields instead
 * of acting. The SQL helpers rewrite statements so that bare table and column names are quoted in
 * the schema's spelling, whatever letter case a test writes them in. The destructor closes the
 * windows before the database and restores the working folder.
 */
#include "TestEnvironment.h"

#include "data/DatabaseSchema.h"
#include "data/Scales.h"
#include "ui/Fonts.h"
#include "shell/Frm1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QSettings>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>
#include <QTest>

namespace {

// The bare names of the program's tables and columns, in the spelling of the schema.
const QHash<QString, QString>& programNames()
{
    // Built once, on first use. Columns whose names begin with a digit are left out; the scanner
    // below never starts a word at a digit anyway.
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> out;
        for (const QString& t : Tables::all()) {
            out.insert(t.toLower(), t);
            for (const QString& c : DatabaseSchema::columns().value(t))
                if (!c.front().isDigit())
                    out.insert(c.toLower(), c);
        }
        return out;
    }();
    return names;
}

// One pass: quoted literals and quoted identifiers are copied untouched, and each bare word the
// schema knows is wrapped in double quotes in its schema spelling. If the schema spells a table
// Theme, "update theme set x = 1" becomes "update "Theme" set x = 1", provided x is unknown.
QString quoteProgramNames(const QString& sql)
{
    QString out;
    QChar quote;
    for (qsizetype i = 0; i < sql.size();) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            out += c;
            // A doubled quote inside a literal closes it and reopens it, so the same characters
            // are copied.
            if (c == quote)
                quote = QChar();
            ++i;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
            ++i;
        } else if (c.isLetter() || c == u'_') {
            qsizetype j = i;
            while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            const QString word = sql.mid(i, j - i);
            const auto it = programNames().constFind(word.toLower());
            // Only a parenthesis right after the word counts; "name (" with a space is still
            // quoted.
            const bool call = j < sql.size() && sql[j] == u'('; // a function of the same name
            out += it != programNames().cend() && !call ? u'"' + *it + u'"' : word;
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace

TestEnvironment::Engine TestEnvironment::defaultEngine()
{
    // Any value other than "server", including an unset variable, selects the file engine.
    return qEnvironmentVariable("PELIMORA_TEST_ENGINE") == QLatin1String("server") ? Engine::Server : Engine::File;
}

void TestEnvironment::writeServerIni(const QString& path, const ServerSettings& server)
{
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("server"));
    ini.setValue(QStringLiteral("host"), server.host);
    ini.setValue(QStringLiteral("port"), server.port);
    ini.setValue(QStringLiteral("database"), server.database);
    ini.setValue(QStringLiteral("user"), server.user);
    ini.setValue(QStringLiteral("password"), server.password);
    ini.endGroup();
    // Flushed so the file exists before the program reads it.
    ini.sync();
}

// Works out the settings once per process and caches them, failure included; later calls return
// the same settings or the same error without contacting the server again.
bool TestEnvironment::testServer(ServerSettings* out, QString* error)
{
    static ServerSettings server;
    static QString failure;
    static bool made = false;
    if (!made) {
        made = true;
        // Only the server runs use the suite's server: the others may run before it starts
        // or after it stops.
        const QString ini = defaultEngine() == Engine::Server ? qEnvironmentVariable("PELIMORA_TEST_SERVER") : QString();
        ServerSettings admin;
        if (ini.isEmpty() || !ServerSettings::read(ini, &admin, &failure)) {
            failure = QStringLiteral("the suite's server is not running (%1): %2").arg(ini, failure);
        } else {
            // This program's own database, made fresh; the suite's server goes away with
            // its folder when the suite ends.
            server = admin;
            // An application named Tests with pid 4242 gets t_tests_4242; dropping it first
            // replaces a leftover with the same name.
            server.database = QStringLiteral("t_%1_%2").arg(QCoreApplication::applicationName().toLower()).arg(
                QCoreApplication::applicationPid());
            // A process that joins another's database (a second workstation of a benchmark).
            const QString attach = qEnvironmentVariable("PELIMORA_TEST_ATTACH");
            // An attached process uses the other process's database as it is: it is neither
            // dropped nor created.
            if (!attach.isEmpty())
                server.database = attach;
            Database db(QStringLiteral("test-admin"));
            if (!attach.isEmpty()) {
            } else if (!db.openServer(admin)) {
                failure = db.lastError();
            } else {
                QSqlQuery q(db.connection());
                q.exec(QStringLiteral("SET client_min_messages = warning"));
                q.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\"").arg(server.database));
                if (!q.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(server.database)))
                    failure = q.lastError().text();
            }
        }
    }
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    *out = server;
    return true;
}

std::unique_ptr<Database> TestEnvironment::openAnotherConnection(const QString& name) const
{
    auto other = std::make_unique<Database>(name);
    // Reaches the same database as db: the server settings of the main connection, or the file
    // path. The object is returned even when opening failed.
    const bool ok = isServer() ? other->openServer(db.server()) : other->open(databasePath());
    if (!ok)
        qWarning("cannot open another connection: %s", qPrintable(other->lastError()));
    return other;
}

TestEnvironment::TestEnvironment(Engine engine) : m_engine(engine)
{
    m_previousDir = QDir::currentPath();
    QDir(m_dir.path()).mkpath(QStringLiteral("Pelimora1"));
    QDir(m_dir.path()).mkpath(QStringLiteral("Back"));
    QString error;
    // A process that joins the database of another (a second workstation of a benchmark)
    // works on it as it is.
    const QString attach = qEnvironmentVariable("PELIMORA_TEST_ATTACH");
    // The file engine gets a newly created database file unless the process attaches to another's.
    if (m_engine == Engine::File && attach.isEmpty() && !DatabaseSchema::createFile(databasePath(), &error))
        qFatal("cannot make the test database: %s", qPrintable(error));
    ServerSettings server;
    if (m_engine == Engine::Server) {
        if (!testServer(&server, &error))
            qFatal("%s", qPrintable(error));
        // The program folder names the server, as a workstation's does.
        writeServerIni(ServerSettings::filePathIn(m_dir.path()), server);
    }
    const QDir skins(QStringLiteral(PELIMORA_SOURCE_SKINS));
    for (const QString& skin : skins.entryList({QStringLiteral("*.skn")}, QDir::Files))
        QFile::copy(skins.filePath(skin), QDir(m_dir.path()).filePath(skin));
    // Relative paths in the program now resolve inside the environment's folder; the destructor
    // restores the previous folder.
    QDir::setCurrent(m_dir.path());
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QApplication::setQuitOnLastWindowClosed(false);
    Fonts::install();
    if (m_engine == Engine::File && !db.open(attach.isEmpty() ? databasePath() : attach))
        qFatal("cannot open the test database: %s", qPrintable(db.lastError()));
    if (m_engine == Engine::Server) {
        if (!db.openServer(server))
            qFatal("cannot connect to the test server: %s", qPrintable(db.lastError()));
    }
    // The server database is shared by every environment of the process, so its schema is dropped
    // and rebuilt each time.
    if (m_engine == Engine::Server && attach.isEmpty()) {
        // Every environment starts from the installed tables and rows.
        QSqlQuery q(db.connection());
        q.exec(QStringLiteral("SET client_min_messages = warning"));
        if (!q.exec(QStringLiteral("DROP SCHEMA public CASCADE")) || !q.exec(QStringLiteral("CREATE SCHEMA public")))
            qFatal("cannot empty the test database: %s", qPrintable(q.lastError().text()));
        if (!DatabaseSchema::createOnServer(db, &error))
            qFatal("cannot make the test database: %s", qPrintable(error));
    }

    context.db = &db;
    context.dialogs = &dialogs;
    context.config = AppConfig{QStringLiteral("127.0.0.1:9"), QStringLiteral("site.test"),
                               QStringLiteral("shop.test"), QStringLiteral("store.test"),
                               QStringLiteral("calculator-for-tests")};
    context.programFolder = m_dir.path();
    context.dataFolder = m_dir.path();
    // Records the call; tests set processStartSucceeds to decide what the program is told.
    context.startProcess = [this](const QString& program, const QStringList& args) {
        startedProcesses.append({program, args});
        return processStartSucceeds;
    };
    context.openUrl = [this](const QUrl& url) { openedUrls << url; };
    context.endProgram = [this] {
        ++endProgramCalls;
        windows->destroyAll();
    };
    // fixedNow, when valid, freezes the program's clock.
    context.now = [this] { return fixedNow.isValid() ? fixedNow : QDateTime::currentDateTime(); };
    // Windows is built from the context and only then stored in it.
    windows = std::make_unique<Windows>(context);
    windows->setMainWindow<Frm1>();
    context.windows = windows.get();
}

TestEnvironment::~TestEnvironment()
{
    windows->destroyAll();
    // Lets deferred deletions of the destroyed windows run before the windows object and the
    // database go.
    QApplication::processEvents();
    windows.reset();
    db.close();
    QDir::setCurrent(m_previousDir);
}

QString TestEnvironment::databasePath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("Pelimora1/Pelimora1.mdb"));
}

Frm1* TestEnvironment::showMain()
{
    return windows->show<Frm1>();
}

QString TestEnvironment::quoteNames(const QString& sql)
{
    return quoteProgramNames(sql);
}

QSqlQuery TestEnvironment::exec(const QString& sql, const QVariantList& values)
{
    return exec(db.connection(), sql, values);
}

QSqlQuery TestEnvironment::exec(const QSqlDatabase& connection, const QString& text, const QVariantList& values)
{
    // Names are quoted before anything runs. A failure only warns; the returned query then yields
    // no rows.
    const QString sql = quoteProgramNames(text);
    QSqlQuery q(connection);
    bool ok;
    if (values.isEmpty()) {
        ok = q.exec(sql); // the server prepares no table or trigger definitions
    } else {
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok)
        qWarning("test SQL failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q;
}

void TestEnvironment::addSubject(const QString& code, const QStringList& fields)
{
    QVariantList values{code};
    // Eight fields are always written; missing ones become v1 to v8 by position, so fields {"a"}
    // gives a, v2, v3 … v8.
    for (int k = 0; k < 8; ++k)
        values << (k < fields.size() ? fields[k] : QStringLiteral("v%1").arg(k + 1));
    exec(QStringLiteral("INSERT INTO IDE (Code, F1, F2, F3, F4, F5, F6, F7, F8) VALUES (?,?,?,?,?,?,?,?,?)"), values);
    // Each scale's answer table gets a row with only the code.
    for (const ScaleInfo& s : kScales)
        exec(QStringLiteral("INSERT INTO %1 (Code) VALUES (?)").arg(QLatin1String(s.answerTable)), {code});
}

void TestEnvironment::setAnswers(const QString& code, int scale, const QStringList& answers)
{
    const ScaleInfo* s = scaleByNumber(scale);
    // Writes at most the scale's item count; item i goes to the column named i + 1, quoted, and a
    // null string stores SQL NULL.
    for (int i = 0; i < answers.size() && i < s->items; ++i)
        exec(QStringLiteral("UPDATE %1 SET \"%2\" = ? WHERE Code = ?").arg(QLatin1String(s->answerTable)).arg(i + 1),
             {answers[i].isNull() ? QVariant() : QVariant(answers[i]), code});
}

QString TestEnvironment::value(const QString& table, const QString& code, const QString& column)
{
    QSqlQuery q = exec(QStringLiteral("SELECT \"%1\" FROM %2 WHERE Code = ?").arg(column, table), {code});
    // Empty text when no row matches; the column is quoted here because digit names are never
    // quoted by the scanner.
    return q.next() ? q.value(0).toString() : QString();
}

int TestEnvironment::count(const QString& table)
{
    QSqlQuery q = exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    // -1 marks a failed query, as opposed to an empty table.
    return q.next() ? q.value(0).toInt() : -1;
}

void TestEnvironment::refuse(const QString& table, const QString& operation, const QString& message)
{
    // refuse("IDE", "INSERT", ...) makes refuse_ide_insert. The server needs a trigger function
    // and a trigger, the file engine only a trigger; allow rebuilds the same name, so it must get
    // the same table and operation.
    const QString name = QStringLiteral("refuse_%1_%2").arg(table, operation).toLower();
    if (isServer()) {
        exec(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS "
                            "$$ BEGIN RAISE EXCEPTION '%2'; END $$").arg(name, message));
        exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()")
                 .arg(name, operation, table));
    } else {
        exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 BEGIN SELECT RAISE(ABORT, '%4'); END")
                 .arg(name, operation, table, message));
    }
}

void TestEnvironment::allow(const QString& table, const QString& operation)
{
    const QString name = QStringLiteral("refuse_%1_%2").arg(table, operation).toLower();
    if (isServer()) {
        exec(QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table));
        exec(QStringLiteral("DROP FUNCTION %1()").arg(name));
    } else {
        exec(QStringLiteral("DROP TRIGGER %1").arg(name));
    }
}

QList<QStringList> TestEnvironment::rows(const QSqlDatabase& connection, const QString& table)
{
    QList<QStringList> out;
    QSqlQuery q = exec(connection, QStringLiteral("SELECT * FROM %1").arg(table));
    while (q.next()) {
        QStringList row;
        // NULL is shown as <null> so it differs from empty text.
        for (int i = 0; i < q.record().count(); ++i)
            row << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        out << row;
    }
    // Sorted so that comparisons do not depend on the order the engine returns rows in.
    std::sort(out.begin(), out.end());
    return out;
}

void TestEnvironment::setTheme(int th)
{
    // Updates every row of the table.
    exec(QStringLiteral("UPDATE Theme SET TH = ?"), {QString::number(th)});
}
