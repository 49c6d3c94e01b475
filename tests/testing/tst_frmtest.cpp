// The test window: items shown one by one, answers stored in the subject's answer
// row, the item-number box driving the display, the digits-only boxes.
#include "TestWindowDriver.h"

#include "data/Scales.h"
#include "data/View.h"
#include "ui/DigitsLineEdit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <memory>

// Qt Test fixture for the test window. Each slot runs between init and cleanup, so every test gets
// a fresh environment holding subject "100" with the main window shown. The private helpers read
// answers and item statements straight from the environment's tables, to compare with what the
// window shows.
class FrmTestTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsTheInstructionAndTheCaptions();
    void wholeAasFromStartToSaveAndExit();
    void relaunchShowsStoredAnswers();
    void otherStoredAnswerClearsBothChoices();
    void backTwiceOnTheFirstItem();
    // Each _data slot fills rows for the test of the same name, and Qt Test runs that test once
    // per row, with QFETCH reading the row's columns.
    void nextOnTheLastItem_data();
    void nextOnTheLastItem();
    void itemNumberFollowsEveryKeystroke_data();
    void itemNumberFollowsEveryKeystroke();
    void choicesActOnTheItemShownWhileZero();
    void exitStoresNothing_data();
    void exitStoresNothing();
    void saveAndExitKeepsTheLastAnswer_data();
    void saveAndExitKeepsTheLastAnswer();
    void saveAndExitStoresTheSubjectPanel();
    void failedCommitIsReported();
    void subjectChangedElsewhereIsNotOverwritten();
    void answerRowChangedElsewhereKeepsEveryAnswer();
    void digitsOnlyKeys_data();
    void digitsOnlyKeys();
    void pasteTakesDigitsOnly_data();
    void pasteTakesDigitsOnly();
    void contextMenuPasteIsChecked();
    void ageLimitKeepsALongerStoredValue();
    void storedPersianAgeRewrittenOnlyWhenEdited();

private:
    // Opens the test window for subject 100 on the given scale through the driver and presses
    // Start. It aborts the whole run if no window came up. It then clears the recorded dialog
    // calls, so each test counts only the notices raised by its own steps.
    FrmTest* startedWindow(int scale = 1);
    // Reads the answer stored for one item in the scale's answer table: the row is keyed by
    // subject code "100" and the column is the item number. An empty string means nothing is
    // stored for that item.
    QString stored(int scale, int item)
    {
        return m_env->value(QString::fromLatin1(scaleByNumber(scale)->answerTable), QStringLiteral("100"),
                            QString::number(item));
    }
    // Reads an item's statement from the scale's item table: the row is keyed by the item number
    // and the column is "1".
    QString statement(int scale, int item)
    {
        return m_env->value(QString::fromLatin1(scaleByNumber(scale)->itemTable), QString::number(item),
                            QStringLiteral("1"));
    }
    // Checks that the item box, the shown statement and the frame caption all name the same item.
    // It cannot be used while the box shows 0, because then the box and the item on screen differ.
    void expectItem(FrmTest* w, int scale, int item)
    {
        QCOMPARE(itemBox(w)->text(), QString::number(item));
        QCOMPARE(shownItem(w), statement(scale, item));
        QCOMPARE(frameCaption(w), QString::number(item));
    }

    // Owns the database, the windows and the scripted dialogs for one test; it is replaced in init
    // and released in cleanup.
    std::unique_ptr<TestEnvironment> m_env;
    // Built from *m_env in init, so cleanup resets it first, before the environment it was built
    // from.
    std::unique_ptr<Driver> m_drive;
};

void FrmTestTest::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_drive = std::make_unique<Driver>(Driver{*m_env});
    // The subject exists before the main window is shown, so every test can launch the test window
    // for code "100".
    m_env->addSubject(QStringLiteral("100"));
    m_env->showMain();
}

void FrmTestTest::cleanup()
{
    // The order matters: the driver goes before the environment it was made from.
    m_drive.reset();
    m_env.reset();
}

FrmTest* FrmTestTest::startedWindow(int scale)
{
    FrmTest* w = m_drive->launchAndStart(scale, QStringLiteral("100"));
    if (!w)
        qFatal("the test window did not open");
    // Launching and starting may raise dialogs of their own. Dropping them here keeps counts such
    // as calls.size() == 1 about the test's own steps.
    m_env->dialogs.calls.clear();
    return w;
}

void FrmTestTest::showsTheInstructionAndTheCaptions()
{
    // Sets a known F4 caption before launch, so the label can be checked against a literal. F1 and
    // F8 are checked against whatever Settings already holds.
    m_env->exec(QStringLiteral("UPDATE Settings SET F4 = 'سن (سال)'"));
    // Launched without Start, so the window shows the instruction screen.
    FrmTest* w = m_drive->launch(1, QStringLiteral("100"));
    QCOMPARE(w->windowTitle(), QStringLiteral("..."));
    QCOMPARE(child<QLabel>(w, "lblInstruction")->text(), Text::instruction);
    QCOMPARE(child<QLabel>(w, "lblF4")->text(), QStringLiteral("سن (سال)"));
    QSqlQuery settings = m_env->exec(QStringLiteral("SELECT F1, F8 FROM Settings"));
    QVERIFY(settings.next());
    QCOMPARE(child<QLabel>(w, "lblF1")->text(), settings.value(0).toString());
    QCOMPARE(child<QLabel>(w, "lblF8")->text(), settings.value(1).toString());
    QVERIFY(child<QLineEdit>(w, "txtCode")->isReadOnly());

    // Start hides the instruction and Start itself, and shows the subject panel, the item box, the
    // item frame and the four buttons.
    clickButton(w, "cmdStart");
    QVERIFY(!child<QWidget>(w, "lblInstruction")->isVisible());
    for (const char* shown :
         {"subjectPanel", "lblItem", "txtItem", "itemFrame", "cmdBack", "cmdNext", "cmdExit", "cmdSaveExit"})
        QVERIFY2(child<QWidget>(w, shown)->isVisible(), shown);
    QVERIFY(!child<QWidget>(w, "cmdStart")->isVisible());
    QCOMPARE(w->focusWidget(), child<QWidget>(w, "txtCode"));
    expectItem(w, 1, 1);
    // Item 1 has no stored answer, so neither choice is checked.
    QVERIFY(!child<QRadioButton>(w, "optTrue")->isChecked());
    QVERIFY(!child<QRadioButton>(w, "optFalse")->isChecked());
}

void FrmTestTest::wholeAasFromStartToSaveAndExit()
{
    FrmTest* w = startedWindow(1);
    QStringList expected;
    for (int item = 1; item <= 13; ++item) {
        expectItem(w, 1, item);
        // Every third item is answered False, so items 3, 6, 9 and 12 expect "2" and the rest
        // expect "1".
        const bool answerTrue = item % 3 != 0;
        clickButton(w, answerTrue ? "optTrue" : "optFalse");
        expected << (answerTrue ? QStringLiteral("1") : QStringLiteral("2"));
        // Item 13 is AAS's last item, so it gets no Next and its answer stays unstored until Save
        // and Exit.
        if (item < 13)
            clickButton(w, "cmdNext");
        // Each Next stores the row: what was chosen so far is in the file.
        QCOMPARE(stored(1, item), item < 13 ? expected.last() : QString());
    }
    // No notice was raised, so no Next ever reached the end notice.
    QVERIFY(m_env->dialogs.calls.isEmpty());
    clickButton(w, "cmdSaveExit");
    // Flushes pending deleteLater calls, so the closed window is really gone before find<FrmTest>
    // is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Save and Exit stored item 13 as well, and each earlier answer is kept.
    for (int item = 1; item <= 13; ++item)
        QCOMPARE(stored(1, item), expected[item - 1]);
    QVERIFY(!m_env->windows->find<FrmTest>());
    QVERIFY(m_env->windows->find<Frm1>() && m_env->windows->find<Frm1>()->isVisible());
    // The other scales were not touched.
    QCOMPARE(stored(2, 1), QString());
}

void FrmTestTest::relaunchShowsStoredAnswers()
{
    // Scale 2 gets item 1 = "2", item 2 = "1" and item 3 empty, so each display case is seen once.
    m_env->setAnswers(QStringLiteral("100"), 2, {QStringLiteral("2"), QStringLiteral("1"), QString()});
    FrmTest* w = startedWindow(2);
    auto* yes = child<QRadioButton>(w, "optTrue");
    auto* no = child<QRadioButton>(w, "optFalse");
    // A stored "2" checks False and a stored "1" checks True.
    QVERIFY(!yes->isChecked() && no->isChecked());
    clickButton(w, "cmdNext");
    QVERIFY(yes->isChecked() && !no->isChecked());
    clickButton(w, "cmdNext");
    // An empty stored value leaves both choices clear.
    QVERIFY(!yes->isChecked() && !no->isChecked());
    // Showing a stored answer writes nothing; changing it does.
    QCOMPARE(stored(2, 1), QStringLiteral("2"));
    // Two Backs return from item 3 to item 1.
    clickButton(w, "cmdBack");
    clickButton(w, "cmdBack");
    clickButton(w, "optTrue");
    clickButton(w, "cmdNext");
    // The changed answer reaches the table on the next Next.
    QCOMPARE(stored(2, 1), QStringLiteral("1"));
}

void FrmTestTest::otherStoredAnswerClearsBothChoices()
{
    // Item 1 answered "1", item 2 holds a value the window never writes: moving on from
    // item 1 must not leave its choice showing for item 2.
    m_env->setAnswers(QStringLiteral("100"), 1, {QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("2")});
    // Item 1's stored "1" shows as True on start.
    FrmTest* w = startedWindow(1);
    auto* yes = child<QRadioButton>(w, "optTrue");
    auto* no = child<QRadioButton>(w, "optFalse");
    QVERIFY(yes->isChecked() && !no->isChecked());
    clickButton(w, "cmdNext");
    QVERIFY(!yes->isChecked() && !no->isChecked());
    clickButton(w, "cmdNext");
    // Item 3's stored "2" shows as False.
    QVERIFY(!yes->isChecked() && no->isChecked());
    clickButton(w, "cmdBack");
    // Coming back from item 3 shows item 2 with both choices clear again, so nothing from item 3
    // carries over.
    QVERIFY(!yes->isChecked() && !no->isChecked());
    // Showing it stored nothing over the odd value.
    clickButton(w, "cmdNext");
    QCOMPARE(stored(1, 2), QStringLiteral("3"));
}

void FrmTestTest::backTwiceOnTheFirstItem()
{
    FrmTest* w = startedWindow(1);
    clickButton(w, "optFalse");
    // The first Back on item 1 stores the answer and sets the box to 0 while item 1 stays on
    // screen.
    clickButton(w, "cmdBack");
    // 0: committed, the box shows 0, item 1 stays on screen.
    QCOMPARE(stored(1, 1), QStringLiteral("2"));
    QCOMPARE(itemBox(w)->text(), QStringLiteral("0"));
    QCOMPARE(shownItem(w), statement(1, 1));
    QCOMPARE(frameCaption(w), QStringLiteral("1"));
    QVERIFY(m_env->dialogs.calls.isEmpty());

    // A second Back with the box at 0 raises the start notice with a delay of 1000. The box then
    // returns to 1, and the stored False answer is shown checked.
    clickButton(w, "cmdBack");
    QCOMPARE(m_env->dialogs.texts(), QStringList{Text::start});
    QCOMPARE(m_env->dialogs.calls.last().delay, 1000);
    expectItem(w, 1, 1);
    QVERIFY(child<QRadioButton>(w, "optFalse")->isChecked());
}

void FrmTestTest::nextOnTheLastItem_data()
{
    QTest::addColumn<int>("scale");
    QTest::newRow("AAS") << 1;
    QTest::newRow("APS") << 2;
    QTest::newRow("MAC-R") << 3;
}

void FrmTestTest::nextOnTheLastItem()
{
    QFETCH(int, scale);
    // n is the scale's item count, so each row jumps straight to its scale's last item.
    const int n = scaleByNumber(scale)->items;
    FrmTest* w = startedWindow(scale);
    // setItemNumber moves the display directly, without pressing Next n - 1 times.
    w->setItemNumber(QString::number(n));
    expectItem(w, scale, n);
    clickButton(w, "optTrue");
    // The row is in the file by the time the end notice shows.
    QString storedAtNotice;
    // The onCall hook runs while the notice is being raised. It captures what the table holds at
    // that moment, so the check proves the store came before the notice.
    m_env->dialogs.onCall = [&](const ScriptedDialogs::Call&) { storedAtNotice = stored(scale, n); };
    clickButton(w, "cmdNext");
    QCOMPARE(m_env->dialogs.texts(), QStringList{Text::end});
    QCOMPARE(m_env->dialogs.calls.last().delay, 600);
    QCOMPARE(storedAtNotice, QStringLiteral("1"));
    // The end notice leaves the window on the last item.
    expectItem(w, scale, n);
    QVERIFY(w->isVisible());
    // No main window is found here, unlike after Exit or Save and Exit.
    QVERIFY(!m_env->windows->find<Frm1>());
}

void FrmTestTest::itemNumberFollowsEveryKeystroke_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("before"); // set as text before typing
    QTest::addColumn<QString>("keys");   // "<" is Backspace
    QTest::addColumn<int>("item");
    QTest::addColumn<QStringList>("notices");
    // Worked rows: "1", then Backspace empties the box, which becomes 1, then "2" makes 12.
    QTest::newRow("backspace to empty gives 1, then 2 gives 12") << 2 << "1"
                                                                 << "<2" << 12 << QStringList();
    // 9 then 9 gives 99, which is past AAS's 13 items, so the box is held at 13 and the end notice
    // shows.
    QTest::newRow("9 then 9 on AAS ends on 13") << 1 << "9"
                                                << "9" << 13 << QStringList{Text::end};
    // 4 then 9 gives exactly 49, MAC-R's last item, so no notice is raised.
    QTest::newRow("past the end on MAC-R") << 3 << "4"
                                           << "9" << 49 << QStringList();
    // 5 then 0 gives 50, one past 49, so the box is held at 49 with the end notice.
    QTest::newRow("past the end on MAC-R by one") << 3 << "5"
                                                  << "0" << 49 << QStringList{Text::end};
    QTest::newRow("leading zero is dropped") << 1 << "0"
                                             << "5" << 5 << QStringList();
    // Non-ASCII digits count as digits. After Backspace gives 1, the Persian three makes 13.
    QTest::newRow("persian digits") << 2 << "1"
                                    << "<۳" << 13 << QStringList();
    // 4 then a Persian seven gives 47, which is past APS's end, so the box is held at 39 with the
    // end notice.
    QTest::newRow("persian digits past the end") << 2 << "4"
                                                 << "۷" << 39 << QStringList{Text::end};
    QTest::newRow("arabic-indic digits") << 1 << "1"
                                         << "٢" << 12 << QStringList();
}

void FrmTestTest::itemNumberFollowsEveryKeystroke()
{
    QFETCH(int, scale);
    QFETCH(QString, before);
    QFETCH(QString, keys);
    QFETCH(int, item);
    QFETCH(QStringList, notices);
    FrmTest* w = startedWindow(scale);
    QLineEdit* box = itemBox(w);
    box->setText(before);
    box->setFocus();
    // Puts the cursor at the end, so each typed key appends to the text set just before.
    box->end(false);
    for (QChar c : keys) {
        if (c == u'<') {
            // A box of one character is emptied by this Backspace, which triggers the reset to 1.
            const bool emptying = box->text().size() == 1;
            QTest::keyClick(box, Qt::Key_Backspace);
            // Emptying the box puts 1 back into it at once, with item 1 shown.
            if (emptying)
                expectItem(w, scale, 1);
        } else {
            typeText(box, QString(c));
        }
    }
    expectItem(w, scale, item);
    QCOMPARE(m_env->dialogs.texts(), notices);
    // Every key in these rows is accepted, so there is no beep even when the number is held at the
    // end.
    QCOMPARE(m_env->dialogs.beeps, 0);
}

void FrmTestTest::choicesActOnTheItemShownWhileZero()
{
    FrmTest* w = startedWindow(1);
    clickButton(w, "cmdNext");
    clickButton(w, "cmdNext");
    // With the box set to 0, item 3 stays displayed.
    w->setItemNumber(QStringLiteral("0"));
    // The box shows 0; item 3 stays on screen and the choices still act on it.
    QCOMPARE(shownItem(w), statement(1, 3));
    QCOMPARE(frameCaption(w), QStringLiteral("3"));
    clickButton(w, "optTrue");
    clickButton(w, "cmdNext"); // 0 + 1: item 1
    expectItem(w, 1, 1);
    // The choice went to item 3, the item on screen, and nothing was stored for item 1.
    QCOMPARE(stored(1, 3), QStringLiteral("1"));
    QCOMPARE(stored(1, 1), QString());
}

void FrmTestTest::exitStoresNothing_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("exit") << false;
    QTest::newRow("close box") << true;
}

void FrmTestTest::exitStoresNothing()
{
    QFETCH(bool, closeBox);
    FrmTest* w = startedWindow(1);
    clickButton(w, "optTrue");
    // Editing F1 as well shows that leaving by Exit stores neither the answer nor the subject
    // panel.
    child<QLineEdit>(w, "txtF1")->clear();
    typeText(child<QLineEdit>(w, "txtF1"), QStringLiteral("تغییر"));
    if (closeBox)
        QVERIFY(w->close());
    else
        clickButton(w, "cmdExit");
    QCOMPARE(stored(1, 1), QString());
    // F1 keeps the seeded value "v1" from the subject row.
    QCOMPARE(m_env->value(QStringLiteral("IDE"), QStringLiteral("100"), QStringLiteral("F1")), QStringLiteral("v1"));
    // Leaving brings the main window back.
    QVERIFY(m_env->windows->find<Frm1>()->isVisible());
}

void FrmTestTest::saveAndExitKeepsTheLastAnswer_data()
{
    QTest::addColumn<int>("scale");
    QTest::newRow("AAS") << 1;
    QTest::newRow("APS") << 2;
    QTest::newRow("MAC-R") << 3;
}

void FrmTestTest::saveAndExitKeepsTheLastAnswer()
{
    QFETCH(int, scale);
    const int n = scaleByNumber(scale)->items;
    FrmTest* w = startedWindow(scale);
    // The last item gets an answer but no Next, so only Save and Exit can store it.
    w->setItemNumber(QString::number(n));
    clickButton(w, "optFalse");
    clickButton(w, "cmdSaveExit");
    QCOMPARE(stored(scale, n), QStringLiteral("2"));
}

void FrmTestTest::saveAndExitStoresTheSubjectPanel()
{
    FrmTest* w = startedWindow(1);
    QLineEdit* f2 = child<QLineEdit>(w, "txtF2");
    f2->selectAll();
    typeText(f2, QStringLiteral("رضایی"));
    QLineEdit* age = child<QLineEdit>(w, "txtF4");
    age->selectAll();
    // Persian digits typed into the age box are turned into 0-9 as they are typed.
    typeText(age, QStringLiteral("۴۵"));
    QCOMPARE(age->text(), QStringLiteral("45"));
    clickButton(w, "cmdSaveExit");
    QCOMPARE(m_env->value(QStringLiteral("IDE"), QStringLiteral("100"), QStringLiteral("F2")), QStringLiteral("رضایی"));
    QCOMPARE(m_env->value(QStringLiteral("IDE"), QStringLiteral("100"), QStringLiteral("F4")), QStringLiteral("45"));
}

void FrmTestTest::subjectChangedElsewhereIsNotOverwritten()
{
    FrmTest* w = startedWindow(1);
    // Another workstation keys the subject and corrects a field after this window read the row.
    const auto other = m_env->openAnotherConnection(QStringLiteral("other"));
    QVERIFY(TestEnvironment::exec(other->connection(),
                                  QStringLiteral("UPDATE IDE SET F1 = 'theirs', AAS = '9' WHERE Code = '100'"))
                .isActive());
    QLineEdit* f2 = child<QLineEdit>(w, "txtF2");
    f2->selectAll();
    typeText(f2, QStringLiteral("mine"));
    // The row changed after the window read it, so the first save is refused with the conflict
    // message.
    clickButton(w, "cmdSaveExit");
    QCOMPARE(m_env->dialogs.calls.size(), 1);
    QCOMPARE(m_env->dialogs.calls[0].title, Text::error);
    QCOMPARE(m_env->dialogs.calls[0].text, View::conflictMessage());
    // Nothing written over the other's change; the window stays with the operator's value.
    QVERIFY(w->isVisible());
    QCOMPARE(f2->text(), QStringLiteral("mine"));
    // After the conflict, F1 shows the other workstation's value, while F2 keeps the operator's
    // edit.
    QCOMPARE(child<QLineEdit>(w, "txtF1")->text(), QStringLiteral("theirs"));
    QCOMPARE(m_env->value(QStringLiteral("IDE"), QStringLiteral("100"), QStringLiteral("F2")), QStringLiteral("v2"));
    QCOMPARE(m_env->value(QStringLiteral("IDE"), QStringLiteral("100"), QStringLiteral("F1")), QStringLiteral("theirs"));
    // Saving again stores the operator's value and keeps the other's.
    m_env->dialogs.calls.clear();
    // The second save succeeds with no dialog. It writes F2 and leaves F1 and the AAS column as
    // the other connection set them.
    clickButton(w, "cmdSaveExit");
    QVERIFY(m_env->dialogs.calls.isEmpty());
    QCOMPARE(m_env->value(QStringLiteral("IDE"), QStringLiteral("100"), QStringLiteral("F2")), QStringLiteral("mine"));
    QCOMPARE(m_env->value(QStringLiteral("IDE"), QStringLiteral("100"), QStringLiteral("F1")), QStringLiteral("theirs"));
    QCOMPARE(m_env->value(QStringLiteral("IDE"), QStringLiteral("100"), QStringLiteral("AAS")), QStringLiteral("9"));
}

void FrmTestTest::answerRowChangedElsewhereKeepsEveryAnswer()
{
    FrmTest* w = startedWindow(1);
    clickButton(w, "optTrue"); // item 1, not yet stored
    // The same subject's AAS row is answered on another workstation meanwhile.
    const auto other = m_env->openAnotherConnection(QStringLiteral("other"));
    // Another connection writes item 5's column in the same subject's answer row while item 1's
    // answer is held only in the window.
    QVERIFY(TestEnvironment::exec(other->connection(), QStringLiteral("UPDATE AnswerAAS SET \"5\" = '2' WHERE Code = '100'"))
                .isActive());
    // Next meets the conflict. Item 1 is not stored, yet the window still moves to item 2.
    clickButton(w, "cmdNext");
    QCOMPARE(m_env->dialogs.calls.size(), 1);
    QCOMPARE(m_env->dialogs.calls[0].title, Text::error);
    QCOMPARE(m_env->dialogs.calls[0].text, View::conflictMessage());
    QCOMPARE(stored(1, 1), QString());
    QCOMPARE(stored(1, 5), QStringLiteral("2"));
    expectItem(w, 1, 2);
    // The next Next stores the kept answer with the new one, beside the other's.
    m_env->dialogs.calls.clear();
    clickButton(w, "optFalse");
    // This Next stores item 1's kept answer together with item 2's, and item 5 keeps the other's
    // "2".
    clickButton(w, "cmdNext");
    QVERIFY(m_env->dialogs.calls.isEmpty());
    QCOMPARE(stored(1, 1), QStringLiteral("1"));
    QCOMPARE(stored(1, 2), QStringLiteral("2"));
    QCOMPARE(stored(1, 5), QStringLiteral("2"));
}

void FrmTestTest::failedCommitIsReported()
{
    FrmTest* w = startedWindow(2);
    // From here on, every UPDATE on AnswerAPS fails with this text, which the error message must
    // contain.
    m_env->refuse(QStringLiteral("AnswerAPS"), QStringLiteral("UPDATE"), QStringLiteral("the disk refused the answer"));
    clickButton(w, "optTrue");
    clickButton(w, "cmdNext");
    QCOMPARE(m_env->dialogs.calls.size(), 1);
    QCOMPARE(m_env->dialogs.calls[0].kind, QStringLiteral("message"));
    QCOMPARE(m_env->dialogs.calls[0].title, Text::error);
    QVERIFY2(m_env->dialogs.calls[0].text.contains(QStringLiteral("the disk refused the answer")),
             qPrintable(m_env->dialogs.calls[0].text));
    // The window still moves to item 2 after the failed commit.
    expectItem(w, 2, 2);

    // Save and exit that cannot store keeps the window and the answer.
    m_env->dialogs.calls.clear();
    // A save that fails keeps the window open and does not bring back the main window.
    clickButton(w, "cmdSaveExit");
    QCOMPARE(m_env->dialogs.calls.size(), 1);
    QCOMPARE(m_env->dialogs.calls[0].title, Text::error);
    QVERIFY(w->isVisible());
    QVERIFY(!m_env->windows->find<Frm1>());

    // With updates allowed again, Save and Exit stores item 1's answer, kept since the failed
    // Next.
    m_env->allow(QStringLiteral("AnswerAPS"), QStringLiteral("UPDATE"));
    clickButton(w, "cmdSaveExit");
    QCOMPARE(stored(2, 1), QStringLiteral("1"));
    QVERIFY(m_env->windows->find<Frm1>());
}

void FrmTestTest::digitsOnlyKeys_data()
{
    QTest::addColumn<QByteArray>("box");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("after"); // box text after the key
    QTest::newRow("letter in the item box") << QByteArray("txtItem") << int(Qt::Key_A) << "a" << true << "1";
    QTest::newRow("minus in the item box") << QByteArray("txtItem") << int(Qt::Key_Minus) << "-" << true << "1";
    // Each F4 row starts from "34", and each item-box row from "1". A refused key leaves the text
    // unchanged.
    QTest::newRow("space in F4") << QByteArray("txtF4") << int(Qt::Key_Space) << " " << true << "34";
    // Key_unknown carries text that has no Qt key code of its own; only the text decides.
    QTest::newRow("persian letter in F4") << QByteArray("txtF4") << int(Qt::Key_unknown) << "س" << true << "34";
    QTest::newRow("point in F4") << QByteArray("txtF4") << int(Qt::Key_Period) << "." << true << "34";
    QTest::newRow("persian digit in F4") << QByteArray("txtF4") << int(Qt::Key_unknown) << "۷" << false << "347";
    QTest::newRow("digit in F4") << QByteArray("txtF4") << int(Qt::Key_5) << "5" << false << "345";
    // Backspace removes the last character, so "34" becomes "3".
    QTest::newRow("backspace in F4") << QByteArray("txtF4") << int(Qt::Key_Backspace) << "\b" << false << "3";
    QTest::newRow("enter in F4") << QByteArray("txtF4") << int(Qt::Key_Return) << "\r" << false << "34";
    // An arrow key has no text, so it is accepted without changing the text.
    QTest::newRow("arrow in F4") << QByteArray("txtF4") << int(Qt::Key_Left) << "" << false << "34";
}

void FrmTestTest::digitsOnlyKeys()
{
    QFETCH(QByteArray, box);
    QFETCH(int, key);
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    QFETCH(QString, after);
    // Every row starts F4 at "34", so the after column can be checked as a literal.
    m_env->exec(QStringLiteral("UPDATE IDE SET F4 = '34'"));
    FrmTest* w = startedWindow(1);
    auto* edit = child<QLineEdit>(w, box.constData());
    edit->setFocus();
    edit->end(false);
    // The event is built by hand, so any key code can be paired with any text, such as Key_unknown
    // with a Persian digit.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
    QApplication::sendEvent(edit, &press);
    QCOMPARE(edit->text(), after);
    // A refused key beeps once and shows the not-a-number notice with a delay of 1000. An accepted
    // key does neither.
    QCOMPARE(m_env->dialogs.beeps, refused ? 1 : 0);
    QCOMPARE(m_env->dialogs.texts(), refused ? QStringList{Text::notANumber} : QStringList());
    if (refused)
        QCOMPARE(m_env->dialogs.calls.last().delay, 1000);
}

void FrmTestTest::pasteTakesDigitsOnly_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("after");
    QTest::newRow("digits") << "12" << false << "12";
    QTest::newRow("persian digits") << "۱۲" << false << "12";
    // Text with any non-digit is refused whole, so the emptied box stays empty.
    QTest::newRow("digits and a letter") << "12a" << true << "";
    QTest::newRow("trailing space") << "12 " << true << "";
    QTest::newRow("negative") << "-3" << true << "";
    // The age box takes only three digits, so pasting 98765 keeps 987.
    QTest::newRow("longer than the box takes") << "98765" << false << "987";
}

void FrmTestTest::pasteTakesDigitsOnly()
{
    QFETCH(QString, clipboard);
    QFETCH(bool, refused);
    QFETCH(QString, after);
    FrmTest* w = startedWindow(1);
    auto* age = child<QLineEdit>(w, "txtF4");
    // Cleared, so the box text after the paste is exactly what the paste put in.
    age->clear();
    age->setFocus();
    QGuiApplication::clipboard()->setText(clipboard);
    QTest::keyClick(age, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(age->text(), after);
    QCOMPARE(m_env->dialogs.beeps, refused ? 1 : 0);
    QCOMPARE(m_env->dialogs.texts(), refused ? QStringList{Text::notANumber} : QStringList());

    // The same text pasted into the item box: refused, or taken as the item number.
    m_env->dialogs.calls.clear();
    QLineEdit* box = itemBox(w);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    // In the item box, refused text leaves 1 and accepted text is held at AAS's 13 items. For
    // example, "12" gives 12 and 987 gives 13.
    QCOMPARE(box->text(), refused ? QStringLiteral("1") : QStringLiteral("%1").arg(qMin(after.toInt(), 13)));
}

void FrmTestTest::contextMenuPasteIsChecked()
{
    FrmTest* w = startedWindow(1);
    QLineEdit* box = itemBox(w);
    QGuiApplication::clipboard()->setText(QStringLiteral("x7"));
    box->selectAll();
    // A mouse context-menu request at (2, 2) opens the line edit's standard menu.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(box, &event);
    QMenu* menu = nullptr;
    // The menu is found as the visible top-level QMenu.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(top); m && m->isVisible())
            menu = m;
    QVERIFY(menu);
    auto* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"));
    QVERIFY(paste);
    // Triggering the menu's paste action goes through the same digits check as Ctrl+V.
    paste->trigger();
    menu->close();
    // "x7" is refused whole: the box keeps 1, with one beep and the not-a-number notice.
    QCOMPARE(box->text(), QStringLiteral("1"));
    QCOMPARE(m_env->dialogs.beeps, 1);
    QCOMPARE(m_env->dialogs.texts(), QStringList{Text::notANumber});
}

void FrmTestTest::ageLimitKeepsALongerStoredValue()
{
    // Registration does not limit F4; the test window's three-digit limit applies to typing only.
    m_env->exec(QStringLiteral("UPDATE IDE SET F4 = '1234'"));
    FrmTest* w = startedWindow(1);
    auto* age = child<QLineEdit>(w, "txtF4");
    QCOMPARE(age->text(), QStringLiteral("1234"));
    age->end(false);
    // The age already holds more than three digits, so a fifth digit typed at the end is not
    // added.
    QTest::keyClick(age, Qt::Key_5, Qt::NoModifier);
    QCOMPARE(age->text(), QStringLiteral("1234"));
    // F1 is edited so Save and Exit has a change to store. F4 goes back unchanged as 1234.
    typeText(child<QLineEdit>(w, "txtF1"), QStringLiteral("x"));
    clickButton(w, "cmdSaveExit");
    QCOMPARE(m_env->value(QStringLiteral("IDE"), QStringLiteral("100"), QStringLiteral("F4")), QStringLiteral("1234"));
    QCOMPARE(m_env->value(QStringLiteral("IDE"), QStringLiteral("100"), QStringLiteral("F1")), QStringLiteral("v1x"));
    // asciiDigits maps the Persian digits and then the Arabic-Indic digits, zero to nine, onto 0-9
    // in order.
    QVERIFY(DigitsLineEdit::asciiDigits(u"۰۱۲۳۴۵۶۷۸۹٠١٢٣٤٥٦٧٨٩") == QStringLiteral("01234567890123456789"));
}

// An age stored with Persian digits (before digits were stored as 0-9) is shown and kept
// as stored while the operator leaves it alone; edited, the whole value is stored in 0-9.
void FrmTestTest::storedPersianAgeRewrittenOnlyWhenEdited()
{
    // The value is passed as a bound parameter, so the Persian digits reach the table as they are.
    m_env->exec(QStringLiteral("UPDATE IDE SET F4 = ?"), {QStringLiteral("۳۵")});
    FrmTest* w = startedWindow(1);
    auto* age = child<QLineEdit>(w, "txtF4");
    // The stored digits are shown as they are; loading does not convert them.
    QCOMPARE(age->text(), QStringLiteral("۳۵"));
    typeText(child<QLineEdit>(w, "txtF1"), QStringLiteral("x"));
    clickButton(w, "cmdSaveExit");
    QCOMPARE(m_env->value(QStringLiteral("IDE"), QStringLiteral("100"), QStringLiteral("F1")), QStringLiteral("v1x"));
    // The age was left alone, so its Persian digits are written back unchanged.
    QCOMPARE(m_env->value(QStringLiteral("IDE"), QStringLiteral("100"), QStringLiteral("F4")), QStringLiteral("۳۵"));

    // The earlier window was closed by Save and Exit, so a new one is started on the same subject.
    w = startedWindow(1);
    age = child<QLineEdit>(w, "txtF4");
    QCOMPARE(age->text(), QStringLiteral("۳۵"));
    age->end(false);
    // Backspace removes the Persian five. Typing an Arabic-Indic six then rewrites the whole box,
    // so the remaining Persian three becomes 3 as well and the text reads 36.
    QTest::keyClick(age, Qt::Key_Backspace);
    typeText(age, QStringLiteral("٦"));
    QCOMPARE(age->text(), QStringLiteral("36"));
    clickButton(w, "cmdSaveExit");
    QCOMPARE(m_env->value(QStringLiteral("IDE"), QStringLiteral("100"), QStringLiteral("F4")), QStringLiteral("36"));
}

// QTEST_MAIN creates the application object and runs the private slots in declaration order, with
// init and cleanup around each.
QTEST_MAIN(FrmTestTest)
#include "tst_frmtest.moc"
