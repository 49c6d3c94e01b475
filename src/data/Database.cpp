#include "Database.h"

#include "DatabaseSchema.h"
#include "Scales.h"

#include <QDir>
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
    QString options = QStringLiteral("connect_timeout=5;application_name=Pelimora");
    if (!server.sslmode.isEmpty())
        options += QStringLiteral(";sslmode=") + server.sslmode;
    db.setConnectOptions(options);
    if (!db.open()) {
        m_lastError = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        return false;
    }
    m_engine = Engine::Server;
    m_server = server;
    m_path.clear();
    return true;
}

bool Database::reopen()
{
    return m_engine == Engine::Server ? openServer(m_server) : open(m_path);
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
    if (m_engine == Engine::File) {
        // A transaction here always writes: it takes the file's write lock at once, waiting
        // for another writer to finish, so that it never holds a read lock that a second
        // writer's commit has to wait for (SQLite would refuse one of the two as locked).
        // Two workstations storing the same code then end in the duplicate, not a lock.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            m_lastError = q.lastError().text();
            m_lastFailure = failureOf(q.lastError());
            return false;
        }
        return true;
    }
    if (!db.transaction()) {
        m_lastError = db.lastError().text();
        m_lastFailure = failureOf(db.lastError());
        return false;
    }
    return true;
}

bool Database::commit()
{
    QSqlDatabase db = connection();
    if (!db.commit()) {
        m_lastError = db.lastError().text();
        m_lastFailure = failureOf(db.lastError());
        db.rollback();
        return false;
    }
    return true;
}

void Database::rollback()
{
    connection().rollback();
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
