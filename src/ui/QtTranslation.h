#pragma once

// Qt's own texts (standard buttons, the print preview, the print and file dialogs) in
// Persian, from Qt's translation file in Qt's translations folder.
namespace QtTranslation {

// Loads qtbase_fa into the running application once; false when the file is not there.
bool install();

} // namespace QtTranslation
