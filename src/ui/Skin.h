#pragma once

#include <QMap>
#include <QString>

class QWidget;

// A skin is a palette in a .skn file beside the program: its named colours and a few
// switches fill the one style sheet of the program (SkinTemplate.cpp). Applying a skin
// sets that sheet on the window; a window whose theme selects no skin, or whose skin
// file is missing, damaged or not a palette of this program, keeps the plain look.
//
// A palette is UTF-8 text. Its first line is
//     Pelimora palette "name": a few words about it
// then one entry a line, a name and its value; lines starting with # are comments.
// Colours are #RRGGBB. Where a gradient is allowed, a value of several colours is a
// gradient from top to bottom, evenly spaced unless a colour carries @position (0..1).
// Only window, text, panel, line, accent, button and field must be given; every other
// entry has a default made from these (skins/README.md lists them).
namespace Skin {

using Table = QMap<int, QString>; // theme number -> skin file

const Table& standardTable(); // every themed window except the version check
const Table& updateTable();   // the version check window: 7 differs, 12 and 13 added

// The theme number a stored TH text selects in table: its leading number when that
// is a whole number listed there, else 0 ("3" and "3.0" give 3; "3.5", "" and "abc" 0).
int themeNumber(const QString& thText, const Table& table);

// The style sheet of a skin file, or an empty text when the file is missing, unreadable
// or not a sound palette of this program.
QString loadStyleSheet(const QString& fileName);

// The style sheet a palette's text makes, or an empty text when the text is not a
// sound palette; then *error, when given, says which line is wrong and why.
QString styleSheetFromPalette(const QByteArray& palette, QString* error = nullptr);

// Apply theme: load the skin the TH text selects (if any) and apply it to the window,
// in every case. Returns the skin file that was loaded, or an empty text.
QString apply(QWidget* window, const QString& thText, const Table& table = standardTable());

} // namespace Skin
