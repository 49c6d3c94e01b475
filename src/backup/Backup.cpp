#include "Backup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include "data/Database.h"
#include "data/DatabaseSchema.h"
#include "data/Scales.h"

#include <cerrno>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool fail(QString* errorDescription, const QString& description)
{
    if (errorDescription)
        *errorDescription = description;
    return false;
}

// The data must be on the disk before the rename makes it the destination; otherwise
// a power cut right after could leave an empty file under the destination's name.
bool syncToDisk(QFileDevice& file, QString* errorDescription)
{
    if (!file.flush())
        return fail(errorDescription, file.errorString());
#ifdef Q_OS_UNIX
    if (::fsync(file.handle()) != 0)
        return fail(errorDescription, qt_error_string(errno));
#endif
    return true;
}

void syncFolder(const QString& path)
{
#ifdef Q_OS_UNIX
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
}

// What the blocks gather before they go to the file together: one write per block would
// cost a system call for every 4048 bytes.
constexpr qint64 kWriteBatch = 256 * Backup::kBlockSize;

bool copy(const QString& source, const QString& destination, QString* errorDescription, const Backup::CopyHooks& hooks)
{
    if (QFileInfo(source).isDir())
        return fail(errorDescription,
                    QStringLiteral("%1 is a folder, not a file").arg(QDir::toNativeSeparators(source)));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(errorDescription, in.errorString());
    const qint64 length = in.size();

    // The destination's folder holds the temporary copy until it is complete; the old
    // file under that name is replaced only by the rename at the end.
    // No fallback to writing in place: a copy that failed halfway would leave a damaged
    // file under the destination's name (the live database, in a restore).
    QSaveFile out(destination);
    out.setDirectWriteFallback(false);
    // Unbuffered, so that every write reaches the file at once and a failing one reports
    // its own cause (a full disk, the file-size limit), not a short write without reason.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(errorDescription, out.errorString());

    Backup::EventLoopYield yield;
    QByteArray pending(int(kWriteBatch), Qt::Uninitialized);
    qint64 pendingSize = 0;
    qint64 written = 0;
    auto writePending = [&] {
        // A short write is followed by another for the rest, which fails with the cause.
        qint64 done = 0;
        while (done < pendingSize) {
            const qint64 n = out.write(pending.constData() + done, pendingSize - done);
            if (n <= 0)
                break;
            done += n;
        }
        const bool ok = done == pendingSize;
        written += pendingSize;
        pendingSize = 0;
#ifdef Q_OS_LINUX
        // The disk starts on each 8 MiB while the copy goes on, so that the flush at the
        // end, which holds up the windows, has little left to do.
        if (ok && written % (8 * kWriteBatch) < kWriteBatch && out.flush())
            ::sync_file_range(out.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
        return ok;
    };
    qint64 copied = 0;
    while (copied < length) {
        bool goOn = true;
        if (hooks.beforeBlock)
            goOn = hooks.beforeBlock();
        else
            yield();
        if (!goOn) {
            out.cancelWriting();
            return fail(errorDescription, QStringLiteral("The copy was stopped"));
        }
        const qint64 wanted = qMin(Backup::kBlockSize, length - copied);
        const qint64 got = in.read(pending.data() + pendingSize, wanted);
        if (got < 0) {
            out.cancelWriting();
            return fail(errorDescription, in.errorString());
        }
        if (got < wanted) {
            out.cancelWriting();
            return fail(errorDescription,
                        QStringLiteral("%1 became shorter during the copy").arg(QDir::toNativeSeparators(source)));
        }
        pendingSize += got;
        copied += got;
        if ((pendingSize + Backup::kBlockSize > kWriteBatch || copied == length) && !writePending()) {
            const QString error = out.errorString();
            out.cancelWriting();
            return fail(errorDescription, error);
        }
    }
    if (!syncToDisk(out, errorDescription)) {
        out.cancelWriting();
        return false;
    }
    in.close();
    if (hooks.beforeReplace) {
        QString error;
        if (!hooks.beforeReplace(error)) {
            out.cancelWriting();
            return fail(errorDescription, error);
        }
    }
    if (!out.commit())
        return fail(errorDescription, out.errorString());
    syncFolder(destination);
    return true;
}

} // namespace

void Backup::EventLoopYield::operator()()
{
    if (!QCoreApplication::instance())
        return;
    if (m_lastTurn.isValid() && m_lastTurn.nsecsElapsed() < 1000000)
        return;
    QCoreApplication::processEvents();
    m_lastTurn.start();
}

int Backup::CopyBackupFile(const QString& source, const QString& destination, QString* errorDescription,
                           const CopyHooks& hooks)
{
    if (errorDescription)
        errorDescription->clear();
    return copy(source, destination, errorDescription, hooks) ? 1 : 0;
}

namespace {

// A connection of its own to a database file, closed and forgotten at the end of scope.
struct FileConnection
{
    QString name = QStringLiteral("backup-file-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db;
    FileConnection(const QString& path, bool readOnly)
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    }
    ~FileConnection()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
};

std::function<bool()> batchHook(const Backup::CopyHooks& hooks)
{
    if (hooks.beforeBlock)
        return hooks.beforeBlock;
    return [yield = Backup::EventLoopYield()]() mutable {
        yield();
        return true;
    };
}

// A failure on the server's side in the operator's words when the server is out of reach
// or refused the login, naming it, with the driver's text on its own line; any other
// failure (the backup file's, say) as it came.
QString onServer(const Database& db, Database& connection, const QString& error)
{
    const Database::Failure kind =
        connection.isOpen() ? connection.classify(error)
                            : connection.lastFailure();
    if (kind == Database::Failure::Unreachable || kind == Database::Failure::LoginRefused)
        return db.describe(kind, error);
    return error;
}

bool snapshot(const Database& db, const QString& part, QString* errorDescription, const Backup::CopyHooks& hooks)
{
    QString error;
    if (!DatabaseSchema::createFile(part, &error, false))
        return fail(errorDescription, error);
    // The snapshot has a connection of its own, so that nothing the windows do meanwhile
    // runs inside it or cuts its reading short.
    Database server(QStringLiteral("backup-snapshot-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!server.openServer(db.server()))
        return fail(errorDescription, onServer(db, server, server.lastError()));
    QSqlQuery begin(server.connection());
    if (!begin.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")))
        return fail(errorDescription, onServer(db, server, begin.lastError().text()));
    bool ok;
    {
        FileConnection file(part, false);
        if (!file.db.open() || !file.db.transaction())
            return fail(errorDescription, file.db.lastError().text());
        ok = DatabaseSchema::copyRows(server.connection(), file.db, batchHook(hooks), &error) && file.db.commit();
        if (!ok) {
            if (error.isEmpty())
                error = file.db.lastError().text();
            file.db.rollback();
        }
    }
    QSqlQuery(server.connection()).exec(QStringLiteral("ROLLBACK")); // read only: nothing to keep
    return ok || fail(errorDescription, onServer(db, server, error));
}

} // namespace

int Backup::BackupServer(const Database& db, const QString& destination, QString* errorDescription,
                         const CopyHooks& hooks)
{
    if (errorDescription)
        errorDescription->clear();
    if (QFileInfo(destination).isDir())
        return fail(errorDescription, QStringLiteral("%1 is a folder, not a file").arg(QDir::toNativeSeparators(destination)));
    const QFileInfo target(destination);
    const QString part = target.absoluteDir().filePath(QStringLiteral(".%1.%2.part")
                                                           .arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    if (!snapshot(db, part, errorDescription, hooks)) {
        if (errorDescription && errorDescription->trimmed().isEmpty())
            *errorDescription = QStringLiteral("%1 could not be written").arg(QDir::toNativeSeparators(destination));
        QFile::remove(part);
        return 0;
    }
    QFile written(part);
    if (!written.open(QIODevice::ReadWrite) || !syncToDisk(written, errorDescription)) {
        if (errorDescription && errorDescription->isEmpty())
            *errorDescription = written.errorString();
        QFile::remove(part);
        return 0;
    }
    written.close();
    if (hooks.beforeReplace) {
        QString error;
        if (!hooks.beforeReplace(error)) {
            QFile::remove(part);
            return fail(errorDescription, error);
        }
    }
    // The complete file takes the destination's place in one step.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(destination).constData()) != 0) {
        const QString error = qt_error_string(errno);
        QFile::remove(part);
        return fail(errorDescription, error);
    }
    syncFolder(destination);
    return 1;
}

int Backup::RestoreServer(const Database& db, const QString& source, QString* errorDescription,
                          const CopyHooks& hooks)
{
    if (errorDescription)
        errorDescription->clear();
    // A backup made by an older version is brought up first, on a copy of its own, so
    // that its rows come in as the server's tables now hold them.
    QTemporaryDir upgraded;
    QString readFrom = source;
    QString error;
    const int version = DatabaseSchema::fileVersion(source, &error);
    if (version < 0)
        return fail(errorDescription, error);
    if (version > DatabaseSchema::kVersion)
        return fail(errorDescription, QStringLiteral("the backup is of version %1, newer than this program's %2")
                                          .arg(version)
                                          .arg(DatabaseSchema::kVersion));
    if (version < DatabaseSchema::kVersion) {
        readFrom = upgraded.filePath(QStringLiteral("backup.mdb"));
        if (!upgraded.isValid() || !QFile::copy(source, readFrom))
            return fail(errorDescription, QStringLiteral("no room for a copy of the backup to upgrade"));
        QFile(readFrom).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        if (!DatabaseSchema::upgradeFile(readFrom, &error))
            return fail(errorDescription, error);
    }
    FileConnection file(readFrom, true);
    if (!file.db.open())
        return fail(errorDescription, file.db.lastError().text());
    Database server(QStringLiteral("restore-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!server.openServer(db.server()))
        return fail(errorDescription, onServer(db, server, server.lastError()));
    if (!server.begin())
        return fail(errorDescription, onServer(db, server, server.lastError()));
    // Every row goes and the backup's rows come in one transaction: all or nothing.
    QSqlQuery q(server.connection());
    bool ok = true;
    for (const QString& table : Tables::all()) {
        if (!q.exec(QStringLiteral("DELETE FROM %1").arg(server.quoted(table)))) {
            error = q.lastError().text();
            ok = false;
            break;
        }
    }
    ok = ok && DatabaseSchema::copyRows(file.db, server.connection(), batchHook(hooks), &error);
    if (ok && hooks.beforeReplace)
        ok = hooks.beforeReplace(error);
    if (!ok) {
        const QString why = onServer(db, server, error);
        server.rollback();
        return fail(errorDescription, why);
    }
    if (!server.commit())
        return fail(errorDescription, onServer(db, server, server.lastError()));
    return 1;
}

namespace {

// The path with its folder's links followed; for a file not made yet, its folder's.
QString canonical(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

bool sameFile(const QString& a, const QString& b)
{
#ifdef Q_OS_UNIX
    struct stat sa{}, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
    return false;
}

} // namespace

bool Backup::isDatabaseFile(const QString& target, const QString& database)
{
    const QString at = canonical(target);
    for (const QString& suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString file = database + suffix;
        if (at == canonical(file) || sameFile(target, file))
            return true;
    }
    return false;
}

QString Backup::failureMessage(const QString& description)
{
    return QStringLiteral("اشکال در ايجاد نسخه پشتيباني") + QStringLiteral("\r\n") + description;
}
