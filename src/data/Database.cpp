#include "Database.h"

#include "DatabaseSchema.h"
#include "Scales.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>

QStringList Tables::all()
{
    return {IDE, AnswerAAS, AnswerAPS, AnswerMACR, QStringLiteral("AAS"), QStringLiteral("APS"),
            QStringLiteral("MACR"), Settings, Theme};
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
    if (!openFile(path, "rw", QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000")))
        return false;
    QSqlDatabase db = connection();
    QSqlQuery q(db);
    // The first read of the file rolls back a journal left by a writer that died; a file
    // that cannot be read, or whose journal cannot be rolled back, fails here.
    q.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        const QString error = q.lastError().text();
        q = QSqlQuery();
        db = QSqlDatabase();
        close();
        m_path.clear();
        m_lastError = error;
        return false;
    }
    q.finish();
    q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    q.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    return true;
}

// The first look at a file: there, a file that can be read, and an SQLite file.
Database::FileCheck Database::checkHeader(const QString& path, QString* detail)
{
    const QFileInfo info(path);
    if (!info.exists())
        return FileCheck::Missing;
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        if (detail)
            *detail = file.errorString();
        return FileCheck::Unreadable;
    }
    if (file.read(16) != QByteArray("SQLite format 3\0", 16))
        return FileCheck::NotOurs;
    return FileCheck::Ok;
}

Database::FileCheck Database::openChecked(const QString& path, QString* detail)
{
    if (const FileCheck header = checkHeader(path, detail); header != FileCheck::Ok)
        return header;
    if (!open(path)) {
        if (detail)
            *detail = m_lastError;
        return FileCheck::Unreadable;
    }
    const QStringList missing = DatabaseSchema::missingColumns(connection());
    if (!missing.isEmpty()) {
        if (detail)
            *detail = QStringLiteral("missing: ") + missing.join(QStringLiteral(", "));
        close();
        return FileCheck::NotOurs;
    }
    QString why;
    m_foundVersion = DatabaseSchema::version(connection(), &why);
    if (m_foundVersion < 0) {
        if (detail)
            *detail = why;
        close();
        return FileCheck::Unreadable;
    }
    if (m_foundVersion > DatabaseSchema::kVersion) {
        if (detail)
            *detail = QStringLiteral("version %1, this program knows up to %2")
                          .arg(m_foundVersion)
                          .arg(DatabaseSchema::kVersion);
        close();
        return FileCheck::Newer;
    }
    if (m_foundVersion < DatabaseSchema::kVersion && !DatabaseSchema::upgrade(*this, &why)) {
        if (detail)
            *detail = why;
        close();
        return FileCheck::Unwritable;
    }
    if (!canWrite(&why)) {
        if (detail)
            *detail = why;
        close();
        return FileCheck::Unwritable;
    }
    return FileCheck::Ok;
}

bool Database::canWrite(QString* detail)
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
        ok = q.exec(QStringLiteral("UPDATE \"Theme\" SET \"TH\" = 'write probe'"));
        if (!ok)
            error = q.lastError();
        q.finish();
        db.rollback();
    }
    if (!ok && detail)
        *detail = error.text();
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
        m_lost = true;
    }
    m_lost = true;
    const bool ok = reconnect();
    if (ok)
        m_alive.start();
    return ok;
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
    // Ended by the server (an administrator's command, a shutdown, a crash), a connection
    // failure, or a failure without any code of the server's: lost when a trivial
    // statement fails too.
    if (code.isEmpty() || code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P"))) {
        QSqlQuery probe(connection());
        if (!probe.exec(QStringLiteral("SELECT 1"))) {
            m_lost = true;
            m_inTransaction = false;
            return Failure::Unreachable;
        }
    }
    return Failure::Other;
}

void Database::noteFailure(Failure kind, const QString& message)
{
    m_lastFailure = kind;
    m_lastError = message;
}

QString Database::describe(Failure failure, const QString& detail) const
{
    const bool server = m_engine == Engine::Server;
    const QString name = server ? QStringLiteral("سرور پایگاه داده %1").arg(m_server.displayName())
                                : QStringLiteral("پرونده پایگاه داده %1").arg(QDir::toNativeSeparators(m_path));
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
            m_lastError = q.lastError().text();
            m_lastFailure = classify(q.lastError());
            return false;
        }
        m_inTransaction = true;
        return true;
    }
    if (!db.transaction()) {
        m_lastError = db.lastError().text();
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
    if (!db.commit()) {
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
        if (m_lost || m_lastFailure == Failure::None)
            m_lastFailure = m_lastFailure == Failure::LoginRefused ? Failure::LoginRefused : Failure::Unreachable;
        if (!described)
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

Database::FileCheck Database::checkFile(const QString& path, bool integrity, QString* detail)
{
    if (const FileCheck header = checkHeader(path, detail); header != FileCheck::Ok)
        return header;

    const QString name = QStringLiteral("check-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    FileCheck result = FileCheck::Ok;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(uriFor(path, "ro"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            result = FileCheck::Unreadable;
            if (detail)
                *detail = db.lastError().text();
        } else {
            QSqlQuery first(db);
            const QStringList missing = DatabaseSchema::missingColumns(db);
            if (!first.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
                // Not read at all (a journal beside it that a read-only look cannot roll
                // back, a damaged header): unreadable, never foreign.
                result = FileCheck::Unreadable;
                if (detail)
                    *detail = first.lastError().text();
            } else if (!missing.isEmpty()) {
                result = FileCheck::NotOurs;
                if (detail)
                    *detail = QStringLiteral("missing: ") + missing.join(QStringLiteral(", "));
            } else if (const int version = DatabaseSchema::version(db); version > DatabaseSchema::kVersion) {
                result = FileCheck::Newer;
                if (detail)
                    *detail = QStringLiteral("version %1, this program knows up to %2")
                                  .arg(version)
                                  .arg(DatabaseSchema::kVersion);
            }
            first.finish();
            if (result == FileCheck::Ok && integrity) {
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next() ||
                    q.value(0).toString() != QLatin1String("ok")) {
                    result = FileCheck::NotOurs;
                    if (detail)
                        *detail = q.lastError().isValid() ? q.lastError().text() : q.value(0).toString();
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}
