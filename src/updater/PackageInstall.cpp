/*
 * Answers the updater's questions about the installed package: whether the updater runs from the
 * package's layout, where the package is fetched from and downloaded to, which command installs
 * it, which version the package system records, and whether an installer's exit means the
 * administrator refused. The functions share no state, and each can be called on its own.
 */
#include "PackageInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

bool PackageInstall::isInstalledLayout(const QString& updaterFolder)
{
    // Making the path absolute and cleaned first lets a relative folder, a trailing slash or a
    // ".." step still match the fixed suffix.
    const QString folder = QDir::cleanPath(QFileInfo(updaterFolder).absoluteFilePath());
    return folder.endsWith(QLatin1String("/usr/lib/pelimora"));
}

QString PackageInstall::packageAddress(const QString& host)
{
    return QStringLiteral("http://") + host + QStringLiteral("/Soft/Pelimora/") + QLatin1String(kPackageName);
}

QString PackageInstall::downloadFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // mkpath also succeeds when the folder already exists; an empty result makes the download
    // window refuse to start.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

QStringList PackageInstall::installerCommand(bool asRoot)
{
    // -y: no terminal to answer apt-get's question; the administrator's consent is the
    // password asked by pkexec (or being root).
    const QStringList apt = {QStringLiteral("/usr/bin/apt-get"), QStringLiteral("install"), QStringLiteral("-y")};
    if (asRoot)
        return apt;
    return QStringList{QStringLiteral("/usr/bin/pkexec")} + apt;
}

QStringList PackageInstall::installerCommand()
{
    // The effective user counts, so a run through sudo installs without pkexec.
    return installerCommand(::geteuid() == 0);
}

QString PackageInstall::installedVersion()
{
    QProcess query;
    query.start(QStringLiteral("dpkg-query"), {QStringLiteral("--showformat=${Version}"), QStringLiteral("--show"),
                                               QStringLiteral("pelimora")});
    // A missing dpkg-query, the five-second limit or a nonzero exit (such as the package not being
    // installed) all give the empty answer.
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        return {};
    }
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

bool PackageInstall::isRefusal(int exitCode, const QStringList& command)
{
    // 126 and 127 count as a refusal only when the command's program is pkexec, so apt-get run
    // directly as root with those codes is reported as an ordinary failure.
    return !command.isEmpty() && QFileInfo(command.first()).fileName() == QLatin1String("pkexec") &&
           (exitCode == 126 || exitCode == 127);
}
