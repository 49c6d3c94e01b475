#include "LongValues.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QObject>
#include <QPointer>

namespace {

class StartOfValue : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Polish && event->type() != QEvent::FocusOut)
            return false;
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (!edit)
            return false;
        if (event->type() == QEvent::FocusOut) {
            // Left for another box; not when only the window lost the focus or a menu
            // opened, where the operator comes back to the place he typed at.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                edit->setCursorPosition(0);
            return false;
        }
        if (edit->property(kWatched).toBool())
            return false;
        edit->setProperty(kWatched, true);
        edit->setCursorPosition(0);
        // Not what the operator types (the box then counts as modified), nor a value
        // put into the box he is typing in (the item number puts back what was typed):
        // there the cursor stays where the next letter goes.
        QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] {
            if (edit->isReadOnly() || (!edit->isModified() && !edit->hasFocus()))
                edit->setCursorPosition(0);
        });
        return false;
    }

private:
    static constexpr const char* kWatched = "showsStartOfValue";
};

} // namespace

void LongValues::install(QObject* application)
{
    static QPointer<QObject> installedOn;
    if (!application || installedOn == application)
        return;
    installedOn = application;
    application->installEventFilter(new StartOfValue(application));
}
