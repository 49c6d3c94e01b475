#pragma once

#include <QString>
#include <memory>

class QLockFile;

// One running copy per program folder: the first copy holds a lock file for its whole
// run; a second copy cannot take it. A copy that crashed leaves a stale lock that the
// next start takes over.
namespace SingleInstance {
QString lockPath(const QString& programFolder);
// The lock, or nullptr. When the lock is not held by another copy but could not be made
// at all (an unwritable temporary folder, say), failure says why.
std::unique_ptr<QLockFile> acquire(const QString& programFolder, QString* failure = nullptr);
// The same with the lock file named outright (the installed data folder, shared by several
// accounts, keeps its lock in itself, where any member of its group may take over a stale one).
std::unique_ptr<QLockFile> acquireFile(const QString& lockFile, QString* failure = nullptr);
} // namespace SingleInstance
