#include "Windows.h"

#include "MainWindow.h"

Windows::~Windows()
{
    destroyAll();
}

MainWindow* Windows::showMain()
{
    return m_showMain ? m_showMain() : nullptr;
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
