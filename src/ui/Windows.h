#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

struct AppContext;
class AppWindow;
class MainWindow;
class PassphraseGate;
class SubjectSession;

// Keeps at most one instance of each window class: a window is created on first use,
// forgotten when it closes (windows delete themselves on close), and the main window
// is created anew when something shows it after it was closed.
//
// It also holds the one rule of a subject session: while a session runs, the subject
// sees only the windows of its steps, one after the other on a stage that fills the
// screen, then a closing screen that thanks him; no other window of the program shows,
// and the main window comes back only once the operator's passphrase has been typed.
class Windows
{
public:
    explicit Windows(AppContext& context);
    ~Windows();
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    // The open instance, or a new hidden one.
    template <class W> W* get()
    {
        QPointer<QWidget>& slot = m_windows[std::type_index(typeid(W))];
        if (!slot) {
            W* w = new W(m_context);
            w->setAttribute(Qt::WA_DeleteOnClose);
            slot = w;
        }
        return static_cast<W*>(slot.data());
    }

    // The open instance, or nullptr.
    template <class W> W* find() const
    {
        auto it = m_windows.find(std::type_index(typeid(W)));
        return it == m_windows.end() ? nullptr : static_cast<W*>(it->second.data());
    }

    template <class W> W* show()
    {
        W* w = get<W>();
        if (inSession())
            return w; // kept off the screen (see beginSession)
        w->show();
        w->raise();
        w->activateWindow();
        return w;
    }

    // Names the main window's class; the program does so once, before anything shows it.
    template <class W> void setMainWindow()
    {
        m_showMain = [this]() -> MainWindow* { return show<W>(); };
    }

    // Shows the main window, creating it (with its whole start-up) when it was closed.
    // A window awaiting an answer that is still open (other than leaving, the one that
    // asks for the main window as it closes) is raised above it again, so that the new
    // main window never hides a question. During a session it shows nothing and returns
    // nullptr: the session decides what comes after a step.
    MainWindow* showMain(QWidget* leaving = nullptr);

    // Raises and activates above now and again once below has been put on the screen:
    // a window manager stacks a newly shown window on top when it maps it, which is
    // after show() has returned, so raising at once alone would not last.
    static void keepAbove(QWidget* above, QWidget* below);

    // Starts a subject session. openStep(n) makes the hidden window of step n (0 first),
    // or returns nullptr when no step is left. A step window that closes after calling
    // stepDone leads on to the next step; one that closes any other way (its exit, its
    // close button, Alt+F4, Escape) asks for the passphrase: typed, the session ends and
    // the main window shows; otherwise the next step comes. After the last step the
    // closing screen stays until the passphrase is typed. The caller closes the main
    // window after this.
    void beginSession(std::function<AppWindow*(int step)> openStep);
    bool inSession() const;
    // The step window has done its work (its answers are stored): closing it goes on.
    void stepDone(QWidget* window);
    // The screen-filling window of the running session; nullptr outside one.
    QWidget* sessionStage() const;

    // The program's one passphrase prompt, with its waits after wrong tries.
    PassphraseGate& passphraseGate();

    // Forgets a window that is closing; it deletes itself.
    void forget(QWidget* window);

    // Deletes every window without running any closing steps (ending the program).
    void destroyAll();

private:
    friend class SubjectSession;
    void endSession();

    AppContext& m_context;
    std::unordered_map<std::type_index, QPointer<QWidget>> m_windows;
    std::function<MainWindow*()> m_showMain;
    std::unique_ptr<PassphraseGate> m_gate;
    std::unique_ptr<SubjectSession> m_session;
};
