/*
 * Every dialog call builds a Call holding the fields that kind of dialog has, records it, then
 * answers from the front of the matching queue, so scripted answers are used in call order.
 * saveFile and openFile draw from one shared queue of file names.
 */
#include "ScriptedDialogs.h"

void ScriptedDialogs::record(const Call& call)
{
    // Appended before onCall runs, so a hook that inspects calls already sees this one.
    calls << call;
    if (onCall)
        onCall(call);
}

void ScriptedDialogs::notice(QWidget*, const QString& text, int delayMs)
{
    Call c;
    c.kind = QStringLiteral("notice");
    // A notice gets no title from its caller; a fixed one is stored.
    c.title = QStringLiteral("پيام");
    c.text = text;
    c.delay = delayMs;
    record(c);
}

Dialogs::Answer ScriptedDialogs::message(QWidget*, const QString& title, const QString& text, Icon icon,
                                         Buttons buttons)
{
    Call c;
    c.kind = QStringLiteral("message");
    c.title = title;
    c.text = text;
    c.icon = icon;
    c.buttons = buttons;
    record(c);
    // A scripted answer is taken whatever buttons the box shows.
    if (!answers.isEmpty())
        return answers.takeFirst();
    return buttons == Buttons::Ok ? Answer::Ok : Answer::No;
}

QString ScriptedDialogs::input(QWidget*, const QString& title, const QString& prompt, const QString& defaultText)
{
    Call c;
    c.kind = QStringLiteral("input");
    c.title = title;
    c.text = prompt;
    c.defaultText = defaultText;
    record(c);
    return inputs.isEmpty() ? QString() : inputs.takeFirst();
}

QString ScriptedDialogs::passphrase(QWidget*, const QString& title, const QString& prompt)
{
    Call c;
    c.kind = QStringLiteral("passphrase");
    c.title = title;
    c.text = prompt;
    record(c);
    return passphrases.isEmpty() ? QString() : passphrases.takeFirst();
}

QString ScriptedDialogs::saveFile(QWidget*, const QString& folder, const QString& defaultName, const QString& filter)
{
    Call c;
    c.kind = QStringLiteral("saveFile");
    c.folder = folder;
    c.defaultText = defaultName;
    c.filter = filter;
    record(c);
    return files.isEmpty() ? QString() : files.takeFirst();
}

QString ScriptedDialogs::openFile(QWidget*, const QString& folder, const QString& filter)
{
    Call c;
    c.kind = QStringLiteral("openFile");
    c.folder = folder;
    c.filter = filter;
    record(c);
    return files.isEmpty() ? QString() : files.takeFirst();
}

void ScriptedDialogs::preview(QWidget*, const QString& title, const QString& documentName,
                              const std::function<void(QPrinter*)>& paint)
{
    Call c;
    c.kind = QStringLiteral("preview");
    c.title = title;
    c.defaultText = documentName;
    // Stored before record so that an onCall hook can already run the paint function.
    lastPaint = paint;
    record(c);
}

// Collects only the text field, which for an input or a passphrase is its prompt.
QStringList ScriptedDialogs::texts(const QString& kind) const
{
    QStringList out;
    for (const Call& c : calls)
        if (c.kind == kind)
            out << c.text;
    return out;
}

void ScriptedDialogs::clear()
{
    // Empties the record, every queue and the beep count; onCall and lastPaint are kept.
    calls.clear();
    answers.clear();
    inputs.clear();
    passphrases.clear();
    files.clear();
    beeps = 0;
}
