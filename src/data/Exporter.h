#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class Database;

// Writes every subject, with its raw scores and its answers, to one CSV, XLSX or SPSS
// (.sav) file for research: one row per subject of IDE in the binary order of Code, the
// columns Code, the clinic's captions of F1..F8, AAS, APS, MACR, AAS_1..AAS_13,
// APS_1..APS_39, MACR_1..MACR_49. CSV and XLSX values are written as stored, but for
// numbers stored with Persian or Arabic-Indic digits, which are written in 0-9.
//
// The .sav file (through ReadStat, row-compressed, text in UTF-8 and declared so) names
// its variables by spssNames(), gives F1..F8 the clinic's captions as variable labels,
// and keeps Code and F1..F8 as text variables as wide as their longest value; scores
// and answers are number variables (scores of scale level, answers nominal with the
// value labels 1 and 2 for true and false), an empty one system-missing. A stored score
// or answer that is not a whole number cannot go into it: the export is refused with the
// subject and column named (CSV and XLSX keep such a value). The format pads text with
// blanks, so blanks at the end of a value do not survive in it.
//
// The file is written beside the target under a temporary name and renamed over it only
// when it is complete, so a failure or a cancel leaves no partial file and an earlier file
// of that name untouched. Rows are read from the database a page at a time and written as
// they come, so memory does not grow with the number of subjects, and a file database is
// never held for long against the program's own writes.
class Exporter
{
public:
    enum class Format { Unknown, Csv, Xlsx, Sav };

    // The format named by a file's extension (.csv, .xlsx or .sav, any case).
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

    // The .sav variable names for headers(): Code, AAS, APS, MACR and AAS_1..MACR_49 as
    // they are; for F1..F8 the caption where it is a valid SPSS name in Latin letters (a
    // letter, then letters, digits and . _ @ # $, not ending in . or _, at most 64
    // characters, no reserved word such as ALL, AND, BY, NOT, TO, WITH) whose first 8
    // characters, in capitals, differ from every other variable's (and from the names of
    // the 255-byte pieces a long text is stored in: its first 5 characters and a number);
    // else the field's own name F1..F8. A Persian caption is the field's label only: the
    // file's 8-byte names are cut from the first bytes of a name, which would split a
    // Persian letter.
    static QStringList spssNames(const QStringList& headers);

private:
    class Sink;
    class CsvSink;
    class XlsxSink;
    class SavSink;
    struct TextWidths;
    bool run(Sink& sink, const Progress& progress);
    bool writeSav(const QString& path, const Progress& progress);
    bool measureText(TextWidths* widths);

    Database& m_db;
    int m_pageRows = 1000;
    QString m_lastError;
    bool m_cancelled = false;
    qint64 m_rows = 0;
};
