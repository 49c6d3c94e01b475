#pragma once

#include <QString>

// A clinic's caption shown by a label that names a field (its buddy): an "&" in it is
// text, not the mark of a keyboard shortcut.
inline QString asLabelText(QString caption)
{
    return caption.replace(QLatin1Char('&'), QLatin1String("&&"));
}
