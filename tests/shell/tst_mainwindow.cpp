/*
 * Drives the main window Frm1 through a TestEnvironment: buttons are found by object name and
 * clicked, and each test then checks the notices that env.dialogs recorded and the rows left in
 * the IDE, AnswerAAS, AnswerAPS and AnswerMACR tables. Most tests fill the RegistrationPanel's
 * code field and its eight fields and press regSave. They check that a subject is stored in all
 * four tables or in none, and that a refused save keeps the panel open with what was typed. Other
 * tests cover the theme change, the gated buttons, the calculator and links, the close box and the
 * hover help line. Each test builds its own TestEnvironment, so no state passes from one slot to
 * the next.
 */
#include <atomic>
#include <chrono>
#include <thread>
#include "TestEnvironment.h"
#include "data/SubjectCode.h"
#include "data/View.h"
#include "shell/About.h"
#include "shell/Frm1.h"
#include "shell/Frmskin.h"
#include "ui/Twips.h"
#include "ui/TwoPictureButton.h"
#include "shell/exitpro.h"
#include "scoring/FrmkLID.h"
#include "subjects/FrmCode.h"
#include "subjects/RegistrationPanel.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <QWindow>

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void registrationNotices();
    void registrationStoresTrimmedCode();
    void duplicateRefusedThenNewCodeAccepted();
    void sameCodeFromTwoWorkstationsAtOnce();
    void blanksOnlyCode();
    void cancelStoresNothing();
    void themeChange();
    void refusedThemeChangeKeepsTheMainWindow();
    void registrationFailureSaysWhatFailed();
    void pastedControlCharactersNeverStored();
    void codesAndDigitsByOneRule_data();
    void codesAndDigitsByOneRule();
    void gatedButtonsWithoutSubjects();
    void calculatorAndLinks();
    void closeBoxEndsWithoutConfirmation();
    void hoverHelp();
    void hoverHelpFollowsARealPointer();

private:
    // Looks a button up by object name and stops the whole run with qFatal when it is missing, so
    // a renamed button shows its name instead of crashing on a null pointer.
    static QPushButton* button(QWidget* w, const char* name)
    {
        auto* b = w->findChild<QPushButton*>(QLatin1String(name));
        if (!b)
            qFatal("no button %s", name);
        return b;
    }
    // Sets the code, then fields 1 to 8 in order; fields past the end of the list are cleared, so
    // a list of three values fills F1 to F3 and leaves F4 to F8 empty.
    static void fill(RegistrationPanel* panel, const QString& code, const QStringList& fields)
    {
        panel->codeField()->setText(code);
        for (int k = 1; k <= 8; ++k)
            panel->field(k)->setText(k <= fields.size() ? fields[k - 1] : QString());
    }
};

void TestMainWindow::registrationNotices()
{
    TestEnvironment env;
    Frm1* main = env.showMain();
    button(main, "cmdRegister")->click();
    RegistrationPanel* panel = main->registrationPanel();
    QVERIFY(panel->isVisible());
    // The third field takes at most two characters.
    QCOMPARE(panel->field(3)->maxLength(), 2);

    // With every field empty only the code is asked for; then one field at a time.
    button(panel, "regSave")->click();
    // The first save, with everything empty, asks only for the code; once "5" is typed, each later
    // save asks for the next empty field.
    QStringList expected{QStringLiteral("کد آزمودني را وارد کنيد")};
    QTest::keyClicks(panel->codeField(), QStringLiteral("5"));
    button(panel, "regSave")->click();
    for (int k = 1; k <= 8; ++k) {
        // The expected notice is the field's caption with a fixed suffix; field 6 has one space
        // before the suffix and the others have two, so the texts are compared exactly.
        expected << main->caption(k) + (k == 6 ? QStringLiteral(" را وارد کنيد") : QStringLiteral("  را وارد کنيد"));
        // For k = 1 the save after typing the code has already produced the notice; for k > 1,
        // filling field k-1 and saving moves the request on to field k.
        if (k > 1) {
            QTest::keyClicks(panel->field(k - 1), QStringLiteral("x"));
            button(panel, "regSave")->click();
        }
        // After each notice, focus rests on the field that was asked for.
        QCOMPARE(panel->focusWidget(), panel->field(k));
    }
    QCOMPARE(env.dialogs.texts(), expected);
    // Each notice is shown for 1000 ms.
    for (const auto& call : env.dialogs.calls)
        QCOMPARE(call.delay, 1000);
    // Eight refused saves leave no row behind.
    QCOMPARE(env.count(QStringLiteral("IDE")), 0);
    QVERIFY(panel->isVisible());
    QCOMPARE(main->caption(1), QStringLiteral("نام"));
}

void TestMainWindow::registrationStoresTrimmedCode()
{
    TestEnvironment env;
    Frm1* main = env.showMain();
    button(main, "cmdRegister")->click();
    RegistrationPanel* panel = main->registrationPanel();
    fill(panel, QStringLiteral(" 12 "), {"علی", "رضایی", "M", "34", "متاهل", "ليسانس", "معلم", "0912"});
    button(panel, "regSave")->click();
    QVERIFY(env.dialogs.calls.isEmpty());
    QVERIFY(!panel->isVisible());
    // Each of the four tables must hold a row after one save; next() only checks that the first
    // row exists.
    for (const char* table : {"IDE", "AnswerAAS", "AnswerAPS", "AnswerMACR"})
        QCOMPARE(env.exec(QStringLiteral("SELECT Code FROM %1").arg(QLatin1String(table))).next() ? 1 : 0, 1);
    QCOMPARE(env.value(QStringLiteral("IDE"), QStringLiteral("12"), QStringLiteral("F1")), QStringLiteral("علی"));
    QCOMPARE(env.value(QStringLiteral("AnswerMACR"), QStringLiteral("12"), QStringLiteral("Code")), QStringLiteral("12"));

    // "12" again is a duplicate of the trimmed code.
    button(main, "cmdRegister")->click();
    // The stored code is "12" without its blanks, so this plain "12" matches it and is refused.
    fill(panel, QStringLiteral("12"), {"a", "b", "c", "d", "e", "f", "g", "h"});
    button(panel, "regSave")->click();
    QCOMPARE(env.dialogs.texts(), QStringList{QStringLiteral("فردديگري با اين کد ثبت شده")});
    QCOMPARE(env.count(QStringLiteral("IDE")), 1);
}

void TestMainWindow::sameCodeFromTwoWorkstationsAtOnce()
{
    TestEnvironment env;
    Frm1* main = env.showMain();
    button(main, "cmdRegister")->click();
    RegistrationPanel* panel = main->registrationPanel();
    const QStringList values{"مینا", "کریمی", "F", "29", "مجرد", "ديپلم", "دانشجو", "021"};
    fill(panel, QStringLiteral("7"), values);

    // Another workstation is storing code 7 at this moment: its four rows are written,
    // its transaction commits a little later.
    std::atomic<int> stage{0};
    // The other thread uses its own connection: it begins a transaction, inserts code 7 into all
    // four tables, sets stage to 1, and commits only after 400 ms.
    std::thread other([&] {
        {
            const auto db = env.openAnotherConnection(QStringLiteral("other"));
            db->begin();
            TestEnvironment::exec(db->connection(), QStringLiteral("INSERT INTO IDE (Code, F1) VALUES ('7', 'theirs')"));
            for (const char* table : {"AnswerAAS", "AnswerAPS", "AnswerMACR"})
                TestEnvironment::exec(db->connection(),
                                      QStringLiteral("INSERT INTO %1 (Code) VALUES ('7')").arg(QLatin1String(table)));
            stage = 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            db->commit();
        }
        stage = 2;
    });
    // The save must start only while the other transaction is open and not yet committed.
    while (stage < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    button(panel, "regSave")->click();
    // Joining first ensures the other commit has finished before the tables are counted.
    other.join();

    // One stored, the other refused with the duplicate message and nothing of it kept.
    QCOMPARE(env.dialogs.texts(), QStringList{QStringLiteral("فردديگري با اين کد ثبت شده")});
    // The row that is kept is the one from the other workstation, and the panel keeps its own
    // values for another try.
    QCOMPARE(env.value(QStringLiteral("IDE"), QStringLiteral("7"), QStringLiteral("F1")), QStringLiteral("theirs"));
    QCOMPARE(env.count(QStringLiteral("IDE")), 1);
    for (const char* table : {"AnswerAAS", "AnswerAPS", "AnswerMACR"})
        QCOMPARE(env.count(QLatin1String(table)), 1);
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->field(1)->text(), values[0]);
}

void TestMainWindow::duplicateRefusedThenNewCodeAccepted()
{
    TestEnvironment env;
    env.addSubject(QStringLiteral("7"));
    Frm1* main = env.showMain();
    button(main, "cmdRegister")->click();
    RegistrationPanel* panel = main->registrationPanel();
    const QStringList values{"مینا", "کریمی", "F", "29", "مجرد", "ديپلم", "دانشجو", "021"};
    fill(panel, QStringLiteral("7"), values);
    button(panel, "regSave")->click();
    QCOMPARE(env.dialogs.texts(), QStringList{QStringLiteral("فردديگري با اين کد ثبت شده")});
    // Nothing of the refused subject is stored, and the panel keeps what was typed.
    QCOMPARE(env.count(QStringLiteral("IDE")), 1);
    for (const char* table : {"AnswerAAS", "AnswerAPS", "AnswerMACR"})
        QCOMPARE(env.count(QLatin1String(table)), 1);
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->field(2)->text(), values[1]);

    // Only the code changes; the eight fields still hold what was typed before the refusal.
    panel->codeField()->clear();
    QTest::keyClicks(panel->codeField(), QStringLiteral("8"));
    button(panel, "regSave")->click();
    // The count stays at one, so the second save raised no notice.
    QCOMPARE(env.dialogs.calls.size(), 1);
    QCOMPARE(env.count(QStringLiteral("IDE")), 2);
    // All eight values typed before the refusal are stored under the new code.
    for (int k = 1; k <= 8; ++k)
        QCOMPARE(env.value(QStringLiteral("IDE"), QStringLiteral("8"), QStringLiteral("F%1").arg(k)), values[k - 1]);
    for (const char* table : {"AnswerAAS", "AnswerAPS", "AnswerMACR"})
        QCOMPARE(env.count(QLatin1String(table)), 2);
}

void TestMainWindow::blanksOnlyCode()
{
    // Stored as an empty code, such a subject could never be tested, keyed or deleted.
    TestEnvironment env;
    Frm1* main = env.showMain();
    RegistrationPanel* panel = main->registrationPanel();
    button(main, "cmdRegister")->click();
    // Three blanks trim to an empty code, which is handled like a missing code and not as a stored
    // empty key.
    fill(panel, QStringLiteral("   "), {"a", "b", "c", "d", "e", "f", "g", "h"});
    button(panel, "regSave")->click();
    QCOMPARE(env.dialogs.texts(), QStringList{QStringLiteral("کد آزمودني را وارد کنيد")});
    QCOMPARE(panel->focusWidget(), panel->codeField());
    QVERIFY(panel->isVisible());
    QCOMPARE(env.count(QStringLiteral("IDE")), 0);
    QCOMPARE(env.count(QStringLiteral("AnswerAAS")), 0);
}

void TestMainWindow::cancelStoresNothing()
{
    TestEnvironment env;
    Frm1* main = env.showMain();
    button(main, "cmdRegister")->click();
    RegistrationPanel* panel = main->registrationPanel();
    fill(panel, QStringLiteral("99"), {"a", "b", "c", "d", "e", "f", "g", "h"});
    button(panel, "regCancel")->click();
    QVERIFY(!panel->isVisible());
    // Leaving the panel through another menu button drops the pending row too.
    button(main, "cmdRegister")->click();
    fill(panel, QStringLiteral("98"), {"a", "b", "c", "d", "e", "f", "g", "h"});
    // Opening the settings hides the panel without saving, the same as Cancel.
    button(main, "cmdSettings")->click();
    QVERIFY(!panel->isVisible());
    QCOMPARE(env.count(QStringLiteral("IDE")), 0);
    QCOMPARE(env.count(QStringLiteral("AnswerAAS")), 0);
}

void TestMainWindow::themeChange()
{
    TestEnvironment env;
    // QPointer turns null when the main window is deleted, which the checks below rely on.
    QPointer<Frm1> main = env.showMain();
    QCOMPARE(main->property("skinFile").toString(), QStringLiteral("chizh.skn"));
    button(main, "cmdSettings")->click();
    button(main, "cmdThemes")->click();
    // Choosing theme 3 stores "3" in Theme.TH before anything else happens.
    button(main, "theme3")->click();
    QApplication::processEvents();
    QSqlQuery q = env.exec(QStringLiteral("SELECT TH FROM Theme"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("3"));
    // The main window is gone; the skin confirmation and the exit confirmation are shown.
    QVERIFY(!main || !main->isVisible());
    // The old main window is deleted later, so the check is repeated until the pointer is null.
    QTRY_VERIFY(!main);
    auto* skin = env.windows->find<Frmskin>();
    QVERIFY(skin && skin->isVisible());
    auto* exit = env.windows->find<exitpro>();
    QVERIFY(exit && exit->isVisible());
    // Both windows are placed at fixed positions in twips, with the skin box 2000 twips below the
    // exit box.
    QCOMPARE(exit->pos(), QPoint(tw(5000), tw(1500)));
    QCOMPARE(skin->pos(), QPoint(tw(5000), tw(3500)));
    // The success message and its OK lie above the exit question, not under it.
    QTRY_COMPARE(QApplication::activeWindow(), skin);

    // The OK button's signal is emitted directly; it reopens a main window drawn with the new skin
    // file.
    emit skin->okButton()->clicked();
    QApplication::processEvents();
    Frm1* again = env.windows->find<Frm1>();
    QVERIFY(again && again->isVisible());
    QCOMPARE(again->property("skinFile").toString(), QStringLiteral("galaxy.skn"));
    QTRY_VERIFY(!env.windows->find<Frmskin>());
}

void TestMainWindow::refusedThemeChangeKeepsTheMainWindow()
{
    TestEnvironment env;
    // The environment makes every UPDATE of Theme fail with this text.
    env.refuse(QStringLiteral("Theme"), QStringLiteral("UPDATE"), QStringLiteral("theme is read-only"));
    QPointer<Frm1> main = env.showMain();
    button(main, "cmdSettings")->click();
    button(main, "cmdThemes")->click();
    button(main, "theme3")->click();
    QApplication::processEvents();
    // The refusal gives one warning box titled as an error that carries the database's own text;
    // no skin or exit window appears.
    QCOMPARE(env.dialogs.calls.size(), 1);
    QCOMPARE(env.dialogs.calls[0].title, QStringLiteral("خطا"));
    QCOMPARE(env.dialogs.calls[0].icon, Dialogs::Icon::Warning);
    QVERIFY(env.dialogs.calls[0].text.contains(QStringLiteral("theme is read-only")));
    QVERIFY(main && main->isVisible());
    QVERIFY(!env.windows->find<Frmskin>());
    QVERIFY(!env.windows->find<exitpro>());
    QSqlQuery q = env.exec(QStringLiteral("SELECT TH FROM Theme"));
    QVERIFY(q.next());
    // TH keeps its starting value, and the window keeps its skin file.
    QCOMPARE(q.value(0).toString(), QStringLiteral("1"));
    QCOMPARE(main->property("skinFile").toString(), QStringLiteral("chizh.skn"));
    // Closed afterwards with its close box, the window ends as it always does, without
    // a confirmation left over from the refused change.
    main->close();
    QTRY_VERIFY(!main);
    QVERIFY(!env.windows->find<exitpro>());
}

void TestMainWindow::registrationFailureSaysWhatFailed()
{
    TestEnvironment env;
    env.addSubject(QStringLiteral("7"));
    Frm1* main = env.showMain();
    button(main, "cmdRegister")->click();
    RegistrationPanel* panel = main->registrationPanel();
    const QStringList values{"مینا", "کریمی", "F", "29", "مجرد", "ديپلم", "دانشجو", "021"};
    fill(panel, QStringLiteral("8"), values);

    // Another program holds the write lock for longer than the connection waits (on the
    // server, the table refuses new rows).
    QSqlDatabase other;
    // On the server the environment makes inserts into AnswerAAS fail; with SQLite a second
    // connection takes the write lock with BEGIN IMMEDIATE and holds it through the save.
    if (env.isServer()) {
        env.refuse(QStringLiteral("AnswerAAS"), QStringLiteral("INSERT"), QStringLiteral("table locked"));
    } else {
        other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        other.setDatabaseName(env.databasePath());
        QVERIFY(other.open());
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN IMMEDIATE")));
    }
    button(panel, "regSave")->click();
    // A failed write is a "message" box with a warning icon whose text names the lock, unlike the
    // "notice" used for a duplicate.
    QCOMPARE(env.dialogs.calls.size(), 1);
    QCOMPARE(env.dialogs.calls[0].kind, QStringLiteral("message"));
    QCOMPARE(env.dialogs.calls[0].title, QStringLiteral("خطا"));
    QCOMPARE(env.dialogs.calls[0].icon, Dialogs::Icon::Warning);
    QVERIFY2(env.dialogs.calls[0].text.contains(QStringLiteral("locked")), qPrintable(env.dialogs.calls[0].text));
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->codeField()->text(), QStringLiteral("8"));
    for (int k = 1; k <= 8; ++k)
        QCOMPARE(panel->field(k)->text(), values[k - 1]);
    if (env.isServer()) {
        env.allow(QStringLiteral("AnswerAAS"), QStringLiteral("INSERT"));
    } else {
        // The lock is released, and the handle is dropped before removeDatabase so that no copy of
        // the connection is still open when it is removed.
        QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    }
    // Only subject 7 from addSubject remains: the failed save left no partial rows in any of the
    // four tables.
    QCOMPARE(env.count(QStringLiteral("IDE")), 1);
    for (const char* table : {"AnswerAAS", "AnswerAPS", "AnswerMACR"})
        QCOMPARE(env.count(QLatin1String(table)), 1);

    // The duplicate keeps its own message; then the same panel stores the subject.
    panel->codeField()->setText(QStringLiteral("7"));
    button(panel, "regSave")->click();
    QCOMPARE(env.dialogs.calls.size(), 2);
    QCOMPARE(env.dialogs.calls[1].kind, QStringLiteral("notice"));
    QCOMPARE(env.dialogs.calls[1].text, QStringLiteral("فردديگري با اين کد ثبت شده"));
    panel->codeField()->setText(QStringLiteral("8"));
    button(panel, "regSave")->click();
    // The successful save adds no box, so the count stays at two.
    QCOMPARE(env.dialogs.calls.size(), 2);
    QCOMPARE(env.count(QStringLiteral("IDE")), 2);
    QCOMPARE(env.value(QStringLiteral("IDE"), QStringLiteral("8"), QStringLiteral("F7")), values[6]);
}

void TestMainWindow::pastedControlCharactersNeverStored()
{
    TestEnvironment env;
    Frm1* main = env.showMain();
    RegistrationPanel* panel = main->registrationPanel();
    // A one-character string holding only NUL.
    const QString nul(QChar(0));
    // A pasted NUL, alone or inside a code, is refused with a notice, not stored without it.
    button(main, "cmdRegister")->click();
    // The code is left empty and then receives a single NUL.
    fill(panel, QString(), {"a", "b", "c", "d", "e", "f", "g", "h"});
    panel->codeField()->insert(nul);
    button(panel, "regSave")->click();
    QCOMPARE(env.dialogs.texts(), QStringList{SubjectCode::controlCharacterNotice()});
    QCOMPARE(env.count(QStringLiteral("IDE")), 0);
    env.dialogs.calls.clear();

    // The code field now holds a tab between two digits; that is refused too, and focus goes back
    // to the code.
    panel->codeField()->insert(QStringLiteral("5\t6"));
    button(panel, "regSave")->click();
    QCOMPARE(env.dialogs.texts(), QStringList{SubjectCode::controlCharacterNotice()});
    QCOMPARE(panel->focusWidget(), panel->codeField());
    QCOMPARE(env.count(QStringLiteral("IDE")), 0);
    env.dialogs.calls.clear();

    panel->codeField()->clear();
    panel->codeField()->insert(QStringLiteral("5"));
    // Field 1 already holds "a" from fill; a tab, CR and LF are appended, and the expected stored
    // text "aعلی" shows that control characters in the other fields are dropped, while in the code
    // they are refused.
    panel->field(1)->insert(QStringLiteral("\tعلی\r\n"));
    button(panel, "regSave")->click();
    QCOMPARE(env.dialogs.calls.size(), 0);
    QVERIFY(!panel->isVisible());
    for (const char* table : {"IDE", "AnswerAAS", "AnswerAPS", "AnswerMACR"}) {
        QSqlQuery q = env.exec(QStringLiteral("SELECT Code FROM %1").arg(QLatin1String(table)));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("5"));
    }
    QCOMPARE(env.value(QStringLiteral("IDE"), QStringLiteral("5"), QStringLiteral("F1")), QStringLiteral("aعلی"));
    // (The server's text holds no NUL at all.)
    QSqlQuery q = env.exec(env.isServer() ? QStringLiteral("SELECT COUNT(*) FROM IDE WHERE strpos(F1, chr(9)) > 0 OR "
                                                           "strpos(F1, chr(10)) > 0")
                                          : QStringLiteral("SELECT COUNT(*) FROM IDE WHERE instr(Code, char(0)) > 0 OR "
                                                           "instr(F1, char(9)) > 0 OR instr(F1, char(10)) > 0"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

// Registration reads the code by the code rule and stores digits in 0-9, in the code and
// in the age (F4); the other fields are stored as typed. A code stored earlier with
// Persian digits is the same code.
void TestMainWindow::codesAndDigitsByOneRule_data()
{
    // Each row gives the typed code and age, the expected stored code and age, and the expected
    // notice.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("age");
    QTest::addColumn<QString>("storedCode"); // empty: refused with the notice
    QTest::addColumn<QString>("storedAge");
    QTest::addColumn<QString>("notice");
    const QString noCode = QStringLiteral("کد آزمودني را وارد کنيد");
    const QString duplicate = QStringLiteral("فردديگري با اين کد ثبت شده");
    QTest::newRow("Persian digits") << QStringLiteral("۱۰۱") << QStringLiteral("۳۵") << QStringLiteral("101")
                                    << QStringLiteral("35") << QString();
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("١٠٢") << QStringLiteral("٤٠") << QStringLiteral("102")
                                         << QStringLiteral("40") << QString();
    QTest::newRow("mixed digits with letters") << QStringLiteral("ب-1۴0٥") << QStringLiteral("۳5")
                                               << QStringLiteral("ب-1405") << QStringLiteral("35") << QString();
    // Direction marks, joiners and a byte-order mark around the code are removed along with the
    // blank.
    QTest::newRow("invisible marks around") << QStringLiteral("\u200f\u200e 77\u200c\u200b\ufeff")
                                            << QStringLiteral("30") << QStringLiteral("77") << QStringLiteral("30")
                                            << QString();
    // A joiner between letters is part of the code and is kept.
    QTest::newRow("a joiner inside stays") << QStringLiteral("نیم\u200cفاصله") << QStringLiteral("30")
                                           << QStringLiteral("نیم\u200cفاصله") << QStringLiteral("30") << QString();
    // A code made only of invisible marks counts as no code at all.
    QTest::newRow("only invisible marks") << QStringLiteral("\u200f\u200c\u200b") << QStringLiteral("30")
                                          << QString() << QString() << noCode;
    QTest::newRow("a tab inside") << QStringLiteral("7\t7") << QStringLiteral("30") << QString() << QString()
                                  << SubjectCode::controlCharacterNotice();
    // "909" in 0-9 matches the earlier subject stored with Persian digits, so it is refused as a
    // duplicate.
    QTest::newRow("stored before with Persian digits") << QStringLiteral("909") << QStringLiteral("30") << QString()
                                                       << QString() << duplicate;
    QTest::newRow("stored before, typed the same way") << QStringLiteral("۹۰۹") << QStringLiteral("30") << QString()
                                                       << QString() << duplicate;
}

void TestMainWindow::codesAndDigitsByOneRule()
{
    QFETCH(QString, code);
    QFETCH(QString, age);
    QFETCH(QString, storedCode);
    QFETCH(QString, storedAge);
    QFETCH(QString, notice);
    TestEnvironment env;
    // The earlier subject is stored with Persian digits and F1 set to "earlier", so the last check
    // can show it was not rewritten.
    env.addSubject(QStringLiteral("۹۰۹"), {QStringLiteral("earlier")});
    Frm1* main = env.showMain();
    RegistrationPanel* panel = main->registrationPanel();
    button(main, "cmdRegister")->click();
    // F2 holds Persian digits, which must stay as typed, because only the code and the age are
    // converted.
    fill(panel, code, {"علی", "خیابان ۱۲", "M", age, "e", "f", "g", "h"});
    button(panel, "regSave")->click();
    QCOMPARE(env.dialogs.texts(), notice.isEmpty() ? QStringList() : QStringList{notice});
    // For refused rows the earlier subject is still the only one in IDE and AnswerAAS, and the
    // panel shows the code as it was typed.
    if (storedCode.isEmpty()) {
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->codeField()->text(), code); // kept as typed, to be put right
        QCOMPARE(env.count(QStringLiteral("IDE")), 1);
        QCOMPARE(env.count(QStringLiteral("AnswerAAS")), 1);
        return;
    }
    QVERIFY(!panel->isVisible());
    for (const char* table : {"IDE", "AnswerAAS", "AnswerAPS", "AnswerMACR"})
        QCOMPARE(env.value(QLatin1String(table), storedCode, QStringLiteral("Code")), storedCode);
    QCOMPARE(env.value(QStringLiteral("IDE"), storedCode, QStringLiteral("F4")), storedAge);
    QCOMPARE(env.value(QStringLiteral("IDE"), storedCode, QStringLiteral("F2")), QStringLiteral("خیابان ۱۲"));
    // The subject stored before is as it was.
    QCOMPARE(env.value(QStringLiteral("IDE"), QStringLiteral("۹۰۹"), QStringLiteral("F1")), QStringLiteral("earlier"));
}

void TestMainWindow::gatedButtonsWithoutSubjects()
{
    TestEnvironment env;
    // A subject with an IDE row but no AnswerAAS row does not enable the gated buttons.
    env.exec(QStringLiteral("INSERT INTO IDE (Code) VALUES ('only-ide')")); // AnswerAAS stays empty
    Frm1* main = env.showMain();
    for (const char* name : {"cmdKeying", "cmdBrowse", "cmdAbout"})
        button(main, name)->click();
    // The three clicks open nothing and show no notice; the main window stays up.
    QVERIFY(main->isVisible());
    QVERIFY(!env.windows->find<FrmkLID>());
    QVERIFY(!env.windows->find<FrmCode>());
    QVERIFY(!env.windows->find<About>());
    QVERIFY(env.dialogs.calls.isEmpty());

    env.addSubject(QStringLiteral("1"));
    // The subject is added behind the window's back, so the answer view is refreshed before the
    // keying button is tried again.
    main->answerView(1).refresh(); // as a registration re-reads it
    button(main, "cmdKeying")->click();
    QVERIFY(env.windows->find<FrmkLID>());
    QVERIFY(!main->isVisible()); // hidden while the scoring window is open
}

void TestMainWindow::calculatorAndLinks()
{
    TestEnvironment env;
    // Process starts report failure; the click must still be recorded and must show no box.
    env.processStartSucceeds = false; // a calculator that cannot start is ignored
    Frm1* main = env.showMain();
    button(main, "cmdCalculator")->click();
    // Exactly one start was requested, with the program name the test environment supplies.
    QCOMPARE(env.startedProcesses.size(), 1);
    QCOMPARE(env.startedProcesses[0].first, QStringLiteral("calculator-for-tests"));
    QVERIFY(main->isVisible());
    QVERIFY(env.dialogs.calls.isEmpty());

    main->findChild<QToolButton*>(QStringLiteral("cmdHelp"))->click();
    main->findChild<QToolButton*>(QStringLiteral("logo"))->click();
    // The help and logo clicks together open these four addresses in this order.
    QCOMPARE(env.openedUrls,
             (QList<QUrl>{QUrl(QStringLiteral("http://site.test/software/software-settings.html")),
                          QUrl(QStringLiteral("http://site.test/")), QUrl(QStringLiteral("http://shop.test/")),
                          QUrl(QStringLiteral("http://store.test/"))}));
}

void TestMainWindow::closeBoxEndsWithoutConfirmation()
{
    TestEnvironment env;
    QPointer<Frm1> main = env.showMain();
    // In close mode 2 the close box ends the program at once: the window is deleted and no exit
    // window is created.
    QCOMPARE(main->closeMode(), 2);
    QVERIFY(main->close());
    QTRY_VERIFY(!main);
    QVERIFY(!env.windows->find<exitpro>());
}

void TestMainWindow::hoverHelp()
{
    TestEnvironment env;
    Frm1* main = env.showMain();
    auto* line = main->findChild<QLabel*>(QStringLiteral("hoverHelp"));
    QVERIFY(!line->isVisible());
    // A synthetic Enter event sent straight to the widget, without any pointer movement.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(button(main, "cmdSettings"), &enter);
    QVERIFY(line->isVisible());
    QVERIFY(line->text().startsWith(QStringLiteral("با کليک بر روي اين دکمه")));
    // cmdAPS has no help text, so entering it leaves the line as it was.
    QApplication::sendEvent(button(main, "cmdAPS"), &enter); // not one of the five: no change
    QVERIFY(line->text().startsWith(QStringLiteral("با کليک")));
    // Entering the menu frame itself hides the line and clears its text.
    QApplication::sendEvent(main->findChild<QFrame*>(QStringLiteral("menuFrame")), &enter);
    QVERIFY(!line->isVisible());
    QVERIFY(line->text().isEmpty());
}

void TestMainWindow::hoverHelpFollowsARealPointer()
{
    // Moves made as the window system makes them: delivered to the widget under the
    // pointer and passed on to the frame and the window, with enter and leave events.
    TestEnvironment env;
    Frm1* main = env.showMain();
    QWindow* window = main->windowHandle();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* line = main->findChild<QLabel*>(QStringLiteral("hoverHelp"));
    auto* frame = main->findChild<QFrame*>(QStringLiteral("menuFrame"));
    // Maps the centre of a widget, shifted by offset, into main window coordinates.
    auto at = [&](QWidget* w, QPoint offset = {}) { return w->mapTo(main, w->rect().center() + offset); };
    // Moves are sent to the QWindow, so Qt picks the widget under the pointer and produces the
    // enter and leave events itself.
    auto move = [&](QPoint p) { QTest::mouseMove(window, p); };

    // A point ten pixels from the left edge, halfway down, lies on the background.
    move(QPoint(10, main->height() / 2)); // the background
    QVERIFY(!line->isVisible());
    move(at(button(main, "cmdRegister")));
    QVERIFY(line->isVisible());
    QVERIFY(line->text().startsWith(QStringLiteral(" شما بايد هر آزمودني")));
    // Resting and moving on the button keeps the line.
    for (int dx : {-6, -3, 0, 4, 8}) {
        move(at(button(main, "cmdRegister"), QPoint(dx, 1)));
        QVERIFY(line->isVisible());
    }
    move(at(button(main, "cmdAAS")));
    QVERIFY(line->text().startsWith(QStringLiteral(" جهت جواب دادن")));
    move(at(button(main, "cmdAPS"))); // not one of the five: no change
    QVERIFY(line->isVisible());
    QVERIFY(line->text().startsWith(QStringLiteral(" جهت جواب دادن")));
    // Between two buttons, on the frame itself.
    QPushButton* keying = button(main, "cmdKeying");
    // One pixel plus half the layout spacing above the keying button falls in the gap between it
    // and the button above, which belongs to the frame.
    const QPoint gap = keying->mapTo(main, QPoint(keying->width() / 2, -1 - frame->layout()->spacing() / 2));
    // The gap must really be the frame, or the following checks would test nothing.
    QVERIFY(main->childAt(gap) == frame);
    move(at(keying));
    QVERIFY(line->isVisible());
    move(gap);
    QVERIFY(!line->isVisible());
    QVERIFY(line->text().isEmpty());
    move(at(button(main, "cmdSettings")));
    QVERIFY(line->isVisible());
    move(QPoint(10, main->height() / 2));
    QVERIFY(!line->isVisible());
}

// Creates the application object that the windows need and runs every private slot in order.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
