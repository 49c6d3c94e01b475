/*
 * Base of the program's top-level windows: each one deletes itself once closed and is placed in
 * twips within its screen.
 */
#include "AppWindow.h"

#include "AppContext.h"
#include "ScreenFit.h"
#include "Twips.h"
#include "Windows.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

AppWindow::AppWindow(AppContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

void AppWindow::placeAt(int leftTwips, int topTwips)
{
    // With no screen known, the twips position is used unchecked.
    const QScreen* on = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!on) {
        move(tw(leftTwips), tw(topTwips));
        return;
    }
    move(ScreenFit::placeInside(on->availableGeometry(), QPoint(tw(leftTwips), tw(topTwips)), size(),
                                ScreenFit::frameOn(on)));
}

void AppWindow::closeEvent(QCloseEvent* event)
{
    // Only an accepted close forgets the window, so a subclass that ignored the event stays
    // registered.
    if (event->isAccepted() && m_context.windows)
        m_context.windows->forget(this);
    QWidget::closeEvent(event);
}
