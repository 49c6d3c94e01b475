#include "QtDialogs.h"

#include "calendar/Module7.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>
#include <QTreeView>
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

// The list of a file dialog as a Persian reader expects it: the type of a folder and of
// a file in Persian, the date of change in the solar calendar with the time.
class PersianFileList : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid() || index.column() < 1 || index.column() > 3)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == 1) // a size ("12 KiB") read left to right, number first
            return QChar(0x2066) + QIdentityProxyModel::data(index, role).toString() + QChar(0x2069);
        if (index.column() == 2) {
            if (files->isDir(source))
                return QStringLiteral("پوشه");
            const QString suffix = files->fileInfo(source).suffix();
            return suffix.isEmpty() ? QStringLiteral("فایل") : QStringLiteral("فایل %1").arg(suffix);
        }
        const QDateTime changed = files->lastModified(source);
        if (!changed.isValid())
            return QIdentityProxyModel::data(index, role);
        return Module7::SolarDateText(changed, 0) + QStringLiteral("  ") + changed.toString(QStringLiteral("HH:mm"));
    }
};

// Draws the folder box of a file dialog with its path as one left-to-right piece: the
// dialog's own drawing sets it in the dialog's right-to-left direction, which moves the
// leading "/" to the far end. A long path loses its middle, never its ends.
class PathComboPainter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* combo = qobject_cast<QComboBox*>(watched);
        if (!combo || event->type() != QEvent::Paint || combo->isEditable())
            return false;
        QStylePainter painter(combo);
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = false;
        option.frame = true;
        option.subControls = QStyle::SC_All;
        option.iconSize = combo->iconSize();
        option.currentIcon = combo->itemIcon(combo->currentIndex());
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        const int room = field.width() - option.iconSize.width() - 8;
        option.currentText =
            QChar(0x2066) + option.fontMetrics.elidedText(combo->currentText(), Qt::ElideMiddle, room) + QChar(0x2069);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        return true;
    }
};

} // namespace

void QtDialogs::prepareFileDialog(QFileDialog& dialog)
{
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.setProxyModel(new PersianFileList(&dialog));
    // A path reads left to right: its leading "/" at its start, the folders in order.
    if (auto* lookIn = dialog.findChild<QComboBox*>(QStringLiteral("lookInCombo"))) {
        lookIn->setLayoutDirection(Qt::LeftToRight);
        lookIn->installEventFilter(new PathComboPainter(lookIn));
    }
    // The date of change whole: date and time, never cut in the middle.
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const QString widest = Module7::SolarDateText(QDate::currentDate(), 0) + QStringLiteral("  00:00");
        details->header()->resizeSection(3, details->fontMetrics().horizontalAdvance(widest) + 24);
        details->header()->resizeSection(2, details->fontMetrics().horizontalAdvance(QStringLiteral("فایل mdbB")) + 24);
    }
    dialog.resize(dialog.sizeHint().expandedTo(QSize(640, 400)));
}

QString QtDialogs::qtFilter(const QString& filter)
{
    if (!filter.contains(u'|'))
        return filter;
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i].trimmed(), pattern = parts[i + 1].trimmed();
        // A name that already shows its pattern ("Excel (*.xlsx)") keeps it once.
        if (name.contains(QStringLiteral("(") + pattern + QStringLiteral(")")))
            filters << name;
        else
            filters << QStringLiteral("%1 (%2)").arg(name, pattern);
    }
    return filters.join(QStringLiteral(";;"));
}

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
    case Icon::Question:
        qicon = QMessageBox::Question;
        break;
    }
    QMessageBox::StandardButtons qbuttons = QMessageBox::Ok;
    if (buttons == Buttons::YesNo)
        qbuttons = QMessageBox::Yes | QMessageBox::No;
    else if (buttons == Buttons::YesNoCancel)
        qbuttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    QMessageBox box(qicon, titleOr(title), text, qbuttons, owner);
    layOutRightToLeft(box);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    default:
        return buttons == Buttons::Ok ? Answer::Ok : (buttons == Buttons::YesNo ? Answer::No : Answer::Cancel);
    }
}

QString QtDialogs::input(QWidget* owner, const QString& title, const QString& prompt, const QString& defaultText)
{
    QInputDialog dialog(owner);
    prepareInput(dialog, title, prompt, defaultText);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.textValue();
}

void QtDialogs::prepareInput(QInputDialog& dialog, const QString& title, const QString& prompt,
                             const QString& defaultText)
{
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.setWindowTitle(titleOr(title));
    // A line in a left-to-right language keeps its words in order, set from the right.
    dialog.setLabelText(shownText(prompt));
    dialog.setTextValue(defaultText);
    // Wide enough for a window manager to draw the whole title beside its buttons.
    const QSize hint = dialog.sizeHint();
    dialog.resize(std::max(hint.width(), dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()) + 160),
                  hint.height());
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
    prepareFileDialog(dialog);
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
    prepareFileDialog(dialog);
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

QString QtDialogs::shownText(const QString& text)
{
    auto hasRightToLeft = [](const QString& line) {
        return std::any_of(line.begin(), line.end(),
                           [](QChar c) { return c.direction() == QChar::DirR || c.direction() == QChar::DirAL; });
    };
    auto hasLatin = [](const QString& line) {
        return std::any_of(line.begin(), line.end(), [](QChar c) { return c.direction() == QChar::DirL; });
    };
    auto isPath = [](const QString& line) {
        const QString t = line.trimmed();
        return t.startsWith(u'/') || t.startsWith(u'\\') ||
               (t.size() > 2 && t[0].isLetter() && t[1] == u':' && (t[2] == u'/' || t[2] == u'\\'));
    };
    // Lines end at CR LF, CR or LF; the breaks themselves are kept as they are.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QString out;
    qsizetype from = 0;
    auto add = [&](const QString& line) {
        // A path, or a line in a left-to-right language, is one left-to-right piece (an
        // isolate) inside the right-to-left box: its leading "/" stays at its start.
        if (isPath(line) || (hasLatin(line) && !hasRightToLeft(line)))
            out += QChar(0x2066) + line + QChar(0x2069);
        else
            out += line;
    };
    for (QRegularExpressionMatchIterator it = lineBreak.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        add(text.mid(from, m.capturedStart() - from));
        out += m.captured();
        from = m.capturedEnd();
    }
    add(text.mid(from));
    return out;
}

void QtDialogs::layOutRightToLeft(QMessageBox& box)
{
    box.setLayoutDirection(Qt::RightToLeft);
    // A line break written CR LF is one break: the box's label draws a CR as a space,
    // which at the end of a right-to-left line pushes the line's start over the edge.
    QString shown = shownText(box.text());
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    box.setText(shown);
    // Plain text drawn in the box's direction: a line without letters (the list of
    // unanswered items) is not turned left to right on its own.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::NoTextInteraction);
    // A line that fits a reasonable box is given the room for it, so that the wrapping of
    // the box's own label never breaks a Persian line inside its last word.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        int widest = 0;
        for (const QString& line : shown.split(u'\n'))
            widest = qMax(widest, label->fontMetrics().horizontalAdvance(line));
        constexpr int kWidestLine = 640;
        // No wider than the box itself may grow on this screen (the limit the message box
        // keeps to), less its icon: a wider label would run under the icon.
        int room = kWidestLine;
        if (const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen()) {
            const int screenWidth = screen->availableGeometry().width();
            int boxLimit = qMin(screenWidth - 480, 1000);
            if (screenWidth <= 1024)
                boxLimit = screenWidth;
            const auto* icon = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
            const int iconWidth = icon && !icon->pixmap().isNull() ? icon->sizeHint().width() : 0;
            room = qMin(room, boxLimit - iconWidth - 60);
        }
        label->setMinimumWidth(qMax(0, qMin(widest + 4, room)));
    }
}

void QtDialogs::beep()
{
    QApplication::beep();
}
