/*
 * Shows a file path in a line edit that always runs left to right. While the field has no focus
 * and holds text, it draws the text itself as displayText gives it, cut short at the right.
 * displayText sets a right-to-left file name apart in an isolate, so the name's parts keep their
 * order. The stored text is never changed.
 */
#include "PathField.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

PathField::PathField(QWidget* parent) : QLineEdit(parent)
{
    setLayoutDirection(Qt::LeftToRight);
}

QString PathField::displayText(const QString& path)
{
    // Both separators count. With no separator, slash is -1, so the folder is empty and the whole
    // path is the name. A dot at index 0 (".mdbB") leaves the whole name as the base.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString folder = path.left(slash + 1), name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name, extension = dot > 0 ? name.mid(dot) : QString();
    // isRightToLeft looks only at the first strong letter, so any_of also catches a name that
    // starts with Latin letters and holds Persian ones later.
    if (!base.isRightToLeft() && !std::any_of(base.begin(), base.end(), [](QChar c) {
            return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
        }))
        return path;
    const QChar firstStrongIsolate(0x2068), popIsolate(0x2069);
    return folder + firstStrongIsolate + base + popIsolate + extension;
}

void PathField::paintEvent(QPaintEvent* event)
{
    // While the field is being edited, or holds nothing, QLineEdit draws it, so the caret, the
    // selection and the placeholder work as usual.
    if (hasFocus() || text().isEmpty()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    const int margin = 2; // QLineEdit's own margin beside its text
    const QRect room = style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, this)
                           .marginsRemoved(textMargins())
                           .adjusted(margin, 0, -margin, 0);
    // A long path shows its start, the folders from the root, cut at its far (right) end.
    const QString shown = fontMetrics().elidedText(displayText(text()), Qt::ElideRight, room.width());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.drawText(room, Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
