#pragma once

#include <QString>
#include <QStringList>

// The updater of the installed package: the new version comes as the Debian package, is
// downloaded into the operator's own cache folder, and is handed to the system's package
// installer, which replaces the installed files (and never the clinic's data folder).
namespace PackageInstall {

// The package's fixed name on the update server, beside the portable folder's installer.
inline constexpr char kPackageName[] = "pelimora_amd64.deb";

// The program folder of the installed package is <root>/usr/lib/pelimora; any other
// folder is a portable folder, updated by its installer as before. (The main program
// tells its data folder by the same rule.)
bool isInstalledLayout(const QString& updaterFolder);

// http://<host>/Soft/Pelimora/pelimora_amd64.deb
QString packageAddress(const QString& host);

// Where the package is downloaded: the user's cache folder for the updater, made
// readable by its owner only. Empty when it cannot be made.
QString downloadFolder();

// The system installer's command for a package file (its path is added last): apt-get
// itself when the updater runs as root, otherwise through pkexec, which asks for an
// administrator's password in a window of its own.
QStringList installerCommand(bool asRoot);
QStringList installerCommand();

// The installed package's version as the package system records it ("2.2"); empty when
// it cannot be asked.
QString installedVersion();

// Exit statuses of pkexec when the administrator's password was not given or refused.
bool isRefusal(int exitCode, const QStringList& command);

} // namespace PackageInstall
