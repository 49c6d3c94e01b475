#include "Exporter.h"

#include "Database.h"
#include "Scales.h"
#include "SubjectCode.h"
#include "TextNumber.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <readstat.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCode = QStringLiteral("Code");

QString osError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A refusal that would otherwise come only after the whole file was written.
bool refuseFolderTarget(const QString& path, QString* error)
{
    if (QFileInfo(path).isDir()) {
        *error = QStringLiteral("%1 is a folder").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

// Scores and answers go into number cells when they are the plain decimal text of a
// whole number ("0", "7", "12"); any other stored text ("07", " 1", "x") stays text, so
// that every value reads back exactly as stored.
bool plainNumber(const QString& s, double* value)
{
    const qsizetype n = s.size();
    if (n == 0 || n > 15)
        return false;
    qsizetype i = s[0] == u'-' ? 1 : 0;
    if (i == n || (s[i] == u'0' && n - i > 1) || (i == 1 && s == QLatin1String("-0")))
        return false;
    for (qsizetype k = i; k < n; ++k)
        if (s[k] < u'0' || s[k] > u'9')
            return false;
    *value = double(s.toLongLong());
    return true;
}

// A number stored with Persian or Arabic-Indic digits (an age typed before digits were
// stored as 0-9) is written in 0-9, so that a column holds its numbers one way; any
// other text stays as stored.
QString numberInAsciiDigits(const QString& s)
{
    if (!hasOtherDigits(s))
        return s;
    const QString ascii = asciiDigits(s);
    qsizetype i = ascii.startsWith(u'-') ? 1 : 0;
    bool digits = false, point = false;
    for (; i < ascii.size(); ++i) {
        const QChar c = ascii[i];
        if (c >= u'0' && c <= u'9')
            digits = true;
        else if (c == u'.' && digits && !point)
            point = true;
        else
            return s;
    }
    return digits && !ascii.endsWith(u'.') ? ascii : s;
}

// RFC 4180: a field holding a comma, a double quote or a line break is quoted, with its
// double quotes doubled.
void appendCsvField(QString& line, const QString& value)
{
    bool quote = false;
    for (QChar c : value)
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n') {
            quote = true;
            break;
        }
    if (!quote) {
        line += value;
        return;
    }
    line += u'"';
    for (QChar c : value) {
        if (c == u'"')
            line += u'"';
        line += c;
    }
    line += u'"';
}

// A spreadsheet reads "_xHHHH_" in a text as the character HHHH (that is how control
// characters are kept); stored text that holds such a sequence itself has its underscore
// written as "_x005F_" so that it reads back unchanged.
QByteArray cellText(const QString& value)
{
    if (!value.contains(QLatin1String("_x"), Qt::CaseInsensitive))
        return value.toUtf8();
    static const QRegularExpression escape(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString text = value;
    text.replace(escape, QStringLiteral("_x005F_\\1"));
    return text.toUtf8();
}


// The last buffered bytes of a QSaveFile are written before it is committed: its commit
// would take a short write of them (a full disk, the file-size limit) for success and put
// a cut-off file in place of the target.
bool commitSaveFile(QSaveFile& file, QString* error)
{
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        // A short write carries no error of the system's own.
        const QString why = file.errorString() == QLatin1String("Unknown error")
                                ? QStringLiteral("the disk is full or the file too large")
                                : file.errorString();
        *error = QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(file.fileName()), why);
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = QStringLiteral("cannot write %1: %2")
                     .arg(QDir::toNativeSeparators(file.fileName()), file.errorString());
        return false;
    }
    return true;
}

// ---- SPSS system files.

constexpr int kSpssMaxText = 32767; // bytes of one text value
constexpr int kSpssMaxLabel = 256;  // bytes of a variable label
constexpr int kSpssMaxName = 64;    // bytes of a variable name

// The answer coding, as the test window stores it.
const char* const kTrueLabel = "درست";
const char* const kFalseLabel = "غلط";

// A valid SPSS name in Latin letters: a letter, then letters, digits and . _ @ # $, not
// ending in . or _, at most 64 characters, no reserved word.
bool validSpssName(const QString& name)
{
    auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (name.isEmpty() || name.size() > kSpssMaxName || !letter(name[0]))
        return false;
    for (QChar c : name)
        if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'.' && c != u'_' && c != u'@' && c != u'#' && c != u'$')
            return false;
    if (name.endsWith(u'.') || name.endsWith(u'_'))
        return false;
    for (const char* word : {"ALL", "AND", "BY", "EQ", "GE", "GT", "LE", "LT", "NE", "NOT", "OR", "TO", "WITH"})
        if (name.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

// ReadStat fills the file's 8-byte name field of a variable with the first 8 characters
// of its name in capitals, and names the further 255-byte pieces of a long text by the
// first 5 and the piece's number (1, 2, ...). Readers want those names distinct.
QString shortSpssName(const QString& name)
{
    return name.left(8).toUpper();
}

bool isPieceOf(const QString& shortName, const QString& textVariable)
{
    const QString stem = shortSpssName(textVariable).left(5);
    if (shortName.size() <= stem.size() || !shortName.startsWith(stem))
        return false;
    for (qsizetype i = stem.size(); i < shortName.size(); ++i)
        if (shortName[i] < u'0' || shortName[i] > u'9')
            return false;
    return true;
}

// The UTF-8 bytes of a text, cut at a character boundary to at most max bytes.
QByteArray utf8Prefix(const QString& text, qsizetype max)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= max)
        return bytes;
    qsizetype n = max;
    while (n > 0 && (uchar(bytes[n]) & 0xC0) == 0x80)
        --n;
    bytes.truncate(n);
    return bytes;
}

enum class Cell { Empty, Number, NotANumber };

// A score or an answer as a number: empty (or only blanks) is no value; otherwise the
// text must be a whole number in decimal digits ("7", "07", " 1", "2.0").
Cell wholeNumber(const QString& s, double* value)
{
    qsizetype begin = 0, end = s.size();
    while (begin < end && (s[begin] == u' ' || s[begin] == u'\t'))
        ++begin;
    while (end > begin && (s[end - 1] == u' ' || s[end - 1] == u'\t'))
        --end;
    if (begin == end)
        return Cell::Empty;
    qsizetype i = begin;
    if (s[i] == u'+' || s[i] == u'-')
        ++i;
    qsizetype digits = 0;
    bool point = false;
    for (; i < end; ++i) {
        if (s[i] >= u'0' && s[i] <= u'9')
            ++digits;
        else if (s[i] == u'.' && !point)
            point = true;
        else
            return Cell::NotANumber;
    }
    if (digits == 0)
        return Cell::NotANumber;
    bool ok = false;
    const double v = QStringView(s).mid(begin, end - begin).toString().toDouble(&ok);
    if (!ok || std::floor(v) != v || std::fabs(v) > 1e15)
        return Cell::NotANumber;
    *value = v == 0 ? 0.0 : v; // no negative zero
    return Cell::Number;
}

} // namespace

// The number of subjects and the widths in bytes of Code and F1..F8 (each at least 1),
// measured before a .sav file is begun: the format declares both before the first row.
struct Exporter::TextWidths
{
    qint64 rows = 0;
    std::array<int, Exporter::kTextColumns> bytes{};
};

class Exporter::Sink
{
public:
    virtual ~Sink() = default;
    virtual bool begin(const QStringList& headers, QString* error) = 0;
    virtual bool row(const QStringList& values, QString* error) = 0;
    // Completes the file and puts it in place of the target.
    virtual bool finish(QString* error) = 0;
};

// CSV through QSaveFile: UTF-8 with a byte-order mark, CRLF line ends.
class Exporter::CsvSink : public Exporter::Sink
{
public:
    explicit CsvSink(const QString& path) : m_file(path) { m_file.setDirectWriteFallback(false); }

    bool begin(const QStringList& headers, QString* error) override
    {
        if (!refuseFolderTarget(m_file.fileName(), error))
            return false;
        if (!m_file.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write %1: %2")
                         .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString());
            return false;
        }
        m_line = QByteArray("\xEF\xBB\xBF");
        return row(headers, error);
    }

    bool row(const QStringList& values, QString* error) override
    {
        m_text.clear();
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i)
                m_text += u',';
            appendCsvField(m_text, values[i]);
        }
        m_text += QLatin1String("\r\n");
        m_line += m_text.toUtf8();
        const bool ok = m_file.write(m_line) == m_line.size();
        m_line.clear();
        if (!ok)
            *error = QStringLiteral("cannot write %1: %2")
                         .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString());
        return ok;
    }

    bool finish(QString* error) override { return commitSaveFile(m_file, error); }

private:
    QSaveFile m_file; // discards its temporary file unless committed
    QString m_text;
    QByteArray m_line;
};

// XLSX through libxlsxwriter in its constant-memory mode (each row goes to the library's
// own temporary file as soon as the next one starts), written under a temporary name in
// the target's folder and renamed over the target when complete.
class Exporter::XlsxSink : public Exporter::Sink
{
public:
    explicit XlsxSink(const QString& path) : m_target(path) {}

    ~XlsxSink() override
    {
        if (m_workbook)
            lxw_workbook_free(m_workbook);
        if (!m_temp.isEmpty())
            QFile::remove(m_temp);
    }

    bool begin(const QStringList& headers, QString* error) override
    {
        if (!refuseFolderTarget(m_target, error))
            return false;
        const QFileInfo target(m_target);
        {
            QTemporaryFile reserve(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
            reserve.setAutoRemove(false);
            if (!reserve.open()) {
                *error = QStringLiteral("cannot write %1: %2")
                             .arg(QDir::toNativeSeparators(m_target), reserve.errorString());
                return false;
            }
            m_temp = reserve.fileName();
        }
        // The library keeps the rows in a working file of its own until the end; it goes
        // in the target's folder, where the finished file must fit as well.
        m_folder = target.absolutePath();
        m_tmpdir = QFile::encodeName(m_folder);
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_tmpdir.data();
        m_workbook = workbook_new_opt(QFile::encodeName(m_temp).constData(), &options);
        if (!m_workbook) {
            *error = QStringLiteral("cannot start the spreadsheet %1").arg(QDir::toNativeSeparators(m_target));
            return false;
        }
        m_sheet = workbook_add_worksheet(m_workbook, "Pelimora");
        if (!m_sheet) {
            *error = QStringLiteral("cannot start the spreadsheet %1").arg(QDir::toNativeSeparators(m_target));
            return false;
        }
        worksheet_right_to_left(m_sheet);
        worksheet_freeze_panes(m_sheet, 1, 0);
        lxw_format* bold = workbook_add_format(m_workbook);
        format_set_bold(bold);
        for (qsizetype c = 0; c < headers.size(); ++c) {
            const lxw_error e =
                worksheet_write_string(m_sheet, 0, lxw_col_t(c), cellText(headers[c]).constData(), bold);
            if (e != LXW_NO_ERROR)
                return cellFailed(e, headers[c], headers[c], error);
        }
        m_headers = headers;
        return true;
    }

    bool row(const QStringList& values, QString* error) override
    {
        ++m_row;
        if (m_row >= LXW_ROW_MAX) {
            *error = QStringLiteral("more subjects than one spreadsheet holds (%1 rows)").arg(LXW_ROW_MAX - 1);
            return false;
        }
        for (qsizetype c = 0; c < values.size(); ++c) {
            const QString& v = values[c];
            if (v.isEmpty())
                continue;
            double number = 0;
            const lxw_error e = c >= kTextColumns && plainNumber(v, &number)
                                    ? worksheet_write_number(m_sheet, m_row, lxw_col_t(c), number, nullptr)
                                    : worksheet_write_string(m_sheet, m_row, lxw_col_t(c), cellText(v).constData(), nullptr);
            if (e != LXW_NO_ERROR)
                return cellFailed(e, values[0], m_headers.value(c), error);
        }
        return workingFileOk(error);
    }

    bool finish(QString* error) override
    {
        // The library does not check its writes to the working file, neither while rows
        // come nor when it copies them into the sheet at the end: a full disk would give a
        // damaged sheet reported as written. So the working file is checked here, and the
        // end is not begun without room for the copy and the finished file.
        FILE* rows = m_sheet->optimize_tmpfile;
        if (rows && std::fflush(rows) != 0) {
            *error = QStringLiteral("cannot write in %1: %2").arg(QDir::toNativeSeparators(m_folder), osError());
            return false;
        }
        if (!workingFileOk(error))
            return false;
        const qint64 size = rows ? qint64(ftello(rows)) : 0;
        const qint64 needed = 2 * size + (1 << 20);
        const qint64 available = QStorageInfo(m_folder).bytesAvailable();
        if (available >= 0 && available < needed) {
            *error = QStringLiteral("not enough free space in %1 (about %2 MB needed)")
                         .arg(QDir::toNativeSeparators(m_folder))
                         .arg((needed >> 20) + 1);
            return false;
        }
        errno = 0;
        const lxw_error e = workbook_close(m_workbook); // frees the workbook
        m_workbook = nullptr;
        if (e != LXW_NO_ERROR) {
            *error = QStringLiteral("cannot write %1: %2%3")
                         .arg(QDir::toNativeSeparators(m_target), QString::fromUtf8(lxw_strerror(e)),
                              errno ? QStringLiteral(" (%1)").arg(osError()) : QString());
            return false;
        }
        // The finished file reaches the disk before it takes the target's name, with the
        // permissions an earlier file of that name had, or those of a new file.
        const QByteArray temp = QFile::encodeName(m_temp);
        const int fd = ::open(temp.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            *error = QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(m_target), osError());
            return false;
        }
        struct stat existing;
        mode_t mode;
        if (::stat(QFile::encodeName(m_target).constData(), &existing) == 0) {
            mode = existing.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        const bool synced = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
        const QString syncError = synced ? QString() : osError();
        ::close(fd);
        if (!synced) {
            *error = QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(m_target), syncError);
            return false;
        }
        if (std::rename(temp.constData(), QFile::encodeName(m_target).constData()) != 0) {
            *error = QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(m_target), osError());
            return false;
        }
        m_temp.clear();
        return true;
    }

private:
    bool workingFileOk(QString* error)
    {
        if (m_sheet->optimize_tmpfile && std::ferror(m_sheet->optimize_tmpfile)) {
            *error = QStringLiteral("cannot write in %1: the disk is full or the file too large")
                         .arg(QDir::toNativeSeparators(m_folder));
            return false;
        }
        return true;
    }

    bool cellFailed(lxw_error e, const QString& code, const QString& column, QString* error)
    {
        if (e == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
            *error = QStringLiteral("the value of %1 for subject %2 is longer than a spreadsheet cell holds")
                         .arg(column, code);
        else
            *error = QStringLiteral("cannot write %1: %2")
                         .arg(QDir::toNativeSeparators(m_target), QString::fromUtf8(lxw_strerror(e)));
        return false;
    }

    QString m_target;
    QString m_folder;
    QByteArray m_tmpdir;
    QString m_temp; // the file being written; removed unless it became the target
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_row_t m_row = 0;
    QStringList m_headers;
};

// SPSS system file through ReadStat, row-compressed, into a QSaveFile (written beside the
// target, synced and renamed over it when complete). The format declares the number of
// rows and the width of every text variable before the first row: a row beyond the
// number measured, a value wider than measured or fewer rows at the end mean the
// subjects changed since they were measured, and changedMeanwhile() asks for another pass.
class Exporter::SavSink : public Exporter::Sink
{
public:
    SavSink(const QString& path, const TextWidths& widths) : m_file(path), m_widths(widths)
    {
        m_file.setDirectWriteFallback(false);
        for (int& w : m_widths.bytes)
            w = std::clamp(w, 1, kSpssMaxText);
    }

    ~SavSink() override
    {
        if (m_writer)
            readstat_writer_free(m_writer);
    }

    bool changedMeanwhile() const { return m_changed; }
    // The widths with every wider value met in this pass.
    const TextWidths& widths() const { return m_widths; }

    bool begin(const QStringList& headers, QString* error) override
    {
        if (!refuseFolderTarget(m_file.fileName(), error))
            return false;
        if (m_widths.rows > INT_MAX) {
            *error = QStringLiteral("more subjects than an SPSS file holds (%1)").arg(INT_MAX);
            return false;
        }
        if (!m_file.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write %1: %2")
                         .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString());
            return false;
        }
        m_writer = readstat_writer_init();
        readstat_set_data_writer(m_writer, &SavSink::writeBytes);
        readstat_writer_set_compression(m_writer, READSTAT_COMPRESS_ROWS);
        readstat_writer_set_file_label(m_writer, "Pelimora");
        readstat_label_set_t* answers = readstat_add_label_set(m_writer, READSTAT_TYPE_DOUBLE, "answer");
        readstat_label_double_value(answers, 1, kTrueLabel);
        readstat_label_double_value(answers, 2, kFalseLabel);

        m_headers = headers;
        m_names = spssNames(headers);
        m_variables.clear();
        for (qsizetype c = 0; c < headers.size(); ++c) {
            const QByteArray name = m_names[c].toUtf8();
            readstat_variable_t* v = nullptr;
            if (c < kTextColumns) {
                const int width = m_widths.bytes[size_t(c)];
                v = readstat_add_variable(m_writer, name.constData(), READSTAT_TYPE_STRING, size_t(width));
                // The format's width is the variable's (left out, it would be the width
                // rounded up to whole 8-byte units, which readers refuse).
                readstat_variable_set_format(v, QByteArray("A" + QByteArray::number(width)).constData());
                readstat_variable_set_measure(v, READSTAT_MEASURE_NOMINAL);
                readstat_variable_set_display_width(v, std::clamp(width, 8, 40));
                // F1..F8 carry the clinic's caption; a field without one has none.
                if (c > 0 && headers[c] != QStringLiteral("F%1").arg(c))
                    readstat_variable_set_label(v, utf8Prefix(headers[c], kSpssMaxLabel).constData());
            } else {
                v = readstat_add_variable(m_writer, name.constData(), READSTAT_TYPE_DOUBLE, 0);
                readstat_variable_set_format(v, "F8.0");
                readstat_variable_set_display_width(v, 8);
                if (c < kTextColumns + qsizetype(kScales.size())) {
                    readstat_variable_set_measure(v, READSTAT_MEASURE_SCALE);
                } else {
                    readstat_variable_set_measure(v, READSTAT_MEASURE_NOMINAL);
                    readstat_variable_set_label_set(v, answers);
                }
            }
            m_variables.push_back(v);
        }
        readstat_error_t e = readstat_begin_writing_sav(m_writer, this, long(m_widths.rows));
        for (qsizetype c = 0; e == READSTAT_OK && c < m_variables.size(); ++c) {
            e = readstat_validate_variable(m_writer, m_variables[c]);
            if (e != READSTAT_OK) {
                *error = QStringLiteral("cannot write the variable %1: %2")
                             .arg(m_names[c], QString::fromUtf8(readstat_error_message(e)));
                return false;
            }
        }
        if (e == READSTAT_OK)
            e = readstat_validate_metadata(m_writer);
        return e == READSTAT_OK || failed(e, error);
    }

    bool row(const QStringList& values, QString* error) override
    {
        if (++m_rows > m_widths.rows)
            return changed(error);
        readstat_error_t e = readstat_begin_row(m_writer);
        if (e != READSTAT_OK)
            return failed(e, error);
        for (int c = 0; c < kTextColumns; ++c) {
            m_text = values[c].toUtf8();
            if (m_text.size() > m_widths.bytes[size_t(c)]) {
                if (m_text.size() > kSpssMaxText) {
                    *error = QStringLiteral("the value of %1 for subject %2 is longer than an SPSS text holds (%3 bytes)")
                                 .arg(m_headers.value(c), values[0])
                                 .arg(kSpssMaxText);
                    return false;
                }
                m_widths.bytes[size_t(c)] = int(m_text.size());
                return changed(error);
            }
            e = readstat_insert_string_value(m_writer, m_variables[c], m_text.constData());
            if (e != READSTAT_OK)
                return failed(e, error);
        }
        for (qsizetype c = kTextColumns; c < values.size(); ++c) {
            double number = 0;
            switch (wholeNumber(values[c], &number)) {
            case Cell::Empty: e = readstat_insert_missing_value(m_writer, m_variables[c]); break;
            case Cell::Number: e = readstat_insert_double_value(m_writer, m_variables[c], number); break;
            case Cell::NotANumber:
                *error = QStringLiteral("%1 of subject %2 is \"%3\", not a whole number: an SPSS file holds only "
                                        "numbers there (CSV and XLSX keep it as stored)")
                             .arg(m_names.value(c), values[0], values[c]);
                return false;
            }
            if (e != READSTAT_OK)
                return failed(e, error);
        }
        e = readstat_end_row(m_writer);
        return e == READSTAT_OK || failed(e, error);
    }

    bool finish(QString* error) override
    {
        if (m_rows != m_widths.rows)
            return changed(error);
        const readstat_error_t e = readstat_end_writing(m_writer);
        if (e != READSTAT_OK)
            return failed(e, error);
        return commitSaveFile(m_file, error);
    }

private:
    // ReadStat takes fewer bytes than asked for as a failed write (a negative count it
    // would take for a huge one).
    static ssize_t writeBytes(const void* data, size_t len, void* ctx)
    {
        auto* self = static_cast<SavSink*>(ctx);
        const qint64 n = self->m_file.write(static_cast<const char*>(data), qint64(len));
        return n < 0 ? 0 : ssize_t(n);
    }

    bool changed(QString* error)
    {
        m_changed = true;
        *error = QStringLiteral("the subjects changed while they were being written");
        return false;
    }

    bool failed(readstat_error_t e, QString* error)
    {
        QString why = QString::fromUtf8(readstat_error_message(e));
        if (e == READSTAT_ERROR_WRITE)
            why = m_file.error() == QFileDevice::NoError || m_file.errorString() == QLatin1String("Unknown error")
                      ? QStringLiteral("the disk is full or the file too large")
                      : m_file.errorString();
        *error = QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(m_file.fileName()), why);
        return false;
    }

    QSaveFile m_file; // discards its temporary file unless committed
    TextWidths m_widths;
    readstat_writer_t* m_writer = nullptr;
    QList<readstat_variable_t*> m_variables;
    QStringList m_headers;
    QStringList m_names;
    QByteArray m_text;
    qint64 m_rows = 0;
    bool m_changed = false;
};

Exporter::Format Exporter::formatFor(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return Format::Csv;
    if (suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        return Format::Xlsx;
    if (suffix.compare(QLatin1String("sav"), Qt::CaseInsensitive) == 0)
        return Format::Sav;
    return Format::Unknown;
}

Exporter::Exporter(Database& db) : m_db(db) {}

QStringList Exporter::headers()
{
    QStringList out{kCode};
    QSqlDatabase c = m_db.connection();
    const QSqlDriver* driver = c.driver();
    QStringList columns;
    for (int k = 1; k <= 8; ++k)
        columns << driver->escapeIdentifier(QStringLiteral("F%1").arg(k), QSqlDriver::FieldName);
    QSqlQuery q(c);
    q.setForwardOnly(true);
    const bool read = q.exec(QStringLiteral("SELECT %1 FROM %2 LIMIT 1")
                                 .arg(columns.join(QLatin1String(", ")),
                                      driver->escapeIdentifier(Tables::Settings, QSqlDriver::TableName)));
    if (!read)
        m_lastError = QStringLiteral("cannot read the field captions: %1").arg(q.lastError().text());
    const bool has = read && q.next();
    for (int k = 1; k <= 8; ++k) {
        const QString caption = has ? q.value(k - 1).toString() : QString();
        // A caption of blanks or invisible marks shows nothing: the column keeps its name.
        const bool blank = std::all_of(caption.cbegin(), caption.cend(), SubjectCode::isBlankOrInvisible);
        out << (blank ? QStringLiteral("F%1").arg(k) : caption);
    }
    for (const ScaleInfo& s : kScales)
        out << QLatin1String(s.scoreColumn);
    for (const ScaleInfo& s : kScales)
        for (int i = 1; i <= s.items; ++i)
            out << QStringLiteral("%1_%2").arg(QLatin1String(s.scoreColumn)).arg(i);
    return out;
}

bool Exporter::write(const QString& path, const Progress& progress)
{
    m_lastError.clear();
    m_cancelled = false;
    m_rows = 0;
    switch (formatFor(path)) {
    case Format::Csv: {
        CsvSink sink(path);
        return run(sink, progress);
    }
    case Format::Xlsx: {
        XlsxSink sink(path);
        return run(sink, progress);
    }
    case Format::Sav: return writeSav(path, progress);
    case Format::Unknown: break;
    }
    m_lastError = QStringLiteral("unknown file type of %1: the name must end in .csv, .xlsx or .sav")
                      .arg(QDir::toNativeSeparators(path));
    return false;
}

QStringList Exporter::spssNames(const QStringList& headers)
{
    QStringList names = headers;
    const qsizetype fields = std::min<qsizetype>(8, headers.size() - 1);
    for (int k = 1; k <= fields; ++k)
        names[k] = QStringLiteral("F%1").arg(k);
    for (int k = 1; k <= fields; ++k) {
        const QString& caption = headers[k];
        if (!validSpssName(caption))
            continue;
        const QString mine = shortSpssName(caption);
        bool free = true;
        for (qsizetype j = 0; free && j < names.size(); ++j) {
            if (j == k)
                continue;
            const QString theirs = shortSpssName(names[j]);
            free = theirs != mine && !isPieceOf(theirs, caption) && !(j < kTextColumns && isPieceOf(mine, names[j]));
        }
        if (free)
            names[k] = caption;
    }
    return names;
}

bool Exporter::measureText(TextWidths* widths)
{
    QSqlDatabase c = m_db.connection();
    if (!c.isOpen()) {
        m_lastError = QStringLiteral("the database is not open");
        return false;
    }
    const QSqlDriver* driver = c.driver();
    // Bytes of the UTF-8 text: SQLite counts a text cast to a blob so.
    const QString length = c.driverName() == QLatin1String("QPSQL") ? QStringLiteral("MAX(octet_length(%1))")
                                                                     : QStringLiteral("MAX(length(CAST(%1 AS BLOB)))");
    QStringList select{QStringLiteral("COUNT(*)"), length.arg(driver->escapeIdentifier(kCode, QSqlDriver::FieldName))};
    for (int k = 1; k <= 8; ++k)
        select << length.arg(driver->escapeIdentifier(QStringLiteral("F%1").arg(k), QSqlDriver::FieldName));
    QSqlQuery q(c);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2")
                    .arg(select.join(QLatin1String(", ")),
                         driver->escapeIdentifier(Tables::IDE, QSqlDriver::TableName))) ||
        !q.next()) {
        m_lastError = QStringLiteral("cannot read the subjects: %1").arg(q.lastError().text());
        return false;
    }
    widths->rows = q.value(0).toLongLong();
    for (int i = 0; i < kTextColumns; ++i)
        widths->bytes[size_t(i)] = std::max({widths->bytes[size_t(i)], q.value(i + 1).toInt(), 1});
    return true;
}

bool Exporter::writeSav(const QString& path, const Progress& progress)
{
    // Subjects stored or removed on the program's side between the measuring and the last
    // page (a file database is read a page at a time) make the pass start again with
    // fresh figures.
    TextWidths widths;
    constexpr int kPasses = 3;
    for (int pass = 1;; ++pass) {
        if (!measureText(&widths))
            return false;
        SavSink sink(path, widths);
        m_rows = 0;
        if (run(sink, progress))
            return true;
        if (m_cancelled || !sink.changedMeanwhile())
            return false;
        if (pass == kPasses) {
            m_lastError = QStringLiteral("the subjects changed while they were being written, %1 times over: "
                                         "export again")
                              .arg(kPasses);
            return false;
        }
        widths = sink.widths();
        m_lastError.clear();
    }
}

bool Exporter::run(Sink& sink, const Progress& progress)
{
    QSqlDatabase c = m_db.connection();
    if (!c.isOpen()) {
        m_lastError = QStringLiteral("the database is not open");
        return false;
    }
    const QSqlDriver* driver = c.driver();
    auto table = [driver](const QString& name) { return driver->escapeIdentifier(name, QSqlDriver::TableName); };
    auto field = [driver](const QString& name) { return driver->escapeIdentifier(name, QSqlDriver::FieldName); };

    const QStringList header = headers();
    if (!m_lastError.isEmpty())
        return false;

    // Code orders as the database's bytes: SQLite compares text so by default, and so does
    // a server whose codes have the C collation (a database made with the C locale, as the
    // README makes it), whose index of the codes then serves every page. One with a
    // language-aware collation is asked for the byte order, which its index cannot give:
    // each page is then sorted.
    const QString ide = table(Tables::IDE);
    QString binary;
    if (c.driverName() == QLatin1String("QPSQL")) {
        QSqlQuery collation(c);
        const bool byteOrder =
            collation.exec(QStringLiteral(
                "SELECT COALESCE(NULLIF(c.collname, 'default'), d.datcollate) FROM pg_attribute a "
                "LEFT JOIN pg_collation c ON c.oid = a.attcollation "
                "JOIN pg_database d ON d.datname = current_database() "
                "WHERE a.attrelid = to_regclass('%1') AND a.attname = 'Code'")
                               .arg(ide)) &&
            collation.next() &&
            (collation.value(0).toString() == QLatin1String("C") || collation.value(0).toString() == QLatin1String("POSIX"));
        if (!byteOrder)
            binary = QStringLiteral(" COLLATE \"C\"");
    }
    const QString code = ide + u'.' + field(kCode) + binary;

    QStringList select{ide + u'.' + field(kCode)};
    for (int k = 1; k <= 8; ++k)
        select << ide + u'.' + field(QStringLiteral("F%1").arg(k));
    for (const ScaleInfo& s : kScales)
        select << ide + u'.' + field(QLatin1String(s.scoreColumn));
    // After the first page, each answer table is read from the last code on as well: the
    // server then starts every table's index at the page (instead of merging each from its
    // first row, which made the pages slower the further they were).
    QString joins, joinsAfter;
    for (const ScaleInfo& s : kScales) {
        const QString answers = table(QLatin1String(s.answerTable));
        for (int i = 1; i <= s.items; ++i)
            select << answers + u'.' + field(QString::number(i));
        const QString join = QStringLiteral(" LEFT JOIN %1 ON %1.%2 = %3.%2").arg(answers, field(kCode), ide);
        joins += join;
        joinsAfter += join + QStringLiteral(" AND %1.%2%3 > ?").arg(answers, field(kCode), binary);
    }
    const int keyMarks = int(kScales.size()) + 1; // the answer tables' and IDE's
    const QString columnList = select.join(QLatin1String(", "));
    const QString base = QStringLiteral("SELECT %1 FROM %2%3").arg(columnList, ide, joins);
    const QString baseAfter = QStringLiteral("SELECT %1 FROM %2%3").arg(columnList, ide, joinsAfter);
    const QString page = QStringLiteral(" ORDER BY %1 LIMIT %2").arg(code).arg(m_pageRows);

    qint64 total = 0;
    {
        QSqlQuery count(c);
        if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(ide)) || !count.next()) {
            m_lastError = QStringLiteral("cannot read the subjects: %1").arg(count.lastError().text());
            return false;
        }
        total = count.value(0).toLongLong();
    }

    if (!sink.begin(header, &m_lastError))
        return false;

    // Page after page by the last code read: each page is a short reading of its own, so
    // the program's writes to a file database wait at most for one page.
    QSqlQuery first(c), next(c);
    first.setForwardOnly(true);
    next.setForwardOnly(true);
    if (!first.prepare(base + page) ||
        !next.prepare(baseAfter + QStringLiteral(" WHERE %1 > ?").arg(code) + page)) {
        const QSqlError e = first.lastError().isValid() ? first.lastError() : next.lastError();
        m_lastError = QStringLiteral("cannot read the subjects: %1").arg(e.text());
        return false;
    }
    const int columns = int(select.size());
    QStringList values;
    values.reserve(columns);
    QString last;
    for (bool isFirst = true;; isFirst = false) {
        QSqlQuery& q = isFirst ? first : next;
        if (!isFirst)
            for (int k = 0; k < keyMarks; ++k)
                q.bindValue(k, last);
        if (!q.exec()) {
            m_lastError = QStringLiteral("cannot read the subjects: %1").arg(q.lastError().text());
            return false;
        }
        int n = 0;
        while (q.next()) {
            values.clear();
            values << q.value(0).toString(); // the code, as stored: it names the subject
            for (int i = 1; i < columns; ++i)
                values << numberInAsciiDigits(q.value(i).toString());
            if (!isFirst && n == 0 && values[0] == last) {
                m_lastError = QStringLiteral("cannot read the subjects: the code %1 does not order").arg(last);
                return false;
            }
            if (!sink.row(values, &m_lastError))
                return false;
            last = values[0];
            ++n;
            ++m_rows;
        }
        if (q.lastError().isValid()) {
            m_lastError = QStringLiteral("cannot read the subjects: %1").arg(q.lastError().text());
            return false;
        }
        q.finish();
        if (progress && !progress(m_rows, std::max(total, m_rows))) {
            m_cancelled = true;
            m_lastError = QStringLiteral("cancelled");
            return false;
        }
        if (n < m_pageRows)
            break;
    }
    return sink.finish(&m_lastError);
}
