#pragma once

#include <QString>
#include <QStringView>

// Reads the decimal number a text begins with, the way the stored texts are read
// throughout the program: leading blanks skipped, then an optional sign, digits,
// an optional point and more digits, up to the first character that cannot continue
// the number. A text that begins with no number reads as 0.
double leadingNumber(QStringView text);

// True when the text's leading number is a whole number; sets *value to it.
bool leadingWholeNumber(QStringView text, long long* value);

// The digit 0-9 a character stands for: the ASCII digits and the Persian (U+06F0..U+06F9)
// and Arabic-Indic (U+0660..U+0669) ones a Persian keyboard types; -1 for anything else.
int digitValue(QChar c);

// The text with every Persian and Arabic-Indic digit written as 0-9, the rest as it is.
// Digits are stored and written this one way.
QString asciiDigits(QStringView text);

// Whether the text holds a Persian or Arabic-Indic digit.
bool hasOtherDigits(QStringView text);
