/*
 * Turns archive entry names into path parts that cannot leave the extraction folder, and matches
 * names against shell-style wildcard patterns. components refuses absolute names and any ".." part
 * outright rather than resolving them. matches walks pattern and name once. For each bracket set
 * it asks matchSet, and it keeps one saved position after the latest '*' to fall back to on a
 * mismatch. hasControlCharacters and visible share one test, the Unicode control category, so any
 * name the first flags is one the second rewrites.
 */
#include "EntryNames.h"

#include <QRegularExpression>

namespace EntryNames {

QStringList components(const QString& name, bool* unsafe)
{
    *unsafe = false;
    // A leading separator of either kind makes the name absolute; nothing is returned.
    if (name.startsWith(u'/') || name.startsWith(u'\\')) {
        *unsafe = true;
        return {};
    }
    // A drive letter makes a name absolute on the system the archive may come from.
    if (name.size() >= 2 && name.at(1) == u':' && name.at(0).isLetter()) {
        *unsafe = true;
        return {};
    }
    QStringList parts;
    // Both separators split, and empty parts drop out. "a/./b\c" gives a, b, c and "a//b" gives a,
    // b. "a/../b" is refused whole, even though it would stay inside.
    for (const QString& part : name.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            *unsafe = true;
            return {};
        }
        parts << part;
    }
    return parts;
}

namespace {

bool sameChar(QChar a, QChar b, bool caseInsensitive)
{
    // Case folding works one UTF-16 unit at a time, so a character that folds to several is
    // compared by its single-unit fold.
    return caseInsensitive ? a.toCaseFolded() == b.toCaseFolded() : a == b;
}

// Matches the set that starts at pattern[p] == '['; on success sets next to the index after ']'.
bool matchSet(QStringView pattern, qsizetype p, QChar c, bool caseInsensitive, qsizetype* next, bool* inSet)
{
    qsizetype i = p + 1;
    bool negate = false;
    if (i < pattern.size() && (pattern[i] == u'!' || pattern[i] == u'^')) {
        negate = true;
        ++i;
    }
    bool found = false;
    bool first = true;
    // The first character after '[' or "[!" is a member even when it is ']', so "[]a]" matches ']'
    // or 'a'. A '-' followed by ']' is a plain member, so "[a-]" matches 'a' or '-'.
    while (i < pattern.size() && (first || pattern[i] != u']')) {
        first = false;
        const QChar low = pattern[i];
        // A range compares UTF-16 code units, after case folding when asked. "[a-f]" takes 'c' but
        // not 'g', and, without case folding, not 'C'.
        if (i + 2 < pattern.size() && pattern[i + 1] == u'-' && pattern[i + 2] != u']') {
            const QChar high = pattern[i + 2];
            const QChar cc = caseInsensitive ? c.toCaseFolded() : c;
            const QChar lo = caseInsensitive ? low.toCaseFolded() : low;
            const QChar hi = caseInsensitive ? high.toCaseFolded() : high;
            if (lo <= cc && cc <= hi)
                found = true;
            i += 3;
        } else {
            if (sameChar(low, c, caseInsensitive))
                found = true;
            ++i;
        }
    }
    // Without a closing ']' the caller treats '[' as an ordinary character to compare.
    if (i >= pattern.size())
        return false; // no closing bracket: not a set
    *next = i + 1;
    *inSet = found != negate;
    return true;
}

} // namespace

bool matches(QStringView pattern, QStringView name, bool caseInsensitive)
{
    // Iterative matching with one backtrack point for the last '*'.
    qsizetype p = 0, n = 0, starP = -1, starN = 0;
    // Trace "a*c" against "abc". 'a' matches. '*' saves p=1, n=1. 'c' against 'b' fails, so p goes
    // back to 2 and n to 2. 'c' matches 'c', the name ends, and p equals the pattern length: a
    // match.
    while (n < name.size()) {
        if (p < pattern.size()) {
            const QChar pc = pattern[p];
            if (pc == u'*') {
                starP = p++;
                starN = n;
                continue;
            }
            if (pc == u'?') {
                ++p;
                ++n;
                continue;
            }
            if (pc == u'[') {
                qsizetype next = 0;
                bool inSet = false;
                // A set that exists but does not hold the character falls through to the backtrack
                // below, just like a literal mismatch.
                if (matchSet(pattern, p, name[n], caseInsensitive, &next, &inSet)) {
                    if (inSet) {
                        p = next;
                        ++n;
                        continue;
                    }
                } else if (sameChar(pc, name[n], caseInsensitive)) {
                    ++p;
                    ++n;
                    continue;
                }
            } else if (sameChar(pc, name[n], caseInsensitive)) {
                ++p;
                ++n;
                continue;
            }
        }
        if (starP < 0)
            return false;
        // Retries the pattern after the last '*' with that star swallowing one more character.
        // With no star seen, the first mismatch is final.
        p = starP + 1;
        n = ++starN;
    }
    // Stars left over match the empty rest, so an empty name matches "" or "***" and nothing else.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool hasControlCharacters(QStringView name)
{
    for (QChar c : name)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

QString visible(QStringView name)
{
    QString shown;
    for (QChar c : name) {
        if (c.category() == QChar::Other_Control)
            shown += QStringLiteral("<U+%1>").arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
        else
            shown += c;
    }
    return shown;
}

} // namespace EntryNames
