#include "Windows.h"

#include "AppWindow.h"
#include "MainWindow.h"

Windows::~Windows()
{
    destroyAll();
}

MainWindow* Windows::showMain(QWidget* leaving)
{
    MainWindow* main = m_showMain ? m_showMain() : nullptr;
    for (auto& [type, window] : m_windows) {
        auto* w = qobject_cast<AppWindow*>(window.data());
        if (w && w != leaving && w->isVisible() && w->awaitsAnswer()) {
            w->raise();
            w->activateWindow();
        }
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
