// The subject session: the road through the real windows (the chosen scales in order,
// answers stored, the closing screen, the passphrase to get back), every way out with
// no, a wrong and the right passphrase, and the rule that no other window shows.
#include "TestWindowDriver.h"

#include "shell/About.h"
#include "data/Passphrase.h"
#include "data/Scales.h"
#include "subjects/FrmCode.h"
#include "testing/FrmSession.h"
#include "ui/PassphraseGate.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPointer>
#include <memory>

namespace {
const QString kPassphrase = QStringLiteral("کلید-۴۲ sesame");
const QString kSubject = QStringLiteral("S-7");
} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roadThroughTheChosenScales_data();
    void roadThroughTheChosenScales();
    void closingScreenWantsThePassphrase();
    void waysOutOfATestWindow_data();
    void waysOutOfATestWindow();
    void noOtherWindowShows();
    void needsAPassphrase();
    void refusesAnUnknownSubject();
    void passphraseSetChangedRemoved();

private:
    // The main menu's session button, the code typed, the scales ticked, handed over.
    void begin(const QList<bool>& ticked = {true, true, true});
    FrmTest* step() const;
    QWidget* stage() const { return m_env->windows->sessionStage(); }
    // The only top-level windows on the screen.
    QStringList visibleWindows() const;
    void settle();

    std::unique_ptr<TestEnvironment> m_env;
};

void TestSession::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_env->addSubject(QStringLiteral("other"), {QStringLiteral("دیگری")});
    m_env->addSubject(kSubject, {QStringLiteral("سارا")});
    QString error;
    QVERIFY2(Passphrase::store(m_env->db, QString(), kPassphrase, false, &error), qPrintable(error));
}

void TestSession::cleanup()
{
    m_env.reset();
    settle();
}

void TestSession::settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

QStringList TestSession::visibleWindows() const
{
    QStringList out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->testAttribute(Qt::WA_DontShowOnScreen))
            out << w->objectName();
    out.sort();
    return out;
}

void TestSession::begin(const QList<bool>& ticked)
{
    Frm1* main = m_env->showMain();
    clickButton(main, "cmdSession");
    auto* setup = m_env->windows->find<FrmSession>();
    QVERIFY(setup && setup->isVisible());
    QCOMPARE(setup->windowModality(), Qt::ApplicationModal);
    typeText(child<QLineEdit>(setup, "txtCode"), kSubject);
    const char* boxes[3] = {"chkAAS", "chkAPS", "chkMACR"};
    for (int s = 0; s < 3; ++s) {
        auto* box = child<QCheckBox>(setup, boxes[s]);
        QVERIFY(box->isChecked()); // all three unless unticked
        box->setChecked(ticked.value(s));
    }
    clickButton(setup, "cmdBegin");
    settle();
}

FrmTest* TestSession::step() const
{
    return stage() ? stage()->findChild<FrmTest*>() : nullptr;
}

void TestSession::roadThroughTheChosenScales_data()
{
    QTest::addColumn<QList<bool>>("ticked");
    QTest::addColumn<QList<int>>("scales");
    QTest::newRow("all three") << QList<bool>{true, true, true} << QList<int>{1, 2, 3};
    QTest::newRow("APS and MAC-R") << QList<bool>{false, true, true} << QList<int>{2, 3};
    QTest::newRow("MAC-R only") << QList<bool>{false, false, true} << QList<int>{3};
}

void TestSession::roadThroughTheChosenScales()
{
    QFETCH(QList<bool>, ticked);
    QFETCH(QList<int>, scales);
    begin(ticked);
    QVERIFY(m_env->windows->inSession());
    QVERIFY(stage()->isVisible());
    QVERIFY(stage()->windowState() & Qt::WindowFullScreen);
    QCOMPARE(m_env->windows->find<Frm1>(), nullptr); // the main window is gone
    for (int scale : scales) {
        FrmTest* w = step();
        QVERIFY2(w, qPrintable(QString::number(scale)));
        QVERIFY(w->isVisible() && !w->isWindow()); // on the stage, nothing around it
        QCOMPARE(w->scaleNumber(), scale);
        QCOMPARE(child<QLineEdit>(w, "txtCode")->text(), kSubject);
        QCOMPARE(visibleWindows(), QStringList{QStringLiteral("sessionStage")});
        // The test window as ever: Start, an answer, Next, an answer, Save and exit.
        clickButton(w, "cmdStart");
        QCOMPARE(itemBox(w)->text(), QStringLiteral("1"));
        child<QRadioButton>(w, "optTrue")->click();
        clickButton(w, "cmdNext");
        QCOMPARE(itemBox(w)->text(), QStringLiteral("2"));
        child<QRadioButton>(w, "optFalse")->click();
        QPointer<FrmTest> watch(w);
        clickButton(w, "cmdSaveExit");
        settle();
        QVERIFY(!watch);
        const QString table = QString::fromLatin1(scaleByNumber(scale)->answerTable);
        QCOMPARE(m_env->value(table, kSubject, QStringLiteral("1")), QStringLiteral("1"));
        QCOMPARE(m_env->value(table, kSubject, QStringLiteral("2")), QStringLiteral("2"));
    }
    // The scales not chosen were never shown.
    for (int s = 1; s <= 3; ++s)
        if (!scales.contains(s))
            QCOMPARE(m_env->value(QString::fromLatin1(scaleByNumber(s)->answerTable), kSubject, QStringLiteral("1")),
                     QString());
    QCOMPARE(step(), nullptr);
    QWidget* end = stage()->findChild<QWidget*>(QStringLiteral("sessionEnd"));
    QVERIFY(end && end->isVisible());
    QVERIFY(m_env->dialogs.texts(QStringLiteral("passphrase")).isEmpty()); // never asked on the road
    QVERIFY(m_env->windows->inSession());
}

void TestSession::closingScreenWantsThePassphrase()
{
    begin({false, false, true});
    clickButton(step(), "cmdStart");
    clickButton(step(), "cmdSaveExit"); // nothing answered, on to the end
    settle();
    QWidget* end = stage()->findChild<QWidget*>(QStringLiteral("sessionEnd"));
    QVERIFY(end && end->isVisible());

    // Every way out of the closing screen asks; none without the passphrase leaves.
    m_env->dialogs.passphrases << QString(); // Cancel
    clickButton(end, "cmdSessionEnd");
    QTest::keyClick(child<QPushButton>(end, "cmdSessionEnd"), Qt::Key_Escape);
    settle();
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("passphrase")).size(), 2);
    stage()->close(); // the window manager's close: its button, Alt+F4
    settle();
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("passphrase")).size(), 3);
    QVERIFY(m_env->windows->inSession() && stage()->isVisible());

    // A wrong one: a notice, and the next try waits (1 s, then 2 s).
    m_env->dialogs.clear();
    m_env->dialogs.passphrases << QStringLiteral("guess");
    clickButton(end, "cmdSessionEnd");
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("passphrase")).size(), 1);
    QCOMPARE(m_env->dialogs.texts().size(), 1);
    QVERIFY2(m_env->dialogs.texts().first().contains(QStringLiteral("درست نیست")), qPrintable(m_env->dialogs.texts().first()));
    QVERIFY(m_env->windows->passphraseGate().msToWait() > 500);
    m_env->dialogs.clear();
    m_env->dialogs.passphrases << kPassphrase;
    clickButton(end, "cmdSessionEnd"); // too soon: told to wait, nothing asked
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("passphrase")).size(), 0);
    QCOMPARE(m_env->dialogs.texts().size(), 1);
    QVERIFY(m_env->windows->inSession());
    QTest::qWait(int(m_env->windows->passphraseGate().msToWait()) + 50);
    m_env->dialogs.passphrases = {QStringLiteral("guess again")};
    clickButton(end, "cmdSessionEnd");
    const qint64 second = m_env->windows->passphraseGate().msToWait();
    QVERIFY2(second > 1500 && second <= 2000, qPrintable(QString::number(second)));

    // The right one, after the wait: the main window, nothing of the session left.
    QTest::qWait(int(second) + 50);
    m_env->dialogs.passphrases = {kPassphrase};
    clickButton(end, "cmdSessionEnd");
    settle();
    QVERIFY(!m_env->windows->inSession());
    QVERIFY(m_env->windows->find<Frm1>() && m_env->windows->find<Frm1>()->isVisible());
    QCOMPARE(visibleWindows(), QStringList{QStringLiteral("Frm1")});
}

void TestSession::waysOutOfATestWindow_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("typed"); // empty: Cancel
    for (const char* way : {"exit button", "escape", "window manager close"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, cancelled").arg(QLatin1String(way)))) << way << QString();
        QTest::newRow(qPrintable(QStringLiteral("%1, wrong").arg(QLatin1String(way)))) << way << "wrong";
        QTest::newRow(qPrintable(QStringLiteral("%1, right").arg(QLatin1String(way)))) << way << kPassphrase;
    }
}

void TestSession::waysOutOfATestWindow()
{
    QFETCH(QString, way);
    QFETCH(QString, typed);
    begin({true, true, false});
    FrmTest* w = step();
    QVERIFY(w);
    clickButton(w, "cmdStart");
    child<QRadioButton>(w, "optTrue")->click();
    clickButton(w, "cmdNext"); // item 1 stored
    child<QRadioButton>(w, "optTrue")->click(); // item 2 chosen, not yet stored
    QPointer<FrmTest> watch(w);
    m_env->dialogs.passphrases << typed;
    if (way == QLatin1String("exit button"))
        clickButton(w, "cmdExit");
    else if (way == QLatin1String("escape"))
        QTest::keyClick(child<QRadioButton>(w, "optTrue"), Qt::Key_Escape);
    else
        stage()->close();
    settle();
    QVERIFY(!watch); // the test window closed as its exit closes it
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("passphrase")).size(), 1);
    // Answers stored as the test window stores them: Next stored item 1, the exit
    // stores nothing more.
    QCOMPARE(m_env->value(QStringLiteral("AnswerAAS"), kSubject, QStringLiteral("1")), QStringLiteral("1"));
    QCOMPARE(m_env->value(QStringLiteral("AnswerAAS"), kSubject, QStringLiteral("2")), QString());
    if (typed == kPassphrase) {
        QVERIFY(!m_env->windows->inSession());
        QCOMPARE(visibleWindows(), QStringList{QStringLiteral("Frm1")});
        return;
    }
    // Without the passphrase the session goes on with the next scale; the main window
    // never showed.
    QCOMPARE(m_env->dialogs.texts().size(), typed.isEmpty() ? 0 : 1);
    QVERIFY(m_env->windows->inSession());
    QCOMPARE(m_env->windows->find<Frm1>(), nullptr);
    QVERIFY(step());
    QCOMPARE(step()->scaleNumber(), 2);
    QCOMPARE(visibleWindows(), QStringList{QStringLiteral("sessionStage")});
}

void TestSession::noOtherWindowShows()
{
    begin();
    // Whatever asks for another window during a session, it stays off the screen: through
    // the registry, or shown directly.
    m_env->windows->show<FrmCode>();
    m_env->windows->get<About>()->show();
    QVERIFY(!m_env->windows->showMain());
    settle();
    QCOMPARE(visibleWindows(), QStringList{QStringLiteral("sessionStage")});
    QCOMPARE(m_env->windows->find<Frm1>(), nullptr);
    // A minimised stage comes back full screen.
    stage()->showMinimized();
    settle();
    QVERIFY(stage()->windowState() & Qt::WindowFullScreen);
}

void TestSession::needsAPassphrase()
{
    QString error;
    // A change is stored only over the passphrase the operator proved.
    QVERIFY(!Passphrase::store(m_env->db, QString(), QString(), false, &error));
    Passphrase::Stored stored;
    QVERIFY(Passphrase::read(m_env->db, &stored, &error));
    QVERIFY(Passphrase::store(m_env->db, stored.hash, QString(), false, &error));
    Frm1* main = m_env->showMain();
    clickButton(main, "cmdSession");
    QCOMPARE(m_env->windows->find<FrmSession>(), nullptr);
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("message")).size(), 1);
    QVERIFY(m_env->dialogs.texts(QStringLiteral("message")).first().contains(QStringLiteral("گذرواژه")));
    QVERIFY(!m_env->windows->inSession());
}

void TestSession::refusesAnUnknownSubject()
{
    Frm1* main = m_env->showMain();
    clickButton(main, "cmdSession");
    auto* setup = m_env->windows->find<FrmSession>();
    QVERIFY(setup);
    clickButton(setup, "cmdBegin");
    QCOMPARE(m_env->dialogs.texts(), QStringList{Text::noCode});
    typeText(child<QLineEdit>(setup, "txtCode"), QStringLiteral("nobody"));
    clickButton(setup, "cmdBegin");
    QCOMPARE(m_env->dialogs.texts().last(), Text::notFound);
    child<QLineEdit>(setup, "txtCode")->setText(kSubject);
    for (const char* box : {"chkAAS", "chkAPS", "chkMACR"})
        child<QCheckBox>(setup, box)->setChecked(false);
    clickButton(setup, "cmdBegin");
    QCOMPARE(m_env->dialogs.texts().size(), 3);
    QVERIFY(!m_env->windows->inSession());
    QVERIFY(main->isVisible() && setup->isVisible());
    clickButton(setup, "cmdCancel");
    settle();
    QVERIFY(!m_env->windows->inSession());
    QVERIFY(main->isVisible());

    // The code as any code prompt reads it: blanks around it, Persian digits.
    clickButton(main, "cmdSession");
    setup = m_env->windows->find<FrmSession>();
    QVERIFY(setup);
    child<QLineEdit>(setup, "txtCode")->setText(QStringLiteral(" S-۷ "));
    clickButton(setup, "cmdBegin");
    settle();
    QVERIFY(m_env->windows->inSession());
    QVERIFY(step());
    QCOMPARE(child<QLineEdit>(step(), "txtCode")->text(), kSubject);
}

void TestSession::passphraseSetChangedRemoved()
{
    // Beside the clinic details: the old passphrase asked before a change, the new one
    // twice; the stored value is the hash, checked by libsodium.
    auto stored = [this] {
        Passphrase::Stored s;
        QString error;
        if (!Passphrase::read(m_env->db, &s, &error))
            qFatal("%s", qPrintable(error));
        return s;
    };
    Frm1* main = m_env->showMain();
    clickButton(main, "cmdSettings");
    clickButton(main, "cmdClinic");
    auto* ask = child<QCheckBox>(main, "chkAskAtStart");
    QVERIFY(ask->isEnabled() && !ask->isChecked());
    const QString first = stored().hash;

    m_env->dialogs.passphrases << QStringLiteral("not it");
    clickButton(main, "cmdPassphrase");
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("passphrase")).size(), 1); // only the old one asked
    QCOMPARE(stored().hash, first);
    QTest::qWait(int(m_env->windows->passphraseGate().msToWait()) + 50);

    m_env->dialogs.clear();
    m_env->dialogs.passphrases << kPassphrase << QStringLiteral("new one") << QStringLiteral("new 0ne");
    clickButton(main, "cmdPassphrase");
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("message")).size(), 1); // the two differ
    QCOMPARE(stored().hash, first);

    m_env->dialogs.clear();
    m_env->dialogs.passphrases << kPassphrase << QStringLiteral("new one") << QStringLiteral("new one");
    clickButton(main, "cmdPassphrase");
    const QString changed = stored().hash;
    QVERIFY(changed != first);
    QVERIFY(Passphrase::verify(changed, QStringLiteral("new one")));
    QVERIFY(!Passphrase::verify(changed, kPassphrase));

    ask->click();
    QVERIFY(stored().askAtStart);
    QCOMPARE(stored().hash, changed);

    // Removed: nothing typed for the new one, and Yes.
    m_env->dialogs.clear();
    m_env->dialogs.passphrases << QStringLiteral("new one") << QString();
    m_env->dialogs.answers << Dialogs::Answer::Yes;
    clickButton(main, "cmdPassphrase");
    QVERIFY(!stored().isSet());
    QVERIFY(!stored().askAtStart);
    QVERIFY(!ask->isEnabled() && !ask->isChecked());

    // Set again from none: nothing old to ask.
    m_env->dialogs.clear();
    m_env->dialogs.passphrases << QStringLiteral("third") << QStringLiteral("third");
    clickButton(main, "cmdPassphrase");
    QCOMPARE(m_env->dialogs.texts(QStringLiteral("passphrase")).size(), 2);
    QVERIFY(Passphrase::verify(stored().hash, QStringLiteral("third")));
    QVERIFY(ask->isEnabled());
}

QTEST_MAIN(TestSession)
#include "tst_session.moc"
