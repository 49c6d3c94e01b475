/*
 * Keeps one window per class and runs the subject session. SubjectSession owns a top-level stage,
 * takes each step window from openStep into it as a child, and filters every event of the
 * application. Stage closes and Escape become wayOut, other AppWindows shown at top level are
 * hidden, and a minimized stage is restored. When a step is destroyed, whether stepDone named it
 * decides between the next step and the passphrase. A right passphrase calls endSession, which
 * releases the session, shows the main window and deletes the session later.
 */
#include "Windows.h"

#include "AppContext.h"
#include "AppWindow.h"
#include "MainWindow.h"
#include "PassphraseGate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// The running subject session: the stage that fills the screen, the step on it, and the
// watch over every event of the application that could lead out of it.
class SubjectSession : public QObject
{
public:
    SubjectSession(Windows& windows, std::function<AppWindow*(int)> openStep)
        : m_windows(windows), m_openStep(std::move(openStep))
    {
        m_stage = new QWidget;
        m_stage->setObjectName(QStringLiteral("sessionStage"));
        m_stage->setWindowTitle(QString::fromLatin1(kTitle));
        m_stage->setLayoutDirection(Qt::RightToLeft);
        m_stage->setAutoFillBackground(true);
        // Installed on the application, so the filter sees events of every object, including
        // windows that other code opens.
        qApp->installEventFilter(this);
    }

    ~SubjectSession() override
    {
        qApp->removeEventFilter(this);
        // The stage has no parent; the step windows and the closing screen are its children and go
        // with it.
        delete m_stage.data();
    }

    void start()
    {
        m_stage->showFullScreen();
        m_stage->raise();
        m_stage->activateWindow();
        openNext();
    }

    QWidget* stage() const { return m_stage; }
    void stepDone(QWidget* window) { m_done = window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Once ending is set, every event passes, so the main window that endSession shows is not
        // hidden while the session waits to be deleted.
        if (m_ending)
            return false;
        switch (event->type()) {
        case QEvent::Close:
            // The window manager's close (its button, Alt+F4) on the stage.
            if (watched == m_stage) {
                event->ignore();
                // The close is refused now, and the way out is chosen after this event has been
                // delivered.
                later([this] { wayOut(); });
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && onStage(watched) &&
                !QApplication::activeModalWidget()) {
                later([this] { wayOut(); });
                return true;
            }
            break;
        case QEvent::Show:
            // No other window of the program shows while the session runs, whoever asks.
            if (auto* window = qobject_cast<AppWindow*>(watched); window && window->isWindow()) {
                // Step windows pass this test, because setParent to the stage made them child
                // widgets. WA_DontShowOnScreen keeps the window off the screen at once, and the
                // queued hide clears its visible state after this Show is done.
                window->setAttribute(Qt::WA_DontShowOnScreen);
                QMetaObject::invokeMethod(window, &QWidget::hide, Qt::QueuedConnection);
            }
            break;
        case QEvent::WindowStateChange:
            if (watched == m_stage && m_stage->isMinimized())
                later([this] { m_stage->showFullScreen(); });
            break;
        case QEvent::Resize:
            if (watched == m_stage)
                later([this] { centre(); });
            break;
        default:
            break;
        }
        return false;
    }

private:
    static constexpr const char* kTitle = "Pelimora";

    // The timer's context is the session, so a call still pending is dropped if the session is
    // deleted first.
    template <class F> void later(F f) { QTimer::singleShot(0, this, f); }

    bool onStage(QObject* object) const
    {
        auto* widget = qobject_cast<QWidget*>(object);
        // Only the stage and its descendants count, so Escape in a window outside the stage is not
        // taken.
        return widget && m_stage && (widget == m_stage || m_stage->isAncestorOf(widget));
    }

    void centre()
    {
        // A 1920x1080 stage and an 800x600 step give (560, 240). A step wider than the stage is
        // pinned at x 0 rather than pushed past the left edge.
        for (QWidget* w : {static_cast<QWidget*>(m_step.data()), static_cast<QWidget*>(m_closing.data())}) {
            if (w)
                w->move(std::max(0, (m_stage->width() - w->width()) / 2),
                        std::max(0, (m_stage->height() - w->height()) / 2));
        }
    }

    void openNext()
    {
        // Starts at -1, so the first call asks openStep for step 0.
        ++m_stepNumber;
        AppWindow* window = m_openStep(m_stepNumber);
        if (!window) {
            showClosing();
            return;
        }
        // The step becomes part of the stage: nothing of the desktop shows around it,
        // and the stage's own close is the only close the window manager can offer.
        window->setParent(m_stage);
        window->adjustSize();
        m_step = window;
        m_done = nullptr;
        // Whether the step was done is read at destruction, while m_done may still name it.
        // stepGone runs later, so the next step is not opened from inside the destruction.
        connect(window, &QObject::destroyed, this, [this, window] {
            const bool done = m_done == window;
            later([this, done] { stepGone(done); });
        });
        centre();
        window->show();
        window->setFocus();
    }

    void stepGone(bool done)
    {
        // A step that closed without stepDone asks for the passphrase. A right one ends the
        // session and nothing more opens; any other result goes on to the next step.
        if (!done && askToLeave())
            return;
        openNext();
    }

    // Escape, the stage's close: the step closes as its own exit does; on the closing
    // screen the passphrase is asked.
    void wayOut()
    {
        // While the prompt is open, more Escapes or closes do nothing.
        if (m_asking)
            return;
        // The step is closed as if by its own exit; the passphrase is asked directly only on the
        // closing screen.
        if (m_step)
            m_step->close();
        else
            askToLeave();
    }

    void showClosing()
    {
        // A second call does not build a second closing screen.
        if (m_closing)
            return;
        m_closing = new QWidget(m_stage);
        m_closing->setObjectName(QStringLiteral("sessionEnd"));
        auto* layout = new QVBoxLayout(m_closing);
        auto* thanks = new QLabel(QStringLiteral("آزمون شما به پایان رسید.\nاز همکاری شما سپاسگزاریم.\n"
                                                 "لطفاً کارشناس را خبر کنید."),
                                  m_closing);
        thanks->setObjectName(QStringLiteral("lblThanks"));
        thanks->setAlignment(Qt::AlignCenter);
        QFont font = thanks->font();
        font.setPointSizeF(font.pointSizeF() * 2);
        font.setBold(true);
        thanks->setFont(font);
        auto* back = new QPushButton(QStringLiteral("بازگشت به برنامه (ویژه کارشناس)"), m_closing);
        back->setObjectName(QStringLiteral("cmdSessionEnd"));
        back->setAutoDefault(false);
        // Besides Escape and the stage's close, this button is a way out of the closing screen,
        // and it also asks for the passphrase.
        connect(back, &QPushButton::clicked, this, [this] { askToLeave(); });
        layout->addWidget(thanks);
        layout->addSpacing(thanks->fontMetrics().height());
        layout->addWidget(back, 0, Qt::AlignCenter);
        m_closing->adjustSize();
        centre();
        m_closing->show();
        m_closing->setFocus();
    }

    // True when the passphrase was typed and the session has ended.
    bool askToLeave()
    {
        if (m_asking)
            return false;
        // The flag is set around ask, so a request that comes in meanwhile returns false instead
        // of opening another prompt.
        m_asking = true;
        const PassphraseGate::Result result =
            m_windows.passphraseGate().ask(m_stage, QStringLiteral("گذرواژه کارشناس را وارد کنید"));
        m_asking = false;
        // NotSet counts as right, so when no passphrase is set, any request to leave ends the
        // session.
        if (result != PassphraseGate::Result::Right && result != PassphraseGate::Result::NotSet)
            return false;
        m_ending = true;
        m_windows.endSession();
        return true;
    }

    Windows& m_windows;
    std::function<AppWindow*(int)> m_openStep;
    QPointer<QWidget> m_stage;
    QPointer<QWidget> m_step;
    QPointer<QWidget> m_closing;
    // This pointer is only compared, never dereferenced, so it may outlive the window it names.
    QWidget* m_done = nullptr;
    int m_stepNumber = -1;
    bool m_asking = false;
    bool m_ending = false;
};

Windows::Windows(AppContext& context) : m_context(context) {}

#include <QEvent>
#include <QWindow>

Windows::~Windows()
{
    // The windows are deleted while the session, if any, still exists. Resetting it then removes
    // its application filter and deletes its stage.
    destroyAll();
    m_session.reset();
}

namespace {
// Raises a window when another one is first exposed, then goes.
class RaiseOnExpose : public QObject
{
public:
    // Parented to the window below, so the watcher goes with that window if it is never exposed.
    RaiseOnExpose(QWidget* above, QWindow* below) : QObject(below), m_above(above) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only an Expose that leaves the window exposed counts. The watcher then deletes itself,
        // so the raise happens once, and returning false lets the window handle the Expose as
        // usual.
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            // The window above may have been deleted or hidden by now; the QPointer reads null
            // after deletion.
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
    // When there is no native window yet, or it is already on the screen, the raise above is all
    // that is needed.
    if (!handle || handle->isExposed())
        return;
    auto* watcher = new RaiseOnExpose(above, handle);
    handle->installEventFilter(watcher);
}

MainWindow* Windows::showMain(QWidget* leaving)
{
    if (inSession())
        return nullptr;
    // Without setMainWindow nothing is created, but windows that await an answer are still raised.
    MainWindow* main = m_showMain ? m_showMain() : nullptr;
    auto* mainWidget = dynamic_cast<QWidget*>(main);
    for (auto& [type, window] : m_windows) {
        auto* w = qobject_cast<AppWindow*>(window.data());
        if (w && w != leaving && w->isVisible() && w->awaitsAnswer())
            keepAbove(w, mainWidget);
    }
    return main;
}

void Windows::beginSession(std::function<AppWindow*(int step)> openStep)
{
    // A second call while a session runs is ignored, and its openStep is dropped.
    if (m_session)
        return;
    m_session = std::make_unique<SubjectSession>(*this, std::move(openStep));
    m_session->start();
}

bool Windows::inSession() const
{
    return m_session != nullptr;
}

void Windows::stepDone(QWidget* window)
{
    if (m_session)
        m_session->stepDone(window);
}

QWidget* Windows::sessionStage() const
{
    return m_session ? m_session->stage() : nullptr;
}

void Windows::endSession()
{
    // The main window shows before the stage goes, so that the program never finds
    // itself without a window.
    SubjectSession* session = m_session.release();
    QPointer<QWidget> stage = session->stage();
    showMain();
    if (stage)
        stage->hide();
    session->deleteLater();
}

PassphraseGate& Windows::passphraseGate()
{
    // Created on first use.
    if (!m_gate)
        m_gate = std::make_unique<PassphraseGate>(m_context);
    return *m_gate;
}

void Windows::forget(QWidget* window)
{
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
        // The first entry holding this window is removed.
        if (it->second == window) {
            m_windows.erase(it);
            return;
        }
    }
}

void Windows::destroyAll()
{
    // An entry whose window is already gone holds null, and deleting null does nothing.
    for (auto& [type, window] : m_windows)
        delete window.data();
    m_windows.clear();
}
