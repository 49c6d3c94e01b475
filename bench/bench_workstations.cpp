// Workstations on one database, 100,000 subjects registered: a registration Save
// through the real panel, Next in the real test window, and four workstation processes
// answering tests at once for a bounded time, after which every answer they stored is
// checked. Runs on the engine of the test environment: a file by default, the server
// with PELIMORA_TEST_ENGINE=server (bench/run --server starts one on loopback).
//
//   bench_workstations [SECONDS]                    the whole benchmark (30 s of four processes)
//   bench_workstations --worker N SECONDS           one workstation (started by the above)
#include "BenchSupport.h"
#include "TestEnvironment.h"

#include "data/Scales.h"
#include "shell/Frm1.h"
#include "subjects/RegistrationPanel.h"
#include "testing/FrmTest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <cstdio>

namespace {
const int kSubjects = 100000;
const int kWorkers = 4;

// The answer a workstation gives to an item of a subject, so that the check knows it.
QString answerFor(int code, int item)
{
    return (code + item) % 3 ? QStringLiteral("1") : QStringLiteral("2");
}

FrmTest* launch(TestEnvironment& env, int scale, const QString& code)
{
    static const char* const buttons[] = {"cmdAAS", "cmdAPS", "cmdMACR"};
    Frm1* main = env.windows->find<Frm1>();
    if (!main)
        main = env.showMain();
    env.dialogs.inputs << code;
    main->findChild<QPushButton*>(QString::fromLatin1(buttons[scale - 1]))->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    return env.windows->find<FrmTest>();
}

// Answers a whole scale for one subject, item by item, timing every Next.
bool answerScale(TestEnvironment& env, int scale, int code, Figures& nexts)
{
    FrmTest* w = launch(env, scale, QString::number(code));
    if (!w)
        return false;
    w->start();
    QApplication::processEvents();
    auto* yes = w->findChild<QRadioButton*>(QStringLiteral("optTrue"));
    auto* no = w->findChild<QRadioButton*>(QStringLiteral("optFalse"));
    const int n = scaleByNumber(scale)->items;
    for (int item = 1; item <= n; ++item) {
        (answerFor(code, item) == QLatin1String("1") ? yes : no)->click();
        QElapsedTimer t;
        t.start();
        w->next();
        QApplication::processEvents();
        nexts.ms.push_back(elapsedMs(t));
    }
    const bool clean = env.dialogs.texts(QStringLiteral("message")).isEmpty();
    w->saveAndExit();
    QApplication::processEvents();
    return clean && !env.windows->find<FrmTest>();
}

int worker(int index, int seconds)
{
    TestEnvironment env; // joins the database named by PELIMORA_TEST_ATTACH
    env.showMain();
    Figures nexts;
    QElapsedTimer clock;
    clock.start();
    int subjects = 0;
    // Each workstation tests its own subjects, all three scales one after the other.
    for (int j = 0; clock.elapsed() < seconds * 1000; ++j) {
        const int code = 100000 + index * 20000 + j;
        for (int scale = 1; scale <= 3; ++scale)
            if (!answerScale(env, scale, code, nexts)) {
                const QStringList said = env.dialogs.texts(QStringLiteral("message"));
                std::printf("failed %d %d: %s\n", code, scale, qPrintable(said.join(u' ').simplified()));
                return 1;
            }
        std::printf("done %d\n", code);
        ++subjects;
    }
    std::printf("nexts %zu median %.3f max %.3f\n", nexts.ms.size(), nexts.median(), nexts.max());
    for (double ms : nexts.ms)
        std::printf("next %.4f\n", ms);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--worker"))
        return worker(args[2].toInt(), args[3].toInt());
    const int seconds = args.size() > 1 ? args[1].toInt() : 30;

    TestEnvironment env;
    const bool server = env.isServer();
    std::printf("engine: %s\n", server ? qPrintable(QStringLiteral("server ") + env.db.displayName()) : "file");
    QElapsedTimer t;
    t.start();
    fillSubjects(env, kSubjects, [](int i, int k) { return QStringLiteral("v%1-%2").arg(k).arg(i % 5000); });
    std::printf("%d subjects registered in %.0f ms\n", kSubjects, elapsedMs(t));

    // Registration Save through the real panel.
    Frm1* main = env.showMain();
    RegistrationPanel* panel = main->registrationPanel();
    Figures saves;
    for (int i = 0; i < 41; ++i) {
        panel->open();
        panel->codeField()->setText(QStringLiteral("N%1").arg(i));
        for (int k = 1; k <= 8; ++k)
            panel->field(k)->setText(QStringLiteral("f%1").arg(k).left(2));
        t.restart();
        panel->save();
        if (i > 0)
            saves.ms.push_back(elapsedMs(t));
        if (!env.dialogs.calls.isEmpty()) {
            std::printf("the save was refused\n");
            return 1;
        }
    }
    // Next in the test window, one workstation alone.
    Figures nexts;
    for (int j = 0; j < 3; ++j)
        for (int scale = 1; scale <= 3; ++scale)
            if (!answerScale(env, scale, 190000 + j, nexts)) {
                std::printf("the test window failed\n");
                return 1;
            }
    auto verdict = [](bool met) { return met ? "met" : "NOT MET"; };
    std::printf("registration Save: median %6.2f ms, max %6.2f ms   goal: median at most 10 ms   %s\n", saves.median(),
                saves.max(), verdict(saves.median() <= 10));
    std::printf("Next, one station:  median %6.2f ms, max %6.2f ms   goal: median at most 5 ms    %s\n", nexts.median(),
                nexts.max(), verdict(nexts.median() <= 5));
    std::fflush(stdout);

    // Four workstations at once, each a process of its own with its own program folder.
    QList<QProcess*> workers;
    for (int w = 0; w < kWorkers; ++w) {
        auto* p = new QProcess(&app);
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("PELIMORA_TEST_ATTACH"), server ? env.db.server().database : env.databasePath());
        p->setProcessEnvironment(e);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--worker"), QString::number(w), QString::number(seconds)});
        workers << p;
    }
    Figures together;
    QList<int> answered;
    int failures = 0;
    for (int w = 0; w < kWorkers; ++w) {
        QProcess* p = workers[w];
        p->waitForFinished(seconds * 1000 + 120000);
        if (p->exitCode() != 0)
            ++failures;
        for (const QByteArray& line : p->readAllStandardOutput().split('\n')) {
            if (line.startsWith("next "))
                together.ms.push_back(line.mid(5).toDouble());
            else if (line.startsWith("done "))
                answered << line.mid(5).toInt();
            else if (line.startsWith("failed") || line.startsWith("nexts"))
                std::printf("  workstation %d: %s\n", w, line.constData());
        }
    }
    // Every answer of every subject a workstation finished is in the database.
    int lost = 0, checked = 0;
    for (int code : std::as_const(answered)) {
        for (const ScaleInfo& s : kScales) {
            QSqlQuery q = env.exec(QStringLiteral("SELECT * FROM %1 WHERE Code = ?").arg(QLatin1String(s.answerTable)),
                                   {QString::number(code)});
            if (!q.next()) {
                lost += s.items;
                continue;
            }
            for (int item = 1; item <= s.items; ++item, ++checked)
                if (q.value(QString::number(item)).toString() != answerFor(code, item))
                    ++lost;
        }
    }
    std::printf("%d workstations for %d s: %d subjects tested, %d answers checked, %d lost, %d workstation failures   "
                "goal: none lost, no failure   %s\n",
                kWorkers, seconds, int(answered.size()), checked, lost, failures, verdict(lost == 0 && failures == 0));
    std::printf("Next, four stations at once: median %6.2f ms, max %6.2f ms over %zu   goal: median under 10 ms   %s\n",
                together.median(), together.max(), together.ms.size(), verdict(together.median() < 10));
    const bool met = saves.median() <= 10 && nexts.median() <= 5 && together.median() < 10 && lost == 0 && failures == 0;
    return met ? 0 : 1;
}
