#pragma once

#include "Dialogs.h"

class QFileDialog;
class QInputDialog;
class QMessageBox;

// The real dialogs: Qt boxes laid out right to left.
class QtDialogs : public Dialogs
{
public:
    void notice(QWidget* owner, const QString& text, int delayMs) override;
    Answer message(QWidget* owner, const QString& title, const QString& text, Icon icon, Buttons buttons) override;
    QString input(QWidget* owner, const QString& title, const QString& prompt, const QString& defaultText) override;
    QString passphrase(QWidget* owner, const QString& title, const QString& prompt) override;
    QString saveFile(QWidget* owner, const QString& folder, const QString& defaultName, const QString& filter) override;
    QString openFile(QWidget* owner, const QString& folder, const QString& filter) override;
    void preview(QWidget* owner, const QString& title, const QString& documentName,
                 const std::function<void(QPrinter*)>& paint) override;
    void beep() override;

    // A box laid out right to left, every line of its text read right to left and set
    // from the right, a line of numbers alone among them.
    static void layOutRightToLeft(QMessageBox& box);

    // The text of a box as it is drawn: each line that is a path, or that is written in
    // a left-to-right language only, set apart as one left-to-right piece, so that the
    // right-to-left box does not move its leading "/" or its last full stop to the
    // other end. Other lines (Persian, numbers) are unchanged.
    static QString shownText(const QString& text);

    // A filter as the windows write it, "name|pattern|name|pattern", as Qt's file dialog
    // reads it: "name (pattern);;name (pattern)", each pattern shown once.
    static QString qtFilter(const QString& filter);

    // An input box as the program shows it: right to left, every line of the prompt as
    // shownText sets it, wide enough for its title.
    static void prepareInput(QInputDialog& dialog, const QString& title, const QString& prompt,
                             const QString& defaultText);

    // Qt's own file dialog as the program shows it: right to left, the list's types and
    // dates in Persian (dates in the solar calendar), the path read left to right.
    static void prepareFileDialog(QFileDialog& dialog);
};

// Title of the self-closing notice.
inline const char* const kNoticeTitle = "پيام";
