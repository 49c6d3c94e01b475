/*
 * Exercises the update window against a loopback HTTP server whose address init writes into the
 * environment's configuration as the update host, so each click on the check button becomes a real
 * GET of the version file. Each case gets a fresh TestEnvironment and server from init, opens the
 * window through the environment's window list, clicks its buttons, then reads what the
 * environment recorded: started processes, end-of-program calls and scripted dialog calls.
 * Handlers on the server's requestReceived signal run while the window is still inside its check,
 * so they see the window mid-fetch. cleanup drops the window pointer before the environment and
 * server go, then pops every override cursor.
 */
#include "LoopbackHttpServer.h"
#include "TestEnvironment.h"
#include "shell/Frm1.h"
#include "ui/Skin.h"
#include "ui/Twips.h"
#include "update/FrmUpdate.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>

namespace {
// The window must request exactly this path on the update host; each case sets its answer on this
// path.
const QByteArray kPath = "/Soft/Pelimora/LastVersion.txt";
// The same message is expected for an answer that is not newer and for a server that cannot be
// reached, so the dialog alone cannot tell these cases apart.
const QString kUpToDate = QStringLiteral("شما آخرين ورژن نرم افزار را داريد و يا اينکه ارتباط شما با اينترنت برقرار نمي باشد ");
// Expected text of Label2 when the window opens.
const QString kInstruction = QStringLiteral("جهت به روز رساني نرم افزار ابتدا اتصال به اينترنت را چک کنيد سپس روي دکمه آپديت کليک کنيد");

// What the window looked like while the server was being asked.
struct DuringFetch
{
    // Set only when requestReceived fired; the other fields keep their defaults otherwise, so
    // every case checks this one first.
    bool seen = false;
    // The defaults are the idle state, so a handler that never ran cannot make a "was disabled"
    // check pass.
    bool windowEnabled = true;
    bool checkEnabled = true;
    QString caption;
    bool busyPointer = false;
};
} // namespace

class tst_FrmUpdate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void opensWithTitleVersionAndTexts();
    void themeUsesItsOwnTable_data();
    void themeUsesItsOwnTable();
    void newerVersionStartsUpdaterAndEnds();
    void noNewerVersionShowsMessage_data();
    void noNewerVersionShowsMessage();
    void closedPortShowsMessage();
    void installedComparesWithThePackage_data();
    void installedComparesWithThePackage();
    void updaterThatCannotStartIsReported();
    void closingIsRefusedWhileChecking();
    void exitClosesOnlyThisWindow();
    void mainWindowOpensItModal();

private:
    // Shows the window through the environment's window list and keeps a guarded pointer to it for
    // button() and the request handlers.
    FrmUpdate* open();
    // Connects a snapshot of the window's busy state to each request the server receives; seen
    // must outlive the case.
    void watch(DuringFetch* seen);
    // Looks up a push button by object name in the current window; in these cases Command1 is the
    // check button and Command2 the exit button.
    QPushButton* button(const char* name) const { return m_window->findChild<QPushButton*>(QLatin1String(name)); }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<LoopbackHttpServer> m_server;
    // A QPointer, so closingIsRefusedWhileChecking can tell whether the window was deleted while a
    // close was being tried.
    QPointer<FrmUpdate> m_window;
};

void tst_FrmUpdate::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_server = std::make_unique<LoopbackHttpServer>();
    QVERIFY(m_server->start());
    // Points the window's update host at the loopback server's host:port, so no request leaves the
    // machine.
    m_env->context.config.updateHost = m_server->hostAndPort();
}

void tst_FrmUpdate::cleanup()
{
    m_window.clear();
    m_env.reset();
    m_server.reset();
    // A failing case may leave several wait cursors pushed; restoring until none remains keeps the
    // cursor checks of later cases meaningful.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

FrmUpdate* tst_FrmUpdate::open()
{
    m_window = m_env->windows->show<FrmUpdate>();
    return m_window;
}

void tst_FrmUpdate::watch(DuringFetch* seen)
{
    // The cases read the snapshot right after the click returns, which relies on the whole check,
    // request included, running inside the click.
    connect(m_server.get(), &LoopbackHttpServer::requestReceived, this, [this, seen] {
        seen->seen = true;
        seen->windowEnabled = m_window->isEnabled();
        seen->checkEnabled = button("Command1")->isEnabled();
        seen->caption = m_window->windowTitle();
        // overrideCursor() is null when no override is pushed, so it is tested before its shape is
        // read.
        seen->busyPointer = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
}

void tst_FrmUpdate::opensWithTitleVersionAndTexts()
{
    FrmUpdate* w = open();
    QCOMPARE(w->windowTitle(), QStringLiteral("Pelimora 2.1"));
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("Pelimora 2.1"));
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("Label2"))->text(), kInstruction);
    QCOMPARE(button("Command1")->text(), QStringLiteral("بررسي آپديت جديد"));
    QCOMPARE(button("Command2")->text(), QStringLiteral("خروج"));
    QVERIFY(button("Command1")->isEnabled());
    QCOMPARE(w->pos(), QPoint(tw(4085), tw(2745)));
    // The check button label and an enabled state on opening show the window starts idle.
    QVERIFY(m_server->requests().isEmpty()); // nothing is asked before the button
}

void tst_FrmUpdate::themeUsesItsOwnTable_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<QString>("skin");
    QTest::newRow("1") << 1 << "chizh.skn";
    QTest::newRow("7 differs from the other windows") << 7 << "TopSecret.skn";
    QTest::newRow("11") << 11 << "office2007.skn";
    QTest::newRow("12 only here") << 12 << "OrionNext.skn";
    QTest::newRow("13 only here") << 13 << "Retro.skn";
    QTest::newRow("14 none") << 14 << "";
    QTest::newRow("0 none") << 0 << "";
}

void tst_FrmUpdate::themeUsesItsOwnTable()
{
    QFETCH(int, theme);
    QFETCH(QString, skin);
    // Skin files of our own, so the case does not depend on what the skins folder holds.
    for (const QString& file : Skin::updateTable()) {
        QFile f(QDir(m_env->folder()).filePath(file));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Every file gets the same small palette, so the case only tests which file is chosen and
        // that a style sheet results.
        f.write("Pelimora palette \"test\": test\nwindow #F0F0F0\ntext #141414\npanel #E0E0E0\nline #808080\n"
                "accent #204080\nbutton #204080\nfield #FFFFFF\n");
    }
    m_env->setTheme(theme);
    FrmUpdate* w = open();
    QCOMPARE(w->property("skinFile").toString(), skin);
    // A chosen skin must produce a style sheet, and no skin must leave it empty.
    QCOMPARE(w->styleSheet().isEmpty(), skin.isEmpty());
}

void tst_FrmUpdate::newerVersionStartsUpdaterAndEnds()
{
    m_server->setResponse(kPath, 200, "2.2");
    DuringFetch seen;
    watch(&seen);
    open();
    QTest::mouseClick(button("Command1"), Qt::LeftButton);

    QVERIFY(seen.seen);
    // While the request was being served the window, its check button, its caption and the pointer
    // all showed the busy state.
    QVERIFY(!seen.windowEnabled);
    QVERIFY(!seen.checkEnabled);
    QCOMPARE(seen.caption, QStringLiteral("Please wait..."));
    QVERIFY(seen.busyPointer);

    QCOMPARE(m_env->startedProcesses.size(), 1);
    QCOMPARE(m_env->startedProcesses.first().first, m_env->folder() + QStringLiteral("/Pelimoraupdate"));
    QVERIFY(m_env->startedProcesses.first().second.isEmpty());
    QCOMPARE(m_env->endProgramCalls, 1);
    QVERIFY(m_env->dialogs.calls.isEmpty());
    // find returns null once the window has closed itself while ending.
    QVERIFY(!m_env->windows->find<FrmUpdate>());
    QVERIFY(!QApplication::overrideCursor());
}

void tst_FrmUpdate::noNewerVersionShowsMessage_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("same version") << 200 << QByteArray("2.1");
    QTest::newRow("revision of the same") << 200 << QByteArray("2.1.5");
    // 2.10 reads as the number 2.1, equal to the running 2.1, so it is not newer.
    QTest::newRow("minor 10 reads as one tenth") << 200 << QByteArray("2.10");
    QTest::newRow("older") << 200 << QByteArray("1.9");
    QTest::newRow("empty file") << 200 << QByteArray();
    // Bodies of 9.9 with error statuses show that the body counts only with status 200.
    QTest::newRow("missing file") << 404 << QByteArray("9.9");
    QTest::newRow("server error") << 503 << QByteArray("9.9");
}

void tst_FrmUpdate::noNewerVersionShowsMessage()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    m_server->setResponse(kPath, status, body);
    DuringFetch seen;
    watch(&seen);
    FrmUpdate* w = open();
    bool buttonDisabledDuringMessage = false;
    // Runs while the message is up, recording whether the check button was still disabled at that
    // moment.
    m_env->dialogs.onCall = [&](const ScriptedDialogs::Call&) {
        buttonDisabledDuringMessage = !button("Command1")->isEnabled();
    };
    QTest::mouseClick(button("Command1"), Qt::LeftButton);

    QVERIFY(seen.seen);
    QVERIFY(!seen.windowEnabled);
    QCOMPARE(seen.caption, QStringLiteral("Please wait..."));
    QVERIFY(seen.busyPointer);

    QCOMPARE(m_env->dialogs.calls.size(), 1);
    const ScriptedDialogs::Call& call = m_env->dialogs.calls.first();
    QCOMPARE(call.kind, QStringLiteral("message"));
    QCOMPARE(call.title, QString()); // the application's title
    QCOMPARE(call.text, kUpToDate);
    QCOMPARE(call.icon, Dialogs::Icon::Information);
    QCOMPARE(call.buttons, Dialogs::Buttons::Ok);
    QVERIFY(buttonDisabledDuringMessage);

    QVERIFY(m_env->startedProcesses.isEmpty());
    QCOMPARE(m_env->endProgramCalls, 0);
    QVERIFY(m_env->windows->find<FrmUpdate>() == w);
    // After the message the window is enabled again, with its normal caption and no wait cursor.
    QVERIFY(w->isEnabled());
    QVERIFY(button("Command1")->isEnabled());
    QCOMPARE(w->windowTitle(), QStringLiteral("Pelimora 2.1"));
    QVERIFY(!QApplication::overrideCursor());

    // The operator may try again.
    m_server->setResponse(kPath, 200, "2.2");
    QTest::mouseClick(button("Command1"), Qt::LeftButton);
    // Counts of one show that the first click started nothing and the second started the updater.
    QCOMPARE(m_env->startedProcesses.size(), 1);
    QCOMPARE(m_env->endProgramCalls, 1);
}

void tst_FrmUpdate::installedComparesWithThePackage_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QByteArray>("published");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QString>("title");
    // The build says 2.1: the installed package's version decides instead.
    QTest::newRow("package as published") << "2.2" << QByteArray("2.2") << false << "Pelimora 2.2";
    // Installed 2.2 against published 2.3 is newer, so the updater starts, while the title shows
    // the installed 2.2.
    QTest::newRow("package older") << "2.2" << QByteArray("2.3") << true << "Pelimora 2.2";
    // 2.2.1 reads as 2.2, equal to the published 2.2, so nothing starts and the title shows only
    // major and minor.
    QTest::newRow("package with a revision") << "2.2.1" << QByteArray("2.2") << false << "Pelimora 2.2";
    // A package system that does not answer leaves the build's own version.
    QTest::newRow("no answer") << "" << QByteArray("2.1") << false << "Pelimora 2.1";
    QTest::newRow("no answer, newer") << "" << QByteArray("2.2") << true << "Pelimora 2.1";
}

void tst_FrmUpdate::installedComparesWithThePackage()
{
    QFETCH(QString, installed);
    QFETCH(QByteArray, published);
    QFETCH(bool, starts);
    QFETCH(QString, title);
    m_server->setResponse(kPath, 200, published);
    int asked = 0;
    // Replaces the query to the package system; an empty string is the no-answer case. Counting
    // the calls shows the version is asked again at the check and not kept from opening.
    m_env->context.installedVersion = [&] {
        ++asked;
        return installed;
    };
    FrmUpdate* w = open();
    QCOMPARE(w->windowTitle(), title);
    QTest::mouseClick(button("Command1"), Qt::LeftButton);
    QCOMPARE(asked, 2); // the title, then the check
    QCOMPARE(m_env->startedProcesses.size(), starts ? 1 : 0);
    QCOMPARE(m_env->dialogs.calls.size(), starts ? 0 : 1);
    // After a not-newer answer the caption returns to the text it opened with.
    if (!starts)
        QCOMPARE(w->windowTitle(), title);
}

void tst_FrmUpdate::closedPortShowsMessage()
{
    // Binding to port 0 and closing at once leaves a local port with no listener, so the window's
    // request is refused.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    m_env->context.config.updateHost = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    FrmUpdate* w = open();
    QString captionDuringMessage;
    // Captured while the message is up: the caption still reads Please wait..., so the message
    // comes before the window returns to idle.
    m_env->dialogs.onCall = [&](const ScriptedDialogs::Call&) { captionDuringMessage = w->windowTitle(); };
    button("Command1")->click();
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("message")), QStringList{kUpToDate});
    QCOMPARE(captionDuringMessage, QStringLiteral("Please wait..."));
    QCOMPARE(w->windowTitle(), QStringLiteral("Pelimora 2.1"));
    QVERIFY(button("Command1")->isEnabled());
    QVERIFY(m_env->startedProcesses.isEmpty());
}

void tst_FrmUpdate::updaterThatCannotStartIsReported()
{
    m_server->setResponse(kPath, 200, "2.2");
    // The environment reports that starting the updater failed.
    m_env->processStartSucceeds = false;
    FrmUpdate* w = open();
    button("Command1")->click();

    QCOMPARE(m_env->startedProcesses.size(), 1);
    // A failed start must not end the program; one warning names the updater, differs from the
    // up-to-date text and leaves the window usable.
    QCOMPARE(m_env->endProgramCalls, 0);
    QCOMPARE(m_env->dialogs.calls.size(), 1);
    const ScriptedDialogs::Call& call = m_env->dialogs.calls.first();
    QCOMPARE(call.title, QStringLiteral("خطا"));
    QCOMPARE(call.icon, Dialogs::Icon::Warning);
    QVERIFY(call.text.contains(QStringLiteral("Pelimoraupdate")));
    QVERIFY(call.text != kUpToDate);
    QVERIFY(m_env->windows->find<FrmUpdate>() == w);
    QVERIFY(button("Command1")->isEnabled());
    QCOMPARE(w->windowTitle(), QStringLiteral("Pelimora 2.1"));
    QVERIFY(!QApplication::overrideCursor());
}

void tst_FrmUpdate::closingIsRefusedWhileChecking()
{
    m_server->setResponse(kPath, 200, "2.1");
    // While the check is running, both the exit button and a direct close are tried; the window
    // must refuse both and still exist afterwards.
    connect(m_server.get(), &LoopbackHttpServer::requestReceived, this, [this] {
        QTest::mouseClick(button("Command2"), Qt::LeftButton);
        m_window->close();
    });
    FrmUpdate* w = open();
    button("Command1")->click();
    QVERIFY(m_window);
    QVERIFY(m_env->windows->find<FrmUpdate>() == w);
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("message")), QStringList{kUpToDate});
    // isChecking is false once the click has returned.
    QVERIFY(!w->isChecking());
    // Once idle again the window closes as usual.
    QVERIFY(w->close());
}

void tst_FrmUpdate::exitClosesOnlyThisWindow()
{
    Frm1* main = m_env->showMain();
    open();
    QTest::mouseClick(button("Command2"), Qt::LeftButton);
    QVERIFY(!m_env->windows->find<FrmUpdate>());
    QVERIFY(m_env->windows->find<Frm1>() == main);
    QVERIFY(main->isVisible());
    QVERIFY(m_server->requests().isEmpty());
}

void tst_FrmUpdate::mainWindowOpensItModal()
{
    Frm1* main = m_env->showMain();
    // The main window's cmdUpdate button must open the update window application-modal.
    main->findChild<QPushButton*>(QStringLiteral("cmdUpdate"))->click();
    FrmUpdate* w = m_env->windows->find<FrmUpdate>();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowModality(), Qt::ApplicationModal);
}

QTEST_MAIN(tst_FrmUpdate)
#include "tst_frmupdate.moc"
