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

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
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

} // namespace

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

    bool finish(QString* error) override
    {
        // The last buffered bytes are written here: QSaveFile's commit would take a short
        // write of them (a full disk, the file-size limit) for success and put a cut-off
        // file in place of the target.
        if (!m_file.flush() || m_file.error() != QFileDevice::NoError) {
            // A short write carries no error of the system's own.
            const QString why = m_file.errorString() == QLatin1String("Unknown error")
                                    ? QStringLiteral("the disk is full or the file too large")
                                    : m_file.errorString();
            *error = QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(m_file.fileName()), why);
            m_file.cancelWriting();
            return false;
        }
        if (!m_file.commit()) {
            *error = QStringLiteral("cannot write %1: %2")
                         .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString());
            return false;
        }
        return true;
    }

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

Exporter::Format Exporter::formatFor(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return Format::Csv;
    if (suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        return Format::Xlsx;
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
    case Format::Unknown: break;
    }
    m_lastError = QStringLiteral("unknown file type of %1: the name must end in .csv or .xlsx")
                      .arg(QDir::toNativeSeparators(path));
    return false;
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

    // Code orders as the database's bytes: SQLite compares text so by default; a server
    // with a language-aware default collation is asked for the byte order.
    const QString binary = c.driverName() == QLatin1String("QPSQL") ? QStringLiteral(" COLLATE \"C\"") : QString();
    const QString ide = table(Tables::IDE);
    const QString code = ide + u'.' + field(kCode) + binary;

    QStringList select{ide + u'.' + field(kCode)};
    for (int k = 1; k <= 8; ++k)
        select << ide + u'.' + field(QStringLiteral("F%1").arg(k));
    for (const ScaleInfo& s : kScales)
        select << ide + u'.' + field(QLatin1String(s.scoreColumn));
    QString joins;
    for (const ScaleInfo& s : kScales) {
        const QString answers = table(QLatin1String(s.answerTable));
        for (int i = 1; i <= s.items; ++i)
            select << answers + u'.' + field(QString::number(i));
        joins += QStringLiteral(" LEFT JOIN %1 ON %1.%2 = %3.%2").arg(answers, field(kCode), ide);
    }
    const QString base = QStringLiteral("SELECT %1 FROM %2%3").arg(select.join(QLatin1String(", ")), ide, joins);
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
        !next.prepare(base + QStringLiteral(" WHERE %1 > ?").arg(code) + page)) {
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
            q.bindValue(0, last);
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
