/*
 * Guards the operator's passphrase: ask reads the stored hash from the database, then askFor
 * prompts and checks the answer against it. One gate object keeps the wrong-try count, the current
 * wait and its timer across calls, so a wait earned on one prompt also blocks the next prompt. A
 * right answer clears both.
 */
#include "PassphraseGate.h"

#include "AppContext.h"
#include "Dialogs.h"
#include "data/Passphrase.h"

#include <algorithm>

namespace {
const int kNoticeDelay = 2000;
const qint64 kLongestWait = 60000;

QString seconds(qint64 ms)
{
    // Rounds up to whole seconds, so 1001 ms reads 2 and the notice never promises 0 while a wait
    // remains.
    return QString::number((ms + 999) / 1000);
}
} // namespace

PassphraseGate::PassphraseGate(AppContext& context) : m_context(context) {}

qint64 PassphraseGate::msToWait() const
{
    // m_since is invalid until the first wrong try; once the wait has run out, max turns the
    // negative rest into 0.
    if (m_wait == 0 || !m_since.isValid())
        return 0;
    return std::max<qint64>(0, m_wait - m_since.elapsed());
}

PassphraseGate::Result PassphraseGate::ask(QWidget* owner, const QString& prompt)
{
    Passphrase::Stored stored;
    QString error;
    if (!Passphrase::read(*m_context.db, &stored, &error)) {
        m_context.dialogs->message(owner, QStringLiteral("خطا"),
                                   QStringLiteral("گذرواژه ذخیره‌شده خوانده نمی‌شود:\n") + error,
                                   Dialogs::Icon::Warning);
        return Result::Unreadable;
    }
    if (!stored.isSet())
        return Result::NotSet;
    return askFor(owner, prompt, stored.hash);
}

PassphraseGate::Result PassphraseGate::askFor(QWidget* owner, const QString& prompt, const QString& hash)
{
    Dialogs& dialogs = *m_context.dialogs;
    if (const qint64 wait = msToWait(); wait > 0) {
        dialogs.notice(owner, QStringLiteral("%1 ثانیه دیگر دوباره امتحان کنید").arg(seconds(wait)), kNoticeDelay);
        return Result::Waiting;
    }
    const QString typed = dialogs.passphrase(owner, QString(), prompt);
    if (typed.isEmpty())
        return Result::Cancelled;
    if (Passphrase::verify(hash, typed)) {
        m_wrong = 0;
        m_wait = 0;
        return Result::Right;
    }
    ++m_wrong;
    // The wait doubles with each wrong try, then is capped: try 1 gives 1000 ms, try 3 gives 4000
    // ms, try 7 would give 64000 ms and is capped at 60000; the shift is bounded at 16 so it
    // cannot overflow.
    m_wait = std::min<qint64>(kLongestWait, qint64(1000) << std::min(m_wrong - 1, 16));
    // Restarted on each wrong try, so the wait counts from the latest failure.
    m_since.start();
    dialogs.notice(owner,
                   QStringLiteral("گذرواژه درست نیست؛ %1 ثانیه دیگر دوباره امتحان کنید").arg(seconds(m_wait)),
                   kNoticeDelay);
    return Result::Wrong;
}
