#pragma once

#include <QElapsedTimer>
#include <QString>

struct AppContext;
class QWidget;

// Where the program asks for the operator's passphrase: a way out of a subject session,
// the sign-in at start and a change of the passphrase. A wrong passphrase earns a
// notice and a wait before the next try, doubled after each wrong one (1, 2, 4 ... s,
// never more than a minute): a guess takes long, the clinic is never locked out.
class PassphraseGate
{
public:
    enum class Result {
        Right,      // the stored passphrase was typed
        NotSet,     // none is stored: nothing was asked
        Wrong,      // told so; the next try waits
        Cancelled,  // the prompt was cancelled or left empty
        Waiting,    // the wait after a wrong one is not over: told how long, nothing asked
        Unreadable, // the stored one could not be read: told why
    };

    explicit PassphraseGate(AppContext& context);

    // One try: the prompt, then the answer checked against the stored passphrase.
    Result ask(QWidget* owner, const QString& prompt);
    // The same against a passphrase already read (hash), for a change of it.
    Result askFor(QWidget* owner, const QString& prompt, const QString& hash);
    // How long the next try must wait, in milliseconds; 0 when it may be made now.
    qint64 msToWait() const;
    int wrongTries() const { return m_wrong; }

private:
    AppContext& m_context;
    int m_wrong = 0;
    qint64 m_wait = 0;
    QElapsedTimer m_since;
};
