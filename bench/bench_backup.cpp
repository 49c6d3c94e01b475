// The backup copy of a 256 MiB database through the backup window, against `cp` of the
// same file in the same run, with the window's clock watched during the copy.
// Goals: throughput at least half of cp's; the clock ticks at least once a second.

#include "TestEnvironment.h"
#include "backup/Frmbackup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTextStream>
#include <QTimer>
#include <algorithm>

namespace {

// Both sizes are in bytes when multiplied: 256 × 1,048,576 = 268,435,456, the file size
// growDatabase must reach and the figure that sizes are divided by to print MiB.
constexpr qint64 kMiB = 1024 * 1024;
constexpr int kTargetMiB = 256;

// Function-local static, so every call writes through the same stream and its buffer, and lines
// come out in call order.
QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

// Nanoseconds to seconds: 1,500,000,000 ns gives 1.5.
double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// The program's own database, grown to the size of a busy clinic's with a table of pages.
bool growDatabase(TestEnvironment& env)
{
    // main calls this once on a fresh environment, so the table does not exist yet.
    env.exec(QStringLiteral("CREATE TABLE BenchPad (b BLOB)"));
    env.db.begin();
    // Each pass adds 16 rows of 1 MiB and commits before the size is checked again, so the file
    // grows by about 16 MiB per check and may end a little past the target.
    while (QFileInfo(env.databasePath()).size() < kTargetMiB * kMiB) {
        for (int i = 0; i < 16; ++i)
            env.exec(QStringLiteral("INSERT INTO BenchPad VALUES (randomblob(1048576))"));
        env.db.commit();
        env.db.begin();
    }
    env.db.commit();
    // The loop only ends once the size test holds, so this returns true whenever the loop ends.
    return QFileInfo(env.databasePath()).size() >= kTargetMiB * kMiB;
}

// The old destination is removed first, so cp writes a new file. With sync, the time also covers
// flushing that file to disk. The exit codes of cp and sync are not checked.
double timeCp(const QString& source, const QString& destination, bool sync)
{
    QFile::remove(destination);
    QElapsedTimer t;
    t.start();
    QProcess::execute(QStringLiteral("cp"), {source, destination});
    if (sync)
        QProcess::execute(QStringLiteral("sync"), {destination});
    return seconds(t);
}

struct WindowRun
{
    double seconds = 0;
    int clockTicks = 0;
    double longestClockGap = 0; // between the start, each tick and the end
    double longestLoopGap = 0;  // between two turns of the event loop
    // Stays -1 when no tick came during the copy.
    double tickLateness = -1;   // of the clock tick that fell due during the copy
    bool ok = false;
};

// Shows the backup window, types the destination into Text1 and runs the window's own Timer1 for
// 700 ms before pressing cmdBackup. The copy runs inside click(), so a tick or probe firing during
// the copy proves the copy let the event loop turn.
WindowRun timeWindow(TestEnvironment& env, const QString& destination)
{
    QFile::remove(destination);
    env.dialogs.clear();
    // Reset, so the check at the end counts only this run's calls: it requires exactly one.
    env.endProgramCalls = 0;
    WindowRun run;
    auto* w = env.windows->show<Frmbackup>();
    w->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(destination);
    auto* clock = w->findChild<QTimer*>(QStringLiteral("Timer1"));

    QElapsedTimer t;
    QList<double> ticks;
    QObject::connect(clock, &QTimer::timeout, clock, [&] { ticks << seconds(t); });
    // Fires every 10 ms, but only when the event loop turns. The longest gap between firings is
    // how long the copy held the loop.
    QTimer probe;
    probe.setInterval(10);
    double lastTurn = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double now = seconds(t);
        run.longestLoopGap = std::max(run.longestLoopGap, now - lastTurn);
        lastTurn = now;
    });
    // The operator opened the window 0.7 s ago: its clock falls due 0.3 s into the copy.
    t.start();
    clock->start();
    // Spins the loop without sleeping until 0.7 s have passed, so the clock's tick is due at 1.0 s
    // on t.
    while (t.elapsed() < 700)
        QCoreApplication::processEvents();
    const double copyStart = seconds(t);
    // Drops anything recorded before the copy; only ticks from here on count.
    ticks.clear();
    lastTurn = copyStart;
    probe.start();
    // click() returns after the whole copy, so copyEnd is taken the moment it finishes.
    w->findChild<QPushButton*>(QStringLiteral("cmdBackup"))->click();
    const double copyEnd = seconds(t);
    run.seconds = copyEnd - copyStart;
    probe.stop();
    run.clockTicks = ticks.size();
    if (!ticks.isEmpty())
        run.tickLateness = ticks.first() - 1.0;
    // Since the last tick before the copy (due at 0 s), between ticks, and until the end.
    double previous = 0;
    for (double tick : ticks) {
        run.longestClockGap = std::max(run.longestClockGap, tick - previous);
        previous = tick;
    }
    // Closes the last gap at the copy's end. Ticks at 1.02 and 2.01 with the end at 2.6 give gaps
    // of 1.02, 0.99 and 0.59, so 1.02 is kept. With no ticks, the gap is the whole span from 0.
    run.longestClockGap = std::max(run.longestClockGap, copyEnd - previous);
    // The copy counts only with a single end-program call and a file of exactly the database's
    // byte size.
    run.ok = env.endProgramCalls == 1 && QFileInfo(destination).size() == QFileInfo(env.databasePath()).size();
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A server database has no single file to copy, so the bench reports that and ends with 0.
    if (TestEnvironment::defaultEngine() == Database::Engine::Server) {
        out() << "the backup copy of a database file: measured by bench/run without --server\n";
        return 0;
    }
    TestEnvironment env;
    out() << "bench_backup: backup of a " << kTargetMiB << " MiB database, blocks of 4048 bytes\n";
    if (!growDatabase(env)) {
        out() << "could not grow the database\n";
        return 1;
    }
    const QString db = env.databasePath();
    const double size = double(QFileInfo(db).size()) / kMiB;
    const QString back = QDir(env.folder()).filePath(QStringLiteral("Back"));
    out() << QStringLiteral("database: %1 MiB\n").arg(size, 0, 'f', 1);

    QList<double> cpPlain, cpSynced;
    QList<WindowRun> runs;
    // The result is discarded; this copy only loads the file into the page cache before any
    // timing.
    timeCp(db, back + QStringLiteral("/warm.mdbB"), false); // page cache warm for everyone
    // cp, cp+sync and the window take turns in each round, so a change in the machine's load falls
    // on all three alike.
    for (int round = 0; round < 5; ++round) {
        cpPlain << timeCp(db, back + QStringLiteral("/cp.mdbB"), false);
        cpSynced << timeCp(db, back + QStringLiteral("/cp.mdbB"), true);
        runs << timeWindow(env, back + QStringLiteral("/window.mdbB"));
        if (!runs.last().ok) {
            out() << "the window's backup failed\n";
            return 1;
        }
        // The placeholders are filled in the order of the arg calls, lowest number first, so %8 in
        // the text gets the eighth value, the lateness.
        out() << QStringLiteral("round %1: cp %2 s, cp+sync %3 s, window %4 s (clock ticks %5, first one late by "
                                "%8 ms, longest clock gap %6 s, longest event-loop gap %7 ms)\n")
                     .arg(round + 1)
                     .arg(cpPlain.last(), 0, 'f', 3)
                     .arg(cpSynced.last(), 0, 'f', 3)
                     .arg(runs.last().seconds, 0, 'f', 3)
                     .arg(runs.last().clockTicks)
                     .arg(runs.last().longestClockGap, 0, 'f', 3)
                     .arg(runs.last().longestLoopGap * 1000, 0, 'f', 1)
                     .arg(runs.last().tickLateness * 1000, 0, 'f', 1);
    }
    // Takes a copy and sorts it. With five rounds this is index 2, the middle value.
    auto median = [](QList<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    QList<double> windowTimes;
    double worstClockGap = 0;
    bool everyCopyTicked = true;
    for (const WindowRun& r : runs) {
        windowTimes << r.seconds;
        worstClockGap = std::max(worstClockGap, r.longestClockGap);
        // A copy under 0.3 s ends before the first tick falls due, so no ticks is accepted there.
        everyCopyTicked = everyCopyTicked && (r.clockTicks > 0 || r.seconds < 0.3);
    }
    // MiB per second: 256 MiB copied in 0.5 s gives 512.
    const double cpRate = size / median(cpPlain);
    const double cpSyncRate = size / median(cpSynced);
    const double ourRate = size / median(windowTimes);
    out() << QStringLiteral("median throughput: cp %1 MiB/s, cp+sync %2 MiB/s, CopyBackupFile %3 MiB/s\n")
                 .arg(cpRate, 0, 'f', 0)
                 .arg(cpSyncRate, 0, 'f', 0)
                 .arg(ourRate, 0, 'f', 0);
    const double ratio = ourRate / cpRate;
    // 1.1 s leaves 0.1 s of slack over the one-second goal.
    const bool clockOk = worstClockGap <= 1.1 && everyCopyTicked;
    out() << QStringLiteral("ratio to cp: %1 (goal >= 0.5) %2; ratio to cp+sync: %3\n")
                 .arg(ratio, 0, 'f', 2)
                 .arg(ratio >= 0.5 ? "met" : "NOT MET")
                 .arg(ourRate / cpSyncRate, 0, 'f', 2);
    out() << QStringLiteral("longest time without a clock tick: %1 s (goal <= 1 s, 0.1 s of timer slack) %2\n")
                 .arg(worstClockGap, 0, 'f', 3)
                 .arg(clockOk ? "met" : "NOT MET");
    // Returns 0 whether or not the goals are met; the verdicts are only printed.
    return 0;
}
