#pragma once

#include <QString>
#include <QStringView>

class Database;

// The one rule for a subject code that the operator types, wherever it is typed
// (registration, test launch, deletion, keying, every code prompt):
// - blanks and invisible marks (LRM, RLM, ZWNJ, ZWJ, ZWSP, a byte-order mark and the like)
//   at either end are not part of it; a pasted code with a line break after it is the code;
// - a code that is empty after that is no code;
// - a control character left inside it is refused, never dropped unseen;
// - Persian and Arabic-Indic digits are the digits 0-9 and are stored so.
// A code is looked up first exactly as stored, then with the digits of both sides read as
// 0-9 (View::filterCode), so subjects stored earlier with Persian digits are still found.
namespace SubjectCode {

enum class Fault
{
    None,
    Empty,           // nothing but blanks and invisible marks
    ControlCharacter // a tab, a line break or another control character inside
};

struct Reading
{
    QString code;  // trimmed, digits as 0-9: the code as it is stored; empty when refused
    QString typed; // trimmed, digits as typed: the code looked up first (View::filterCode)
    Fault fault = Fault::None;
    bool ok() const { return fault == Fault::None; }
};

Reading read(QStringView typed);

// A character that is trimmed from either end of a code: a blank or an invisible mark.
bool isBlankOrInvisible(QChar c);

// The notice for a code that holds a control character.
QString controlCharacterNotice();

// The notice that tells the operator why a typed code was refused; empty for Fault::None.
QString refusal(Fault fault);

// The prompt of a box that asks for a code: what it asks, in Persian, on the first line
// (also where no title is drawn), then the box's own line.
QString prompt(const QString& ownLine);

// How far a stored code is looked for. Indexed: the code as given, then with all its
// digits in 0-9, all in Persian or all in Arabic-Indic digits, in the index of the codes
// (quick at any size). Thorough: then, when nothing matched, every code read with its
// digits as 0-9, for one stored with two sets of digits mixed (reads the whole table).
enum class Search
{
    Indexed,
    Thorough
};

// The code under which a subject given as `code` (trimmed, see read) is stored in a table
// with a Code column; empty when there is none or the table cannot be read. The code as
// given wins over its other forms, and 0-9 over the other digits.
QString storedCode(Database& db, const QString& table, const QString& code, Search search);

} // namespace SubjectCode
