// A child process of the start-up tests: what the tests cannot do in their own process
// (be killed halfway through a write, run as an unprivileged user).
//
//   startup_child start FOLDER          the program's start-up in FOLDER; prints every box
//                                       it shows and exits with the start-up's code
//   startup_child register FOLDER TAG   registers subjects TAG1, TAG2, ... through the main
//                                       window's registration panel until killed; prints
//                                       "saved CODE" after every Save that returned
//   startup_child spill FILE            begins a large change that the engine has to write
//                                       into the file before its commit, prints "ready"
//                                       and waits to be killed

#include "ScriptedDialogs.h"
#include "data/Database.h"
#include "shell/Frm1.h"
#include "shell/Startup.h"
#include "subjects/RegistrationPanel.h"
#include "ui/AppContext.h"
#include "ui/Windows.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

int start(const QString& folder)
{
    ScriptedDialogs dialogs;
    // The event loop ends at once: the test wants the start-up, not a session.
    QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
    const int code = Startup::runProgram(folder, dialogs);
    for (const auto& call : dialogs.calls)
        say(QStringLiteral("box ") + call.text.simplified());
    return code;
}

int registerSubjects(const QString& folder, const QString& tag)
{
    ScriptedDialogs dialogs;
    Database db;
    if (!Startup::openDatabase(db, Database::filePathIn(folder), dialogs)) {
        say(QStringLiteral("refused ") + dialogs.calls.value(0).text.simplified());
        return 2;
    }
    AppContext context;
    context.db = &db;
    context.dialogs = &dialogs;
    context.programFolder = folder;
    context.dataFolder = folder;
    context.startProcess = [](const QString&, const QStringList&) { return false; };
    context.openUrl = [](const QUrl&) {};
    context.endProgram = [] {};
    context.installPlatformDefaults();
    Windows windows(context);
    windows.setMainWindow<Frm1>();
    context.windows = &windows;
    auto* main = windows.show<Frm1>();
    auto* open = main->findChild<QPushButton*>(QStringLiteral("cmdRegister"));
    RegistrationPanel* panel = main->registrationPanel();
    auto* save = panel->findChild<QPushButton*>(QStringLiteral("regSave"));
    for (int i = 1;; ++i) {
        open->click();
        const QString code = tag + QString::number(i);
        panel->codeField()->setText(code);
        for (int k = 1; k <= 8; ++k)
            panel->field(k)->setText(QStringLiteral("مقدار %1 از %2").arg(k).arg(code));
        save->click();
        if (!dialogs.calls.isEmpty()) {
            say(QStringLiteral("failed ") + dialogs.calls.first().text.simplified());
            return 3;
        }
        say(QStringLiteral("saved ") + code);
    }
}

int spill(const QString& file)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(file);
    if (!db.open())
        return 2;
    QSqlQuery q(db);
    // A page cache of a few pages makes the engine write changed pages into the file
    // before the commit; the journal beside it holds the pages as they were.
    q.exec(QStringLiteral("PRAGMA cache_size=2"));
    q.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    q.exec(QStringLiteral("PRAGMA synchronous=OFF")); // the journal is there all the same, only sooner
    if (!q.exec(QStringLiteral("BEGIN")))
        return 3;
    q.prepare(QStringLiteral("INSERT INTO IDE (Code, F1, F2) VALUES (?, ?, ?)"));
    for (int i = 0; i < 400; ++i) {
        q.addBindValue(QStringLiteral("uncommitted-%1").arg(i));
        q.addBindValue(QString(200, u'x'));
        q.addBindValue(QString(200, u'y'));
        if (!q.exec()) {
            say(q.lastError().text());
            return 4;
        }
    }
    QSqlQuery(db).exec(QStringLiteral("UPDATE Theme SET Name = 'uncommitted'"));
    say(QStringLiteral("ready"));
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("start") && args.size() == 3) {
        Startup::prepareApplication(args[2]);
        return start(args[2]);
    }
    if (mode == QLatin1String("register") && args.size() == 4) {
        Startup::prepareApplication(args[2]);
        return registerSubjects(args[2], args[3]);
    }
    if (mode == QLatin1String("spill") && args.size() == 3)
        return spill(args[2]);
    std::fputs("usage: startup_child start FOLDER | register FOLDER TAG | spill FILE\n", stderr);
    return 64;
}
