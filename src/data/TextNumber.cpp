#include "TextNumber.h"

#include <QString>

#include <cmath>

double leadingNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Only spaces and tabs are skipped, not other blanks.
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    bool digits = false;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        ++i;
        digits = true;
    }
    if (i < n && text[i] == u'.') {
        qsizetype j = i + 1;
        bool fraction = false;
        while (j < n && text[j] >= u'0' && text[j] <= u'9') {
            ++j;
            fraction = true;
        }
        // The point joins the number only with a digit on at least one side: "5." reads 5, "-.5"
        // reads -0.5, and "." or "+" alone read 0.
        if (fraction || digits)
            i = j;
        digits = digits || fraction;
    }
    if (!digits)
        return 0.0;
    bool ok = false;
    const double value = text.mid(start, i - start).toString().toDouble(&ok);
    return ok ? value : 0.0;
}

bool leadingWholeNumber(QStringView text, long long* value)
{
    const double v = leadingNumber(text);
    // Past about 9e15, close to 2^53, a double can no longer hold every whole number exactly. A
    // text with no number reads 0 and succeeds with value 0.
    if (std::floor(v) != v || std::fabs(v) > 9.0e15)
        return false;
    *value = static_cast<long long>(v);
    return true;
}

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= 0x0660 && u <= 0x0669) // Arabic-Indic
        return u - 0x0660;
    if (u >= 0x06F0 && u <= 0x06F9) // Extended Arabic-Indic (Persian)
        return u - 0x06F0;
    return -1;
}

QString asciiDigits(QStringView text)
{
    QString out = text.toString();
    for (QChar& c : out) {
        const int d = digitValue(c);
        if (d >= 0)
            c = QChar(u'0' + d);
    }
    return out;
}

bool hasOtherDigits(QStringView text)
{
    for (QChar c : text)
        if (digitValue(c) >= 0 && (c < u'0' || c > u'9'))
            return true;
    return false;
}
