#include "SubjectCode.h"

#include "TextNumber.h"

namespace SubjectCode {

bool isBlankOrInvisible(QChar c)
{
    // Format characters (Cf) are the invisible marks: directional marks and embeddings,
    // joiners and non-joiners, zero-width space, word joiner, byte-order mark, soft hyphen.
    return c.isSpace() || c.category() == QChar::Other_Format;
}

Reading read(QStringView typed)
{
    qsizetype from = 0, to = typed.size();
    while (from < to && isBlankOrInvisible(typed[from]))
        ++from;
    while (to > from && isBlankOrInvisible(typed[to - 1]))
        --to;
    const QStringView body = typed.sliced(from, to - from);
    if (body.isEmpty())
        return {QString(), QString(), Fault::Empty};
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

} // namespace SubjectCode
