#pragma once

#include <QString>

class Dialogs;
class Database;

// The checks the main program makes before its first window: the single running copy
// and the database file.
namespace Startup {

// What the program sets up before anything else: the program folder as working
// directory (every fixed relative name resolves against it), the application name,
// right-to-left layout, the font mapping and Qt's own texts in Persian; a write past
// the file-size limit fails with its own error instead of ending the program.
void prepareApplication(const QString& programFolder);

// Opens the database, rolling back a journal left by a crash, and checks its tables,
// columns and that it can be written; on failure shows one message that names the path
// and the cause, and returns false with the file unchanged.
bool openDatabase(Database& db, const QString& path, Dialogs& dialogs);

// Connects to the server that the file iniPath names and checks that its database holds
// the program's tables and columns; on failure shows one message that names the server
// (or the file, when it names none) and returns false. Nothing is created anywhere.
bool openServer(Database& db, const QString& iniPath, Dialogs& dialogs);

// Shows the message of a second running copy.
void reportAlreadyRunning(Dialogs& dialogs);

// New files are made writable by the group (the installed data folder is shared by the
// members of the group pelimora).
void shareNewFilesWithGroup();

// The whole life of the main program in a program folder: the single running copy of its
// data folder (DataFolder), the database check (the server named by Pelimora1/server.ini
// of the data folder when that file exists, otherwise the database file), the main window
// and the event loop. Returns the exit code.
int runProgram(const QString& programFolder, Dialogs& dialogs);

} // namespace Startup
