#pragma once

#include "ScriptedDialogs.h"
#include "data/Database.h"
#include "ui/AppContext.h"
#include "ui/Windows.h"

#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

class Frm1;

// A fresh program folder in a temporary directory: its own database made by the same
// code as the installed one, the skin files, and an AppContext whose dialogs are
// scripted and whose platform calls are recorded. The working directory is the
// folder while the environment lives.
//
// The engine is the environment's parameter: a database file (the default), or the
// suite's PostgreSQL server, where each test program has a database of its own whose
// tables every new environment makes afresh, and the folder's Pelimora1/server.ini
// names it. PELIMORA_TEST_ENGINE=server (set by CTest for the NAME_server runs) makes
// the server the default.
class TestEnvironment
{
public:
    using Engine = Database::Engine;
    explicit TestEnvironment(Engine engine = defaultEngine());
    ~TestEnvironment();

    static Engine defaultEngine();
    // The suite's server with this test program's own database; false when the suite
    // started none or this is not a server run (the reason in error).
    static bool testServer(ServerSettings* out, QString* error = nullptr);
    // Writes a server.ini naming server (host, port, database, user, password).
    static void writeServerIni(const QString& path, const ServerSettings& server);

    Engine engine() const { return m_engine; }
    bool isServer() const { return m_engine == Engine::Server; }
    QString folder() const { return m_dir.path(); }
    QString databasePath() const;
    // A second connection to the same database, as another workstation has.
    std::unique_ptr<Database> openAnotherConnection(const QString& name) const;

    Database db;
    ScriptedDialogs dialogs;
    AppContext context;
    std::unique_ptr<Windows> windows;

    QList<QPair<QString, QStringList>> startedProcesses;
    bool processStartSucceeds = true;
    QList<QUrl> openedUrls;
    int endProgramCalls = 0;
    QDateTime fixedNow; // the clock of context.now when valid

    Frm1* showMain();

    // Direct access to the database for setting up and checking. The names of the
    // program's tables and columns are quoted for the engine wherever they stand bare
    // (outside quotes), in any case, so that one text serves both engines.
    QSqlQuery exec(const QString& sql, const QVariantList& values = {});
    static QSqlQuery exec(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {});
    // The statement with the program's table and column names quoted, so that they keep
    // their case on the server (which folds unquoted names to lower case); for statements
    // that a test or benchmark prepares itself.
    static QString quoteNames(const QString& sql);
    // Makes the engine refuse every UPDATE or DELETE (operation) on a table with the
    // message, until allow().
    void refuse(const QString& table, const QString& operation,
                const QString& message = QStringLiteral("refused by the test"));
    void allow(const QString& table, const QString& operation);
    // Every row of a table, each as its values (null written as "<null>"), sorted.
    static QList<QStringList> rows(const QSqlDatabase& db, const QString& table);
    void addSubject(const QString& code, const QStringList& fields = {}); // four rows
    void setAnswers(const QString& code, int scale, const QStringList& answers); // items 1..n
    QString value(const QString& table, const QString& code, const QString& column);
    int count(const QString& table);
    void setTheme(int th);

private:
    Engine m_engine;
    QTemporaryDir m_dir;
    QString m_previousDir;
};
