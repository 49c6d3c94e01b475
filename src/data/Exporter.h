#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class Database;

// Writes every subject, with its raw scores and its answers, to one CSV or XLSX file for
// research: one row per subject of IDE in the binary order of Code, the columns
// Code, the clinic's captions of F1..F8, AAS, APS, MACR, AAS_1..AAS_13, APS_1..APS_39,
// MACR_1..MACR_49. Values are written as stored, but for numbers stored with Persian or
// Arabic-Indic digits, which are written in 0-9.
//
// The file is written beside the target under a temporary name and renamed over it only
// when it is complete, so a failure or a cancel leaves no partial file and an earlier file
// of that name untouched. Rows are read from the database a page at a time and written as
// they come, so memory does not grow with the number of subjects, and a file database is
// never held for long against the program's own writes.
class Exporter
{
public:
    enum class Format { Unknown, Csv, Xlsx };

    // The format named by a file's extension (.csv or .xlsx, any case).
    static Format formatFor(const QString& path);

    // Called after every page of rows with the rows written and the rows expected; a
    // false return cancels the export.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    explicit Exporter(Database& db);

    // Rows read per page.
    void setPageRows(int rows) { m_pageRows = rows > 0 ? rows : 1; }

    // Writes the file at path in the format of its extension. False on failure (the cause
    // in lastError()) and on cancel (cancelled() then true).
    bool write(const QString& path, const Progress& progress = {});

    QString lastError() const { return m_lastError; }
    bool cancelled() const { return m_cancelled; }
    qint64 rowsWritten() const { return m_rows; }

    // The header of the export: Code, the captions (or F1..F8 where one is empty), the
    // scores and the answer columns.
    QStringList headers();

    static constexpr int kTextColumns = 9; // Code and F1..F8; the rest are numbers

private:
    class Sink;
    class CsvSink;
    class XlsxSink;
    bool run(Sink& sink, const Progress& progress);

    Database& m_db;
    int m_pageRows = 1000;
    QString m_lastError;
    bool m_cancelled = false;
    qint64 m_rows = 0;
};
