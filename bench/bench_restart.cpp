// A server restart in the middle of a test: the time from the server's start to the first
// answer stored by a test window that was open through the restart, two ways: the server
// back before the subject presses Next, and the subject pressing Next while the server is
// still starting (the window waits for it). Only on a server (bench/run --server).
#include "BenchSupport.h"
#include "TestEnvironment.h"

#include "shell/Frm1.h"
#include "testing/FrmTest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <cstdio>

namespace {
const int kRounds = 5;

QProcess* serverCommand(const QString& action)
{
    auto* p = new QProcess;
    const QString state = QFileInfo(qEnvironmentVariable("PELIMORA_TEST_SERVER")).absolutePath();
    p->setWorkingDirectory(QStringLiteral("/"));
    p->setProgram(QStringLiteral(PGTEST_SERVER_SCRIPT));
    p->setArguments({action, state});
    p->start();
    return p;
}

bool runServer(const QString& action)
{
    QProcess* p = serverCommand(action);
    const bool ok = p->waitForFinished(90000) && p->exitCode() == 0;
    delete p;
    return ok;
}

void click(QWidget* w, const char* name)
{
    w->findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (TestEnvironment::defaultEngine() != Database::Engine::Server) {
        std::printf("a server restart: only with bench/run --server\n");
        return 0;
    }
    TestEnvironment env;
    std::printf("engine: server %s\n", qPrintable(env.db.displayName()));
    // What was stored before a stop is there after it, whatever the server's setting (the
    // suite's own skips waiting for the disk, and may lose the last commits in a stop).
    QSqlQuery(env.db.connection())
        .exec(QStringLiteral("ALTER DATABASE \"%1\" SET synchronous_commit = on").arg(env.db.server().database));
    env.db.reconnect();
    env.addSubject(QStringLiteral("100"));
    Frm1* main = env.showMain();
    env.dialogs.inputs << QStringLiteral("100");
    main->findChild<QPushButton*>(QStringLiteral("cmdMACR"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FrmTest* w = env.windows->find<FrmTest>();
    click(w, "cmdStart");
    env.dialogs.calls.clear(); // the launch's prompt for the code

    Figures afterStart, duringStart;
    int item = 1;
    bool failed = false;
    for (int round = 0; round < 2 * kRounds && !failed; ++round) {
        const bool waiting = round % 2 == 1;
        if (!runServer(QStringLiteral("halt"))) {
            std::printf("the server did not stop\n");
            return 2;
        }
        click(w, item % 2 ? "optTrue" : "optFalse");
        QElapsedTimer t;
        if (waiting) {
            // Next pressed as the server is told to start: the window waits for it.
            QProcess* starting = serverCommand(QStringLiteral("resume"));
            t.start();
            click(w, "cmdNext");
            duringStart.ms.push_back(elapsedMs(t));
            starting->waitForFinished(90000);
            delete starting;
        } else {
            if (!runServer(QStringLiteral("resume"))) {
                std::printf("the server did not start\n");
                return 2;
            }
            t.start();
            click(w, "cmdNext");
            afterStart.ms.push_back(elapsedMs(t));
        }
        ++item;
        if (w->itemNumber() != QString::number(item) || !env.dialogs.calls.isEmpty()) {
            std::printf("the answer was not stored through the restart (item %s, %lld boxes: %s)\n",
                        qPrintable(w->itemNumber()), qlonglong(env.dialogs.calls.size()),
                        qPrintable(env.dialogs.calls.value(0).kind + u' ' + env.dialogs.calls.value(0).text));
            failed = true;
        }
    }
    // Every answer given is stored, once.
    const auto check = env.openAnotherConnection(QStringLiteral("check"));
    int stored = 0;
    QSqlQuery q(check->connection());
    for (int i = 1; i < item; ++i)
        if (q.exec(QStringLiteral("SELECT \"%1\" FROM \"AnswerMACR\" WHERE \"Code\" = '100'").arg(i)) && q.next() &&
            q.value(0).toString() == (i % 2 ? QStringLiteral("1") : QStringLiteral("2")))
            ++stored;
    auto verdict = [](bool met) { return met ? "met" : "NOT MET"; };
    std::printf("answers given through %d restarts: %d, stored: %d   %s\n", 2 * kRounds, item - 1, stored,
                verdict(!failed && stored == item - 1));
    std::printf("server ready, then Next stores:      median %7.1f ms, max %7.1f ms   (goal: at most 1000 ms) %s\n",
                afterStart.median(), afterStart.max(), verdict(afterStart.median() <= 1000));
    std::printf("Next while the server starts, stored: median %7.1f ms, max %7.1f ms   (goal: at most 10 s, the wait) %s\n",
                duringStart.median(), duringStart.max(), verdict(duringStart.max() <= 10000));
    return failed ? 1 : 0;
}
