/*
 * Maps the running program's folder to its data folder, and names the lock file inside that data
 * folder.
 */
#include "DataFolder.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString cleanAbsolute(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}
} // namespace

bool DataFolder::isInstalled(const QString& programFolder)
{
    const QString folder = cleanAbsolute(programFolder);
    const QString tail = QLatin1Char('/') + QLatin1String(kInstalledPrograms);
    return folder.endsWith(tail);
}

QString DataFolder::of(const QString& programFolder)
{
    const QString folder = cleanAbsolute(programFolder);
    if (!isInstalled(folder))
        return folder;
    // Strips the suffix named by kInstalledPrograms and keeps the trailing slash. For example,
    // <root>/usr/lib/X becomes <root>/, and kInstalledData is then appended to it.
    const QString root = folder.left(folder.size() - int(qstrlen(kInstalledPrograms)));
    return QDir::cleanPath(root + QLatin1String(kInstalledData));
}

QString DataFolder::lockFile(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("pelimora.lock"));
}
