/*
 * Keeps one running copy per program folder by taking a lock file in the temporary folder. The
 * file's name comes from the folder's absolute path, so one folder always maps to one lock.
 */
#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

QString SingleInstance::lockPath(const QString& programFolder)
{
    // The SHA-1 of the absolute path in hex. Only its first 16 hex digits go into the name, so
    // different spellings of the same folder share a lock.
    const QByteArray key =
        QCryptographicHash::hash(QFileInfo(programFolder).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir::temp().filePath(QStringLiteral("pelimora-%1.lock").arg(QString::fromLatin1(key.left(16))));
}

std::unique_ptr<QLockFile> SingleInstance::acquire(const QString& programFolder, QString* failure)
{
    return acquireFile(lockPath(programFolder), failure);
}

std::unique_ptr<QLockFile> SingleInstance::acquireFile(const QString& path, QString* failure)
{
    auto lock = std::make_unique<QLockFile>(path);
    // A stale time of 0 means the lock never goes stale with age.
    lock->setStaleLockTime(0); // only a dead owner makes the lock stale
    // A timeout of 0 means the lock is tried once, with no waiting.
    if (lock->tryLock(0))
        return lock;
    // LockFailedError means another copy holds the lock. Any other error means the file could not
    // be made, and only that case fills failure.
    if (failure && lock->error() != QLockFile::LockFailedError)
        *failure = QDir::toNativeSeparators(path);
    return nullptr;
}
