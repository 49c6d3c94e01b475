/*
 * Shows a small always-on-top box while the database reports that it is waiting for its server,
 * and hides it when the wait ends. The constructor hands the database a hook that calls show with
 * the waiting flag. The box is made on the first wait and then kept and reused. m_shown counts
 * every time the box is shown.
 */
#include "ServerWaitNotice.h"

#include "data/Database.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

ServerWaitNotice::ServerWaitNotice(Database& db) : m_db(db)
{
    // The hook captures this, so it must be removed before the object goes away, as the destructor
    // does.
    m_db.setWaitingHook([this](bool waiting) { show(waiting); });
}

ServerWaitNotice::~ServerWaitNotice()
{
    // The hook is cleared before the box is deleted, so no late call can reach a deleted label.
    m_db.setWaitingHook({});
    delete m_box;
}

bool ServerWaitNotice::isShowing() const
{
    // This is false before the first wait, because the box is only created then.
    return m_box && m_box->isVisible();
}

void ServerWaitNotice::show(bool waiting)
{
    // When the wait ends, the box is only hidden, not deleted, so the next wait reuses it.
    if (!waiting) {
        if (m_box)
            m_box->hide();
        return;
    }
    if (!m_box) {
        m_box = new QLabel;
        m_box->setObjectName(QStringLiteral("serverWaitNotice"));
        // A frameless tool-tip window that stays on top and, with the next attribute, does not
        // take focus from the window the user is in.
        m_box->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_box->setAttribute(Qt::WA_ShowWithoutActivating);
        m_box->setLayoutDirection(Qt::RightToLeft);
        m_box->setAlignment(Qt::AlignCenter);
        m_box->setMargin(16);
        m_box->setStyleSheet(QStringLiteral("QLabel { background: #fff8d0; color: black; border: 2px solid #b08000; }"));
    }
    // The text is set on every show so that it names the current server.
    m_box->setText(QStringLiteral("ارتباط با سرور پایگاه داده %1 قطع شده است.\nدر انتظار سرور… کار شما نگه داشته "
                                  "شده است؛ لطفاً صبر کنید.")
                       .arg(FileProblem::isolated(m_db.server().displayName())));
    // The box is resized to its new text before it is centred, because centring uses its width and
    // height.
    m_box->adjustSize();
    // Over the middle of the window in use, or of the screen.
    QRect area;
    if (QWidget* active = QApplication::activeWindow())
        area = active->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        m_box->move(area.center() - QPoint(m_box->width() / 2, m_box->height() / 2));
    m_box->show();
    m_box->raise();
    // repaint draws the box at once instead of scheduling the drawing for the event loop.
    m_box->repaint();
    ++m_shown;
}
