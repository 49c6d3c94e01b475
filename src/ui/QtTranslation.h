#pragma once

#include <QString>

// Qt's own texts (standard buttons, the print preview, the print and file dialogs) in
// Persian, from Qt's translation file in Qt's translations folder.
namespace QtTranslation {

// Loads qtbase_fa into the running application once; false when the file is not there.
// Every text it gives passes through withoutSplittingMnemonics.
bool install();

// A text in Arabic script without its mnemonic marks (a single "&"), which would draw
// one letter apart from the rest of its word; other texts unchanged.
QString withoutSplittingMnemonics(const QString& text);

} // namespace QtTranslation
