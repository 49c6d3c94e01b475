#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <functional>

class Database;

// Makes and fills databases from the schema and seed kept with the program: the one
// definition of the nine tables, taken as it stands by both engines (the file and the
// clinic's server), and tells whether an open database holds everything the program
// reads and writes. Used by the makedb tool at install time, by the backup of a server,
// by the start-up check and by the tests; the programs never create the tables of the
// database they work on.
namespace DatabaseSchema {

// The version of the tables that this program makes and works on. A database records
// its own: a file in its header (SQLite's user_version), a server in the one-row table
// SchemaVersion. A database made before versions were kept records none and reads 0;
// its tables are those of version 1. A new database is schema.sql and seed.sql brought
// up by the same upgrade steps as an old one, so the two never differ.
inline constexpr int kVersion = 1;

// The version the database records; -1 when it cannot be read (the reason in error).
int version(const QSqlDatabase& db, QString* error = nullptr);
// The version a database file records, read without writing; -1 when unreadable.
int fileVersion(const QString& path, QString* error = nullptr);

// Brings the database from the version it records up to kVersion, running the upgrade
// steps in order, in one transaction: all or nothing. A database at kVersion is left as
// it is; a newer one is refused. The caller has checked that it is ours.
bool upgrade(Database& db, QString* error);
// The same for a file that no one is using.
bool upgradeFile(const QString& path, QString* error);
// How many upgrade steps the program knows: step n brings version n - 1 to n.
int upgradeSteps();

// The tables and columns the program reads or writes that the open database lacks, as
// "Table" for a missing table and "Table.Column" for a missing column; empty when it
// has them all. Names are compared without regard to case; extra tables and columns
// do no harm. Works on any engine through the connection's table list and records.
QStringList missingColumns(const QSqlDatabase& db);

// The tables keyed by Code (IDE, the answer tables, the item tables) whose primary key is
// not Code alone: there, one code could be stored twice.
QStringList missingKeys(const QSqlDatabase& db);

// Which of Settings and Theme hold no row: the windows read and change their one row, and
// a change of no row would report success and store nothing.
QStringList tablesWithoutTheirRow(const QSqlDatabase& db, QSqlError* error = nullptr);

// Gives each of the named tables (Settings, Theme) its installed row, inside the caller's
// transaction.
bool addInstalledRows(const QSqlDatabase& db, const QStringList& tables, QString* error);

// Creates a new database file at path with the nine tables and, with withRows, the
// installed rows, at the given version (an older one only to try its upgrade). Refuses
// to touch an existing file.
bool createFile(const QString& path, QString* error, bool withRows = true, int atVersion = kVersion);

// Creates the nine tables and the installed rows on the server db is connected to, in
// one transaction, at the given version. Refuses when any of the tables is there already.
bool createOnServer(Database& db, QString* error, int atVersion = kVersion);

// How many of the nine tables the database holds.
int ourTablesIn(const QSqlDatabase& db);

// The columns of every table, read from the schema itself.
const QHash<QString, QStringList>& columns();

// Replaces the item statements of the database at dbPath (or the one db is connected to)
// with those of a UTF-8 tab-separated file: scale (AAS, APS, MACR or MAC-R), item
// number, statement. Each scale named in the file must be given whole (13, 39 or 49
// items). Nothing is changed unless the whole file is valid; the error names the
// offending line.
bool loadStatements(const QString& dbPath, const QString& tsvPath, QString* error);
bool loadStatements(Database& db, const QString& tsvPath, QString* error);

// Copies every row of the nine tables from one database into the same, empty tables of
// another, whatever their engines; the caller holds the transactions. beforeBatch runs
// before every batch of rows; returning false stops the copy.
bool copyRows(const QSqlDatabase& from, const QSqlDatabase& to, const std::function<bool()>& beforeBatch,
              QString* error);

} // namespace DatabaseSchema
