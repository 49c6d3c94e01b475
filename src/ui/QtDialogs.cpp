#include "QtDialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>

namespace {
// Where a saved document is proposed: the user's documents folder, or the home folder.
QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

QString titleOr(const QString& title)
{
    return title.isEmpty() ? QString::fromUtf8(kApplicationTitle) : title;
}

// The windows give filters as "name|pattern|name|pattern"; Qt's dialog reads
// "name (pattern);;name (pattern)".
QString qtFilter(const QString& filter)
{
    if (!filter.contains(u'|'))
        return filter;
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(parts[i].trimmed(), parts[i + 1].trimmed());
    return filters.join(QStringLiteral(";;"));
}
} // namespace

void QtDialogs::notice(QWidget* owner, const QString& text, int delayMs)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kNoticeTitle), text, QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("notice"));
    layOutRightToLeft(box);
    // The timer belongs to this box only: it closes this box as if OK was pressed, and
    // when the operator was quicker it dies with the box and touches no other notice.
    QTimer::singleShot(delayMs, &box, [&box] { box.done(QMessageBox::Ok); });
    box.exec();
}

Dialogs::Answer QtDialogs::message(QWidget* owner, const QString& title, const QString& text, Icon icon,
                                   Buttons buttons)
{
    QMessageBox::Icon qicon = QMessageBox::NoIcon;
    switch (icon) {
    case Icon::None: break;
    case Icon::Information: qicon = QMessageBox::Information; break;
    case Icon::Warning: qicon = QMessageBox::Warning; break;
    case Icon::Critical: qicon = QMessageBox::Critical; break;
    case Icon::Question: qicon = QMessageBox::Question; break;
    }
    QMessageBox::StandardButtons qbuttons = QMessageBox::Ok;
    if (buttons == Buttons::YesNo)
        qbuttons = QMessageBox::Yes | QMessageBox::No;
    else if (buttons == Buttons::YesNoCancel)
        qbuttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    QMessageBox box(qicon, titleOr(title), text, qbuttons, owner);
    layOutRightToLeft(box);
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    default: return buttons == Buttons::Ok ? Answer::Ok : (buttons == Buttons::YesNo ? Answer::No : Answer::Cancel);
    }
}

QString QtDialogs::input(QWidget* owner, const QString& title, const QString& prompt, const QString& defaultText)
{
    QInputDialog dialog(owner);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.setWindowTitle(titleOr(title));
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.textValue();
}

QString QtDialogs::passphrase(QWidget* owner, const QString& title, const QString& prompt)
{
    QInputDialog dialog(owner);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.setWindowTitle(titleOr(title));
    dialog.setLabelText(prompt);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.textValue();
}

QString QtDialogs::saveFile(QWidget* owner, const QString& folder, const QString& defaultName, const QString& filter)
{
    QFileDialog dialog(owner, QString(), folder, qtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The windows ask their own question about an existing file; the dialog asks none.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setLayoutDirection(Qt::RightToLeft);
    if (!defaultName.isEmpty())
        dialog.selectFile(defaultName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QString QtDialogs::openFile(QWidget* owner, const QString& folder, const QString& filter)
{
    QFileDialog dialog(owner, QString(), folder, qtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLayoutDirection(Qt::RightToLeft);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

void QtDialogs::preview(QWidget* owner, const QString& title, const QString& documentName,
                        const std::function<void(QPrinter*)>& paint)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!documentName.isEmpty()) {
        printer.setDocName(documentName);
        // Saved as PDF, the document is proposed under its own name in the documents folder.
        if (printer.outputFormat() == QPrinter::PdfFormat)
            printer.setOutputFileName(QDir(documentsFolder()).filePath(documentName + QStringLiteral(".pdf")));
    }
    QPrintPreviewDialog dialog(&printer, owner);
    dialog.setObjectName(QStringLiteral("preview"));
    dialog.setWindowTitle(titleOr(title));
    // Large enough to read a page: most of the screen's height, the page as wide as the
    // window.
    if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        const int height = room.height() * 9 / 10;
        dialog.resize(std::min(room.width() * 9 / 10, std::max(height * 4 / 5, 800)), height);
    }
    if (auto* fitWidth = dialog.findChild<QAction*>(QStringLiteral("fitWidthAction")))
        fitWidth->trigger();
    else if (auto* view = dialog.findChild<QPrintPreviewWidget*>())
        view->fitToWidth();
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&paint](QPrinter* p) { paint(p); });
    dialog.exec();
}

void QtDialogs::layOutRightToLeft(QMessageBox& box)
{
    box.setLayoutDirection(Qt::RightToLeft);
    // Plain text drawn in the box's direction: a line without letters (the list of
    // unanswered items) is not turned left to right on its own.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::NoTextInteraction);
    // A line that fits a reasonable box is given the room for it, so that the wrapping of
    // the box's own label never breaks a Persian line inside its last word.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        int widest = 0;
        QString text = box.text();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        for (const QString& line : text.split(u'\n'))
            widest = qMax(widest, label->fontMetrics().horizontalAdvance(line));
        constexpr int kWidestLine = 640;
        label->setMinimumWidth(qMin(widest + 4, kWidestLine));
    }
}

void QtDialogs::beep()
{
    QApplication::beep();
}
