#pragma once

#include "Dialogs.h"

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
};

// Title of the self-closing notice.
inline const char* const kNoticeTitle = "پيام";
