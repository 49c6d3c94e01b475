#pragma once

#include <QString>

// Where the clinic's data lives: the database Pelimora1/Pelimora1.mdb, the server file
// Pelimora1/server.ini and the backups folder Back/. Everything that names one of them
// asks this routine for the folder.
//
// The rule, by the program's own folder (the folder of the running program file):
//   - a program folder that is <root>/usr/lib/pelimora is the installed layout (the
//     Debian package): its data folder is <root>/var/lib/pelimora, i.e. /var/lib/pelimora
//     on an installed system. The program folder itself is read-only there.
//   - any other program folder is a portable folder (build/program, a copied folder) and
//     is its own data folder, as it always was.
// Nothing else (no setting, no variable) changes the answer.
namespace DataFolder {

// The data folder of the installed layout, relative to the root that holds usr/ and var/.
inline constexpr char kInstalledData[] = "var/lib/pelimora";
// The program folder of the installed layout, relative to the same root.
inline constexpr char kInstalledPrograms[] = "usr/lib/pelimora";

bool isInstalled(const QString& programFolder);
// The absolute data folder for a program folder.
QString of(const QString& programFolder);
// The single-running-copy lock of the installed data folder, kept in the folder itself.
QString lockFile(const QString& dataFolder);

} // namespace DataFolder
