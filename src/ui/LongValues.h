#pragma once

class QObject;

// A value longer than its box shows its start, where a reader begins (the right end of
// a Persian text, the left end of a Latin one or of a path), not its end: every text
// box of the program is turned back to its start whenever its value is set while the
// operator is not typing in it, and when the operator leaves it.
namespace LongValues {
// Watches every text box of the application from now on.
void install(QObject* application);
} // namespace LongValues
