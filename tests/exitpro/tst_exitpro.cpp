/*
 * Tests the exit confirmation window (exitpro) through a TestEnvironment that is rebuilt in init()
 * and dropped in cleanup(), so each test starts with no windows open. The environment's window
 * registry opens windows and finds them, and it counts endProgramCalls, which tells whether a test
 * ended the program. The title and check-box timers are driven two ways: tick() fires a timer's
 * timeout at once for exact step-by-step checks, and titleAlternatesWhileOpen() waits in real
 * time. press() works the two-picture buttons as a user would: a hover first swaps in the
 * highlighted picture, and that picture is then clicked. m_window is a QPointer, so a test can
 * wait for the window to be deleted.
 */
#include "TestEnvironment.h"
#include "backup/Frmbackup.h"
#include "shell/Frm1.h"
#include "shell/Frmskin.h"
#include "ui/Twips.h"
#include "ui/TwoPictureButton.h"
#include "shell/exitpro.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// kTitle is the caption the window and its check box start with. kTitleA is the same text with a
// leading space, and kTitleB is a second text. The timers switch the title between kTitleA and
// kTitleB.
const QString kTitle = QStringLiteral("تهيه نسخه پشتيبان");
const QString kTitleA = QStringLiteral(" تهيه نسخه پشتيبان");
const QString kTitleB = QStringLiteral("پشتيبان گيري");

} // namespace

class tst_exitpro : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startUp();
    void titleSteps();
    void titleAlternatesWhileOpen();
    void hover();
    void yes_data();
    void yes();
    void no();
    void closeBox();
    void openedByMainWindow_data();
    void openedByMainWindow();
    void noAfterSkinConfirmation();

private:
    exitpro* open();
    // Looks the timer up by object name among the window's children. findChild returns null when
    // no child has that name.
    QTimer* timer(const char* name) const { return m_window->findChild<QTimer*>(QLatin1String(name)); }
    // Invokes the timer's timeout signal through the meta-object, so its slot runs now instead of
    // after the 500 ms interval. A failing QVERIFY here returns only from this helper, not from
    // the test.
    void tick(const char* name) { QVERIFY(QMetaObject::invokeMethod(timer(name), "timeout")); }
    // Pointer onto the normal picture, then a click on the highlighted one that replaces it.
    void press(TwoPictureButton* button);

    std::unique_ptr<TestEnvironment> m_env;
    // A QPointer becomes null when the window is deleted. no() and noAfterSkinConfirmation() wait
    // for that with QTRY_VERIFY, because the deletion happens later than the click.
    QPointer<exitpro> m_window;
};

void tst_exitpro::init()
{
    m_env = std::make_unique<TestEnvironment>();
}

void tst_exitpro::cleanup()
{
    m_env.reset();
}

exitpro* tst_exitpro::open()
{
    // Keeps the window in m_window so the tests can check later whether it is still alive.
    m_window = m_env->windows->show<exitpro>();
    return m_window;
}

void tst_exitpro::press(TwoPictureButton* button)
{
    // Mouse events sent before the window is exposed could miss it, and the hover swap would then
    // never happen.
    QVERIFY(QTest::qWaitForWindowExposed(button->window()));
    QTest::mouseMove(button->normalPicture(), QPoint(5, 5));
    // The swap follows the hover event, so it is polled for rather than checked at once.
    QTRY_VERIFY(button->highlightedPicture()->isVisible());
    QVERIFY(!button->normalPicture()->isVisible());
    // Clicks the same local point on the highlighted picture, because the normal picture is hidden
    // by now and cannot take the click.
    QTest::mouseClick(button->highlightedPicture(), Qt::LeftButton, {}, QPoint(5, 5));
}

void tst_exitpro::startUp()
{
    exitpro* w = open();
    QCOMPARE(w->windowTitle(), kTitle);
    // This is the same top value that openedByMainWindow_data expects for the exit-button route.
    QCOMPARE(w->pos(), QPoint(tw(5000), tw(2500)));
    QCOMPARE(w->size(), QSize(tw(4530), tw(3330)));
    QVERIFY(!(w->windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint)));
    auto* question = w->findChild<QLabel*>(QStringLiteral("Label1"));
    QCOMPARE(question->text(), QStringLiteral("آيا براي خروج از برنامه اطمينان داريد"));
    QCOMPARE(question->font().pointSizeF(), 13.5);
    QVERIFY(question->font().bold());
    QCOMPARE(w->backupBox()->text(), kTitle);
    QVERIFY(!w->backupBox()->isChecked());
    // All three timers run from the moment the window opens, each every 500 ms.
    for (const char* name : {"Timer1", "Timer2", "Timer3"}) {
        QVERIFY2(timer(name)->isActive(), name);
        QCOMPARE(timer(name)->interval(), 500);
    }
    for (TwoPictureButton* b : {w->okButton(), w->cancelButton()}) {
        QVERIFY(b->normalPicture()->isVisible());
        QVERIFY(!b->highlightedPicture()->isVisible());
    }
}

void tst_exitpro::titleSteps()
{
    exitpro* w = open();
    // Timer1 sets kTitleA, stops itself and starts Timer2. Timer2 sets kTitleB and starts Timer1
    // again. Timer3 copies the current title into the check box.
    tick("Timer1");
    QCOMPARE(w->windowTitle(), kTitleA);
    QVERIFY(!timer("Timer1")->isActive());
    QVERIFY(timer("Timer2")->isActive());
    QCOMPARE(w->backupBox()->text(), kTitle); // until the caption timer copies it
    tick("Timer3");
    QCOMPARE(w->backupBox()->text(), kTitleA);

    tick("Timer2");
    QCOMPARE(w->windowTitle(), kTitleB);
    QVERIFY(!timer("Timer2")->isActive());
    QVERIFY(timer("Timer1")->isActive());
    tick("Timer3");
    QCOMPARE(w->backupBox()->text(), kTitleB);

    // A title shorter than two characters is put back rather than copied.
    w->setWindowTitle(QStringLiteral("x"));
    tick("Timer3");
    QCOMPARE(w->windowTitle(), kTitleA);
    QCOMPARE(w->backupBox()->text(), kTitleB);
    tick("Timer3");
    QCOMPARE(w->backupBox()->text(), kTitleA);
}

void tst_exitpro::titleAlternatesWhileOpen()
{
    exitpro* w = open();
    QStringList titles;
    // Records a title only when it differs from the last one recorded, so repeated equal titles
    // count once.
    connect(w, &QWidget::windowTitleChanged, this, [&](const QString& t) {
        if (titles.isEmpty() || titles.last() != t)
            titles << t;
    });
    // With real 500 ms timers, four changes should arrive well inside 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(titles.size() >= 4, 5000);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(titles[i], (titles[0] == kTitleA) == (i % 2 == 0) ? kTitleA : kTitleB);
    QVERIFY(titles.contains(kTitleA) && titles.contains(kTitleB));
    // The check box's caption takes both texts in turn as well.
    QSet<QString> shown;
    // Polls for up to 60 × 50 ms = 3 s until both texts have been seen. The starting kTitle is
    // left out, because only the timer-set texts count.
    for (int i = 0; i < 60 && shown.size() < 2; ++i) {
        QTest::qWait(50);
        if (w->backupBox()->text() != kTitle)
            shown << w->backupBox()->text();
    }
    QCOMPARE(shown, QSet<QString>({kTitleA, kTitleB}));
}

void tst_exitpro::hover()
{
    exitpro* w = open();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTest::mouseMove(w->okButton()->normalPicture(), QPoint(5, 5));
    QTRY_VERIFY(w->okButton()->highlightedPicture()->isVisible());
    QVERIFY(w->cancelButton()->normalPicture()->isVisible());
    // Moving to a corner of the window, off both buttons, brings the normal picture of OK back.
    QTest::mouseMove(w, QPoint(3, 3));
    QTRY_VERIFY(w->okButton()->normalPicture()->isVisible());
    QVERIFY(!w->okButton()->highlightedPicture()->isVisible());
    QTest::mouseMove(w->cancelButton()->normalPicture(), QPoint(5, 5));
    QTRY_VERIFY(w->cancelButton()->highlightedPicture()->isVisible());
    QVERIFY(w->okButton()->normalPicture()->isVisible());
    // Hovering alone never ends the program.
    QCOMPARE(m_env->endProgramCalls, 0);
}

void tst_exitpro::yes_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::newRow("box unticked: the program ends") << false;
    QTest::newRow("box ticked: the backup window") << true;
}

void tst_exitpro::yes()
{
    QFETCH(bool, ticked);
    exitpro* w = open();
    // The box is always ticked first. In the unticked row it is cleared again, so that row checks
    // a box whose state was changed back, not one left as it started.
    w->backupBox()->setChecked(true);
    if (!ticked)
        w->backupBox()->setChecked(false);
    press(w->okButton());
    // When ticked, the exit window is hidden but kept and stays registered. The backup window
    // opens instead of the program ending.
    if (ticked) {
        QCOMPARE(m_env->endProgramCalls, 0);
        Frmbackup* backup = m_env->windows->find<Frmbackup>();
        QVERIFY(backup && backup->isVisible());
        QVERIFY(m_window);
        QVERIFY(!m_window->isVisible());
        QCOMPARE(m_env->windows->find<exitpro>(), m_window.data());
    } else {
        QCOMPARE(m_env->endProgramCalls, 1);
        QVERIFY(!m_env->windows->find<Frmbackup>());
    }
    // Neither outcome brings the main window back or shows a dialog.
    QVERIFY(!m_env->windows->find<Frm1>());
    QVERIFY(m_env->dialogs.calls.isEmpty());
}

void tst_exitpro::no()
{
    exitpro* w = open();
    w->backupBox()->setChecked(true); // No is No, whatever the box says
    press(w->cancelButton());
    // No shows the main window again and then deletes the exit window.
    Frm1* main = m_env->windows->find<Frm1>();
    QVERIFY(main && main->isVisible());
    QTRY_VERIFY(!m_window);
    QVERIFY(!m_env->windows->find<exitpro>());
    QVERIFY(!m_env->windows->find<Frmbackup>());
    QCOMPARE(m_env->endProgramCalls, 0);
}

void tst_exitpro::closeBox()
{
    // Closing through the window's close box does nothing more than close it: no window opens and
    // the program goes on.
    open()->close();
    QVERIFY(!m_env->windows->find<exitpro>());
    QVERIFY(!m_env->windows->find<Frmbackup>());
    QVERIFY(!m_env->windows->find<Frm1>());
    QCOMPARE(m_env->endProgramCalls, 0);
}

void tst_exitpro::openedByMainWindow_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("top");
    QTest::addColumn<bool>("skinConfirmation");
    // Each row gives the route to the exit window, the top expected for the window, and whether
    // the skin confirmation is also open.
    QTest::newRow("exit button") << "exit" << 2500 << false;
    QTest::newRow("theme change") << "theme" << 1500 << true;
    QTest::newRow("field names saved") << "fields" << 1500 << true;
}

void tst_exitpro::openedByMainWindow()
{
    QFETCH(QString, how);
    QFETCH(int, top);
    QFETCH(bool, skinConfirmation);
    QPointer<Frm1> main = m_env->showMain();
    if (how == QLatin1String("exit"))
        main->findChild<QPushButton*>(QStringLiteral("cmdExit"))->click();
    else if (how == QLatin1String("theme"))
        main->changeTheme(4);
    else
        main->saveFieldNames();
    // The main window is deleted before the exit window is checked, so the exit window must
    // already be in the registry.
    QTRY_VERIFY(!main);
    exitpro* w = m_env->windows->find<exitpro>();
    QVERIFY(w && w->isVisible());
    // The theme and field-name routes place the window at a top of 1500, higher than the 2500 of
    // the exit button.
    QCOMPARE(w->pos(), QPoint(tw(5000), tw(top)));
    QCOMPARE(bool(m_env->windows->find<Frmskin>()), skinConfirmation);
    QCOMPARE(m_env->endProgramCalls, 0);
}

void tst_exitpro::noAfterSkinConfirmation()
{
    QPointer<Frm1> first = m_env->showMain();
    // A theme change closes the main window and opens both the exit window and the skin
    // confirmation.
    first->changeTheme(2);
    QTRY_VERIFY(!first);
    m_window = m_env->windows->find<exitpro>();
    QVERIFY(m_window);
    // The skin confirmation brings the main window back first ...
    Frmskin* skin = m_env->windows->find<Frmskin>();
    QVERIFY(skin);
    // Emits clicked directly rather than clicking with the mouse, so only the confirmation's
    // response is exercised.
    emit skin->okButton()->clicked();
    QPointer<Frm1> second = m_env->windows->find<Frm1>();
    QVERIFY(second && second->isVisible());
    // ... and No then simply shows it.
    press(m_window->cancelButton());
    // No must not open a third main window. It shows the one the skin confirmation brought back.
    QCOMPARE(m_env->windows->find<Frm1>(), second.data());
    QVERIFY(second && second->isVisible());
    QTRY_VERIFY(!m_window);
    QCOMPARE(m_env->endProgramCalls, 0);
}

QTEST_MAIN(tst_exitpro)
#include "tst_exitpro.moc"
