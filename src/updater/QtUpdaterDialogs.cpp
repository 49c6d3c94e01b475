/*
 * Implements the updater's dialogs as modal Qt boxes shown over m_owner. message maps the icon and
 * button set onto a QMessageBox, turns the text's carriage returns into line breaks, sets the
 * layout direction from the text, and maps the clicked button back to an Answer. input returns the
 * typed text, or an empty string when the dialog is not accepted. installQtTranslation installs a
 * Persian translator for Qt's own texts once per process; that translator removes mnemonic
 * ampersands from texts in Arabic script.
 */
#include "QtUpdaterDialogs.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <algorithm>

#include <QInputDialog>
#include <QMessageBox>

UpdaterDialogs::Answer QtUpdaterDialogs::message(const QString& title, const QString& text, Icon icon, Buttons buttons)
{
    QMessageBox::Icon qicon = QMessageBox::NoIcon;
    switch (icon) {
    case Icon::None:
        break;
    case Icon::Information:
        qicon = QMessageBox::Information;
        break;
    case Icon::Warning:
        qicon = QMessageBox::Warning;
        break;
    case Icon::Critical:
        qicon = QMessageBox::Critical;
        break;
    }
    // YesNoCancel gives three buttons; any other Buttons value gives a lone Ok.
    const auto qbuttons = buttons == Buttons::YesNoCancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                                                          : QMessageBox::StandardButtons(QMessageBox::Ok);
    // The downloader's messages separate their lines with a bare carriage return.
    QString shown = text;
    // "\r\n" is replaced first so that a CRLF pair becomes one line break rather than two.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    QMessageBox box(qicon, title, shown, qbuttons, m_owner);
    // English messages read left to right, Persian ones right to left.
    box.setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    default:
        // Any other result counts as Ok for an Ok box and as Cancel for a Yes/No/Cancel box.
        return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    }
}

QString QtUpdaterDialogs::input(const QString& title, const QString& prompt)
{
    QInputDialog dialog(m_owner);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    // A dialog that is cancelled or closed returns an empty string, which callers cannot tell
    // apart from an accepted empty entry.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.textValue();
}

namespace {
// Qt's translation with no mnemonic mark left in a text of Arabic script: an underlined
// Persian letter is drawn apart from the rest of its word. "&&" stays a plain ampersand.
class PersianQtTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        const QString text = QTranslator::translate(context, sourceText, disambiguation, n);
        // A text with no ampersand, or with no Arabic-script character, is returned unchanged.
        if (!text.contains(u'&') ||
            std::none_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Arabic; }))
            return text;
        QString out;
        // For a text X&Y the lone ampersand is dropped, giving XY. X&&Y keeps both ampersands, so
        // Qt still shows one. A lone ampersand at the end is dropped.
        for (int i = 0; i < text.size(); ++i) {
            if (text[i] != u'&')
                out += text[i];
            else if (i + 1 < text.size() && text[i + 1] == u'&')
                out += QStringLiteral("&&"), ++i;
        }
        return out;
    }
};
} // namespace

bool QtUpdaterDialogs::installQtTranslation()
{
    // After one success, later calls return true without loading again. A failed attempt leaves
    // this null, so the next call tries again.
    static QTranslator* installed = nullptr;
    if (installed)
        return true;
    // Parented to the application object, so the translator lives as long as the application.
    auto* translator = new PersianQtTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Persian, QLocale::Iran), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // On failure the translator is deleted and not recorded.
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}
