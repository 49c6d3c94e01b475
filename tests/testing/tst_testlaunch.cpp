// The AAS, APS and MAC_R buttons of the main window: the code prompt, the lookup in
// the scale's answer table, and the test window handed over in its ready state.
#include "TestWindowDriver.h"

#include "data/SubjectCode.h"
#include "subjects/RegistrationPanel.h"

#include <memory>

// Each test function, and each data row of a data-driven one, runs against a fresh TestEnvironment
// and a Driver built from it, so no subject, dialog script or window carries over between cases.
class TestLaunchTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        // The Driver is built from the environment, so it must be created after m_env.
        m_drive = std::make_unique<Driver>(Driver{*m_env});
    }
    void cleanup()
    {
        // Reset in the reverse order of init, so the driver never outlives the environment it was
        // built from.
        m_drive.reset();
        m_env.reset();
    }

    void opensTheReadyTestWindow_data();
    void opensTheReadyTestWindow();
    void stopsWithANotice_data();
    void stopsWithANotice();
    void staysSilentWhileNoSubjectIsRegistered_data();
    void staysSilentWhileNoSubjectIsRegistered();
    void resetsTheMainWindowFirst();
    void everyWayOutShowsTheMainWindowAgain_data();
    void everyWayOutShowsTheMainWindowAgain();
    void failingLookupIsReported();
    void codesByTheCodeRule_data();
    void codesByTheCodeRule();

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<Driver> m_drive;
};

void TestLaunchTest::opensTheReadyTestWindow_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("code");
    // Every scale is tried with a plain code; the apostrophe and Persian rows check that such
    // codes are still found by the lookup.
    QTest::newRow("AAS") << 1 << QStringLiteral("100");
    QTest::newRow("APS") << 2 << QStringLiteral("100");
    QTest::newRow("MAC_R") << 3 << QStringLiteral("100");
    QTest::newRow("apostrophe") << 1 << QStringLiteral("O'Hara");
    QTest::newRow("persian code") << 3 << QStringLiteral("کد۱۲");
}

void TestLaunchTest::opensTheReadyTestWindow()
{
    QFETCH(int, scale);
    QFETCH(QString, code);
    // A second subject is registered first, so the launch must pick the matching row rather than
    // the only one.
    m_env->addSubject(QStringLiteral("other"));
    // Of the four fields given here, the second is expected in txtF2 and the fourth in txtF4.
    m_env->addSubject(code,
                      {QStringLiteral("مریم"), QStringLiteral("احمدی"), QStringLiteral("زن"), QStringLiteral("34")});
    m_env->showMain();

    FrmTest* w = m_drive->launch(scale, code);
    QVERIFY(w);

    // QList::value returns a default-constructed call when no dialog was recorded, so the
    // comparisons below fail cleanly instead of reading past the list.
    const ScriptedDialogs::Call& prompt = m_env->dialogs.calls.value(0);
    QCOMPARE(prompt.kind, QStringLiteral("input"));
    QCOMPARE(prompt.title, QStringLiteral("Enter Code "));
    // In the box, in Persian, then the box's own line with its spaces.
    QCOMPARE(prompt.text, QStringLiteral("کد آزمودني را وارد کنيد\n Plese Insert Code "));
    QCOMPARE(prompt.defaultText, QString());
    // Only the prompt was shown: a successful launch raises no notice.
    QCOMPARE(m_env->dialogs.calls.size(), 1);

    QVERIFY(w->isVisible());
    QCOMPARE(w->scaleNumber(), scale);
    QCOMPARE(child<QLineEdit>(w, "txtCode")->text(), code);
    QCOMPARE(child<QLineEdit>(w, "txtF2")->text(), QStringLiteral("احمدی"));
    QCOMPARE(child<QLineEdit>(w, "txtF4")->text(), QStringLiteral("34"));
    // The answer view holds exactly one row, the row for the launched code.
    QCOMPARE(w->answerView().rowCount(), 1);
    QCOMPARE(w->answerView().text(QStringLiteral("Code")), code);

    // Ready: instruction, Start, Exit, subject panel, empty item text; item number 0.
    for (const char* shown : {"lblInstruction", "cmdStart", "cmdExit", "subjectPanel", "lblItem"})
        QVERIFY2(child<QWidget>(w, shown)->isVisible(), shown);
    for (const char* hidden : {"cmdNext", "cmdBack", "itemFrame", "txtItem", "cmdSaveExit"})
        QVERIFY2(!child<QWidget>(w, hidden)->isVisible(), hidden);
    QCOMPARE(shownItem(w), QString());
    // Before Start the item counter reads 0; Start moves it to 1.
    QCOMPARE(itemBox(w)->text(), QStringLiteral("0"));

    // The main window is gone until the test window closes.
    QVERIFY(!m_env->windows->find<Frm1>());
}

void TestLaunchTest::stopsWithANotice_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("notice");
    // Each row gives the scale, the text answered at the prompt, and the single notice expected.
    QTest::newRow("empty code") << 1 << QString() << Text::noCode;
    QTest::newRow("cancel") << 2 << QString() << Text::noCode; // the prompt answers an empty text
    QTest::newRow("unknown code") << 1 << QStringLiteral("999") << Text::notFound;
    // Only invisible marks and a blank: once they are dropped nothing is left, so it counts as no
    // code at all.
    QTest::newRow("a code of invisible marks") << 1 << QStringLiteral("\u200f\u200c\u200b \ufeff") << Text::noCode;
    QTest::newRow("a control character inside") << 2 << QStringLiteral("10\t0") << SubjectCode::controlCharacterNotice();
    QTest::newRow("a NUL after it") << 3 << (QStringLiteral("100") + QChar(0)) << SubjectCode::controlCharacterNotice();
    // "ab" does not find the stored "AB", so the lookup does not fold case.
    QTest::newRow("other case") << 1 << QStringLiteral("ab") << Text::notFound;
    // "AB" stays in IDE but loses its AnswerAPS row (deleted below), so scale 2 cannot find it.
    QTest::newRow("in IDE only, not in AnswerAPS") << 2 << QStringLiteral("AB") << Text::notFound;
}

void TestLaunchTest::stopsWithANotice()
{
    QFETCH(int, scale);
    QFETCH(QString, typed);
    QFETCH(QString, notice);
    m_env->addSubject(QStringLiteral("100"));
    m_env->addSubject(QStringLiteral("AB"));
    m_env->exec(QStringLiteral("DELETE FROM AnswerAPS WHERE Code = 'AB'"));
    Frm1* main = m_env->showMain();

    QVERIFY(!m_drive->launch(scale, typed));

    // Exactly one dialog, the notice; the list compare also rules out any extra message.
    QCOMPARE(m_env->dialogs.texts(), QStringList{notice});
    // The notice is given a delay of 1000 and the fixed title checked on the next line.
    QCOMPARE(m_env->dialogs.calls.last().delay, 1000);
    QCOMPARE(m_env->dialogs.calls.last().title, QStringLiteral("پيام"));
    // The same main window object is still registered, not a rebuilt one.
    QCOMPARE(m_env->windows->find<Frm1>(), main);
    QVERIFY(main->isVisible());

    // The next launch builds the test window again and succeeds.
    FrmTest* w = m_drive->launch(1, QStringLiteral("100"));
    // A stopped launch leaves nothing behind that blocks the next one.
    QVERIFY(w && w->isVisible());
}

// The code typed at the prompt is read as registration stores codes: blanks and invisible
// marks around it dropped, Persian and Arabic-Indic digits as 0-9; a subject stored
// earlier with Persian digits is found by either; where both forms are stored as two
// subjects, the one typed exactly is the one opened. Stored codes stay as they are.
void TestLaunchTest::codesByTheCodeRule_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("opened");
    QTest::newRow("trailing space") << QStringLiteral("100 ") << QStringLiteral("100");
    QTest::newRow("leading space") << QStringLiteral(" 100") << QStringLiteral("100");
    QTest::newRow("marks around") << QStringLiteral("\u200f100\u200c\n") << QStringLiteral("100");
    QTest::newRow("Persian digits, stored in 0-9") << QStringLiteral("۱۰۰") << QStringLiteral("100");
    QTest::newRow("Arabic-Indic digits, stored in 0-9") << QStringLiteral("١٠٠") << QStringLiteral("100");
    QTest::newRow("0-9, stored in Persian digits") << QStringLiteral("305") << QStringLiteral("۳۰۵");
    QTest::newRow("Arabic-Indic, stored in Persian") << QStringLiteral("٣٠٥") << QStringLiteral("۳۰۵");
    QTest::newRow("mixed, stored in Persian with letters")
        << QStringLiteral("ب-1۴05") << QStringLiteral("ب-۱۴۰۵");
    // "4٤8" is 0-9, Arabic-Indic, 0-9; the stored "۴4٨" is Persian, 0-9, Arabic-Indic; both read
    // as 448, so they match.
    QTest::newRow("0-9, stored with two sets of digits mixed") << QStringLiteral("4٤8") << QStringLiteral("۴4٨");
    QTest::newRow("both stored: Persian typed") << QStringLiteral("۲۰۲") << QStringLiteral("۲۰۲");
    // With both "۲۰۲" and "202" stored, the exact form typed wins over the one that only matches
    // after digits are mapped.
    QTest::newRow("both stored: 0-9 typed") << QStringLiteral("202") << QStringLiteral("202");
}

void TestLaunchTest::codesByTheCodeRule()
{
    QFETCH(QString, typed);
    QFETCH(QString, opened);
    // All six subjects are added in one transaction, and its commit must succeed.
    m_env->db.begin();
    for (const QString& code : {QStringLiteral("100"), QStringLiteral("۳۰۵"), QStringLiteral("ب-۱۴۰۵"),
                                QStringLiteral("۲۰۲"), QStringLiteral("202"), QStringLiteral("۴4٨")})
        m_env->addSubject(code, {code + QStringLiteral("-F1")});
    QVERIFY(m_env->db.commit());
    // A snapshot of IDE, compared at the end to show that opening by a mapped code never rewrites
    // the stored code.
    const QList<QStringList> before = TestEnvironment::rows(m_env->db.connection(), QStringLiteral("IDE"));

    // Every row uses scale 2 (APS); on failure the message shows every dialog text, joined with
    // '|'.
    FrmTest* w = m_drive->launch(2, typed);
    QVERIFY2(w, qPrintable(m_env->dialogs.texts().join(u'|')));
    QCOMPARE(child<QLineEdit>(w, "txtCode")->text(), opened);
    // txtF1 shows the code the subject was stored with plus "-F1", which proves the panel was
    // filled from the opened subject's own row.
    QCOMPARE(child<QLineEdit>(w, "txtF1")->text(), opened + QStringLiteral("-F1"));
    QCOMPARE(w->answerView().text(QStringLiteral("Code")), opened);
    QCOMPARE(TestEnvironment::rows(m_env->db.connection(), QStringLiteral("IDE")), before);
}

void TestLaunchTest::staysSilentWhileNoSubjectIsRegistered_data()
{
    QTest::addColumn<int>("scale");
    QTest::newRow("AAS") << 1;
    QTest::newRow("APS") << 2;
    QTest::newRow("MAC_R") << 3;
}

void TestLaunchTest::staysSilentWhileNoSubjectIsRegistered()
{
    QFETCH(int, scale);
    // Rows in the other tables do not count: only AnswerAAS tells whether anyone is registered.
    m_env->exec(QStringLiteral("INSERT INTO IDE (Code) VALUES ('100')"));
    m_env->exec(QStringLiteral("INSERT INTO AnswerAPS (Code) VALUES ('100')"));
    m_env->exec(QStringLiteral("INSERT INTO AnswerMACR (Code) VALUES ('100')"));
    Frm1* main = m_env->showMain();

    // The launch returns null with no dialog at all, not even the prompt.
    QVERIFY(!m_drive->launch(scale, QStringLiteral("100")));
    QVERIFY(m_env->dialogs.calls.isEmpty());
    QVERIFY(main->isVisible());
    QCOMPARE(m_env->windows->find<Frm1>(), main);
}

// The registration panel is opened first so the launch can be seen to close it.
void TestLaunchTest::resetsTheMainWindowFirst()
{
    m_env->addSubject(QStringLiteral("100"));
    Frm1* main = m_env->showMain();
    child<QPushButton>(main, "cmdRegister")->click();
    QVERIFY(main->registrationPanel()->isVisible());

    // An empty code stops the launch right after the prompt; the panel is already hidden by then.
    m_drive->launch(1, QString()); // stops at the prompt
    QVERIFY(!main->registrationPanel()->isVisible());
}

void TestLaunchTest::everyWayOutShowsTheMainWindowAgain_data()
{
    QTest::addColumn<QByteArray>("way");
    // Each row is a comma-separated list of steps: "start" clicks Start, "close" closes the
    // window, anything else is a button's object name.
    QTest::newRow("exit in the ready state") << QByteArray("cmdExit");
    QTest::newRow("close box in the ready state") << QByteArray("close");
    QTest::newRow("exit while running") << QByteArray("start,cmdExit");
    QTest::newRow("save and exit") << QByteArray("start,cmdSaveExit");
    QTest::newRow("close box while running") << QByteArray("start,close");
}

void TestLaunchTest::everyWayOutShowsTheMainWindowAgain()
{
    QFETCH(QByteArray, way);
    m_env->addSubject(QStringLiteral("100"));
    m_env->showMain();
    FrmTest* w = m_drive->launch(1, QStringLiteral("100"));
    QVERIFY(w);
    QPointer<FrmTest> watch(w);
    for (const QByteArray& step : way.split(',')) {
        // close() must return true: the window accepts its close event in both states.
        if (step == "start")
            clickButton(w, "cmdStart");
        else if (step == "close")
            QVERIFY(w->close());
        else
            clickButton(w, step.constData());
    }
    // Flushes deferred deletes, so a window removed with deleteLater is destroyed and the QPointer
    // reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!watch);
    QVERIFY(!m_env->windows->find<FrmTest>());
    // Closing the test window brings the main window back, found through the registry and visible.
    Frm1* main = m_env->windows->find<Frm1>();
    QVERIFY(main && main->isVisible());

    // The main window was made afresh and launches again.
    QVERIFY(m_drive->launch(2, QStringLiteral("100")));
}

void TestLaunchTest::failingLookupIsReported()
{
    m_env->addSubject(QStringLiteral("100"));
    Frm1* main = m_env->showMain();
    // The subject table cannot be read: the launch says why instead of opening an empty panel.
    m_env->exec(QStringLiteral("ALTER TABLE IDE RENAME TO IDE_gone"));
    QVERIFY(!m_drive->launch(1, QStringLiteral("100")));
    // The failure is shown as a message titled with the error text, carrying a non-empty reason.
    QCOMPARE(m_env->dialogs.calls.last().kind, QStringLiteral("message"));
    QCOMPARE(m_env->dialogs.calls.last().title, Text::error);
    QVERIFY(!m_env->dialogs.calls.last().text.isEmpty());
    QVERIFY(main->isVisible());
}

// QTEST_MAIN supplies main(), which creates the application object and runs every private slot as
// a test.
QTEST_MAIN(TestLaunchTest)
#include "tst_testlaunch.moc"
