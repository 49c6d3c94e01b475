/*
 * Cleans a typed subject code and finds the form under which it is stored. read trims blanks and
 * format marks from both ends and refuses an inner control character. It returns the code with 0-9
 * digits alongside the trimmed text as typed. storedCode tries up to three queries on the Code
 * column, each cheaper than the next: the exact text, then the three uniform digit forms, then,
 * only for Search::Thorough, a scan that rewrites every stored code's digits.
 */
#include "SubjectCode.h"

#include "Database.h"
#include "TextNumber.h"
#include "View.h"

#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>

namespace SubjectCode {

bool isBlankOrInvisible(QChar c)
{
    // Format characters (Cf) are the invisible marks: directional marks and embeddings,
    // joiners and non-joiners, zero-width space, word joiner, byte-order mark, soft hyphen.
    return c.isSpace() || c.category() == QChar::Other_Format;
}

Reading read(QStringView typed)
{
    // For example, RLM followed by "12" and a line break: from skips the mark to 1, to drops the
    // line break to 3, and the body is "12".
    qsizetype from = 0, to = typed.size();
    while (from < to && isBlankOrInvisible(typed[from]))
        ++from;
    while (to > from && isBlankOrInvisible(typed[to - 1]))
        --to;
    const QStringView body = typed.sliced(from, to - from);
    if (body.isEmpty())
        return {QString(), QString(), Fault::Empty};
    // Tabs and line breaks at the ends were trimmed as spaces, so any Other_Control character
    // found here is inside the code.
    for (QChar c : body)
        if (c.category() == QChar::Other_Control)
            return {QString(), QString(), Fault::ControlCharacter};
    return {asciiDigits(body), body.toString(), Fault::None};
}

QString controlCharacterNotice()
{
    return QStringLiteral("کد آزمودنی نویسه‌ای دارد که دیده نمی‌شود (مانند Tab یا رفتن به سطر بعد)؛ "
                          "کد را بدون آن دوباره بنویسید.");
}

QString refusal(Fault fault)
{
    // Fault::None breaks out of the switch and returns an empty notice.
    switch (fault) {
    case Fault::None:
        break;
    case Fault::Empty:
        return QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد");
    case Fault::ControlCharacter:
        return controlCharacterNotice();
    }
    return {};
}

QString prompt(const QString& ownLine)
{
    return QStringLiteral("کد آزمودني را وارد کنيد") + u'\n' + ownLine;
}

QString storedCode(Database& db, const QString& table, const QString& code, Search search)
{
    // Control characters are dropped first, as the view drops them on storing, so a pasted value
    // matches what was stored from it.
    const QString typed = View::storable(code);
    if (typed.isEmpty())
        return {};
    QSqlDatabase c = db.connection();
    QSqlDriver* driver = c.driver();
    if (!driver)
        return {};
    const QString column = db.quoted(QStringLiteral("Code"));
    const QString from = QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(column, db.quoted(table));
    // The driver's own quoting turns a text into an SQL literal, so every value is embedded in the
    // statement rather than bound.
    auto literal = [driver](const QString& text) {
        QSqlField field(QStringLiteral("v"), QMetaType(QMetaType::QString));
        field.setValue(text);
        return driver->formatValue(field);
    };
    QSqlQuery q(c);
    q.setForwardOnly(true);
    if (db.read(q, from + column + QStringLiteral(" = ") + literal(typed) + QStringLiteral(" LIMIT 1")) && q.next())
        return q.value(0).toString();
    // Only a code with digits can have been stored with other digits.
    const QString ascii = asciiDigits(typed);
    // Without a digit, the other forms would equal the text already tried.
    if (std::none_of(ascii.cbegin(), ascii.cend(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; }))
        return {};
    // Each 0-9 digit is shifted into the set starting at zero; for example "A12" with 0x06F0
    // becomes "A" followed by U+06F1 and U+06F2.
    auto written = [&ascii](char16_t zero) {
        QString out = ascii;
        for (QChar& ch : out)
            if (ch >= u'0' && ch <= u'9')
                ch = QChar(char16_t(zero + (ch.unicode() - u'0')));
        return out;
    };
    const QStringList values{literal(ascii), literal(written(0x06F0)), literal(written(0x0660))};
    // The CASE ranks the 0-9 form first, then the Persian form, then the Arabic-Indic form, so a
    // code stored in more than one of these returns the 0-9 one.
    if (db.read(q, from + column +
               QStringLiteral(" IN (%1) ORDER BY CASE %2 WHEN %3 THEN 0 WHEN %4 THEN 1 ELSE 2 END LIMIT 1")
                   .arg(values.join(QLatin1String(", ")), column, values[0], values[1])) &&
        q.next())
        return q.value(0).toString();
    if (search == Search::Indexed)
        return {};
    // Twenty nested REPLACE calls map each Persian and then each Arabic-Indic digit in the column
    // to 0-9. This finds codes that mix digit sets, but no index can serve it.
    QString expression = column;
    for (char16_t zero : {char16_t(0x06F0), char16_t(0x0660)})
        for (int d = 0; d < 10; ++d)
            expression = QStringLiteral("REPLACE(%1, %2, '%3')").arg(expression, literal(QChar(char16_t(zero + d)))).arg(d);
    // In the order of the codes' characters, so that the same one is found every time.
    const QString order = c.driverName() == QLatin1String("QPSQL") ? QStringLiteral(" COLLATE \"C\"") : QString();
    if (db.read(q, from + expression + QStringLiteral(" = ") + literal(ascii) + QStringLiteral(" ORDER BY ") + column +
               order + QStringLiteral(" LIMIT 1")) &&
        q.next())
        return q.value(0).toString();
    // Nothing matched, or a query could not be run.
    return {};
}

} // namespace SubjectCode
