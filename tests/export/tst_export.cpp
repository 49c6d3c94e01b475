// The research export: files read back with readers written here (an RFC 4180 CSV reader;
// the XLSX unzipped with libzip and its sheet read as XML), the .sav files with ReadStat's
// own reader and with GNU PSPP, and compared cell by cell with the database; the scoring
// window's button; the pelimora-export command.
#include "FileSizeLimit.h"
#include "TestEnvironment.h"

#include "data/Exporter.h"
#include "data/Scales.h"
#include "scoring/FrmkLID.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QXmlStreamReader>

#include <readstat.h>
#include <zip.h>

#include <algorithm>
#include <csignal>

namespace {

// U+200C, the zero-width non-joiner, put inside Persian fixture texts to check that invisible
// characters survive the export.
const QChar kZwnj(0x200C);

// ---- An RFC 4180 reader: records end in CRLF (or LF, for PSPP's output); a field is
// plain or quoted; a quoted field holds anything, its quotes doubled. Anything else is an
// error.
bool readCsv(const QByteArray& bytes, QList<QStringList>* records, QString* error, bool crlf = true)
{
    // The byte position, which is also the offset reported in error messages.
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    QStringList record;
    QByteArray field;
    // Fills *error and returns false, so `return fail(...)` leaves readCsv with the message at
    // once.
    auto fail = [&](const char* what) {
        *error = QStringLiteral("%1 at byte %2").arg(QLatin1String(what)).arg(i);
        return false;
    };
    while (i < n) {
        field.clear();
        // A quoted field runs to a quote that is not doubled. Each doubled quote adds one quote to
        // the field. For example, the bytes "a""b", give a"b and stop at the comma. CR and LF
        // inside the quotes are kept as data.
        if (bytes[i] == '"') {
            ++i;
            for (;;) {
                if (i >= n)
                    return fail("unterminated quoted field");
                if (bytes[i] == '"') {
                    if (i + 1 < n && bytes[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += bytes[i++];
            }
        } else {
            // A plain field ends at a comma, CR or LF. A quote found inside one is refused, so a
            // writer that failed to quote a field is caught.
            while (i < n && bytes[i] != ',' && bytes[i] != '\r' && bytes[i] != '\n') {
                if (bytes[i] == '"')
                    return fail("quote inside a plain field");
                field += bytes[i++];
            }
        }
        // The bytes are gathered first and decoded once per field, so a multibyte UTF-8 character
        // is never split.
        record << QString::fromUtf8(field);
        if (i < n && bytes[i] == ',') {
            ++i;
            // A comma followed by the end of the file means a record with no line end, so it is
            // refused.
            if (i == n)
                return fail("file ends after a comma");
            continue;
        }
        // A bare LF ends a record only in PSPP mode. CRLF is still accepted there by the next
        // branch.
        if (!crlf && i < n && bytes[i] == '\n') {
            ++i;
            *records << record;
            record.clear();
            continue;
        }
        if (i + 1 < n && bytes[i] == '\r' && bytes[i + 1] == '\n') {
            i += 2;
            *records << record;
            record.clear();
            continue;
        }
        // Anything else is refused. Examples are a lone CR, or text after a closing quote as in
        // "a"x. Empty input gives no records and returns true.
        return fail(i < n ? "line end other than CRLF, or text after a closing quote" : "last record without CRLF");
    }
    return true;
}

// ---- An XLSX reader: the one worksheet and the shared strings, through libzip and
// QXmlStreamReader.
struct Sheet
{
    // Row 0 holds spreadsheet row 1. numeric has the same shape as rows.
    QList<QStringList> rows;
    QList<QList<bool>> numeric; // per cell: a number cell
    bool rightToLeft = false;
    // Counts every worksheet entry in the archive. Only the last one is read, and roundTrip
    // expects a count of 1.
    int worksheets = 0;
};

// Reads an entire zip entry into memory. It returns empty when the entry is missing, cannot be
// opened or is read short, so an empty entry looks the same as a failure.
QByteArray zipEntry(zip_t* zip, const char* name)
{
    zip_stat_t st;
    if (zip_stat(zip, name, 0, &st) != 0)
        return {};
    zip_file_t* f = zip_fopen(zip, name, 0);
    if (!f)
        return {};
    QByteArray data(qsizetype(st.size), '\0');
    const zip_int64_t got = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    return got == zip_int64_t(st.size) ? data : QByteArray();
}

// "_xHHHH_" stands for the character HHHH in spreadsheet text.
QString decodeXstring(const QString& s)
{
    QString out;
    for (qsizetype i = 0; i < s.size();) {
        // Needs seven characters starting at i. For example, "_x0041_" becomes "A". Non-hex digits
        // leave the underscore to be copied as plain text. The fixture stores this very text
        // literally, so it comes back unchanged only if the file escapes it.
        if (s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && s[i + 6] == u'_') {
            bool ok = false;
            const uint code = s.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 7;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

// Converts the letters to base 26 with A = 1, stops at the first non-letter, and returns a
// zero-based column. For example, "AB12" gives 1 × 26 + 2 = 28, so column 27. Only upper-case
// letters give correct values.
int columnOf(const QString& ref)
{
    int col = 0;
    for (QChar c : ref) {
        if (!c.isLetter())
            break;
        col = col * 26 + (c.toLatin1() - 'A' + 1);
    }
    return col - 1;
}

// The text of an element holding <t> pieces (a shared string or an inline string).
QString textPieces(QXmlStreamReader& xml, const QString& end)
{
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("t"))
            text += xml.readElementText();
        else if (xml.isEndElement() && xml.name() == end)
            break;
    }
    return decodeXstring(text);
}

bool readXlsx(const QString& path, Sheet* sheet, QString* error)
{
    int zerr = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &zerr);
    if (!zip) {
        *error = QStringLiteral("not a zip archive (%1)").arg(zerr);
        return false;
    }
    QString sheetName;
    // With no worksheet entry, sheetName stays empty, zipEntry finds nothing, and the "no
    // worksheet" error follows.
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        const QString name = QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0));
        if (name.startsWith(QLatin1String("xl/worksheets/")) && name.endsWith(QLatin1String(".xml"))) {
            ++sheet->worksheets;
            sheetName = name;
        }
    }
    const QByteArray sheetXml = zipEntry(zip, sheetName.toUtf8().constData());
    const QByteArray sharedXml = zipEntry(zip, "xl/sharedStrings.xml");
    zip_close(zip);
    if (sheetXml.isEmpty()) {
        *error = QStringLiteral("no worksheet");
        return false;
    }

    // Shared strings are addressed by their position, so they are collected in order. This is
    // skipped when the archive has no such entry.
    QStringList shared;
    QXmlStreamReader s(sharedXml);
    while (!sharedXml.isEmpty() && !s.atEnd()) {
        s.readNext();
        if (s.isStartElement() && s.name() == QLatin1String("si"))
            shared << textPieces(s, QStringLiteral("si"));
    }

    QXmlStreamReader xml(sheetXml);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("sheetView")) {
            sheet->rightToLeft = xml.attributes().value(QLatin1String("rightToLeft")) == QLatin1String("1");
        } else if (xml.name() == QLatin1String("row")) {
            // The row's r attribute is 1-based. Empty rows are added up to it, so that sheets
            // which skip empty rows still line up by index.
            const int r = xml.attributes().value(QLatin1String("r")).toInt() - 1;
            while (sheet->rows.size() <= r) {
                sheet->rows << QStringList();
                sheet->numeric << QList<bool>();
            }
        } else if (xml.name() == QLatin1String("c")) {
            const QString ref = xml.attributes().value(QLatin1String("r")).toString();
            const QString type = xml.attributes().value(QLatin1String("t")).toString();
            const int col = columnOf(ref);
            // The cell's row comes from the digits in its own reference, not from the enclosing
            // row element. A cell naming a row not yet opened is refused below.
            const int r = QStringView(ref).mid(ref.indexOf(QRegularExpression(QStringLiteral("[0-9]")))).toInt() - 1;
            QString value;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("v"))
                    value = xml.readElementText();
                else if (xml.isStartElement() && xml.name() == QLatin1String("is"))
                    value = textPieces(xml, QStringLiteral("is"));
                else if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                    break;
            }
            // A cell with no type or with type n is a number. It is rewritten with 15 significant
            // digits, so "7" and "7.0" both read as "7". A shared-string index out of range gives
            // an empty text.
            const bool number = type.isEmpty() || type == QLatin1String("n");
            if (type == QLatin1String("s"))
                value = shared.value(value.toInt());
            else if (type == QLatin1String("str"))
                value = decodeXstring(value);
            else if (number)
                value = QString::number(value.toDouble(), 'g', 15);
            if (r < 0 || r >= sheet->rows.size() || col < 0) {
                *error = QStringLiteral("cell %1 outside its row").arg(ref);
                return false;
            }
            QStringList& row = sheet->rows[r];
            QList<bool>& kinds = sheet->numeric[r];
            // Missing cells before this one are filled as empty text cells that are not numbers.
            while (row.size() <= col) {
                row << QString();
                kinds << false;
            }
            row[col] = value;
            kinds[col] = number;
        }
    }
    if (xml.hasError()) {
        *error = xml.errorString();
        return false;
    }
    return true;
}


// ---- A .sav file through ReadStat's own reader.
struct SavVariable
{
    // labelSet is the name of the value-label set that the variable uses, or empty when it has
    // none.
    QString name, label, format, labelSet;
    readstat_type_t type = READSTAT_TYPE_DOUBLE;
    readstat_measure_t measure = READSTAT_MEASURE_UNKNOWN;
};

struct SavFile
{
    QString encoding;
    readstat_compress_t compression = READSTAT_COMPRESS_NONE;
    // Stays at -1 until the metadata handler runs.
    int rowCount = -1;
    QList<SavVariable> variables;
    QMap<QString, QMap<double, QString>> valueLabels; // by label set
    QList<QStringList> rows; // text as read; numbers as %g; system-missing empty
};

bool readSav(const QString& path, SavFile* file, QString* error)
{
    // The handlers are captureless lambdas passed as plain function pointers. All of their state
    // reaches them through the ctx argument, which is the SavFile given to readstat_parse_sav.
    readstat_parser_t* parser = readstat_parser_init();
    readstat_set_metadata_handler(parser, [](readstat_metadata_t* m, void* ctx) -> int {
        auto* f = static_cast<SavFile*>(ctx);
        f->rowCount = readstat_get_row_count(m);
        const char* encoding = readstat_get_file_encoding(m);
        f->encoding = QString::fromUtf8(encoding ? encoding : "");
        f->compression = readstat_get_compression(m);
        return READSTAT_HANDLER_OK;
    });
    readstat_set_variable_handler(parser, [](int, readstat_variable_t* v, const char* labels, void* ctx) -> int {
        auto* f = static_cast<SavFile*>(ctx);
        SavVariable var;
        var.name = QString::fromUtf8(readstat_variable_get_name(v));
        const char* label = readstat_variable_get_label(v);
        var.label = QString::fromUtf8(label ? label : "");
        const char* format = readstat_variable_get_format(v);
        var.format = QString::fromUtf8(format ? format : "");
        var.labelSet = QString::fromUtf8(labels ? labels : "");
        var.type = readstat_variable_get_type(v);
        var.measure = readstat_variable_get_measure(v);
        f->variables << var;
        return READSTAT_HANDLER_OK;
    });
    readstat_set_value_label_handler(parser, [](const char* set, readstat_value_t value, const char* label, void* ctx) -> int {
        static_cast<SavFile*>(ctx)->valueLabels[QString::fromUtf8(set)][readstat_double_value(value)] =
            QString::fromUtf8(label);
        return READSTAT_HANDLER_OK;
    });
    readstat_set_value_handler(parser, [](int row, readstat_variable_t* v, readstat_value_t value, void* ctx) -> int {
        auto* f = static_cast<SavFile*>(ctx);
        // Rows are made on demand with one empty cell per variable known so far. A system-missing
        // number leaves its cell empty.
        while (f->rows.size() <= row)
            f->rows << QStringList(f->variables.size(), QString());
        QString& cell = f->rows[row][readstat_variable_get_index(v)];
        if (readstat_value_type(value) == READSTAT_TYPE_STRING) {
            const char* text = readstat_string_value(value);
            cell = QString::fromUtf8(text ? text : "");
        } else if (!readstat_value_is_system_missing(value)) {
            cell = QString::number(readstat_double_value(value), 'g', 15);
        }
        return READSTAT_HANDLER_OK;
    });
    const readstat_error_t e = readstat_parse_sav(parser, QFile::encodeName(path).constData(), file);
    readstat_parser_free(parser);
    // The message is set only on failure. The result is the parse status alone.
    if (e != READSTAT_OK)
        *error = QString::fromUtf8(readstat_error_message(e));
    return e == READSTAT_OK;
}

// ---- GNU PSPP's reading of a .sav file: its file information, dictionary and data list
// as tables by title (pspp -O format=csv), and everything it said besides.
struct Pspp
{
    QMap<QString, QList<QStringList>> tables;
    QString said; // the output and standard error: no warning should be among them
};

// Writes a PSPP syntax file into a temporary folder that asks for file information, loads the
// file, and lists the dictionary and the data. It then runs pspp with CSV output and splits that
// output into its titled tables.
Pspp runPspp(const QString& sav)
{
    Pspp out;
    QTemporaryDir work;
    const QString syntax = QDir(work.path()).filePath(QStringLiteral("read.sps"));
    const QString csv = QDir(work.path()).filePath(QStringLiteral("out.csv"));
    QFile f(syntax);
    if (!f.open(QIODevice::WriteOnly))
        return out;
    f.write(QStringLiteral("SYSFILE INFO FILE='%1'.\nGET FILE='%1'.\nDISPLAY DICTIONARY.\nLIST.\n").arg(sav).toUtf8());
    f.close();
    QProcess p;
    p.start(QStringLiteral("pspp"), {QStringLiteral("-O"), QStringLiteral("format=csv"), QStringLiteral("-o"), csv, syntax});
    // Waits up to 60 s. A timeout or a failed exit is only warned about, so the missing tables
    // show up as failed comparisons in the caller.
    if (!p.waitForFinished(60000))
        qWarning("pspp did not finish");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qWarning("pspp ended with status %d: %s", p.exitCode(), p.readAllStandardError().constData());
    QFile result(csv);
    result.open(QIODevice::ReadOnly);
    const QByteArray bytes = result.readAll();
    // Joins the CSV output with both standard streams, so a warning printed to any of them can be
    // found.
    out.said = QString::fromUtf8(bytes + p.readAllStandardOutput() + p.readAllStandardError());
    QList<QStringList> records;
    QString error;
    // PSPP ends its lines with LF alone, hence the PSPP mode of the reader.
    if (!readCsv(bytes, &records, &error, false))
        qWarning("pspp's output: %s", qPrintable(error));
    QList<QStringList>* table = nullptr;
    for (const QStringList& r : records) {
        // A one-field record "Table: X" opens table X. mid(7) drops the seven characters of
        // "Table: ". An empty record closes the table, and the records between them become its
        // rows.
        if (r.size() == 1 && r[0].startsWith(QLatin1String("Table: "))) {
            table = &out.tables[r[0].mid(7)];
            table->clear(); // a table printed again (the dictionary) is the same
        } else if (r.size() == 1 && r[0].isEmpty()) {
            table = nullptr;
        } else if (table) {
            *table << r;
        }
    }
    return out;
}

QStringList entries(const QString& folder)
{
    // Hidden entries are included and the list is sorted, so any leftover temporary file shows in
    // the comparisons.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY in this helper returns only from the helper when the file cannot be opened.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // A folder named out inside the environment's folder. init() makes it for each test.
    QString out; // a folder for the files written

    // Subjects with awkward values: apostrophes, double quotes, commas, line breaks,
    // Persian text with a zero-width non-joiner, codes with leading zeros and in Persian,
    // an answer row missing, a score that is not plain decimal text, a text that looks
    // like a spreadsheet escape, letters of both cases (binary order puts "Z" before "a").
    void fill()
    {
        env->db.begin(); // one synchronous write for the whole fixture
        // Subject "0012" gets eight field texts covering quotes, commas, both kinds of line break,
        // the non-joiner, and leading and trailing blanks.
        env->addSubject(QStringLiteral("0012"),
                        {QStringLiteral("O'Brien"), QStringLiteral("say \"hi\""), QStringLiteral("a,b"),
                         QStringLiteral("line1\nline2"), QStringLiteral("r1\r\nr2"),
                         QStringLiteral("نیم") + kZwnj + QStringLiteral("فاصله"), QStringLiteral(" lead"),
                         QStringLiteral("trail ")});
        env->addSubject(QStringLiteral("12"), {QStringLiteral("محمد"), QStringLiteral("حسین") + kZwnj +
                                                   QStringLiteral("زاده"), QStringLiteral("M"), QStringLiteral("34"),
                                                   QStringLiteral("_x0041_"), QStringLiteral("tab\there"),
                                                   QString(), QStringLiteral("\"")});
        env->addSubject(QStringLiteral("ب-۱۴۰۵-۰۰۷"));
        env->addSubject(QStringLiteral("Z"));
        env->addSubject(QStringLiteral("a"));
        // "12 " differs from "12" only by a trailing blank, so the two must stay distinct rows.
        env->addSubject(QStringLiteral("12 "));
        env->exec(QStringLiteral("UPDATE IDE SET AAS = '7', APS = '0', MACR = '23' WHERE Code = '0012'"));
        // AAS is stored as "07" for this subject. Its F7 is cleared to NULL, which must export as
        // an empty cell.
        env->exec(QStringLiteral("UPDATE IDE SET AAS = '07', F7 = NULL WHERE Code = '12'"));
        // A long field: 300 Persian letters, more than one 255-byte piece of SPSS text.
        env->exec(QStringLiteral("UPDATE IDE SET F3 = ? WHERE Code = 'Z'"),
                  {QString(300, QChar(0x067E)) + QStringLiteral(", end")});
        QStringList aas, aps;
        // 13 AAS answers where every third one is empty: "1", "2", "", "2", "1", "" and so on.
        for (int i = 0; i < 13; ++i)
            aas << (i % 3 == 2 ? QString() : QString::number(1 + i % 2));
        // 39 APS answers alternating "2" and "1".
        for (int i = 0; i < 39; ++i)
            aps << QString::number(2 - i % 2);
        env->setAnswers(QStringLiteral("0012"), 1, aas);
        env->setAnswers(QStringLiteral("0012"), 2, aps);
        // Subject 0012 is left without MACR answers. Subject 12 is left with no answer rows at
        // all.
        env->exec(QStringLiteral("DELETE FROM AnswerMACR WHERE Code = '0012'"));
        env->exec(QStringLiteral("DELETE FROM AnswerAAS WHERE Code = '12'"));
        env->exec(QStringLiteral("DELETE FROM AnswerAPS WHERE Code = '12'"));
        env->exec(QStringLiteral("DELETE FROM AnswerMACR WHERE Code = '12'"));
        // Subject "a" has only the first two answers of scale 3. Its other items stay empty.
        env->setAnswers(QStringLiteral("a"), 3, {QStringLiteral("2"), QStringLiteral("1")});
        // Captions: one with a comma and quotes, two empty (empty text and none).
        env->exec(QStringLiteral("UPDATE Settings SET F1 = ?, F2 = '', F5 = NULL"),
                  {QStringLiteral("نام، \"کوچک\", اول")});
        QVERIFY(env->db.commit());
    }

    QStringList expectedHeader()
    {
        // The header is Code, then the eight field captions, then the three score names, then one
        // column per scale item. A caption that is blank after trimming becomes Fk. Any other
        // caption is kept as stored, with its blanks.
        QStringList h{QStringLiteral("Code")};
        QSqlQuery q = env->exec(QStringLiteral("SELECT F1, F2, F3, F4, F5, F6, F7, F8 FROM Settings"));
        q.next();
        for (int k = 0; k < 8; ++k)
            h << (q.value(k).toString().trimmed().isEmpty() ? QStringLiteral("F%1").arg(k + 1) : q.value(k).toString());
        for (const char* s : {"AAS", "APS", "MACR"})
            h << QLatin1String(s);
        for (const ScaleInfo& s : kScales)
            for (int i = 1; i <= s.items; ++i)
                h << QStringLiteral("%1_%2").arg(QLatin1String(s.itemTable)).arg(i);
        return h;
    }

    // Every subject of IDE in the byte order of its code, each cell read from the database.
    QList<QStringList> expectedRows()
    {
        QStringList codes;
        QSqlQuery q = env->exec(QStringLiteral("SELECT Code FROM IDE"));
        while (q.next())
            codes << q.value(0).toString();
        // Sorts by UTF-8 bytes: "12" comes before "12 ", "Z" (0x5A) before "a" (0x61), and Latin
        // codes before Persian ones.
        std::sort(codes.begin(), codes.end(),
                  [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
        QList<QStringList> rows;
        for (const QString& code : codes) {
            QStringList row{code};
            for (int k = 1; k <= 8; ++k)
                row << env->value(Tables::IDE, code, QStringLiteral("F%1").arg(k));
            for (const ScaleInfo& s : kScales)
                row << env->value(Tables::IDE, code, QLatin1String(s.scoreColumn));
            for (const ScaleInfo& s : kScales)
                for (int i = 1; i <= s.items; ++i)
                    row << env->value(QLatin1String(s.answerTable), code, QString::number(i));
            rows << row;
        }
        return rows;
    }

    // Rows as a .sav file holds them: text without the blanks at its end (the format pads
    // text with blanks), scores and answers as numbers, an empty one system-missing.
    static QList<QStringList> asSav(QList<QStringList> rows)
    {
        // The first kTextColumns columns are text. Every column after them is a number rewritten
        // with 15 significant digits, so "07" becomes "7". A blank one becomes empty, which stands
        // for system-missing.
        for (QStringList& row : rows)
            for (qsizetype c = 0; c < row.size(); ++c) {
                QString& v = row[c];
                if (c < Exporter::kTextColumns) {
                    while (v.endsWith(u' '))
                        v.chop(1);
                } else if (!v.trimmed().isEmpty()) {
                    bool ok = false;
                    v = QString::number(v.trimmed().toDouble(&ok), 'g', 15);
                    // A value that does not parse is only warned about. It stays in the list and
                    // fails the comparison later.
                    if (!ok)
                        qWarning("not a number: %s", qPrintable(v));
                } else {
                    v.clear();
                }
            }
        return rows;
    }

    // The file's header and rows, through the reader of its format; cells a sheet leaves
    // out are empty.
    QList<QStringList> readBack(const QString& path, Sheet* sheet = nullptr)
    {
        QList<QStringList> rows;
        QString error;
        if (path.endsWith(QLatin1String(".csv"))) {
            const QByteArray bytes = fileBytes(path);
            // The CSV must begin with the UTF-8 byte-order mark EF BB BF. The bytes after it are
            // parsed with CRLF line ends.
            if (!bytes.startsWith("\xEF\xBB\xBF"))
                qWarning("no byte-order mark");
            else if (!readCsv(bytes.mid(3), &rows, &error))
                qWarning("%s", qPrintable(error));
        } else if (path.endsWith(QLatin1String(".sav"))) {
            // The header as the other formats have it: a variable's label where it has
            // one (the captions), else its name.
            SavFile sav;
            if (!readSav(path, &sav, &error))
                qWarning("%s", qPrintable(error));
            QStringList header;
            for (const SavVariable& v : sav.variables)
                header << (v.label.isEmpty() ? v.name : v.label);
            rows << header << sav.rows;
        } else {
            Sheet local;
            Sheet* s = sheet ? sheet : &local;
            if (!readXlsx(path, s, &error))
                qWarning("%s", qPrintable(error));
            rows = s->rows;
        }
        // Every row is padded to the header's width, so cells left out by a sheet compare equal to
        // empty expected ones.
        const qsizetype width = expectedHeader().size();
        for (QStringList& r : rows)
            while (r.size() < width)
                r << QString();
        return rows;
    }

private Q_SLOTS:
    // As the program does: a write past the file-size limit fails instead of ending it.
    void initTestCase() { std::signal(SIGXFSZ, SIG_IGN); }

    void init()
    {
        env = std::make_unique<TestEnvironment>();
        out = QDir(env->folder()).filePath(QStringLiteral("out"));
        QDir().mkpath(out);
    }
    void cleanup() { env.reset(); }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pageRows");
        // Three formats times three page sizes give nine rows. Pages of 1 and 2 split the six
        // subjects over several pages, while 1000 puts them all in one.
        for (const char* name : {"subjects.csv", "subjects.xlsx", "subjects.sav"})
            for (int page : {1, 2, 1000})
                QTest::addRow("%s, pages of %d", name, page) << QString::fromLatin1(name) << page;
    }

    void roundTrip()
    {
        QFETCH(QString, name);
        QFETCH(int, pageRows);
        fill();
        const QString path = QDir(out).filePath(name);
        Exporter exporter(env->db);
        exporter.setPageRows(pageRows);
        QVERIFY2(exporter.write(path), qPrintable(exporter.lastError()));

        Sheet sheet;
        const QList<QStringList> rows = readBack(path, &sheet);
        // .sav values are compared after asSav, since that format trims text and stores numbers.
        const QList<QStringList> expected = name.endsWith(QLatin1String(".sav")) ? asSav(expectedRows()) : expectedRows();
        QCOMPARE(exporter.rowsWritten(), expected.size());
        // The file holds one more row than the data: the header.
        QCOMPARE(rows.size(), expected.size() + 1);
        QCOMPARE(rows[0], expectedHeader());
        // Compares cell by cell so that a failure names the subject, the column and both values.
        for (qsizetype r = 0; r < expected.size(); ++r)
            for (qsizetype c = 0; c < expected[r].size(); ++c)
                if (rows[r + 1][c] != expected[r][c])
                    QFAIL(qPrintable(QStringLiteral("row %1 (%2), column %3: \"%4\", stored \"%5\"")
                                         .arg(r + 1).arg(expected[r][0], rows[0][c], rows[r + 1][c], expected[r][c])));
        QCOMPARE(entries(out), QStringList{name}); // no temporary file left beside it

        if (name.endsWith(QLatin1String(".xlsx"))) {
            QCOMPARE(sheet.worksheets, 1);
            QVERIFY(sheet.rightToLeft);
            // Codes and fields are text cells; scores and answers that are plain numbers
            // are number cells; "07" stays text.
            for (qsizetype r = 1; r < sheet.rows.size(); ++r)
                for (qsizetype c = 0; c < sheet.numeric[r].size(); ++c) {
                    if (sheet.rows[r][c].isEmpty())
                        continue;
                    // Text columns must be text cells. Columns after them must be number cells,
                    // except "07", which has to stay text to keep its leading zero.
                    const bool shouldBeNumber = c >= Exporter::kTextColumns && sheet.rows[r][c] != QLatin1String("07");
                    QVERIFY2(sheet.numeric[r][c] == shouldBeNumber,
                             qPrintable(QStringLiteral("row %1 column %2").arg(r).arg(c)));
                }
        }
    }

    void emptyDatabase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("csv") << QStringLiteral("none.csv");
        QTest::newRow("xlsx") << QStringLiteral("none.xlsx");
        QTest::newRow("sav") << QStringLiteral("none.sav");
    }

    void emptyDatabase()
    {
        QFETCH(QString, name);
        const QString path = QDir(out).filePath(name);
        Exporter exporter(env->db);
        QVERIFY(exporter.write(path));
        const QList<QStringList> rows = readBack(path);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0], expectedHeader());
        // 1 code, 8 fields and 3 scores, plus the 13 + 39 + 49 item columns, make 113 names.
        QCOMPARE(rows[0].size(), 1 + 8 + 3 + 13 + 39 + 49);
    }

    // Progress after every page up to the total; a cancel leaves the earlier file as it was.
    void progressAndCancel_data() { emptyDatabase_data(); }
    void progressAndCancel()
    {
        QFETCH(QString, name);
        fill();
        const QString path = QDir(out).filePath(name);
        Exporter exporter(env->db);
        exporter.setPageRows(2);
        QList<qint64> seen;
        // The callback receives the rows done and the total, and returns whether to go on.
        // Returning total == 6 would cancel at any other total. With pages of 2 over six subjects
        // it sees 2, 4, 6 and then 6 again.
        QVERIFY(exporter.write(path, [&](qint64 done, qint64 total) {
            seen << done;
            return total == 6;
        }));
        QCOMPARE(seen, (QList<qint64>{2, 4, 6, 6}));

        writeFile(path, "earlier");
        // Refusing at the first report cancels the write. The file holding "earlier" must be left
        // untouched.
        QVERIFY(!exporter.write(path, [](qint64, qint64) { return false; }));
        QVERIFY(exporter.cancelled());
        QCOMPARE(fileBytes(path), QByteArray("earlier"));
        QCOMPARE(entries(out), QStringList{name});
    }

    // A write that fails half way (as on a full disk) leaves the earlier file and nothing else.
    void failedWrite_data() { emptyDatabase_data(); }
    void failedWrite()
    {
        QFETCH(QString, name);
        env->db.begin();
        // 300 subjects, s0000 to s0299, with every answer filled in, make a file larger than the 8
        // KiB limit below.
        for (int i = 0; i < 300; ++i) {
            const QString code = QStringLiteral("s%1").arg(i, 4, 10, QLatin1Char('0'));
            env->addSubject(code);
            for (const ScaleInfo& s : kScales)
                env->setAnswers(code, s.number, QStringList(s.items, QString::number(1 + i % 2)));
        }
        env->db.commit();
        const QString path = QDir(out).filePath(name);
        writeFile(path, "earlier");
        Exporter exporter(env->db);
        {
            // The limit object ends with this block, before the retry below, which must succeed.
            // SIGXFSZ is ignored (initTestCase), so passing the limit makes the write fail instead
            // of killing the test.
            FileSizeLimit limit(8 * 1024);
            QVERIFY(!exporter.write(path));
        }
        QVERIFY(!exporter.cancelled());
        QVERIFY(!exporter.lastError().isEmpty());
        QCOMPARE(fileBytes(path), QByteArray("earlier"));
        QCOMPARE(entries(out), QStringList{name});
        QVERIFY2(exporter.write(path), qPrintable(exporter.lastError()));
        // 300 subjects plus the header.
        QCOMPARE(readBack(path).size(), 301);
    }

    void refusedTargets_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("cause");
        // Three formats times three cases, plus the two unknown types, give eleven rows.
        for (const char* ext : {"csv", "xlsx", "sav"}) {
            QTest::addRow("missing folder, %s", ext) << QStringLiteral("no/such/x.%1").arg(QLatin1String(ext))
                                                     << QStringLiteral("cannot write");
            QTest::addRow("folder below a file, %s", ext)
                << QStringLiteral("plain.txt/x.%1").arg(QLatin1String(ext)) << QStringLiteral("cannot write");
            QTest::addRow("target is a folder, %s", ext)
                << QStringLiteral("dir.%1").arg(QLatin1String(ext)) << QStringLiteral("is a folder");
        }
        QTest::addRow("unknown extension") << QStringLiteral("x.txt") << QStringLiteral("unknown file type");
        QTest::addRow("no extension") << QStringLiteral("x") << QStringLiteral("unknown file type");
    }

    void refusedTargets()
    {
        QFETCH(QString, target);
        QFETCH(QString, cause);
        // plain.txt is a file, so "plain.txt/x.csv" asks for a folder below a file.
        writeFile(QDir(out).filePath(QStringLiteral("plain.txt")), "a file");
        QDir(out).mkpath(QStringLiteral("dir.csv"));
        QDir(out).mkpath(QStringLiteral("dir.xlsx"));
        QDir(out).mkpath(QStringLiteral("dir.sav"));
        // The listing taken before is compared afterwards, so nothing may be created, and the
        // dir.* folders must stay empty.
        const QStringList before = entries(out);
        Exporter exporter(env->db);
        QVERIFY(!exporter.write(QDir(out).filePath(target)));
        QVERIFY2(exporter.lastError().contains(cause), qPrintable(exporter.lastError()));
        QCOMPARE(entries(out), before);
        QVERIFY(entries(QDir(out).filePath(QStringLiteral("dir.csv"))).isEmpty());
        QVERIFY(entries(QDir(out).filePath(QStringLiteral("dir.xlsx"))).isEmpty());
        QVERIFY(entries(QDir(out).filePath(QStringLiteral("dir.sav"))).isEmpty());
    }

    // ---- The SPSS file beyond its values.

    // The dictionary and the data as GNU PSPP and ReadStat read them: names by the rule,
    // the captions as Persian variable labels, text as wide as its longest value,
    // measurement levels, the answers' value labels, UTF-8, compression; every cell as
    // PSPP lists it.
    void savFile()
    {
        fill();
        // A caption in Latin letters names its field, here the one with the long text.
        env->exec(QStringLiteral("UPDATE Settings SET F3 = 'Group'"));
        const QString path = QDir(out).filePath(QStringLiteral("subjects.sav"));
        Exporter exporter(env->db);
        QVERIFY2(exporter.write(path), qPrintable(exporter.lastError()));

        const QList<QStringList> stored = expectedRows();
        const QList<QStringList> expected = asSav(stored);
        const QStringList header = expectedHeader();
        // The fixture's other captions are Persian or none: their fields keep their names.
        QStringList names{QStringLiteral("Code"), QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("Group"),
                          QStringLiteral("F4"), QStringLiteral("F5"), QStringLiteral("F6"), QStringLiteral("F7"),
                          QStringLiteral("F8")};
        names << header.mid(Exporter::kTextColumns);
        QCOMPARE(names.size(), header.size());
        // A field column carries its caption as a label when the header is not the default Fk.
        // Column 3 ("Group") gets that label, while column 2, whose caption is empty, has header
        // "F2" and no label.
        auto labelOf = [&](qsizetype c) {
            return c >= 1 && c <= 8 && header[c] != QStringLiteral("F%1").arg(c) ? header[c] : QString();
        };
        // Width is the longest stored value in UTF-8 bytes, at least 1. Z's F3 is 300 two-byte
        // letters plus ", end", which makes 605 bytes, so one value spans several 255-byte pieces.
        auto widthOf = [&](qsizetype c) {
            qsizetype w = 1;
            for (const QStringList& r : stored)
                w = std::max(w, r[c].toUtf8().size());
            return w;
        };
        // Answers start after the text columns and the three score columns.
        auto isAnswer = [](qsizetype c) { return c >= Exporter::kTextColumns + 3; };
        QVERIFY(widthOf(3) > 255); // the long field is there
        const QMap<double, QString> answerLabels{{1, QStringLiteral("درست")}, {2, QStringLiteral("غلط")}};

        SavFile sav;
        QString error;
        QVERIFY2(readSav(path, &sav, &error), qPrintable(error));
        QCOMPARE(sav.encoding, QStringLiteral("UTF-8"));
        QCOMPARE(sav.compression, READSTAT_COMPRESS_ROWS);
        QCOMPARE(sav.rowCount, int(expected.size()));
        QCOMPARE(sav.variables.size(), names.size());
        for (qsizetype c = 0; c < names.size(); ++c) {
            const SavVariable& v = sav.variables[c];
            const QString what = QStringLiteral("variable %1").arg(c);
            QVERIFY2(v.name == names[c], qPrintable(what + QStringLiteral(": ") + v.name));
            QVERIFY2(v.label == labelOf(c), qPrintable(what + QStringLiteral(": ") + v.label));
            if (c < Exporter::kTextColumns) {
                QCOMPARE(v.type, READSTAT_TYPE_STRING);
                QCOMPARE(v.format, QStringLiteral("A%1").arg(widthOf(c)));
            } else {
                QCOMPARE(v.type, READSTAT_TYPE_DOUBLE);
            }
            // Scores are Scale. Text columns and answers are Nominal.
            QCOMPARE(v.measure, c >= Exporter::kTextColumns && !isAnswer(c) ? READSTAT_MEASURE_SCALE
                                                                             : READSTAT_MEASURE_NOMINAL);
            const QMap<double, QString> none;
            // A column without a label set looks up the empty set name and gets an empty map.
            QCOMPARE(sav.valueLabels.value(v.labelSet), isAnswer(c) ? answerLabels : none);
        }
        QCOMPARE(sav.rows, expected);

        const Pspp pspp = runPspp(path);
        // Any "warning" or "error" in any case, anywhere in PSPP's output, fails the test, and the
        // first 2000 characters are shown.
        QVERIFY2(!pspp.said.contains(QLatin1String("warning"), Qt::CaseInsensitive) &&
                     !pspp.said.contains(QLatin1String("error"), Qt::CaseInsensitive),
                 qPrintable(pspp.said.left(2000)));
        QMap<QString, QString> info;
        // Each row of this table is a key and its value.
        for (const QStringList& r : pspp.tables.value(QStringLiteral("File Information")))
            info[r.value(0)] = r.value(1);
        QCOMPARE(info.value(QStringLiteral("Encoding")), QStringLiteral("UTF-8"));
        QCOMPARE(info.value(QStringLiteral("Compression")), QStringLiteral("SAV"));
        QCOMPARE(info.value(QStringLiteral("Cases")), QString::number(expected.size()));
        QCOMPARE(info.value(QStringLiteral("Variables")), QString::number(names.size()));

        // Name, Position, Label, Measurement Level, Role, Width, Alignment, Print Format, ...
        const QList<QStringList> variables = pspp.tables.value(QStringLiteral("Variables"));
        // The table has its own heading row before the variables.
        QCOMPARE(variables.size(), names.size() + 1);
        for (qsizetype c = 0; c < names.size(); ++c) {
            const QStringList& v = variables[c + 1];
            QCOMPARE(v.value(0), names[c]);
            QCOMPARE(v.value(2), labelOf(c));
            QCOMPARE(v.value(3), c >= Exporter::kTextColumns && !isAnswer(c) ? QStringLiteral("Scale")
                                                                              : QStringLiteral("Nominal"));
            // Text columns print as A plus the width. Numbers print as F8.0.
            QCOMPARE(v.value(7), c < Exporter::kTextColumns ? QStringLiteral("A%1").arg(widthOf(c))
                                                             : QStringLiteral("F8.0"));
        }
        // Variable, value, label; the variable only on its first line.
        QMap<QString, QMap<double, QString>> valueLabels;
        QString variable;
        // mid(1) skips the heading row. A row with an empty first cell belongs to the variable
        // named on the row above.
        for (const QStringList& r : pspp.tables.value(QStringLiteral("Value Labels")).mid(1)) {
            if (!r.value(0).isEmpty())
                variable = r.value(0);
            valueLabels[variable][r.value(1).toDouble()] = r.value(2);
        }
        for (qsizetype c = 0; c < names.size(); ++c)
            QVERIFY2(valueLabels.value(names[c]) == (isAnswer(c) ? answerLabels : QMap<double, QString>{}),
                     qPrintable(names[c]));

        // The data, every cell: numbers as whole numbers, system-missing as "."; text as
        // PSPP prints it, without leading blanks (ReadStat's reading above has them).
        const QList<QStringList> list = pspp.tables.value(QStringLiteral("Data List"));
        QCOMPARE(list.size(), expected.size() + 1);
        QCOMPARE(list[0], names);
        for (qsizetype r = 0; r < expected.size(); ++r)
            for (qsizetype c = 0; c < names.size(); ++c) {
                QString want = expected[r][c];
                // Only text loses its leading blanks, and only an empty number becomes "." here.
                // The failure message shows the stored value, not the normalised one.
                if (c < Exporter::kTextColumns)
                    while (want.startsWith(u' '))
                        want.remove(0, 1);
                else if (want.isEmpty())
                    want = QStringLiteral(".");
                if (list[r + 1].value(c) != want)
                    QFAIL(qPrintable(QStringLiteral("row %1 (%2), %3: PSPP lists \"%4\", stored \"%5\"")
                                         .arg(r + 1).arg(expected[r][0], names[c], list[r + 1].value(c), stored[r][c])));
            }
    }

    // The naming rule: a caption where it is a valid SPSS name not taken by another
    // variable, else the field's own name.
    void spssNames_data()
    {
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("names");
        // Splits a UTF-8 literal on '|' into the eight captions.
        auto list = [](const char* text) { return QString::fromUtf8(text).split(u'|'); };
        QTest::newRow("valid") << list("Age|Sex|a.b|x_1|n@#$|Ab9|Zz|Education") << list("Age|Sex|a.b|x_1|n@#$|Ab9|Zz|Education");
        QTest::newRow("Persian, blank, space, punctuation")
            << list("سن|F2| |Last name|a-b|a,b|\"q\"|age:") << list("F1|F2|F3|F4|F5|F6|F7|F8");
        QTest::newRow("bad first or last character")
            << list("1st|_x|.x|@x|x.|x_|éa|$x") << list("F1|F2|F3|F4|F5|F6|F7|F8");
        QTest::newRow("reserved words, any case")
            << list("ALL|and|By|eq|NOT|with|To|Or") << list("F1|F2|F3|F4|F5|F6|F7|F8");
        // "code" and "aas" collide with Code and AAS regardless of case. "AGE" is taken by the
        // earlier "Age", and "F1" and "f6" are other fields' names. "f8" is F8's own name, so it
        // is kept.
        QTest::newRow("taken: the other columns, an earlier caption, another field's name")
            << list("code|aas|Macr_49|Age|AGE|F1|f6|f8") << list("F1|F2|F3|Age|F5|F6|F7|f8");
        // "Education" and "Educational" share their first eight characters, so the second gets F2,
        // and "Educatio" gets F3. "Visit2025" collides with "Visit2024" in the same way and gets
        // F6.
        QTest::newRow("the first 8 characters")
            << list("Education|Educational|Educatio|ab|Visit2024|Visit2025|c|d")
            << list("Education|F2|F3|ab|Visit2024|F6|c|d");
        QTest::newRow("pieces of long texts")
            << list("-|Notes|Notes1|F12|Remarks|Rem|x|CODE12") << list("F1|Notes|F3|F4|Remarks|Rem|x|F8");
        // A 64-character name is accepted, while 65 characters fall back to F2.
        QTest::newRow("64 characters at most")
            << QStringList{QString(64, u'a'), QString(65, u'b'), QStringLiteral("c"), QStringLiteral("d"),
                           QStringLiteral("e"), QStringLiteral("k"), QStringLiteral("g"), QStringLiteral("h")}
            << QStringList{QString(64, u'a'), QStringLiteral("F2"), QStringLiteral("c"), QStringLiteral("d"),
                           QStringLiteral("e"), QStringLiteral("k"), QStringLiteral("g"), QStringLiteral("h")};
    }

    void spssNames()
    {
        // spssNames is called statically and reads no database, so it runs only in the file run.
        if (env->isServer())
            QSKIP("no database in it: the file run");
        QFETCH(QStringList, captions);
        QFETCH(QStringList, names);
        QStringList header{QStringLiteral("Code")};
        header << captions;
        for (const char* s : {"AAS", "APS", "MACR"})
            header << QLatin1String(s);
        for (const ScaleInfo& s : kScales)
            for (int i = 1; i <= s.items; ++i)
                header << QStringLiteral("%1_%2").arg(QLatin1String(s.scoreColumn)).arg(i);
        const QStringList got = Exporter::spssNames(header);
        QCOMPARE(got.mid(1, 8), names);
        QCOMPARE(got.first(), QStringLiteral("Code"));
        // Only the eight field columns can be renamed. Code and every column after the fields pass
        // through unchanged.
        QCOMPARE(got.mid(9), header.mid(9));
    }

    // A stored score or answer that is no whole number, or a text longer than SPSS holds,
    // refuses the file with the subject and the column named: no file, an earlier one kept.
    void savRefusals_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("named");
        QTest::newRow("answer not a number") << QStringLiteral("UPDATE AnswerAPS SET \"3\" = ? WHERE Code = 'a'")
                                             << QStringLiteral("x") << QStringList{QStringLiteral("APS_3"), QStringLiteral("\"x\"")};
        QTest::newRow("score with a fraction") << QStringLiteral("UPDATE IDE SET MACR = ? WHERE Code = 'Z'")
                                               << QStringLiteral("2.5") << QStringList{QStringLiteral("MACR"), QStringLiteral("subject Z")};
        // 16400 two-byte letters make 32800 bytes, more than 32767. The message must name F4's
        // caption, the subject and that limit.
        QTest::newRow("text too long") << QStringLiteral("UPDATE IDE SET F4 = ? WHERE Code = 'Z'") << QString(16400, QChar(0x0633))
                                       << QStringList{QStringLiteral("سن"), QStringLiteral("subject Z"), QStringLiteral("32767")};
    }

    void savRefusals()
    {
        if (env->isServer())
            QSKIP("the writer's own refusals, the same on either engine: the file run");
        QFETCH(QString, sql);
        QFETCH(QString, value);
        QFETCH(QStringList, named);
        fill();
        env->exec(sql, {value});
        const QString path = QDir(out).filePath(QStringLiteral("refused.sav"));
        writeFile(path, "earlier");
        Exporter exporter(env->db);
        QVERIFY(!exporter.write(path));
        for (const QString& word : named)
            QVERIFY2(exporter.lastError().contains(word), qPrintable(exporter.lastError()));
        QCOMPARE(fileBytes(path), QByteArray("earlier"));
        QCOMPARE(entries(out), QStringList{QStringLiteral("refused.sav")});
        // CSV keeps the value as stored.
        QVERIFY(exporter.write(QDir(out).filePath(QStringLiteral("kept.csv"))));
    }

    // Subjects stored or removed between the measuring of the file and its last page (the
    // program goes on working beside a long export) that the pages meet: another pass
    // writes a whole file of the subjects as they are then; changes in every pass fail
    // after three.
    void savChangedMeanwhile_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("passes"); // passes that see the change
        QTest::newRow("a wider field after the page") << QStringLiteral("wider") << 1;
        QTest::newRow("a subject after the page") << QStringLiteral("after") << 1;
        QTest::newRow("a subject removed") << QStringLiteral("removed") << 1;
        QTest::newRow("a subject in every pass") << QStringLiteral("after") << 3;
    }

    void savChangedMeanwhile()
    {
        QFETCH(QString, change);
        QFETCH(int, passes);
        fill();
        const QString path = QDir(out).filePath(QStringLiteral("moving.sav"));
        Exporter exporter(env->db);
        exporter.setPageRows(2);
        int changes = 0;
        // After the first page (done == 2), each pass changes the database until `passes` changes
        // have been made. Later passes see no change.
        const bool written = exporter.write(path, [&](qint64 done, qint64) {
            if (done != 2 || changes == passes)
                return true;
            ++changes;
            if (change == QLatin1String("wider"))
                env->exec(QStringLiteral("UPDATE IDE SET F2 = ? WHERE Code = 'a'"), {QString(40 * changes, u'w')});
            else if (change == QLatin1String("after"))
                env->addSubject(QStringLiteral("zz%1").arg(changes));
            else
                env->exec(QStringLiteral("DELETE FROM IDE WHERE Code = 'Z'"));
            return true;
        });
        QCOMPARE(changes, passes);
        // Three passes, each seeing a change, must fail with a message containing "changed" and
        // leave no file, since none existed before.
        if (passes == 3) {
            QVERIFY(!written);
            QVERIFY2(exporter.lastError().contains(QLatin1String("changed")), qPrintable(exporter.lastError()));
            QCOMPARE(entries(out), QStringList());
            return;
        }
        QVERIFY2(written, qPrintable(exporter.lastError()));
        // The expected rows are read after the changes, so the file must hold the subjects as they
        // stood during its last pass.
        const QList<QStringList> expected = asSav(expectedRows());
        QCOMPARE(exporter.rowsWritten(), expected.size());
        QCOMPARE(readBack(path).mid(1), expected);
        QCOMPARE(entries(out), QStringList{QStringLiteral("moving.sav")});
    }

    // Numbers are written with one set of digits: an age or a score stored with Persian
    // or Arabic-Indic digits is written in 0-9, and is a number cell; a text holding digits
    // and the code stay as stored.
    void digitsWrittenOneWay_data() { emptyDatabase_data(); }
    void digitsWrittenOneWay()
    {
        QFETCH(QString, name);
        env->db.begin();
        // Each row is the code, the age stored in F4, and the value the file must hold. Persian,
        // Arabic-Indic and mixed digits are written as 0-9, while an age with a word after it
        // stays as stored.
        const QList<QStringList> subjects{
            {QStringLiteral("101"), QStringLiteral("۳۵"), QStringLiteral("35")},
            {QStringLiteral("102"), QStringLiteral("40"), QStringLiteral("40")},
            {QStringLiteral("103"), QStringLiteral("٤٠"), QStringLiteral("40")},
            {QStringLiteral("104"), QStringLiteral("۳5"), QStringLiteral("35")},
            {QStringLiteral("105"), QStringLiteral("۳۵ سال"), QStringLiteral("۳۵ سال")},
            {QStringLiteral("۲۰۶"), QStringLiteral("۲۸"), QStringLiteral("28")},
        };
        for (const QStringList& s : subjects)
            env->addSubject(s[0], {QStringLiteral("خیابان ۱۲"), QStringLiteral("b"), QStringLiteral("c"), s[1]});
        // AAS stored with a Persian digit must be written as "7", and as a number cell in XLSX.
        env->exec(QStringLiteral("UPDATE IDE SET AAS = ? WHERE Code = '101'"), {QStringLiteral("۷")});
        QVERIFY(env->db.commit());
        const QString path = QDir(out).filePath(name);
        Exporter exporter(env->db);
        QVERIFY2(exporter.write(path), qPrintable(exporter.lastError()));
        Sheet sheet;
        const QList<QStringList> rows = readBack(path, &sheet);
        QCOMPARE(rows.size(), subjects.size() + 1);
        const qsizetype aas = Exporter::kTextColumns;
        for (qsizetype r = 1; r < rows.size(); ++r) {
            const QStringList& subject = subjects[r - 1];
            QCOMPARE(rows[r][0], subject[0]);
            QCOMPARE(rows[r][1], QStringLiteral("خیابان ۱۲"));
            // Column 4 is F4, the age.
            QCOMPARE(rows[r][4], subject[2]);
        }
        QCOMPARE(rows[1][aas], QStringLiteral("7"));
        if (name.endsWith(QLatin1String(".xlsx")))
            QVERIFY(sheet.numeric[1][aas]);
    }

    // A caption of blanks or invisible marks names nothing: its column keeps its own name.
    void blankCaptionsKeepTheColumnName()
    {
        // F1 is blanks, F3 holds the non-joiner and a right-to-left mark, and F4 is a tab: all
        // three fall back to their field names. F6 " x " is kept with its blanks.
        env->exec(QStringLiteral("UPDATE Settings SET F1 = '   ', F3 = ?, F4 = ?, F6 = ' x '"),
                  {QStringLiteral("\u200c\u200f"), QStringLiteral("\t")});
        Exporter exporter(env->db);
        const QStringList header = exporter.headers();
        QCOMPARE(header.mid(1, 8), (QStringList{QStringLiteral("F1"), header[2], QStringLiteral("F3"),
                                                QStringLiteral("F4"), header[5], QStringLiteral(" x "), header[7],
                                                header[8]}));
        // F2 keeps the database's own caption, which must be visible and not the default.
        QVERIFY(!header[2].trimmed().isEmpty() && header[2] != QLatin1String("F2"));
        const QString path = QDir(out).filePath(QStringLiteral("h.csv"));
        QVERIFY2(exporter.write(path), qPrintable(exporter.lastError()));
        // The CSV header matches headers() for the first four fields.
        QCOMPARE(readBack(path).value(0).mid(1, 4), header.mid(1, 4));
    }

    // On a server whose codes compare by a language's rules, the file still lists them in
    // the order of their characters' code points, as from a file database, page after page.
    void serverOrderIsTheCodePoints_data()
    {
        QTest::addColumn<int>("pageRows");
        QTest::newRow("one page") << 1000;
        QTest::newRow("pages of two") << 2;
    }
    void serverOrderIsTheCodePoints()
    {
        QFETCH(int, pageRows);
        if (!env->isServer())
            QSKIP("a server's collation: the _server run");
        // Looks for a language collation by name. DESC puts und-x-icu first when the server has
        // it.
        QSqlQuery found = env->exec(QStringLiteral("SELECT collname FROM pg_collation WHERE collname IN "
                                                   "('und-x-icu', 'en-US-x-icu', 'en_US.utf8') ORDER BY collname DESC"));
        if (!found.next())
            QSKIP("the server has no language collation");
        const QString collation = found.value(0).toString();
        // The Code column of all four tables gets the collation, so both sorting and joins follow
        // it.
        for (const char* table : {"IDE", "AnswerAAS", "AnswerAPS", "AnswerMACR"})
            QVERIFY(env->exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN Code TYPE TEXT COLLATE \"%2\"")
                                  .arg(QLatin1String(table), collation))
                        .isActive());
        const QStringList codes{QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("A"),
                                QStringLiteral("a-2"), QStringLiteral("a1"), QStringLiteral("ب"), QStringLiteral("Z")};
        env->db.begin();
        for (const QString& code : codes)
            env->addSubject(code);
        QVERIFY(env->db.commit());
        QStringList byCodePoints = codes;
        // QString's sort compares UTF-16 units, which for these codes is the code-point order.
        std::sort(byCodePoints.begin(), byCodePoints.end());
        // The server's own order differs, or the case would prove nothing.
        QStringList serverOrder;
        for (QSqlQuery q = env->exec(QStringLiteral("SELECT Code FROM IDE ORDER BY Code")); q.next();)
            serverOrder << q.value(0).toString();
        QVERIFY(serverOrder != byCodePoints);

        const QString path = QDir(out).filePath(QStringLiteral("ordered.csv"));
        Exporter exporter(env->db);
        exporter.setPageRows(pageRows);
        QVERIFY2(exporter.write(path), qPrintable(exporter.lastError()));
        QStringList written;
        const QList<QStringList> rows = readBack(path);
        for (qsizetype r = 1; r < rows.size(); ++r)
            written << rows[r][0];
        QCOMPARE(written, byCodePoints);
    }

    // ---- The scoring window's button.
    void windowButton()
    {
        fill();
        auto* w = env->windows->show<FrmkLID>();
        auto* button = w->findChild<QPushButton*>(QStringLiteral("cmdExport"));
        QVERIFY(button && button->isVisible());
        QCOMPARE(button->text(), QStringLiteral("خروجي براي پژوهش"));
        // The button must be at least 8 pixels wider than its text.
        QVERIFY(button->fontMetrics().horizontalAdvance(button->text()) + 8 <= button->width());
        env->dialogs.clear();

        // Cancelled: nothing happens.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(env->dialogs.calls.size(), 1);
        QCOMPARE(env->dialogs.calls[0].kind, QStringLiteral("saveFile"));
        QCOMPARE(env->dialogs.calls[0].folder, env->context.dataFolder);
        QVERIFY(env->dialogs.calls[0].filter.contains(QLatin1String("*.csv")));
        QVERIFY(env->dialogs.calls[0].filter.contains(QLatin1String("*.xlsx")));
        QVERIFY(env->dialogs.calls[0].filter.contains(QLatin1String("*.sav")));
        QCOMPARE(entries(out), QStringList());

        // Written: a notice, and the file holds every subject.
        for (const char* name : {"w.csv", "w.xlsx", "w.sav"}) {
            env->dialogs.clear();
            // Queues the file name for the next save dialog to return.
            env->dialogs.files << QDir(out).filePath(QLatin1String(name));
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(env->dialogs.texts(QStringLiteral("message")), QStringList());
            QCOMPARE(env->dialogs.texts(QStringLiteral("notice")),
                     QStringList{QStringLiteral("اطلاعات 6 آزمودني با موفقيت در فايل ذخيره شد")});
            // Six subjects plus the header.
            QCOMPARE(readBack(QDir(out).filePath(QLatin1String(name))).size(), 7);
        }
        // A name without an extension is written as XLSX.
        env->dialogs.clear();
        env->dialogs.files << QDir(out).filePath(QStringLiteral("plain"));
        QTest::mouseClick(button, Qt::LeftButton);
        // The name without an extension is saved as plain.xlsx.
        QCOMPARE(readBack(QDir(out).filePath(QStringLiteral("plain.xlsx"))).size(), 7);

        // Refused: "خطا" with the cause, no notice, no file.
        const QStringList before = entries(out);
        for (const char* name : {"missing/w.csv", "w.txt"}) {
            env->dialogs.clear();
            env->dialogs.files << QDir(out).filePath(QLatin1String(name));
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(env->dialogs.texts(QStringLiteral("notice")), QStringList());
            const QList<ScriptedDialogs::Call>& calls = env->dialogs.calls;
            // Two dialogs appear: the save dialog, then the warning.
            QCOMPARE(calls.size(), 2);
            QCOMPARE(calls[1].title, QStringLiteral("خطا"));
            QCOMPARE(calls[1].icon, Dialogs::Icon::Warning);
            QVERIFY(calls[1].text.startsWith(QStringLiteral("خروجي براي پژوهش ساخته نشد\r\n")));
            // The folder case must mention "missing" and the .txt case "csv".
            QVERIFY2(calls[1].text.contains(QLatin1String(name[0] == 'm' ? "missing" : "csv")), qPrintable(calls[1].text));
            QCOMPARE(entries(out), before);
        }
    }

    // The progress box never comes up after the export has ended, over its result.
    void progressBoxGoneBeforeTheResult()
    {
        fill();
        auto* w = env->windows->show<FrmkLID>();
        env->dialogs.clear();
        env->dialogs.files << QDir(out).filePath(QStringLiteral("p.csv"));
        QStringList shownOverResult;
        // Looks for any visible QProgressDialog among the top-level windows.
        auto progressShown = [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (qobject_cast<QProgressDialog*>(top) && top->isVisible())
                    return true;
            return false;
        };
        env->dialogs.onCall = [&](const ScriptedDialogs::Call& call) {
            // The operator reads the result longer than the box waits before it shows itself.
            QTest::qWait(900);
            if (progressShown())
                shownOverResult << call.kind;
        };
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("cmdExport")), Qt::LeftButton);
        env->dialogs.onCall = nullptr;
        QCOMPARE(env->dialogs.texts(QStringLiteral("notice")),
                 QStringList{QStringLiteral("اطلاعات 6 آزمودني با موفقيت در فايل ذخيره شد")});
        QCOMPARE(shownOverResult, QStringList());
        // Waits another 700 ms after the result, so a box that would show itself late is caught.
        QTest::qWait(700);
        QVERIFY(!progressShown());
        // No progress dialog may remain as a child of the window.
        QVERIFY(w->findChildren<QProgressDialog*>().isEmpty());
    }

    // ---- The command.
    void command()
    {
        fill();
        // The command reads the database of the folder it stands in: a copy in the test's
        // program folder.
        const QString command = QDir(env->folder()).filePath(QStringLiteral("pelimora-export"));
        // PELIMORA_EXPORT_COMMAND is the path of the built command, copied next to the test's
        // database.
        QVERIFY(QFile::copy(QStringLiteral(PELIMORA_EXPORT_COMMAND), command));
        // The database's bytes are kept to show afterwards that the command did not write to it.
        const QByteArray database = fileBytes(env->databasePath());

        // Runs the command in out. When fileLimit is set, the child sets RLIMIT_FSIZE before it
        // starts. Returns the exit code (-1 on a crash) and standard error.
        auto run = [&](const QStringList& args, const QString& program = QString(), rlim_t fileLimit = 0) {
            QProcess p;
            p.setWorkingDirectory(out);
            if (fileLimit)
                p.setChildProcessModifier([fileLimit] {
                    rlimit limit{fileLimit, fileLimit};
                    setrlimit(RLIMIT_FSIZE, &limit);
                });
            p.start(program.isEmpty() ? command : program, args);
            if (!p.waitForFinished(60000))
                qWarning("the command did not finish");
            return std::make_pair(p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                                  QString::fromLocal8Bit(p.readAllStandardError()));
        };

        // While the program holds a write transaction open, the command still reads.
        QVERIFY(env->db.begin());
        // This update holds the write transaction open while the command runs. It is rolled back
        // afterwards.
        env->exec(QStringLiteral("UPDATE Theme SET Name = 'busy'"));
        auto [code, err] = run({QStringLiteral("all.csv")});
        env->db.rollback();
        QCOMPARE(code, 0);
        QCOMPARE(err, QString());
        Exporter exporter(env->db);
        const QString inProcess = QDir(out).filePath(QStringLiteral("same.csv"));
        QVERIFY(exporter.write(inProcess));
        // The command's CSV must be byte for byte the same as the in-process export.
        QCOMPARE(fileBytes(QDir(out).filePath(QStringLiteral("all.csv"))), fileBytes(inProcess));
        std::tie(code, err) = run({QStringLiteral("all.xlsx")});
        QCOMPARE(code, 0);
        // XLSX is compared by its cells read back, not by its bytes.
        QCOMPARE(readBack(QDir(out).filePath(QStringLiteral("all.xlsx"))), readBack(inProcess));
        std::tie(code, err) = run({QStringLiteral("all.sav")});
        QCOMPARE(code, 0);
        QCOMPARE(err, QString());
        const QList<QStringList> sav = readBack(QDir(out).filePath(QStringLiteral("all.sav")));
        QCOMPARE(sav.value(0), readBack(inProcess).value(0));
        // The .sav rows are compared with the in-process CSV rows after asSav.
        QCOMPARE(sav.mid(1), asSav(readBack(inProcess).mid(1)));
        QCOMPARE(fileBytes(env->databasePath()), database); // read only
        // The command must leave no journal file beside the database.
        QVERIFY(!QFileInfo::exists(env->databasePath() + QStringLiteral("-journal")));

        // Refusals: a status other than 0, a message, no file.
        QDir(out).mkpath(QStringLiteral("dir.xlsx"));
        const QStringList before = entries(out);
        struct Refusal
        {
            QStringList args;
            int status;
            const char* says;
        };
        // Status 2 is for usage and file-type errors, and 1 for targets that cannot be written.
        // The database failures below give 3.
        const QList<Refusal> refusals{
            {{}, 2, "usage"},
            {{QStringLiteral("a.csv"), QStringLiteral("b.csv")}, 2, "usage"},
            {{QStringLiteral("x.txt")}, 2, "unknown file type"},
            {{QStringLiteral("missing/x.csv")}, 1, "cannot write"},
            {{QStringLiteral("dir.xlsx")}, 1, "is a folder"},
        };
        for (const Refusal& r : refusals) {
            std::tie(code, err) = run(r.args);
            QVERIFY2(code == r.status, qPrintable(r.args.join(u' ') + QStringLiteral(": status %1").arg(code)));
            QVERIFY2(err.contains(QLatin1String(r.says)), qPrintable(err));
            QCOMPARE(entries(out), before);
        }

        // A write that fails half way (as on a full disk) is reported, not a crash, and
        // leaves nothing behind.
        for (const char* name : {"limited.csv", "limited.xlsx", "limited.sav"}) {
            // A 1024-byte file limit makes the write fail half way. It must exit with status 1 and
            // "cannot write", and leave nothing behind.
            std::tie(code, err) = run({QLatin1String(name)}, QString(), 1024);
            QVERIFY2(code == 1, qPrintable(QStringLiteral("%1: status %2 %3").arg(QLatin1String(name)).arg(code).arg(err)));
            QVERIFY2(err.contains(QLatin1String("cannot write")), qPrintable(err));
            QCOMPARE(entries(out), before);
        }

        // No database beside the command, and one that is not the program's.
        QTemporaryDir bare;
        // A copy in an empty folder has no database beside it. A junk Pelimora1.mdb is added next
        // to test the other status-3 case.
        const QString lone = QDir(bare.path()).filePath(QStringLiteral("pelimora-export"));
        QVERIFY(QFile::copy(command, lone));
        std::tie(code, err) = run({QStringLiteral("x.csv")}, lone);
        QCOMPARE(code, 3);
        QVERIFY2(err.contains(QLatin1String("no database")), qPrintable(err));
        QDir(bare.path()).mkpath(QStringLiteral("Pelimora1"));
        writeFile(QDir(bare.path()).filePath(QStringLiteral("Pelimora1/Pelimora1.mdb")), "not a database");
        std::tie(code, err) = run({QStringLiteral("x.csv")}, lone);
        QCOMPARE(code, 3);
        QVERIFY2(err.contains(QLatin1String("not a database")), qPrintable(err));
        QCOMPARE(entries(out), before);
    }

    // The command in a program folder whose server.ini names a server reads the server.
    void commandOnAServer()
    {
        if (!env->isServer())
            QSKIP("works on the suite's server: the _server run");
        fill();
        const QString command = QDir(env->folder()).filePath(QStringLiteral("pelimora-export"));
        QVERIFY(QFile::copy(QStringLiteral(PELIMORA_EXPORT_COMMAND), command));
        auto run = [&](const QString& name) {
            QProcess p;
            p.setWorkingDirectory(out);
            p.start(command, {name});
            if (!p.waitForFinished(60000))
                qWarning("the command did not finish");
            return std::make_pair(p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                                  QString::fromLocal8Bit(p.readAllStandardError()));
        };
        auto [code, err] = run(QStringLiteral("all.csv"));
        QCOMPARE(code, 0);
        QCOMPARE(err, QString());
        Exporter exporter(env->db);
        const QString inProcess = QDir(out).filePath(QStringLiteral("same.csv"));
        QVERIFY(exporter.write(inProcess));
        QCOMPARE(fileBytes(QDir(out).filePath(QStringLiteral("all.csv"))), fileBytes(inProcess));
        // A server run makes no database file.
        QVERIFY(!QFileInfo::exists(env->databasePath())); // no file is made or read

        // A server that refuses the login: status 3 and the server named.
        const QString ini = ServerSettings::filePathIn(env->folder());
        {
            QSettings s(ini, QSettings::IniFormat);
            s.setValue(QStringLiteral("server/password"), QStringLiteral("wrong"));
        }
        std::tie(code, err) = run(QStringLiteral("refused.csv"));
        QCOMPARE(code, 3);
        // The message must name the server by its display name.
        QVERIFY2(err.contains(env->db.server().displayName()), qPrintable(err));
        QVERIFY(!QFileInfo::exists(QDir(out).filePath(QStringLiteral("refused.csv"))));
    }
};

QTEST_MAIN(TestExport)
#include "tst_export.moc"
