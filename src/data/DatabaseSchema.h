#pragma once

#include <QString>
#include <QStringList>

class QSqlDatabase;

// Makes and fills database files from the schema and seed kept with the program, and
// tells whether an open database holds everything the program reads and writes.
namespace DatabaseSchema {

// The tables and columns the program reads or writes that the open database lacks, as
// "Table" for a missing table and "Table.Column" for a missing column; empty when it
// has them all. Names are compared without regard to case; extra tables and columns
// do no harm. Works on any engine through the connection's table list and records.
QStringList missingColumns(const QSqlDatabase& db);

// Creates a new database file at path with the nine tables and the installed rows.
// Refuses to touch an existing file.
bool createFile(const QString& path, QString* error);

// Replaces the item statements of the database at dbPath with those of a UTF-8
// tab-separated file: scale (AAS, APS, MACR or MAC-R), item number, statement.
// Each scale named in the file must be given whole (13, 39 or 49 items). Nothing is
// changed unless the whole file is valid; the error names the offending line.
bool loadStatements(const QString& dbPath, const QString& tsvPath, QString* error);

} // namespace DatabaseSchema
