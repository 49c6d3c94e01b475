// The research export with 10,000 and 100,000 subjects (every field, score and answer
// filled): the pelimora-export command writing CSV, XLSX and SPSS .sav, timed as a whole
// process, with its peak memory. Goals: CSV and XLSX at most 5 s for 100,000 subjects;
// .sav within 1.5 times the CSV time of the same subjects; peak memory not growing with
// the number of subjects.
#include "BenchSupport.h"
#include "TestEnvironment.h"

#include "data/Scales.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Adds subjects first..first+n-1 with all eight fields, the three scores and every answer.
void fill(TestEnvironment& env, int first, int n)
{
    // One transaction for all n subjects. Each prepared statement is reused for every row, so the
    // addBindValue calls must follow the placeholder order exactly.
    QSqlDatabase c = env.db.connection();
    env.db.begin();
    QSqlQuery ide(c);
    ide.prepare(TestEnvironment::quoteNames(QStringLiteral("INSERT INTO IDE (Code, F1, F2, F3, F4, F5, F6, F7, F8, AAS, APS, MACR) "
                                                           "VALUES (?,?,?,?,?,?,?,?,?,?,?,?)")));
    // One insert per scale. Its item columns are named "1" up to the item count, quoted because
    // they are numbers.
    QSqlQuery answers[3] = {QSqlQuery(c), QSqlQuery(c), QSqlQuery(c)};
    for (int s = 0; s < 3; ++s) {
        QStringList columns{QStringLiteral("Code")}, marks{QStringLiteral("?")};
        for (int i = 1; i <= kScales[s].items; ++i) {
            columns << QStringLiteral("\"%1\"").arg(i);
            marks << QStringLiteral("?");
        }
        answers[s].prepare(TestEnvironment::quoteNames(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(QLatin1String(kScales[s].answerTable), columns.join(u','), marks.join(u','))));
    }
    // A zero-width non-joiner inside the surname, so the export must carry a non-printing
    // character through intact.
    const QString zwnj(QChar(0x200C));
    for (int i = first; i < first + n; ++i) {
        // Seven digits with leading zeros: subject 42 becomes "0000042". Codes stay unique across
        // calls because each call starts where the last one ended.
        const QString code = QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0'));
        ide.addBindValue(code);
        ide.addBindValue(QStringLiteral("نام%1").arg(i % 2000));
        ide.addBindValue(QStringLiteral("حسین") + zwnj + QStringLiteral("زاده%1").arg(i % 50000));
        ide.addBindValue(QStringLiteral("M"));
        ide.addBindValue(QString::number(18 + i % 60));
        ide.addBindValue(QStringLiteral("متاهل"));
        ide.addBindValue(QStringLiteral("کارشناسی ارشد"));
        // A value holding a comma and double quotes, so CSV quoting and escaping are exercised.
        ide.addBindValue(QStringLiteral("کارمند، \"بازنشسته\""));
        ide.addBindValue(QStringLiteral("0912%1").arg(i, 7, 10, QLatin1Char('0')));
        for (const ScaleInfo& s : kScales)
            ide.addBindValue(QString::number(i % (s.items + 1)));
        ide.exec();
        for (int s = 0; s < 3; ++s) {
            answers[s].addBindValue(code);
            for (int k = 1; k <= kScales[s].items; ++k)
                answers[s].addBindValue(QString::number(1 + (i + k) % 2));
            answers[s].exec();
        }
    }
    env.db.commit();
    // A statement refused on the way (a name the server reads otherwise, say) would leave
    // the figures measuring an empty table.
    QSqlQuery count = env.exec(QStringLiteral("SELECT COUNT(*) FROM IDE"));
    // The table also holds rows from earlier calls, so at least first + n rows must be there.
    if (!count.next() || count.value(0).toInt() < first + n) {
        std::printf("the subjects were not stored: NOT MET\n");
        std::exit(1);
    }
}

struct Run
{
    double seconds = 0;
    double cpuSeconds = 0; // user and system time of the command
    long peakKiB = 0;
    // Stays -1 when the child did not exit normally, for example when killed by a signal.
    int status = -1;
};

// Runs the command as its own process: wall time and peak resident memory.
Run runCommand(const QString& command, const QString& target)
{
    Run r;
    QElapsedTimer t;
    t.start();
    const QByteArray program = QFile::encodeName(command), arg = QFile::encodeName(target);
    // The child replaces itself with the export command, passing the target path as its only
    // argument. If execl returns, _exit(127) ends the child at once, without running the parent's
    // exit handlers.
    const pid_t pid = fork();
    if (pid == 0) {
        execl(program.constData(), program.constData(), arg.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // Waits for that child only and fills usage for it alone, so ru_maxrss is the command's own
    // peak, in KiB on Linux.
    wait4(pid, &status, 0, &usage);
    r.seconds = elapsedMs(t) / 1000.0;
    r.peakKiB = usage.ru_maxrss;
    // User plus system time: 1 s 600,000 µs plus 0 s 500,000 µs gives 1 + 1.1 = 2.1 s.
    r.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct Result
{
    Figures seconds;
    Figures cpuSeconds;
    long peakKiB = 0;
    qint64 bytes = 0;
};

// The target is removed before each round, so every round writes a new file. A failing status is
// printed, but its time is still recorded. The byte count comes from the last round's file, and
// the peak is the largest over all rounds.
Result measure(const QString& command, const QString& target, int rounds)
{
    Result res;
    for (int i = 0; i < rounds; ++i) {
        QFile::remove(target);
        const Run r = runCommand(command, target);
        if (r.status != 0)
            std::printf("  the command failed with status %d\n", r.status);
        res.seconds.ms.push_back(r.seconds);
        res.cpuSeconds.ms.push_back(r.cpuSeconds);
        res.peakKiB = std::max(res.peakKiB, r.peakKiB);
    }
    res.bytes = QFileInfo(target).size();
    QFile::remove(target);
    return res;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestEnvironment env;
    // Copied into the environment's folder, next to Pelimora1, where the server.ini below is
    // written.
    const QString command = QDir(env.folder()).filePath(QStringLiteral("pelimora-export"));
    if (!QFile::copy(QStringLiteral(BENCH_EXPORT_COMMAND), command)) {
        std::printf("cannot copy the command %s\n", BENCH_EXPORT_COMMAND);
        return 1;
    }
    if (env.db.isServer()) {
        // The command beside the bench's folder works on the bench's own server database.
        const ServerSettings& s = env.db.server();
        QFile ini(QDir(env.folder()).filePath(QStringLiteral("Pelimora1/server.ini")));
        if (!ini.open(QIODevice::WriteOnly)) {
            std::printf("cannot write %s\n", qPrintable(ini.fileName()));
            return 1;
        }
        // The permissions are set before the password is written, so the file is only ever
        // readable by its owner.
        ini.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        ini.write(QStringLiteral("[server]\nhost=%1\nport=%2\ndatabase=%3\nuser=%4\npassword=%5\n")
                      .arg(s.host)
                      .arg(s.port)
                      .arg(s.database, s.user, s.password)
                      .toUtf8());
    }
    std::printf("engine: %s\n", qPrintable(env.db.isServer() ? QStringLiteral("server ") + env.db.displayName()
                                                              : QStringLiteral("file")));
    const QString out = QDir(env.folder()).filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    // With three rounds, Figures::median picks index 1 of the sorted times, the middle one.
    const int rounds = 3;

    struct Size
    {
        int subjects;
        Result csv, xlsx, sav;
    } sizes[2] = {{10000, {}, {}, {}}, {100000, {}, {}, {}}};
    int filled = 0;
    for (Size& size : sizes) {
        QElapsedTimer t;
        t.start();
        fill(env, filled, size.subjects - filled);
        filled = size.subjects;
        ::sync();
        std::printf("filled %d subjects in %.0f ms\n", filled, elapsedMs(t));
        size.csv = measure(command, QDir(out).filePath(QStringLiteral("subjects.csv")), rounds);
        size.xlsx = measure(command, QDir(out).filePath(QStringLiteral("subjects.xlsx")), rounds);
        size.sav = measure(command, QDir(out).filePath(QStringLiteral("subjects.sav")), rounds);
        // Each pair holds a pointer, so the loop reads the stored Results instead of copies of
        // them.
        for (auto [name, r] : {std::pair{"CSV ", &size.csv}, std::pair{"XLSX", &size.xlsx}, std::pair{"SAV ", &size.sav}})
            std::printf("%7d subjects, %s: median %.2f s (slowest %.2f s), processor %.2f s, peak memory %.1f MiB, "
                        "file %.1f MiB\n",
                        size.subjects, name, r->seconds.median(), r->seconds.max(), r->cpuSeconds.median(),
                        r->peakKiB / 1024.0, r->bytes / 1048576.0);
    }
    Size& big = sizes[1];
    Size& small = sizes[0];
    // A file without its rows would make every figure meaningless: each subject's row of a
    // CSV is well over 100 bytes.
    if (big.csv.bytes < qint64(big.subjects) * 100) {
        std::printf("the CSV of %d subjects holds only %lld bytes: NOT MET (the export read no rows)\n", big.subjects,
                    static_cast<long long>(big.csv.bytes));
        return 1;
    }
    std::printf("goal: 100,000 subjects at most 5 s: CSV %s, XLSX %s\n",
                big.csv.seconds.median() <= 5 ? "met" : "NOT MET", big.xlsx.seconds.median() <= 5 ? "met" : "NOT MET");
    // Both are medians of three runs on the 100,000-subject table.
    const double savRatio = big.sav.seconds.median() / big.csv.seconds.median();
    std::printf("goal: 100,000 subjects to .sav within 1.5 x the CSV time: %.2f s / %.2f s = %.2f: %s\n",
                big.sav.seconds.median(), big.csv.seconds.median(), savRatio, savRatio <= 1.5 ? "met" : "NOT MET");
    // Ratio of peaks: 60,000 KiB against 55,000 KiB gives 1.09, within 1.2.
    const double savMemory = double(big.sav.peakKiB) / small.sav.peakKiB;
    std::printf("memory 100,000 / 10,000 subjects: CSV %.2f, XLSX %.2f, SAV %.2f (flat = about 1)\n",
                double(big.csv.peakKiB) / small.csv.peakKiB, double(big.xlsx.peakKiB) / small.xlsx.peakKiB, savMemory);
    std::printf("goal: .sav memory flat (100,000 / 10,000 at most 1.2): %s\n", savMemory <= 1.2 ? "met" : "NOT MET");
    return 0;
}
