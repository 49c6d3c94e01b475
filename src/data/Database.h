#pragma once

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

// The PostgreSQL server that a workstation works on instead of its database file, as
// named by the file Pelimora1/server.ini of the program folder:
//
//   [server]
//   host=127.0.0.1
//   port=5432            (5432 when left out)
//   database=pelimora
//   user=clinic
//   password=secret      (when left out, libpq's own password file applies)
//   sslmode=require      (optional, handed to libpq)
//   sslrootcert=/path    (optional: the certificate of the authority that signed the
//                         server's own, for sslmode=verify-full; relative to the file)
struct ServerSettings
{
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    QString sslmode;
    QString sslrootcert;

    // The file that selects the server, below a program folder.
    static QString filePathIn(const QString& programFolder);
    // Reads the file; false with the reason when it names no usable server.
    static bool read(const QString& iniPath, ServerSettings* out, QString* error);
    // How messages name the server: host:port/database.
    QString displayName() const;
};

// Why a database file was refused, precisely enough for a message that names it.
struct FileProblem
{
    enum class Cause {
        None,
        Missing,       // no file at the path
        Unreadable,    // the system refuses to read it (rights, a folder, an I/O error)
        NotDatabase,   // not a database file at all
        Damaged,       // SQLite reports corruption, or its integrity check fails
        SizeMismatch,  // its length disagrees with the length its own header gives
        Journal,       // a journal left beside it by a crash cannot be rolled back
        Wal,           // in WAL mode, and its WAL cannot be brought into the file
        InUse,         // another program holds the file's lock
        MissingTable,  // item: the tables, comma-separated
        MissingColumn, // item: Table.Column, comma-separated
        MissingKey,    // item: the tables whose Code is not their primary key
        MissingRow,    // item: the tables without their one row
        Newer,         // made by a newer version of the program (item: its version)
        Unwritable,    // cannot be written
        OutOfSpace,    // the disk is full
        SizeLimit,     // the file reached the size the system allows a file
    };
    Cause cause = Cause::None;
    QString item;   // the tables, columns or rows the cause names
    QString detail; // the engine's or the system's own words, for the expert

    bool ok() const { return cause == Cause::None; }
    // The cause in one Persian sentence, naming its tables, columns or rows; damage to the
    // program's own file comes with the advice to restore a backup.
    QString text(bool ownFile = true) const;
    // A path set left to right inside a right-to-left message.
    static QString isolated(const QString& path);
};

// The program's one connection to its database: the file, or the server of a clinic
// whose workstations share one. It never creates the file: a missing file is reported,
// not made.
class Database
{
public:
    // The class of a refusal (the precise cause is a FileProblem): Unreadable covers every
    // file whose first read fails (a journal or WAL that cannot be brought in, damage at
    // the start, a lock held elsewhere), NotOurs a database that lacks what the program
    // relies on or fails the integrity check. Newer: a database of this program made by a
    // newer version of it, whose tables this one does not know.
    enum class FileCheck { Ok, Missing, Unreadable, NotOurs, Unwritable, Newer };
    // What kind of failure a refused statement or commit was: a duplicate key, the server
    // out of reach (the connection lost and not made again), a login the server refused,
    // a login or file that may not write, no room left, the row changed or removed
    // elsewhere since it was read, or anything else.
    enum class Failure { None, DuplicateKey, Other, Unreachable, LoginRefused, ReadOnly, NoSpace, Changed, Removed };
    enum class Engine { File, Server };

    explicit Database(QString connectionName = QStringLiteral("pelimora"));
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing file of this program for reading and writing, with a rollback
    // journal and full synchronous writes, so that the file stays one self-contained
    // file that a byte copy backs up.
    bool open(const QString& path);
    // Opens an existing file for reading only: nothing is ever written, and the file may
    // be in use by the program at the same time (a write of the program waits for a read
    // in progress, and the other way round, for a while).
    bool openReadOnly(const QString& path);
    // Connects to the server; nothing is created there.
    bool openServer(const ServerSettings& server);
    // Opens again what was last opened (the file or the server).
    bool reopen();
    void close();
    bool isOpen() const;
    Engine engine() const { return m_engine; }
    bool isServer() const { return m_engine == Engine::Server; }
    QString path() const { return m_path; }
    const ServerSettings& server() const { return m_server; }
    // The file's path or the server's name, for messages.
    QString displayName() const;
    // A table or column name quoted for this connection's engine: names keep their case.
    QString quoted(const QString& name) const;
    // The table name as the table model wants it: the server folds unquoted names to
    // lower case, the file does not.
    QString modelTableName(const QString& table) const;
    QSqlDatabase connection() const;
    QString lastError() const { return m_lastError; }

    // The database file below a program folder.
    static QString filePathIn(const QString& programFolder);

    // Whether the file at path, which no one is using, is a database of this program:
    // its nine tables with every column the program uses, Code the primary key of the
    // tables keyed by it, the one row of Settings and of Theme, a length that agrees with
    // its header, no journal or WAL beside it, of a version this program knows (an older
    // one is fine: it is brought up when opened). The file is only read. With integrity set,
    // the whole file is read by SQLite's integrity check as well.
    // progress, when set, runs every few thousand steps of the engine while it reads (so
    // that a long integrity check lets the windows answer); returning false stops the
    // check, which then fails.
    static FileCheck checkFile(const QString& path, bool integrity = false, QString* detail = nullptr,
                               FileProblem* problem = nullptr, const std::function<bool()>& progress = {});

    // Whether the file has a journal or WAL beside it, or is in WAL mode: then only a copy
    // that SQLite has brought whole (journal rolled back, WAL written into the file) can be
    // checked or copied byte for byte.
    static bool needsBringingWhole(const QString& path);
    // Copies the file with its journal or WAL into folder and brings the copy whole there,
    // in rollback-journal mode; the original is only read. Returns the copy's path, or an
    // empty string with the cause.
    static QString wholeCopy(const QString& path, const QString& folder, FileProblem* problem);

    // The cause of an engine error on the file: damage, a lock held elsewhere, a full disk,
    // the file-size limit, a file that cannot be written; None for any other error.
    static FileProblem::Cause causeOf(const QSqlError& error, const QSqlDatabase& db);
    // The engine error as the operator reads it: the cause in Persian when it is one of
    // those above, the engine's own words after it.
    static QString errorText(const QSqlError& error, const QSqlDatabase& db);

    // Opens the program's own database at start and checks it: a journal left by a
    // writer that died is rolled back first (so a crash never makes the file look
    // foreign), then the tables and columns are checked, then the version: a newer one is
    // refused, an older one brought up in one transaction; then whether the file can be
    // written. On anything but Ok the connection is closed again and the file is as it
    // was (or as the rollback of the dead writer's journal left it).
    // A Settings or Theme table without its row gets the installed row, and repaired
    // names it; a file that cannot take it is refused as unwritable.
    FileCheck openChecked(const QString& path, QString* detail = nullptr, FileProblem* problem = nullptr,
                          QString* repaired = nullptr);

    // Whether a change can be stored: a change is begun and rolled back, which needs a
    // writable file, a journal beside it and room for both. Nothing is changed.
    bool canWrite(QString* detail = nullptr, QSqlError* engineError = nullptr);

    // The kind of a failure, decided from the engine's own code: a unique or primary key
    // refused (SQLite's extended constraint codes, PostgreSQL's SQLSTATE 23505) is a
    // duplicate key; anything else is another failure.
    static Failure failureOf(const QSqlError& error);
    Failure lastFailure() const { return m_lastFailure; }
    // The version the database recorded when openChecked last looked at it (before any
    // upgrade); -1 before that.
    int foundVersion() const { return m_foundVersion; }

    // The kind of a failure on this connection. On the server, a failure that came from a
    // lost connection (a restart, a network blink, an ended backend) is noted as such:
    // connectionLost() then holds until the connection is made again.
    Failure classify(const QSqlError& error);
    // The same for a failure known only by its words (a routine that reports text): the
    // connection itself is asked whether it is still there.
    Failure classify(const QString& errorText);
    bool connectionLost() const { return m_lost; }
    // Makes the connection to the server again after it was lost, trying for the
    // reconnect budget (about ten seconds) while the windows keep painting (no input
    // reaches them meanwhile, so no action starts inside another). True when connected;
    // otherwise lastFailure() says why (Unreachable or LoginRefused). The views keep the
    // rows they read; a transaction that was open is gone.
    bool reconnect();
    // After a failed statement: when the connection was lost, connect again. True means
    // the statement may be run again on the new connection.
    bool recover(const QSqlError& error);
    bool recover(const QString& errorText);
    // Before a window's statement: a connection idle for a while is asked whether it is
    // still there, and made again when it is not. False when the server cannot be reached.
    bool ensureConnected();
    void setReconnectBudget(int milliseconds) { m_reconnectBudget = milliseconds; }
    // Told true while the program waits for the server, and false when it stops waiting.
    void setWaitingHook(std::function<void(bool waiting)> hook) { m_waitingHook = std::move(hook); }

    // A message for the operator naming the cause of a failure, with the file or the
    // server named; the engine's own text, when given, follows on a line of its own.
    QString describe(Failure failure, const QString& detail = QString()) const;

    // One transaction for changes that belong together; nested use is not supported.
    bool begin();
    bool commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

    // Runs body (which makes the changes through views or queries and returns false when
    // one is refused) in one transaction. When the connection to the server is lost on
    // the way, it connects again and runs body once more; a commit whose outcome never
    // came is first checked with stored(), so that nothing is stored twice. On failure
    // lastFailure() and lastError() say why; nothing of body is stored.
    bool runTransaction(const std::function<bool()>& body, const std::function<bool()>& stored = {});
    // Runs a statement that only reads (with the values bound in order, when given). On
    // the server, a connection idle for a while is checked first, and one lost on the way
    // is made again and the statement run once more: a reading is safe to repeat. False
    // when it cannot be read: lastFailure() and lastError() say why, in the operator's
    // words on the server.
    bool read(QSqlQuery& query, const QString& sql, const QVariantList& values = {});
    // Notes a refused statement: its kind, and the message in the operator's words (the
    // server's cause named with the server, the file's by errorText).
    void noteRefused(const QSqlError& error);
    // Notes a failure of body for runTransaction (or any caller): kind and message.
    void noteFailure(Failure kind, const QString& message);

private:
    static Failure connectFailureOf(const QSqlError& error);
    static QString connectOptions(const ServerSettings& server, int timeoutSeconds);
    bool openFile(const QString& path, const char* mode, const QString& options);
    static FileCheck checkHeader(const QString& path, FileProblem* problem, bool sizeToo);
    static FileProblem firstReadProblem(const QString& path, const QSqlError& error, const QSqlDatabase& db);
    static FileCheck checkContents(const QSqlDatabase& db, FileProblem* problem, int* version = nullptr);
    QString m_connectionName;
    Engine m_engine = Engine::File;
    ServerSettings m_server;
    QString m_path;
    QString m_lastError;
    QString m_lastErrorCode;
    FileProblem m_openProblem;
    Failure m_lastFailure = Failure::None;
    bool m_lost = false;
    bool m_loginRefused = false; // the last try to connect again was refused by the server
    QElapsedTimer m_alive; // since the connection last answered
    bool m_inTransaction = false;
    int m_reconnectBudget = 10000;
    // Set when the tries to connect again gave up, until the program next returns to its
    // event loop: the other statements of the same action fail at once instead of each
    // waiting the whole budget again.
    std::shared_ptr<bool> m_gaveUp;
    QString m_connectError; // why the last tries gave up, in the driver's words
    std::function<void(bool)> m_waitingHook;
    int m_foundVersion = -1;
};
