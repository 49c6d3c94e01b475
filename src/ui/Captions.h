#pragma once

#include <QString>

// A clinic's caption shown by a label that names a field (its buddy): an "&" in it is
// text, not the mark of a keyboard shortcut.
inline QString asLabelText(QString caption)
{
    return caption.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// A caption written as on paper with its colon before the word (" :کد"), set as a line
// read left to right: the colon then stands after the word, on the side where a
// Persian reader looks for it. A label takes the direction of its first strong letter,
// so a left-to-right mark leads the text.
inline QString colonCaption(const QString& caption)
{
    return QChar(0x200E) + caption;
}
