/*
 * Finds what would look wrong in a shown window. FitCheck::problems checks the window's frame
 * against the screen's available area, and for a message box checks whether its text label
 * overlaps its icon label. It then walks the window and each visible child widget that is neither
 * a separate window nor inside a scroll area's viewport. For each one it tests the widget's global
 * rectangle against that area and passes the widget to checkText, which estimates the pixels its
 * text needs from font metrics and style and compares them with the room the widget has. Every
 * fault is appended as one line to a single shared QStringList.
 */
#include "FitCheck.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>

namespace {

// Falls back to the class name, so an unnamed label is reported as "QLabel".
QString nameOf(const QWidget* w)
{
    const QString name =
        w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    return name;
}

// Collapses whitespace, newlines included, so a multi-line text fits on one report line. Texts
// over 40 characters keep their first 40 and get an ellipsis.
QString quoted(const QString& text)
{
    QString t = text.simplified();
    if (t.size() > 40)
        t = t.left(40) + QStringLiteral("…");
    return QStringLiteral("\"") + t + QStringLiteral("\"");
}

// The text as a button draws it: a single & marks the mnemonic and is not drawn.
QString shownText(const QString& text)
{
    // For "&&Save &As" this gives "&Save As": "&&" becomes one "&" and "&A" becomes "A". A lone
    // "&" at the very end fails the i + 1 test and is kept.
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            out += text[++i] == u'&' ? QStringLiteral("&") : QString(text[i]);
            continue;
        }
        out += text[i];
    }
    return out;
}

// Inside a list, table or scrolled text: the scroll area shows part of it on purpose.
bool insideScrolledContent(const QWidget* w, const QWidget* top)
{
    // Starts at the parent and stops at the window. The widget counts as scrolled when one of its
    // ancestors is the viewport of that ancestor's own parent scroll area. A widget that is itself
    // a viewport is not caught, because the widget itself is never tested.
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget()) {
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()))
            if (area->viewport() == p)
                return true;
    }
    return false;
}

// Pixel size a text needs; both values are zero until filled in.
struct Need
{
    int width = 0;
    int height = 0;
};

// Width is the widest line's advance. Height is one line height plus the line spacing for each
// further line, so with height 16 and spacing 18, three lines need 16 + 2 × 18 = 52.
Need linesOf(const QFontMetrics& fm, const QString& text)
{
    Need need;
    const QStringList lines = text.split(u'\n');
    for (const QString& line : lines)
        need.width = std::max(need.width, fm.horizontalAdvance(line));
    need.height = fm.height() + (int(lines.size()) - 1) * fm.lineSpacing();
    return need;
}

void checkText(QWidget* w, QStringList& out)
{
    const QFontMetrics fm = w->fontMetrics();
    // Reports only when the need exceeds the room by more than one pixel in either direction:
    // needing 101x20 in 100x20 passes, while 102x20 is reported.
    auto report = [&](const QString& text, Need need, QSize room) {
        // One pixel of rounding either way is not a cut.
        if (need.width > room.width() + 1 || need.height > room.height() + 1)
            out << QStringLiteral("%1 %2 needs %3x%4 but has %5x%6")
                       .arg(nameOf(w), quoted(text))
                       .arg(need.width)
                       .arg(need.height)
                       .arg(room.width())
                       .arg(room.height());
    };
    // Labels that show a pixmap or hold only blank text are skipped. The room is the contents
    // rectangle with the label's margin taken off every side.
    if (auto* label = qobject_cast<QLabel*>(w)) {
        const QString text = label->text();
        if (text.trimmed().isEmpty() || label->pixmap().isNull() == false)
            return;
        const QRect room = label->contentsRect().marginsRemoved(
            QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
        // A label draws a CR as a space: at the end of a right-to-left line it pushes the
        // line's start over the label's edge by that space.
        if (label->textFormat() != Qt::RichText && !Qt::mightBeRichText(text) && text.contains(u'\r') &&
            label->layoutDirection() == Qt::RightToLeft)
            out << QStringLiteral("%1 %2 holds a CR, drawn as a space that moves its lines over the edge")
                       .arg(nameOf(label), quoted(text));
        // Wrapped or rich text is measured by a QTextDocument with the label's font and no
        // document margin. With word wrap the document width is set to the room, so an overflow
        // shows as extra height. Unwrapped rich text is measured at its ideal width.
        if (label->wordWrap() || (Qt::mightBeRichText(text) && label->textFormat() != Qt::PlainText)) {
            QTextDocument doc;
            doc.setDefaultFont(label->font());
            doc.setDocumentMargin(0);
            if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(text))
                doc.setPlainText(text);
            else
                doc.setHtml(text);
            if (label->wordWrap())
                doc.setTextWidth(room.width());
            report(text, {int(doc.idealWidth()), int(doc.size().height())}, room.size());
        } else {
            // Plain, unwrapped text is measured line by line with the widget's font metrics.
            report(text, linesOf(fm, text), room.size());
        }
        return;
    }
    // A group box is checked only for its title: the drawn title width plus 8 pixels by one line
    // height, against the whole box size.
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        if (!box->title().trimmed().isEmpty())
            report(box->title(), {fm.horizontalAdvance(shownText(box->title())) + 8, fm.height()}, box->size());
        return;
    }
    // Any other widget is checked only if it is a button with non-blank text. Mnemonic ampersands
    // are removed before measuring, but the report quotes the raw text.
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (!button || button->text().trimmed().isEmpty())
        return;
    const QString text = shownText(button->text());
    Need need = linesOf(fm, text);
    if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
        const bool check = qobject_cast<QCheckBox*>(button);
        const QStyle* style = button->style();
        // Check boxes and radio buttons add the style's indicator width and its indicator-to-label
        // spacing, each taken for the matching kind of button.
        need.width += style->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth,
                                         nullptr, button) +
                      style->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing,
                                         nullptr, button);
        report(button->text(), need, button->size());
        return;
    }
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        // The frame of a button takes a few pixels on each side.
        if (!push->isFlat())
            need.width += 4, need.height += 2;
        // An icon adds its width plus 4 pixels of spacing.
        if (!push->icon().isNull())
            need.width += push->iconSize().width() + 4;
        report(button->text(), need, button->size());
        return;
    }
    if (auto* tool = qobject_cast<QToolButton*>(button)) {
        // Icon-only and follow-style tool buttons are not measured. Text beside the icon adds the
        // icon width plus 4, and text under it adds the icon height plus 2. A text-only tool
        // button is judged by its text size alone.
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly || tool->toolButtonStyle() == Qt::ToolButtonFollowStyle)
            return;
        if (tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
            need.width += tool->iconSize().width() + 4;
        else if (tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
            need.height += tool->iconSize().height() + 2;
        report(button->text(), need, button->size());
    }
}

} // namespace

QStringList FitCheck::problems(QWidget* window)
{
    QStringList out;
    const QScreen* screen = window->screen();
    // With no screen, this single line is returned and nothing else is checked.
    if (!screen)
        return {QStringLiteral("the window is on no screen")};
    // Available geometry leaves out the areas the platform reserves. It and the frame geometry are
    // both in global coordinates, so contains compares them directly.
    const QRect room = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (!room.contains(frame))
        out << QStringLiteral("window at %1,%2 %3x%4 lies outside the screen's %5x%6")
                   .arg(frame.x())
                   .arg(frame.y())
                   .arg(frame.width())
                   .arg(frame.height())
                   .arg(room.width())
                   .arg(room.height());
    // A message box's text never runs under its icon (the box keeps to a width of its own
    // on a small screen, whatever room its label asks for).
    if (qobject_cast<QMessageBox*>(window)) {
        // The labels are found by the object names QMessageBox gives them. If either label is
        // missing or hidden, the overlap check is skipped.
        const auto* text = window->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        const auto* icon = window->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
        if (text && icon && text->isVisible() && icon->isVisible() && text->geometry().intersects(icon->geometry()))
            out << QStringLiteral("the message's text %1 runs under its icon").arg(quoted(text->text()));
    }
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // The window is put first so it also gets the text check; its own position is judged only by
    // the frame test above.
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        // Hidden widgets, child windows and anything inside a scroll area's viewport are left out.
        if (!w->isVisible() || (w != window && w->isWindow()) || insideScrolledContent(w, window))
            continue;
        // The about window's credit sentence starts spread out far wider than its line
        // and draws itself together letter by letter: wide on purpose.
        if (window->objectName() == QLatin1String("About") && w->objectName() == QLatin1String("Label5"))
            continue;
        // Top-left corner mapped to the screen plus the widget's own size.
        const QRect global(w->mapToGlobal(QPoint(0, 0)), w->size());
        if (w != window && !room.contains(global))
            out << QStringLiteral("%1 at %2,%3 %4x%5 lies outside the screen's %6x%7")
                       .arg(nameOf(w))
                       .arg(global.x())
                       .arg(global.y())
                       .arg(global.width())
                       .arg(global.height())
                       .arg(room.width())
                       .arg(room.height());
        checkText(w, out);
    }
    return out;
}
