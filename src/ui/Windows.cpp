#include "Windows.h"

#include "AppWindow.h"
#include "MainWindow.h"

#include <QEvent>
#include <QWindow>

Windows::~Windows()
{
    destroyAll();
}

namespace {
// Raises a window when another one is first exposed, then goes.
class RaiseOnExpose : public QObject
{
public:
    RaiseOnExpose(QWidget* above, QWindow* below) : QObject(below), m_above(above) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            if (m_above && m_above->isVisible()) {
                m_above->raise();
                m_above->activateWindow();
            }
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_above;
};
} // namespace

void Windows::keepAbove(QWidget* above, QWidget* below)
{
    if (!above)
        return;
    above->raise();
    above->activateWindow();
    QWindow* handle = below ? below->windowHandle() : nullptr;
    if (!handle || handle->isExposed())
        return;
    auto* watcher = new RaiseOnExpose(above, handle);
    handle->installEventFilter(watcher);
}

MainWindow* Windows::showMain(QWidget* leaving)
{
    MainWindow* main = m_showMain ? m_showMain() : nullptr;
    auto* mainWidget = dynamic_cast<QWidget*>(main);
    for (auto& [type, window] : m_windows) {
        auto* w = qobject_cast<AppWindow*>(window.data());
        if (w && w != leaving && w->isVisible() && w->awaitsAnswer())
            keepAbove(w, mainWidget);
    }
    return main;
}

void Windows::forget(QWidget* window)
{
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
        if (it->second == window) {
            m_windows.erase(it);
            return;
        }
    }
}

void Windows::destroyAll()
{
    for (auto& [type, window] : m_windows)
        delete window.data();
    m_windows.clear();
}
