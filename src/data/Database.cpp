#include "Database.h"

#include "DatabaseSchema.h"
#include "Scales.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>

#include <sqlite3.h>

#include <cerrno>
#include <sys/resource.h>

QStringList Tables::all()
{
    return {IDE, AnswerAAS, AnswerAPS, AnswerMACR, QStringLiteral("AAS"), QStringLiteral("APS"),
            QStringLiteral("MACR"), Settings, Theme, Operator};
}

QString ServerSettings::filePathIn(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("Pelimora1/server.ini"));
}

bool ServerSettings::read(const QString& iniPath, ServerSettings* out, QString* error)
{
    QFile probe(iniPath);
    if (!probe.open(QIODevice::ReadOnly)) {
        *error = probe.errorString();
        return false;
    }
    probe.close();
    QSettings ini(iniPath, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        *error = QStringLiteral("not a settings file");
        return false;
    }
    ini.beginGroup(QStringLiteral("server"));
    ServerSettings s;
    s.host = ini.value(QStringLiteral("host")).toString().trimmed();
    s.database = ini.value(QStringLiteral("database")).toString().trimmed();
    s.user = ini.value(QStringLiteral("user")).toString().trimmed();
    s.password = ini.value(QStringLiteral("password")).toString();
    s.sslmode = ini.value(QStringLiteral("sslmode")).toString().trimmed();
    const QString root = ini.value(QStringLiteral("sslrootcert")).toString().trimmed();
    if (!root.isEmpty()) {
        // A relative path names a file beside server.ini.
        s.sslrootcert = QFileInfo(iniPath).dir().absoluteFilePath(root);
        if (s.sslrootcert.contains(u';')) {
            *error = QStringLiteral("sslrootcert \"%1\" may not hold a semicolon").arg(root);
            return false;
        }
    }
    const QString port = ini.value(QStringLiteral("port")).toString().trimmed();
    if (!port.isEmpty()) {
        bool ok = false;
        s.port = port.toInt(&ok);
        if (!ok || s.port < 1 || s.port > 65535) {
            *error = QStringLiteral("port \"%1\" is not a port number").arg(port);
            return false;
        }
    }
    if (s.host.isEmpty() || s.database.isEmpty()) {
        *error = QStringLiteral("[server] needs host and database");
        return false;
    }
    *out = s;
    return true;
}

QString ServerSettings::displayName() const
{
    return QStringLiteral("%1:%2/%3").arg(host).arg(port).arg(database);
}

Database::Database(QString connectionName) : m_connectionName(std::move(connectionName)) {}

Database::~Database()
{
    close();
}

QString Database::filePathIn(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("Pelimora1/Pelimora1.mdb"));
}

static QString uriFor(const QString& path, const char* mode)
{
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    url.setQuery(QStringLiteral("mode=%1").arg(QLatin1String(mode)));
    return url.toString(QUrl::FullyEncoded);
}

// Opens an existing file through a URI in the given mode (rw or ro): SQLite never makes
// an empty file in place of a missing one.
bool Database::openFile(const QString& path, const char* mode, const QString& options)
{
    close();
    m_lastError.clear();
    if (!QFileInfo(path).isFile()) {
        m_lastError = QStringLiteral("file not found");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(uriFor(path, mode));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;") + options);
    if (!db.open()) {
        m_lastError = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        return false;
    }
    m_engine = Engine::File;
    m_path = path;
    return true;
}

bool Database::open(const QString& path)
{
    m_openProblem = {};
    if (!openFile(path, "rw", QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"))) {
        m_openProblem.cause = QFileInfo(path).isFile() ? FileProblem::Cause::Unreadable : FileProblem::Cause::Missing;
        m_openProblem.detail = m_lastError;
        return false;
    }
    QSqlDatabase db = connection();
    QSqlQuery q(db);
    // The first read of the file rolls back a journal left by a writer that died, and
    // brings a WAL into the file as the rollback journal takes its place; a file that
    // cannot be read, or whose journal or WAL cannot be brought in, fails here.
    QSqlError error;
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=DELETE")))
        error = q.lastError();
    else if (!q.next() || q.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
        error = QSqlError(QStringLiteral("the file stays in journal mode %1").arg(q.value(0).toString()), QString(),
                          QSqlError::StatementError, QStringLiteral("wal"));
    q.finish();
    if (!error.isValid() && !q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        error = q.lastError();
    if (error.isValid()) {
        m_openProblem = firstReadProblem(path, error, db);
        q = QSqlQuery();
        db = QSqlDatabase();
        close();
        m_path.clear();
        m_lastError = error.text();
        return false;
    }
    q.finish();
    q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    q.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    return true;
}

namespace {

QString journalOf(const QString& path)
{
    return path + QStringLiteral("-journal");
}

QString walOf(const QString& path)
{
    return path + QStringLiteral("-wal");
}

bool nonEmpty(const QString& path)
{
    return QFileInfo(path).size() > 0;
}

quint32 bigEndian(const QByteArray& bytes, int at, int size)
{
    quint32 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | quint8(bytes[at + i]);
    return v;
}

// What the file's header says of it, from its first 100 bytes.
struct Header
{
    bool wal = false;
    qint64 pageSize = 0;
    qint64 size = -1; // the length the header gives; -1 when it gives none that is valid
};

Header readHeader(const QByteArray& bytes)
{
    Header h;
    h.wal = bytes[18] == 2 || bytes[19] == 2;
    const quint32 page = bigEndian(bytes, 16, 2);
    h.pageSize = page == 1 ? 65536 : page;
    const quint32 pages = bigEndian(bytes, 28, 4);
    // SQLite keeps the page count in the header valid when the change counter equals the
    // "version valid for" number.
    if (pages != 0 && bigEndian(bytes, 24, 4) == bigEndian(bytes, 92, 4))
        h.size = qint64(pages) * h.pageSize;
    return h;
}

bool isSqlite(const QSqlDatabase& db)
{
    return db.driverName() == QLatin1String("QSQLITE");
}

// Whether the database file or its journal stands at the size limit the system sets this
// process's files (a write that crosses it may be cut short rather than refused).
bool fileSizeLimitReached(const QString& databaseName)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    const QString path = databaseName.startsWith(QLatin1String("file:")) ? QUrl(databaseName).toLocalFile() : databaseName;
    for (const QString& file : {path, journalOf(path)})
        if (QFileInfo(file).size() + 65536 >= qint64(limit.rlim_cur))
            return true;
    return false;
}

} // namespace

FileProblem Database::firstReadProblem(const QString& path, const QSqlError& error, const QSqlDatabase& db)
{
    FileProblem p;
    p.detail = error.text();
    const FileProblem::Cause cause = causeOf(error, db);
    if (cause == FileProblem::Cause::InUse)
        p.cause = cause;
    else if (nonEmpty(journalOf(path)))
        p.cause = FileProblem::Cause::Journal;
    else if (nonEmpty(walOf(path)) || error.nativeErrorCode() == QLatin1String("wal"))
        p.cause = FileProblem::Cause::Wal;
    else if (cause == FileProblem::Cause::Damaged)
        p.cause = cause;
    else
        p.cause = FileProblem::Cause::Unreadable;
    return p;
}

// The first look at a file: there, a file that can be read, an SQLite file whose header
// makes sense and, with sizeToo, as long as its header says.
Database::FileCheck Database::checkHeader(const QString& path, FileProblem* problem, bool sizeToo)
{
    using Cause = FileProblem::Cause;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        problem->cause = Cause::Missing;
        return FileCheck::Missing;
    }
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        problem->cause = Cause::Unreadable;
        problem->detail = info.isDir() ? QStringLiteral("a folder, not a file") : file.errorString();
        return FileCheck::Unreadable;
    }
    const QByteArray bytes = file.read(100);
    if (!bytes.startsWith(QByteArray("SQLite format 3\0", 16))) {
        problem->cause = Cause::NotDatabase;
        return FileCheck::NotOurs;
    }
    const Header header = bytes.size() == 100 ? readHeader(bytes) : Header{};
    if (header.pageSize < 512 || header.pageSize > 65536 || (header.pageSize & (header.pageSize - 1)) != 0) {
        problem->cause = Cause::Damaged;
        problem->detail = QStringLiteral("the header is incomplete or damaged");
        return FileCheck::Unreadable;
    }
    // A journal or WAL may still change the file's length; the length is compared once
    // they are brought in.
    if (sizeToo && !header.wal && header.size >= 0 && header.size != file.size()) {
        problem->cause = Cause::SizeMismatch;
        problem->detail = QStringLiteral("%1 bytes, its header gives %2").arg(file.size()).arg(header.size);
        return FileCheck::NotOurs;
    }
    return FileCheck::Ok;
}

// What the program relies on inside an open file (or server): the tables and columns,
// Code as the key of the tables keyed by it, the one row of Settings and Theme. A failed
// read of the schema is named by its engine error (damage, a lock).
Database::FileCheck Database::checkContents(const QSqlDatabase& db, FileProblem* problem, int* foundVersion)
{
    using Cause = FileProblem::Cause;
    const QStringList missing = DatabaseSchema::missingColumns(db);
    if (db.lastError().isValid() && causeOf(db.lastError(), db) != Cause::None) {
        problem->cause = causeOf(db.lastError(), db);
        problem->detail = db.lastError().text();
        return problem->cause == Cause::InUse ? FileCheck::Unreadable : FileCheck::NotOurs;
    }
    QStringList tables, columns;
    for (const QString& m : missing)
        (m.contains(u'.') ? columns : tables) << m;
    if (!tables.isEmpty() || !columns.isEmpty()) {
        problem->cause = tables.isEmpty() ? Cause::MissingColumn : Cause::MissingTable;
        problem->item = (tables.isEmpty() ? columns : tables).join(QStringLiteral(", "));
        problem->detail = QStringLiteral("missing: ") + missing.join(QStringLiteral(", "));
        return FileCheck::NotOurs;
    }
    const QStringList keys = DatabaseSchema::missingKeys(db);
    if (!keys.isEmpty()) {
        problem->cause = Cause::MissingKey;
        problem->item = keys.join(QStringLiteral(", "));
        problem->detail = QStringLiteral("Code is not the primary key of: ") + problem->item;
        return FileCheck::NotOurs;
    }
    // The version: a newer one is not this program's to work on.
    QString why;
    const int version = DatabaseSchema::version(db, &why);
    if (foundVersion)
        *foundVersion = version;
    if (version < 0) {
        problem->cause = Cause::Unreadable;
        problem->detail = why;
        return FileCheck::Unreadable;
    }
    if (version > DatabaseSchema::kVersion) {
        problem->cause = Cause::Newer;
        problem->item = QString::number(version);
        problem->detail = QStringLiteral("version %1, this program knows up to %2").arg(version).arg(DatabaseSchema::kVersion);
        return FileCheck::Newer;
    }
    return FileCheck::Ok;
}

Database::FileCheck Database::openChecked(const QString& path, QString* detail, FileProblem* problem, QString* repaired)
{
    using Cause = FileProblem::Cause;
    FileProblem local;
    FileProblem& p = problem ? *problem : local;
    p = {};
    if (repaired)
        repaired->clear();
    auto refuse = [&](FileCheck check) {
        if (detail)
            *detail = p.detail;
        close();
        return check;
    };
    // Without a journal or WAL to bring in, the length is compared before SQLite reads a
    // page: a file cut short or padded is named as such, however large.
    if (const FileCheck header = checkHeader(path, &p, !needsBringingWhole(path)); header != FileCheck::Ok)
        return refuse(header);
    if (!open(path)) {
        p = m_openProblem;
        return refuse(FileCheck::Unreadable);
    }
    // Now that a journal or WAL is in, the file must be as long as its header says.
    if (const FileCheck header = checkHeader(path, &p, true); header != FileCheck::Ok)
        return refuse(header);
    if (const FileCheck contents = checkContents(connection(), &p, &m_foundVersion); contents != FileCheck::Ok)
        return refuse(contents);
    // An older version is brought up in one transaction.
    QString why;
    if (m_foundVersion < DatabaseSchema::kVersion && !DatabaseSchema::upgrade(*this, &why)) {
        p.cause = Cause::Unwritable;
        p.detail = why;
        return refuse(FileCheck::Unwritable);
    }

    auto writeFailed = [&](const QSqlError& error) {
        const Cause cause = causeOf(error, connection());
        p.cause = cause == Cause::None ? Cause::Unwritable : cause;
        p.detail = error.text();
        return refuse(p.cause == Cause::InUse ? FileCheck::Unreadable
                      : p.cause == Cause::Damaged ? FileCheck::NotOurs
                                                  : FileCheck::Unwritable);
    };
    QSqlError readError;
    const QStringList empty = DatabaseSchema::tablesWithoutTheirRow(connection(), &readError);
    if (readError.isValid())
        return writeFailed(readError);
    if (!empty.isEmpty()) {
        // The windows change the one row of these tables; without it every change would be
        // reported as stored and nothing stored. The installed row takes its place.
        if (!begin())
            return writeFailed(QSqlError(m_lastError, QString(), QSqlError::TransactionError,
                                         m_lastErrorCode));
        QString error;
        if (!DatabaseSchema::addInstalledRows(connection(), empty, &error)) {
            rollback();
            return writeFailed(QSqlError(error));
        }
        if (!commit())
            return writeFailed(QSqlError(m_lastError, QString(), QSqlError::TransactionError, m_lastErrorCode));
        if (repaired)
            *repaired = empty.join(QStringLiteral(", "));
    }
    QSqlError probe;
    if (!canWrite(nullptr, &probe))
        return writeFailed(probe);
    return FileCheck::Ok;
}

bool Database::canWrite(QString* detail, QSqlError* engineError)
{
    QSqlDatabase db = connection();
    QSqlQuery q(db);
    // The theme row changed in a transaction that is rolled back: the engine has to take
    // the write lock and make its journal, the file keeps its bytes, and no right beyond
    // those the program uses anyway is needed. (A row written with its own value would
    // prove nothing: the engine may skip such a write.)
    bool ok = db.transaction();
    QSqlError error = db.lastError();
    if (ok) {
        ok = q.exec(QStringLiteral("UPDATE %1 SET %2 = 'write probe'").arg(quoted(QStringLiteral("Theme")),
                                                                            quoted(QStringLiteral("TH"))));
        if (!ok)
            error = q.lastError();
        q.finish();
        db.rollback();
    }
    if (!ok && detail)
        *detail = error.text();
    if (!ok && engineError)
        *engineError = error;
    return ok;
}

Database::Failure Database::failureOf(const QSqlError& error)
{
    if (!error.isValid())
        return Failure::None;
    const QString code = error.nativeErrorCode();
    // SQLITE_CONSTRAINT_UNIQUE, SQLITE_CONSTRAINT_PRIMARYKEY; PostgreSQL's unique_violation.
    if (code == QLatin1String("2067") || code == QLatin1String("1555") || code == QLatin1String("23505"))
        return Failure::DuplicateKey;
    return Failure::Other;
}

bool Database::openReadOnly(const QString& path)
{
    return openFile(path, "ro", QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
}

bool Database::openServer(const ServerSettings& server)
{
    close();
    m_lastError.clear();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
    if (!db.isValid()) {
        m_lastError = QStringLiteral("the PostgreSQL driver (QPSQL) is not installed");
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        return false;
    }
    db.setHostName(server.host);
    db.setPort(server.port);
    db.setDatabaseName(server.database);
    db.setUserName(server.user);
    db.setPassword(server.password); // an empty one leaves libpq's password file in charge
    // An unreachable server is reported after a few seconds, not after the system's
    // own long connection time-out.
    db.setConnectOptions(connectOptions(server, 5));
    if (!db.open()) {
        m_lastError = db.lastError().text();
        m_lastFailure = connectFailureOf(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        return false;
    }
    m_engine = Engine::Server;
    m_server = server;
    m_path.clear();
    m_lost = false;
    m_inTransaction = false;
    return true;
}

QString Database::connectOptions(const ServerSettings& server, int timeoutSeconds)
{
    QString options = QStringLiteral("connect_timeout=%1;application_name=Pelimora").arg(timeoutSeconds);
    if (!server.sslmode.isEmpty())
        options += QStringLiteral(";sslmode=") + server.sslmode;
    if (!server.sslrootcert.isEmpty()) {
        QString path = server.sslrootcert;
        path.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
        options += QStringLiteral(";sslrootcert='") + path + u'\'';
    }
    return options;
}

bool Database::reopen()
{
    return m_engine == Engine::Server ? openServer(m_server) : open(m_path);
}

namespace {
// Lets the windows paint and their timers run for a while, without letting the
// operator start anything new.
void waitAwhile(int milliseconds)
{
    QDeadlineTimer until(milliseconds);
    while (!until.hasExpired()) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        QThread::msleep(qMin<qint64>(20, qMax<qint64>(0, until.remainingTime())));
    }
}
} // namespace

bool Database::reconnect()
{
    if (m_engine != Engine::Server)
        return isOpen();
    QSqlDatabase db = connection();
    if (!db.isValid())
        return false;
    m_inTransaction = false;
    if (m_gaveUp && *m_gaveUp) {
        m_lastFailure = m_loginRefused ? Failure::LoginRefused : Failure::Unreachable;
        m_lastError = m_connectError; // the driver's words, as the last try left them
        return false;
    }
    QDeadlineTimer budget(m_reconnectBudget);
    bool waiting = false;
    int pause = 300;
    bool ok = false;
    for (;;) {
        // The same connection object opened again: every view's model keeps using it.
        db.close();
        db.setConnectOptions(connectOptions(m_server, 3));
        ok = db.open();
        if (ok)
            break;
        m_lastError = db.lastError().text();
        const bool refusedLogin = connectFailureOf(db.lastError()) == Failure::LoginRefused;
        m_loginRefused = refusedLogin;
        if (refusedLogin || budget.hasExpired()) {
            m_lastFailure = refusedLogin ? Failure::LoginRefused : Failure::Unreachable;
            break;
        }
        if (!waiting && m_waitingHook)
            m_waitingHook(true);
        waiting = true;
        waitAwhile(int(qMin<qint64>(pause, qMax<qint64>(0, budget.remainingTime()))));
        pause = qMin(pause + 400, 2000);
    }
    if (waiting && m_waitingHook)
        m_waitingHook(false);
    if (!ok && QCoreApplication::instance()) {
        m_connectError = m_lastError;
        // The next action (a click once the message is read) tries again.
        m_gaveUp = std::make_shared<bool>(true);
        QTimer::singleShot(0, QCoreApplication::instance(), [gaveUp = std::weak_ptr<bool>(m_gaveUp)] {
            if (const auto flag = gaveUp.lock())
                *flag = false;
        });
    }
    if (ok) {
        m_lost = false;
        m_loginRefused = false;
        m_lastFailure = Failure::None;
        m_alive.start();
    }
    return ok;
}

Database::Failure Database::connectFailureOf(const QSqlError& error)
{
    // libpq gives no code for a failed connection: the server's refusal is told by its
    // words (they are the server's, in English whatever the locale of the client).
    const QString text = error.text();
    if (error.nativeErrorCode().startsWith(QLatin1String("28")) ||
        text.contains(QLatin1String("password authentication failed")) ||
        text.contains(QLatin1String("no pg_hba.conf entry")) || text.contains(QLatin1String("no password supplied")) ||
        (text.contains(QLatin1String("role \"")) && text.contains(QLatin1String("does not exist"))))
        return Failure::LoginRefused;
    return Failure::Unreachable;
}

bool Database::recover(const QSqlError& error)
{
    if (classify(error) != Failure::Unreachable || !m_lost)
        return false;
    return reconnect();
}

bool Database::ensureConnected()
{
    if (m_engine != Engine::Server || m_inTransaction)
        return true;
    if (!m_lost && isOpen()) {
        // A connection in use a moment ago is taken as alive; one idle for longer is
        // asked first, so that a server restarted meanwhile is found before a window's
        // statement fails on it.
        if (m_alive.isValid() && m_alive.elapsed() < 1000) {
            m_alive.start();
            return true;
        }
        QSqlQuery probe(connection());
        if (probe.exec(QStringLiteral("SELECT 1"))) {
            m_alive.start();
            return true;
        }
    }
    m_lost = true;
    return reconnect();
}

Database::Failure Database::classify(const QSqlError& error)
{
    // A connection that could not be made again is still lost, whatever the statement said.
    if (m_engine == Engine::Server && (m_lost || !isOpen())) {
        m_lost = true;
        m_inTransaction = false;
        return m_loginRefused ? Failure::LoginRefused : Failure::Unreachable;
    }
    if (!error.isValid())
        return Failure::None;
    const QString code = error.nativeErrorCode();
    if (m_engine == Engine::File) {
        // SQLite's primary result codes: read-only, full, and the rest.
        const int primary = code.toInt() & 0xff;
        if (failureOf(error) == Failure::DuplicateKey)
            return Failure::DuplicateKey;
        if (primary == 8)
            return Failure::ReadOnly;
        if (primary == 13)
            return Failure::NoSpace;
        return Failure::Other;
    }
    if (failureOf(error) == Failure::DuplicateKey)
        return Failure::DuplicateKey;
    if (code == QLatin1String("42501") || code == QLatin1String("25006"))
        return Failure::ReadOnly;
    if (code == QLatin1String("53100"))
        return Failure::NoSpace;
    if (code.startsWith(QLatin1String("28")))
        return Failure::LoginRefused;
    // Any other failure may come of a lost connection (ended by the server, a network
    // blink; the driver may even report the statement it could not prepare as a syntax
    // error): lost when a trivial statement fails too, for a reason other than the
    // transaction that the failure aborted.
    QSqlQuery probe(connection());
    if (!probe.exec(QStringLiteral("SELECT 1"))) {
        const QString probeCode = probe.lastError().nativeErrorCode();
        if (probeCode.isEmpty() || probeCode.startsWith(QLatin1String("08")) ||
            probeCode.startsWith(QLatin1String("57P"))) {
            m_lost = true;
            m_inTransaction = false;
            return Failure::Unreachable;
        }
    }
    return Failure::Other;
}

Database::Failure Database::classify(const QString& errorText)
{
    return classify(QSqlError(QString(), errorText, QSqlError::StatementError));
}

bool Database::recover(const QString& errorText)
{
    return recover(QSqlError(QString(), errorText, QSqlError::StatementError));
}

void Database::noteRefused(const QSqlError& error)
{
    const Failure kind = classify(error);
    noteFailure(kind == Failure::None ? Failure::Other : kind,
                m_engine == Engine::Server ? describe(kind, error.text()) : errorText(error, connection()));
}

void Database::noteFailure(Failure kind, const QString& message)
{
    m_lastFailure = kind;
    m_lastError = message;
}

QString Database::describe(Failure failure, const QString& detail) const
{
    const bool server = m_engine == Engine::Server;
    // The name is set left to right as one piece inside the Persian sentence.
    const QString name = server ? QStringLiteral("سرور پایگاه داده %1").arg(FileProblem::isolated(m_server.displayName()))
                                : QStringLiteral("پرونده پایگاه داده %1").arg(FileProblem::isolated(m_path));
    QString text;
    switch (failure) {
    case Failure::None:
    case Failure::Other:
        text = QStringLiteral("کار با %1 انجام نشد.").arg(name);
        break;
    case Failure::DuplicateKey:
        text = QStringLiteral("این کد پیش‌تر در %1 ثبت شده است.").arg(name);
        break;
    case Failure::Unreachable:
        text = QStringLiteral("%1 در دسترس نیست (خاموش است، از نو راه می‌افتد یا شبکه قطع است)؛ "
                              "چیزی ذخیره نشد.")
                   .arg(name);
        break;
    case Failure::LoginRefused:
        text = QStringLiteral("%1 نام کاربر یا گذرواژه این برنامه را نپذیرفت.").arg(name);
        break;
    case Failure::ReadOnly:
        text = server ? QStringLiteral("کاربر این برنامه در %1 اجازه نوشتن ندارد؛ چیزی ذخیره نشد.").arg(name)
                      : QStringLiteral("در %1 نمی‌توان نوشت؛ چیزی ذخیره نشد.").arg(name);
        break;
    case Failure::NoSpace:
        text = QStringLiteral("جای خالی %1 تمام شده است؛ چیزی ذخیره نشد.").arg(name);
        break;
    case Failure::Changed:
        text = QStringLiteral("این اطلاعات پس از خوانده شدن، در جای دیگری (ایستگاه کاری یا پنجره‌ای دیگر) تغییر کرده "
                              "است؛ تغییر شما ذخیره نشد تا تغییر آن‌جا از دست نرود.");
        break;
    case Failure::Removed:
        text = QStringLiteral("این آزمودنی در جای دیگری (ایستگاه کاری یا پنجره‌ای دیگر) حذف شده است؛ چیزی از او "
                              "ذخیره نشد.");
        break;
    }
    const QString line = detail.trimmed();
    if (!line.isEmpty())
        text += QStringLiteral("\n(") + line + u')';
    return text;
}

QString Database::displayName() const
{
    return m_engine == Engine::Server ? m_server.displayName() : QDir::toNativeSeparators(m_path);
}

QString Database::quoted(const QString& name) const
{
    QSqlDatabase db = connection();
    if (!db.driver())
        return QLatin1Char('"') + QString(name).replace(u'"', QStringLiteral("\"\"")) + QLatin1Char('"');
    return db.driver()->escapeIdentifier(name, QSqlDriver::TableName);
}

QString Database::modelTableName(const QString& table) const
{
    return m_engine == Engine::Server ? quoted(table) : table;
}

void Database::close()
{
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) && QSqlDatabase::database(m_connectionName, false).isOpen();
}

QSqlDatabase Database::connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool Database::begin()
{
    QSqlDatabase db = connection();
    m_lastFailure = Failure::None;
    if (m_engine == Engine::File) {
        // A transaction here always writes: it takes the file's write lock at once, waiting
        // for another writer to finish, so that it never holds a read lock that a second
        // writer's commit has to wait for (SQLite would refuse one of the two as locked).
        // Two workstations storing the same code then end in the duplicate, not a lock.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            m_lastErrorCode = q.lastError().nativeErrorCode();
            m_lastError = errorText(q.lastError(), db);
            m_lastFailure = classify(q.lastError());
            return false;
        }
        m_inTransaction = true;
        return true;
    }
    if (!db.transaction()) {
        m_lastErrorCode = db.lastError().nativeErrorCode();
        m_lastError = errorText(db.lastError(), db);
        m_lastFailure = classify(db.lastError());
        return false;
    }
    m_inTransaction = true;
    return true;
}

bool Database::commit()
{
    QSqlDatabase db = connection();
    m_inTransaction = false;
    if (m_engine == Engine::File) {
        // Committed by a statement of its own, so that a failure keeps the engine's code
        // (the driver's own commit reports it without).
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("COMMIT"))) {
            m_lastErrorCode = q.lastError().nativeErrorCode();
            m_lastError = errorText(q.lastError(), db);
            m_lastFailure = classify(q.lastError());
            q.finish();
            db.rollback();
            return false;
        }
        return true;
    }
    if (!db.commit()) {
        m_lastErrorCode = db.lastError().nativeErrorCode();
        m_lastError = db.lastError().text();
        m_lastFailure = classify(db.lastError());
        if (!m_lost)
            db.rollback();
        return false;
    }
    return true;
}

void Database::rollback()
{
    m_inTransaction = false;
    if (!m_lost)
        connection().rollback();
}

bool Database::runTransaction(const std::function<bool()>& body, const std::function<bool()>& stored)
{
    // On giving up, the message names the cause: a view's failure is already told in the
    // operator's words, the engine's own text is put into them here.
    auto giveUp = [this](bool described) {
        if (m_lost)
            m_lastFailure = m_lastFailure == Failure::LoginRefused ? Failure::LoginRefused : Failure::Unreachable;
        else if (m_lastFailure == Failure::None)
            m_lastFailure = Failure::Other;
        // The file's own failures are named already (errorText).
        if (!described && m_engine == Engine::Server)
            m_lastError = describe(m_lastFailure, m_lastError);
        return false;
    };
    for (int attempt = 0;; ++attempt) {
        const bool again = attempt == 0;
        if (!begin()) {
            if (again && m_lost && reconnect())
                continue;
            return giveUp(false);
        }
        if (!body()) {
            const Failure kind = m_lastFailure;
            const QString error = m_lastError;
            rollback();
            if (m_lost || kind == Failure::Unreachable) {
                // The transaction went with the connection: nothing of it was stored.
                if (again && reconnect())
                    continue;
                return giveUp(false);
            }
            noteFailure(kind == Failure::None ? Failure::Other : kind, error);
            return false;
        }
        if (commit())
            return true;
        if (!m_lost)
            return giveUp(false);
        // The commit was sent and no answer came: it may have been stored. Look before
        // writing anything again.
        if (!reconnect())
            return giveUp(false);
        if (stored && stored())
            return true;
        if (!again)
            return giveUp(false);
    }
}

bool Database::read(QSqlQuery& query, const QString& sql, const QVariantList& values)
{
    if (!ensureConnected()) {
        m_lastError = describe(m_lastFailure, m_lastError);
        return false;
    }
    for (int attempt = 0;; ++attempt) {
        // Prepared anew on every try: a statement prepared on a lost connection is gone
        // from the new one.
        bool ok;
        if (values.isEmpty()) {
            ok = query.exec(sql);
        } else {
            ok = query.prepare(sql);
            for (const QVariant& value : values)
                query.addBindValue(value);
            ok = ok && query.exec();
        }
        if (ok) {
            if (m_engine == Engine::Server)
                m_alive.start();
            return true;
        }
        const QSqlError error = query.lastError();
        if (attempt == 0 && !m_inTransaction && recover(error))
            continue;
        noteRefused(error);
        return false;
    }
}

Database::FileCheck Database::checkFile(const QString& path, bool integrity, QString* detail, FileProblem* problem,
                                        const std::function<bool()>& progress)
{
    using Cause = FileProblem::Cause;
    FileProblem local;
    FileProblem& p = problem ? *problem : local;
    p = {};
    auto result = [&](FileCheck check) {
        if (detail)
            *detail = p.detail;
        return check;
    };
    if (const FileCheck header = checkHeader(path, &p, false); header != FileCheck::Ok)
        return result(header);
    // A look that only reads cannot bring a journal or WAL in: such a file is whole only
    // in a copy that was brought whole (wholeCopy).
    if (nonEmpty(journalOf(path)) || nonEmpty(walOf(path)) || needsBringingWhole(path)) {
        p.cause = nonEmpty(journalOf(path)) ? Cause::Journal : Cause::Wal;
        p.detail = p.cause == Cause::Journal ? QStringLiteral("a journal beside it") : QStringLiteral("in WAL mode");
        return result(FileCheck::Unreadable);
    }
    if (const FileCheck header = checkHeader(path, &p, true); header != FileCheck::Ok)
        return result(header);

    const QString name = QStringLiteral("check-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    FileCheck check = FileCheck::Ok;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(uriFor(path, "ro"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open()) {
            check = FileCheck::Unreadable;
            p.cause = Cause::Unreadable;
            p.detail = db.lastError().text();
        } else {
            if (progress) {
                const QVariant handle = db.driver()->handle();
                if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
                    if (sqlite3* h = *static_cast<sqlite3* const*>(handle.data()))
                        sqlite3_progress_handler(
                            h, 20000,
                            [](void* hook) { return (*static_cast<const std::function<bool()>*>(hook))() ? 0 : 1; },
                            const_cast<std::function<bool()>*>(&progress));
            }
            QSqlQuery first(db);
            if (!first.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
                // Not read at all (a damaged first page, a lock held elsewhere): unreadable,
                // never foreign.
                p = firstReadProblem(path, first.lastError(), db);
                check = FileCheck::Unreadable;
            }
            first.finish();
            if (check == FileCheck::Ok)
                check = checkContents(db, &p);
            if (check == FileCheck::Ok) {
                QSqlError error;
                const QStringList empty = DatabaseSchema::tablesWithoutTheirRow(db, &error);
                if (error.isValid()) {
                    p.cause = causeOf(error, db) == Cause::None ? Cause::Damaged : causeOf(error, db);
                    p.detail = error.text();
                    check = FileCheck::NotOurs;
                } else if (!empty.isEmpty()) {
                    p.cause = Cause::MissingRow;
                    p.item = empty.join(QStringLiteral(", "));
                    p.detail = QStringLiteral("no row in: ") + p.item;
                    check = FileCheck::NotOurs;
                }
            }
            if (check == FileCheck::Ok && integrity) {
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next() ||
                    q.value(0).toString() != QLatin1String("ok")) {
                    check = FileCheck::NotOurs;
                    const Cause cause = causeOf(q.lastError(), db);
                    p.cause = cause == Cause::InUse ? cause : Cause::Damaged;
                    p.detail = q.lastError().isValid() ? q.lastError().text() : q.value(0).toString();
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result(check);
}

bool Database::needsBringingWhole(const QString& path)
{
    if (QFileInfo::exists(journalOf(path)) || QFileInfo::exists(walOf(path)))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(100);
    return bytes.size() == 100 && bytes.startsWith(QByteArray("SQLite format 3\0", 16)) && readHeader(bytes).wal;
}

QString Database::wholeCopy(const QString& path, const QString& folder, FileProblem* problem)
{
    using Cause = FileProblem::Cause;
    *problem = {};
    const Cause cause = QFileInfo::exists(journalOf(path)) ? Cause::Journal : Cause::Wal;
    const QString copy = QDir(folder).filePath(QStringLiteral("whole.mdb"));
    for (const QString& suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal")}) {
        if (!suffix.isEmpty() && !QFileInfo::exists(path + suffix))
            continue;
        QFile::remove(copy + suffix);
        QFile from(path + suffix);
        if (!from.copy(copy + suffix)) {
            problem->cause = suffix.isEmpty() ? Cause::Unreadable : cause;
            problem->detail = from.errorString();
            return {};
        }
    }
    // The copy's own connection rolls the journal back, or writes the WAL into the copy and
    // leaves WAL mode, as the program's start-up does with its own file.
    Database db(QStringLiteral("whole-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!db.open(copy)) {
        *problem = db.m_openProblem;
        if (problem->cause == Cause::Unreadable)
            problem->cause = cause;
        return {};
    }
    db.close();
    if (QFileInfo::exists(journalOf(copy)) || QFileInfo::exists(walOf(copy))) {
        problem->cause = cause;
        problem->detail = QStringLiteral("the copy was not brought whole");
        return {};
    }
    return copy;
}

FileProblem::Cause Database::causeOf(const QSqlError& error, const QSqlDatabase& db)
{
    using Cause = FileProblem::Cause;
    if (!error.isValid() || !isSqlite(db))
        return Cause::None;
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number);
    if (!number)
        return Cause::None;
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Cause::InUse;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Cause::Damaged;
    case SQLITE_READONLY:
        return Cause::Unwritable;
    case SQLITE_FULL:
    case SQLITE_IOERR: {
        // The system's own error of the write tells a full disk from the file-size limit.
        int systemError = 0;
        const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            if (sqlite3* h = *static_cast<sqlite3* const*>(handle.data()))
                systemError = sqlite3_system_errno(h);
        if (systemError == EFBIG || fileSizeLimitReached(db.databaseName()))
            return Cause::SizeLimit;
        if ((code & 0xff) == SQLITE_FULL || systemError == ENOSPC || systemError == EDQUOT)
            return Cause::OutOfSpace;
        return Cause::None;
    }
    default:
        return Cause::None;
    }
}

QString Database::errorText(const QSqlError& error, const QSqlDatabase& db)
{
    FileProblem p;
    p.cause = causeOf(error, db);
    if (p.cause == FileProblem::Cause::None)
        return error.text();
    return p.text() + QStringLiteral("\n(") + error.text() + u')';
}

QString FileProblem::isolated(const QString& path)
{
    return QChar(0x2066) + QDir::toNativeSeparators(path) + QChar(0x2069);
}

QString FileProblem::text(bool ownFile) const
{
    const QString named = isolated(item);
    const QString restore = ownFile ? QStringLiteral("؛ آخرین نسخه پشتیبان را بازیابی کنید") : QString();
    switch (cause) {
    case Cause::None: return {};
    case Cause::Missing: return QStringLiteral("پرونده پیدا نشد");
    case Cause::Unreadable: return QStringLiteral("پرونده خوانده نمی‌شود");
    case Cause::NotDatabase: return QStringLiteral("پرونده، پایگاه داده نیست");
    case Cause::Damaged: return QStringLiteral("پرونده پایگاه داده آسیب دیده است") + restore;
    case Cause::SizeMismatch:
        return QStringLiteral("اندازه پرونده با اندازه‌ای که سرآیند خود آن می‌گوید یکی نیست") + restore;
    case Cause::Journal:
        return QStringLiteral("پرونده بازگشت (journal) که از یک قطع ناگهانی کنار آن مانده است بازگردانده نمی‌شود "
                              "(پوشه و پرونده‌ها باید نوشتنی باشند)");
    case Cause::Wal: return QStringLiteral("پرونده WAL کنار آن در خود پرونده نوشته نمی‌شود");
    case Cause::InUse: return QStringLiteral("پرونده پایگاه داده در دست برنامه دیگری است؛ کمی بعد دوباره امتحان کنید");
    case Cause::MissingTable: return QStringLiteral("جدول %1 در آن نیست").arg(named);
    case Cause::MissingColumn: return QStringLiteral("ستون %1 در آن نیست").arg(named);
    case Cause::MissingKey:
        return QStringLiteral("در جدول %1 ستون Code کلید اصلی نیست و یک کد ممکن است دو بار ثبت شود").arg(named);
    case Cause::MissingRow: return QStringLiteral("جدول %1 ردیف خود را ندارد").arg(named);
    case Cause::Newer:
        return QStringLiteral("پرونده را نسخه تازه‌تری از این برنامه ساخته است (نسخه جدول‌ها: %1)؛ "
                              "برنامه را به‌روز کنید").arg(named);
    case Cause::Unwritable: return QStringLiteral("در پرونده نمی‌توان نوشت");
    case Cause::OutOfSpace: return QStringLiteral("جای خالی دیسک تمام شده است");
    case Cause::SizeLimit: return QStringLiteral("پرونده به بیشترین اندازه‌ای که سیستم به یک پرونده می‌دهد رسیده است");
    }
    return {};
}
