#include "QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <algorithm>

namespace {

bool isArabicScript(QChar c)
{
    return c.script() == QChar::Script_Arabic;
}

// Qt's translation file itself, with each text passed through withoutSplittingMnemonics.
class PersianQtTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        return QtTranslation::withoutSplittingMnemonics(QTranslator::translate(context, sourceText, disambiguation, n));
    }
};

} // namespace

QString QtTranslation::withoutSplittingMnemonics(const QString& text)
{
    if (!text.contains(u'&') || std::none_of(text.begin(), text.end(), isArabicScript))
        return text;
    // A Persian letter drawn underlined is drawn apart from its neighbours, which breaks
    // the word's joining: a text in Arabic script keeps no mnemonic at all. "&&" is a
    // plain ampersand and stays.
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                out += QStringLiteral("&&");
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

bool QtTranslation::install()
{
    static QTranslator* installed = nullptr;
    if (installed)
        return true;
    auto* translator = new PersianQtTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Persian, QLocale::Iran), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}
