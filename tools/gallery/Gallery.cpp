// pelimora_gallery OUTDIR [--all-themes] [--check] [NAME-FILTER]
// Renders every registered window to OUTDIR/theme-N/NAME.png, for theme 1, or with
// --all-themes for every theme number 1 to 13. Shots of reports also write the report
// as a PDF into OUTDIR. With --check it also looks at every visible control of every
// window, as drawn on the screen it runs on (the offscreen platform's screen and Qt's
// scale factor), lists each one that lies outside the screen's available area or whose
// text is wider or taller than its box, and exits with 1 when it found any.

#include "Gallery.h"
#include "FitCheck.h"
#include "ui/QtDialogs.h"
#include "ui/QtTranslation.h"
#include "ui/ScreenFit.h"

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QMap>
#include <QScreen>
#include <QTest>
#include <QTextStream>
#include <vector>

namespace {
std::vector<std::pair<QString, ShotMaker>>& shots()
{
    static std::vector<std::pair<QString, ShotMaker>> list;
    return list;
}
QString& outputFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString galleryOutputFolder()
{
    return outputFolder();
}

QWidget* inputBox(const ScriptedDialogs::Call& asked)
{
    auto* box = new QInputDialog;
    QtDialogs::prepareInput(*box, asked.title, asked.text, asked.defaultText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

bool registerShot(const char* name, ShotMaker make)
{
    shots().emplace_back(QString::fromUtf8(name), std::move(make));
    return true;
}

int main(int argc, char** argv)
{
    // Offscreen, on the screen a configuration file describes when one is given.
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QStringLiteral("offscreen")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ScreenFit::prepare(argc, argv); // the scale the program itself would take on this screen
    QApplication app(argc, argv);
    QtTranslation::install(); // Qt's own texts as the program shows them
    QStringList args = app.arguments().mid(1);
    const bool allThemes = args.removeAll(QStringLiteral("--all-themes")) > 0;
    const bool check = args.removeAll(QStringLiteral("--check")) > 0;
    if (args.isEmpty()) {
        QTextStream(stderr) << "usage: pelimora_gallery OUTDIR [--all-themes] [--check] [NAME-FILTER]\n";
        return 2;
    }
    const QString out = QDir(args[0]).absolutePath();
    outputFolder() = out;
    const QString filter = args.size() > 1 ? args[1] : QString();
    std::sort(shots().begin(), shots().end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<int> themes{1};
    if (allThemes)
        for (int t = 2; t <= 13; ++t)
            themes << t;
    int written = 0;
    QStringList problems;
    for (int theme : themes) {
        const QString dir = QDir(out).filePath(QStringLiteral("theme-%1").arg(theme));
        QDir().mkpath(dir);
        for (const auto& [name, make] : shots()) {
            if (!filter.isEmpty() && !name.contains(filter))
                continue;
            TestEnvironment env;
            env.setTheme(theme);
            QWidget* w = make(env);
            if (!w)
                continue;
            w->show();
            QApplication::processEvents();
            QTest::qWait(30);
            // Pictures of printed pages are paper, not windows: the preview shows them.
            if (check && !name.contains(QStringLiteral("report-")))
                for (const QString& problem : FitCheck::problems(w))
                    problems << name + QStringLiteral(": ") + problem;
            const QString file = QDir(dir).filePath(name + QStringLiteral(".png"));
            if (!w->grab().save(file))
                QTextStream(stderr) << "cannot write " << file << "\n";
            else
                ++written;
        }
    }
    QTextStream(stdout) << written << " pictures in " << out << "\n";
    if (check) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        QTextStream(stdout) << "screen " << screen->availableGeometry().width() << "x"
                            << screen->availableGeometry().height() << " at scale " << screen->devicePixelRatio()
                            << ": " << problems.size() << " problems\n";
        for (const QString& problem : problems)
            QTextStream(stdout) << "  " << problem << "\n";
        return problems.isEmpty() ? 0 : 1;
    }
    return 0;
}
