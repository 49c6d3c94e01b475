/*
 * Tests for the clinic details panel and the field names panel of the main window, each run
 * against a fresh TestEnvironment that supplies the database, a recorder of scripted dialogs and a
 * registry of open windows. init writes a known clinic name and address into Theme. Each test then
 * opens a panel by clicking cmdSettings and then the panel's button, edits fields with real key
 * events, and clicks Save, Cancel or Exit. It checks the rows with a direct SELECT, the recorded
 * dialogs and which widgets are visible. Several tests close the main window and inspect a newly
 * created one, which tells stored values apart from text only held in the panel's fields.
 */
#include "TestEnvironment.h"
#include "data/View.h"

#include "shell/Frm1.h"
#include "shell/Frmskin.h"
#include "ui/Twips.h"
#include "ui/TwoPictureButton.h"
#include "shell/exitpro.h"
#include "subjects/FrmCode.h"
#include "subjects/RegistrationPanel.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

// Types text key by key; letters outside Latin-1 come as key events with their text,
// as an input method delivers them.
inline void typeText(QWidget* widget, const QString& text)
{
    // Each character is sent on its own, so a widget that reacts per keystroke sees every step, as
    // with a user typing.
    for (QChar c : text) {
        // Only characters below 0x80 go through keyClick, which takes a char. Anything above,
        // Persian letters included, would not survive toLatin1, so it is sent as a key event with
        // Key_unknown that carries the character as its text.
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The clinic details panel and the field names panel of the main window.
class TestSettingsPanels : public QObject
{
    Q_OBJECT

private:
    // Created in init and reset in cleanup, so every test function and every data row runs on its
    // own database and windows.
    std::unique_ptr<TestEnvironment> env;

    // Looks a descendant of main up by object name. When none exists it stops the whole run with
    // qFatal and prints the name, rather than failing later on a null pointer. W defaults to
    // QPushButton.
    template <class W = QPushButton> static W* child(QWidget* main, const QString& name)
    {
        W* w = main->findChild<W*>(name);
        if (!w)
            qFatal("no %s", qPrintable(name));
        return w;
    }
    // Converts the Latin-1 name and relies on child's default type argument, so the result is a
    // QPushButton.
    static QPushButton* button(QWidget* main, const char* name) { return child(main, QString::fromLatin1(name)); }
    // Same lookup, typed as QLineEdit for the text fields.
    static QLineEdit* edit(QWidget* main, const QString& name) { return child<QLineEdit>(main, name); }

    // Returns the column of the first row that the unfiltered SELECT yields; the tests check
    // elsewhere that Theme and Settings hold one row. The column is double-quoted and the table
    // name is inserted as given. A NULL value becomes an empty string through toString, and a
    // missing row gives "<no row>" so that a comparison with an empty expected value still fails.
    QString stored(const QString& table, const QString& column)
    {
        QSqlQuery q = env->exec(QStringLiteral("SELECT \"%1\" FROM %2").arg(column, table));
        return q.next() ? q.value(0).toString() : QStringLiteral("<no row>");
    }

    // cmdSettings is clicked before cmdClinic, the order a user would follow; the panel tests
    // expect settingsPanel to stay visible beside the opened panel.
    Frm1* openClinicPanel()
    {
        Frm1* main = env->showMain();
        button(main, "cmdSettings")->click();
        button(main, "cmdClinic")->click();
        return main;
    }

    // Same path as openClinicPanel, ending at the field names panel instead.
    Frm1* openFieldNamesPanel()
    {
        Frm1* main = env->showMain();
        button(main, "cmdSettings")->click();
        button(main, "cmdFieldNames")->click();
        return main;
    }

    // The field is emptied by Select All and a Backspace keystroke, not by setText, so the change
    // arrives as a user edit. Then the new text is typed. An empty text leaves the field empty,
    // which one test uses to blank a caption.
    static void retype(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        typeText(field, text);
    }

    // Closes the main window with its close box and shows it again, created anew.
    Frm1* reopenMain(Frm1* main)
    {
        // A QPointer becomes null once the window object is destroyed, which lets the loop tell
        // when the closed window has actually been deleted.
        QPointer<Frm1> old(main);
        main->close();
        // Polls for up to 100 × 10 ms, about one second, letting the event loop run the deferred
        // deletion.
        for (int i = 0; i < 100 && !old.isNull(); ++i)
            QTest::qWait(10);
        // Without deletion the next showMain could hand back the old window, and its in-memory
        // values would hide what was really stored.
        if (!old.isNull())
            qFatal("the main window was not deleted");
        // The window returned here is built anew, so what it shows comes from the database.
        return env->showMain();
    }

    // The label that shows the clinic name in the main window.
    static QLabel* titleLine(Frm1* main) { return child<QLabel>(main, QStringLiteral("titleLine")); }

private slots:
    void init()
    {
        // Every Theme row gets this name and address, since the UPDATE has no WHERE; the tests
        // compare against these two texts as the stored state. The column is spelled Adress as in
        // the table.
        env = std::make_unique<TestEnvironment>();
        env->exec(QStringLiteral("UPDATE Theme SET Name = ?, Adress = ?"),
                  {QStringLiteral("مرکز آرامش"), QStringLiteral("خیابان اول")});
    }
    void cleanup() { env.reset(); }

    // Opening the panel fills its fields and the title line from the seeded Theme row.
    void clinicPanelShowsTheStoredDetails()
    {
        Frm1* main = openClinicPanel();
        QWidget* panel = child<QWidget>(main, QStringLiteral("clinicPanel"));
        QVERIFY(panel->isVisible());
        QVERIFY(child<QWidget>(main, QStringLiteral("settingsPanel"))->isVisible());
        // The expected rectangle is given in twips and converted by twRect, so it is compared in
        // the same units the window uses.
        QCOMPARE(panel->geometry(), twRect(1620, 840, 6075, 2295));
        QCOMPARE(edit(main, QStringLiteral("clinicName"))->text(), QStringLiteral("مرکز آرامش"));
        QCOMPARE(edit(main, QStringLiteral("clinicAddress"))->text(), QStringLiteral("خیابان اول"));
        QCOMPARE(titleLine(main)->text(), QStringLiteral("مرکز آرامش"));
        // The expected Save caption ends in a space, and QCOMPARE checks it exactly.
        QCOMPARE(button(main, "clinicSave")->text(), QStringLiteral("ذخيره "));
        QCOMPARE(button(main, "clinicCancel")->text(), QStringLiteral("انصراف"));
        for (const char* name : {"clinicName", "clinicAddress"}) {
            QLineEdit* field = edit(main, QString::fromLatin1(name));
            // The vertical bits are masked off, so only the horizontal alignment is compared.
            QCOMPARE(field->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
            QCOMPARE(field->layoutDirection(), Qt::RightToLeft);
        }
        // The captions as written, each set as one left-to-right line so that its colon
        // stands after the word, on the reading side.
        QStringList captions;
        for (QLabel* l : panel->findChildren<QLabel*>()) {
            // Any left-to-right marks (U+200E) are stripped before comparing. The raw text must
            // not count as right-to-left, so each caption reads as one left-to-right line.
            captions << QString(l->text()).remove(QChar(0x200E));
            QVERIFY2(!l->text().isRightToLeft(), qPrintable(l->text()));
        }
        QVERIFY(captions.contains(QStringLiteral(" :نام")));
        QVERIFY(captions.contains(QStringLiteral(" :آدرس")));
    }

    // The title line follows the name field on every edit, before anything is saved.
    void titleLineFollowsEveryKeystroke()
    {
        Frm1* main = openClinicPanel();
        QLineEdit* name = edit(main, QStringLiteral("clinicName"));
        name->setFocus();
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Backspace);
        // After the Backspace that empties the field, the title is empty too, not the old name.
        QCOMPARE(titleLine(main)->text(), QString());
        const QString typed = QStringLiteral("کلینیک نو");
        // One character per round: after the third character the title must equal typed.left(3),
        // and so on up to the whole text.
        for (int i = 0; i < typed.size(); ++i) {
            typeText(name, typed.mid(i, 1));
            QCOMPARE(titleLine(main)->text(), typed.left(i + 1));
        }
        // Typing alone stores nothing; Theme keeps the seeded name.
        QCOMPARE(stored(QStringLiteral("Theme"), QStringLiteral("Name")), QStringLiteral("مرکز آرامش"));
    }

    // One row for Persian text, one for apostrophes, which must reach the database intact through
    // the SQL, and one for empty texts. Because stored() turns NULL into an empty string, the last
    // row does not tell NULL from empty.
    void saveClinicDetails_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::newRow("Persian") << "کلینیک نو"
                                 << "میدان دوم، پلاک ۳";
        QTest::newRow("apostrophe") << "Dr O'Hara"
                                    << "1 King's Road";
        QTest::newRow("empty texts are stored as they are") << ""
                                                            << "";
    }
    // Save writes both fields into the one Theme row, closes the clinic panel and leaves the
    // settings panel open, with no dialog shown.
    void saveClinicDetails()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        Frm1* main = openClinicPanel();
        retype(edit(main, QStringLiteral("clinicName")), name);
        retype(edit(main, QStringLiteral("clinicAddress")), address);
        QTest::mouseClick(button(main, "clinicSave"), Qt::LeftButton);
        QCOMPARE(stored(QStringLiteral("Theme"), QStringLiteral("Name")), name);
        QCOMPARE(stored(QStringLiteral("Theme"), QStringLiteral("Adress")), address);
        // A single row afterwards shows that Save updated the row rather than adding one.
        QCOMPARE(env->count(QStringLiteral("Theme")), 1);
        QVERIFY(!child<QWidget>(main, QStringLiteral("clinicPanel"))->isVisible());
        QVERIFY(child<QWidget>(main, QStringLiteral("settingsPanel"))->isVisible());
        QCOMPARE(titleLine(main)->text(), name);
        QVERIFY(env->dialogs.calls.isEmpty());
        // The theme is untouched and the next main window shows the new name.
        QCOMPARE(stored(QStringLiteral("Theme"), QStringLiteral("TH")), QStringLiteral("1"));
        // The new window reads the name from the database, which proves the name was stored and
        // not only kept in memory.
        QCOMPARE(titleLine(reopenMain(main))->text(), name);
    }

    void refusedClinicSaveKeepsThePanelAndWhatWasTyped()
    {
        // From here on an UPDATE of Theme fails with this message. The test expects it inside a
        // warning dialog.
        env->refuse(QStringLiteral("Theme"), QStringLiteral("UPDATE"), QStringLiteral("theme is read-only"));
        Frm1* main = openClinicPanel();
        retype(edit(main, QStringLiteral("clinicName")), QStringLiteral("کلینیک نو"));
        QTest::mouseClick(button(main, "clinicSave"), Qt::LeftButton);
        // Exactly one dialog is shown: the error. No success notice follows.
        QCOMPARE(env->dialogs.calls.size(), 1);
        QCOMPARE(env->dialogs.calls[0].title, QStringLiteral("خطا"));
        QCOMPARE(env->dialogs.calls[0].icon, Dialogs::Icon::Warning);
        QVERIFY(env->dialogs.calls[0].text.contains(QStringLiteral("theme is read-only")));
        // The panel stays open with the typed name, and the stored name is still the seeded one.
        QVERIFY(child<QWidget>(main, QStringLiteral("clinicPanel"))->isVisible());
        QCOMPARE(edit(main, QStringLiteral("clinicName"))->text(), QStringLiteral("کلینیک نو"));
        QCOMPARE(stored(QStringLiteral("Theme"), QStringLiteral("Name")), QStringLiteral("مرکز آرامش"));
        // Once the file takes it, the same Save stores what is in the fields.
        env->allow(QStringLiteral("Theme"), QStringLiteral("UPDATE"));
        // The fields are not retyped, so this click saves what was left in them after the refusal.
        QTest::mouseClick(button(main, "clinicSave"), Qt::LeftButton);
        QCOMPARE(stored(QStringLiteral("Theme"), QStringLiteral("Name")), QStringLiteral("کلینیک نو"));
        QVERIFY(!child<QWidget>(main, QStringLiteral("clinicPanel"))->isVisible());
    }

    // A refused Settings update must leave the main window in place. A successful save, by
    // contrast, deletes it and shows Frmskin and exitpro.
    void refusedFieldNamesSaveKeepsTheMainWindow()
    {
        env->refuse(QStringLiteral("Settings"), QStringLiteral("UPDATE"), QStringLiteral("settings are read-only"));
        Frm1* main = openFieldNamesPanel();
        QPointer<Frm1> alive(main);
        // The value before the save, used to show that the refused UPDATE changed nothing.
        const QString before = stored(QStringLiteral("Settings"), QStringLiteral("F1"));
        retype(edit(main, QStringLiteral("fieldName1")), QStringLiteral("نام کوچک"));
        QTest::mouseClick(button(main, "fieldNamesSave"), Qt::LeftButton);
        // Lets queued and deferred work from the click run before the checks, so the absence of
        // Frmskin and exitpro cannot come from events that have not been processed yet.
        QApplication::processEvents();
        QCOMPARE(env->dialogs.calls.size(), 1);
        QCOMPARE(env->dialogs.calls[0].title, QStringLiteral("خطا"));
        QCOMPARE(env->dialogs.calls[0].icon, Dialogs::Icon::Warning);
        QVERIFY(env->dialogs.calls[0].text.contains(QStringLiteral("settings are read-only")));
        // No confirmation of a change that was not stored, and the main window stays.
        QVERIFY(alive && main->isVisible());
        // Neither the skin confirmation nor the exit confirmation may appear after a refused save.
        QVERIFY(!env->windows->find<Frmskin>());
        QVERIFY(!env->windows->find<exitpro>());
        QCOMPARE(stored(QStringLiteral("Settings"), QStringLiteral("F1")), before);
        QCOMPARE(edit(main, QStringLiteral("fieldName1"))->text(), QStringLiteral("نام کوچک"));
        // Once the file takes it, the same Save stores it and goes on as usual.
        env->allow(QStringLiteral("Settings"), QStringLiteral("UPDATE"));
        QTest::mouseClick(button(main, "fieldNamesSave"), Qt::LeftButton);
        // The second click stores the caption still in the field.
        QCOMPARE(stored(QStringLiteral("Settings"), QStringLiteral("F1")), QStringLiteral("نام کوچک"));
        // The main window is deleted after the click returns, so QTRY_VERIFY polls until the
        // QPointer becomes null.
        QTRY_VERIFY(alive.isNull());
        QVERIFY(env->windows->find<Frmskin>());
    }

    // Cancel hides the panel but keeps the typed texts in the fields and in the title line. Only
    // Save writes them.
    void cancelKeepsTypedValuesUnstored()
    {
        Frm1* main = openClinicPanel();
        retype(edit(main, QStringLiteral("clinicName")), QStringLiteral("نام موقت"));
        retype(edit(main, QStringLiteral("clinicAddress")), QStringLiteral("نشانی موقت"));
        QTest::mouseClick(button(main, "clinicCancel"), Qt::LeftButton);
        QVERIFY(!child<QWidget>(main, QStringLiteral("clinicPanel"))->isVisible());
        // The title line still shows the cancelled name, because it followed the keystrokes.
        QCOMPARE(titleLine(main)->text(), QStringLiteral("نام موقت"));

        // Reopening shows what was typed; nothing of it is in the file.
        button(main, "cmdClinic")->click();
        QCOMPARE(edit(main, QStringLiteral("clinicName"))->text(), QStringLiteral("نام موقت"));
        QCOMPARE(edit(main, QStringLiteral("clinicAddress"))->text(), QStringLiteral("نشانی موقت"));
        QCOMPARE(stored(QStringLiteral("Theme"), QStringLiteral("Name")), QStringLiteral("مرکز آرامش"));

        // Closing the main window stores nothing either.
        Frm1* again = reopenMain(main);
        // After a new main window, both Theme columns and the title are back to the seeded values.
        QCOMPARE(stored(QStringLiteral("Theme"), QStringLiteral("Name")), QStringLiteral("مرکز آرامش"));
        QCOMPARE(stored(QStringLiteral("Theme"), QStringLiteral("Adress")), QStringLiteral("خیابان اول"));
        QCOMPARE(titleLine(again)->text(), QStringLiteral("مرکز آرامش"));
    }

    // The field names Save writes Settings only. The clinic name left in its field after Cancel
    // must not go into Theme with it.
    void cancelledNameIsNotStoredByTheFieldNamesSave()
    {
        Frm1* main = openClinicPanel();
        retype(edit(main, QStringLiteral("clinicName")), QStringLiteral("نام موقت"));
        QTest::mouseClick(button(main, "clinicCancel"), Qt::LeftButton);
        button(main, "cmdFieldNames")->click();
        retype(edit(main, QStringLiteral("fieldName1")), QStringLiteral("نام کوچک"));
        QTest::mouseClick(button(main, "fieldNamesSave"), Qt::LeftButton);
        QCOMPARE(stored(QStringLiteral("Settings"), QStringLiteral("F1")), QStringLiteral("نام کوچک"));
        QCOMPARE(stored(QStringLiteral("Theme"), QStringLiteral("Name")), QStringLiteral("مرکز آرامش"));
    }

    // Both panels are opened in turn. Opening the second must not hide the first or the settings
    // panel.
    void fieldNamesPanelLayout()
    {
        Frm1* main = env->showMain();
        button(main, "cmdSettings")->click();
        button(main, "cmdClinic")->click();
        button(main, "cmdFieldNames")->click();
        auto* panel = child<QGroupBox>(main, QStringLiteral("fieldNamesPanel"));
        QVERIFY(panel->isVisible());
        // Nothing else is hidden.
        QVERIFY(child<QWidget>(main, QStringLiteral("settingsPanel"))->isVisible());
        QVERIFY(child<QWidget>(main, QStringLiteral("clinicPanel"))->isVisible());
        QCOMPARE(panel->title(), QStringLiteral("تعريف نام فيلد ها"));
        QCOMPARE(panel->geometry(), twRect(1380, 780, 6555, 3015));
        QCOMPARE(button(main, "fieldNamesSave")->text(), QStringLiteral("ذخيره"));
        QCOMPARE(button(main, "fieldNamesExit")->text(), QStringLiteral("خروج"));
        // There are eight caption fields; no ninth one exists.
        QVERIFY(!main->findChild<QLineEdit*>(QStringLiteral("fieldName9")));

        // The stored captions are read directly, column k matching fieldName{k} through q.value(k
        // - 1).
        QSqlQuery q = env->exec(QStringLiteral("SELECT F1, F2, F3, F4, F5, F6, F7, F8 FROM Settings"));
        QVERIFY(q.next());
        QRect at[8];
        for (int k = 1; k <= 8; ++k) {
            QLineEdit* field = edit(main, QStringLiteral("fieldName%1").arg(k));
            QCOMPARE(field->text(), q.value(k - 1).toString());
            // Set from the right edge whatever the direction of the text in it.
            QCOMPARE(field->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight | Qt::AlignAbsolute);
            QCOMPARE(field->accessibleName(), QStringLiteral("F%1").arg(k));
            // The position is mapped into panel coordinates, so fields inside different child
            // widgets can be compared with each other.
            at[k - 1] = QRect(field->mapTo(panel, QPoint()), field->size());
            // The label "Fk" stands at the right of its field.
            QLabel* label = nullptr;
            // The label belonging to a field is found through its buddy. If several labels point
            // at the same field, the last one found is kept.
            for (QLabel* l : panel->findChildren<QLabel*>())
                if (l->buddy() == field)
                    label = l;
            QVERIFY(label);
            QCOMPARE(label->text(), QStringLiteral("F%1").arg(k));
            // The label's left edge lies to the right of the field's left edge.
            QVERIFY(label->mapTo(panel, QPoint()).x() > at[k - 1].x());
        }
        // Right to left, top to bottom: F1 F2 F3 / F4 F5 F6 / F7 F8.
        for (int row : {0, 3, 6})
            for (int k = row; k < qMin(row + 2, 7); ++k) {
                QCOMPARE(at[k].y(), at[k + 1].y());
                QVERIFY(at[k].x() > at[k + 1].x());
            }
        // The rows go downward, and F1, F4 and F7 share an x, so the first column lines up on the
        // right.
        QVERIFY(at[3].y() > at[0].y());
        QVERIFY(at[6].y() > at[3].y());
        QCOMPARE(at[0].x(), at[3].x());
        QCOMPARE(at[3].x(), at[6].x());
    }

    // The panel has read the captions, then another connection changes F1 before this one saves.
    void captionsChangedElsewhereAreNotOverwritten()
    {
        Frm1* main = openFieldNamesPanel();
        // Another workstation stores a caption after this one read them.
        const auto other = env->openAnotherConnection(QStringLiteral("other"));
        // The static exec runs on the other connection, and isActive confirms that its UPDATE went
        // through.
        QVERIFY(TestEnvironment::exec(other->connection(), QStringLiteral("UPDATE Settings SET F1 = 'theirs'")).isActive());
        retype(edit(main, QStringLiteral("fieldName2")), QStringLiteral("mine"));
        QTest::mouseClick(button(main, "fieldNamesSave"), Qt::LeftButton);
        QCOMPARE(env->dialogs.calls.size(), 1);
        QCOMPARE(env->dialogs.calls[0].title, QStringLiteral("خطا"));
        // Save detects that the row changed since it was read, reports View::conflictMessage and
        // writes nothing. The panel and the typed F2 stay.
        QCOMPARE(env->dialogs.calls[0].text, View::conflictMessage());
        QVERIFY(child<QWidget>(main, QStringLiteral("fieldNamesPanel"))->isVisible());
        QCOMPARE(edit(main, QStringLiteral("fieldName2"))->text(), QStringLiteral("mine"));
        QCOMPARE(stored(QStringLiteral("Settings"), QStringLiteral("F1")), QStringLiteral("theirs"));
        QVERIFY(stored(QStringLiteral("Settings"), QStringLiteral("F2")) != QStringLiteral("mine"));
        // Saved again, the caption typed here is stored beside the other's.
        QTest::mouseClick(button(main, "fieldNamesSave"), Qt::LeftButton);
        QCOMPARE(stored(QStringLiteral("Settings"), QStringLiteral("F2")), QStringLiteral("mine"));
        // F1 is still "theirs" after the second save, so that save does not write back the F1
        // value the panel read before the change.
        QCOMPARE(stored(QStringLiteral("Settings"), QStringLiteral("F1")), QStringLiteral("theirs"));
    }

    // Saving captions replaces the main window. Only a window created after the skin confirmation
    // shows the new captions.
    void savedCaptionsComeBackWithANewMainWindow()
    {
        Frm1* main = openFieldNamesPanel();
        QPointer<Frm1> old(main);
        retype(edit(main, QStringLiteral("fieldName1")), QStringLiteral("نام کوچک"));
        retype(edit(main, QStringLiteral("fieldName2")), QStringLiteral("Family's name"));
        // F6 is saved as an empty caption.
        retype(edit(main, QStringLiteral("fieldName6")), QString());
        retype(edit(main, QStringLiteral("fieldName8")), QStringLiteral("تلفن همراه"));
        QTest::mouseClick(button(main, "fieldNamesSave"), Qt::LeftButton);

        QCOMPARE(stored(QStringLiteral("Settings"), QStringLiteral("F1")), QStringLiteral("نام کوچک"));
        QCOMPARE(stored(QStringLiteral("Settings"), QStringLiteral("F2")), QStringLiteral("Family's name"));
        QCOMPARE(stored(QStringLiteral("Settings"), QStringLiteral("F6")), QString());
        QCOMPARE(stored(QStringLiteral("Settings"), QStringLiteral("F8")), QStringLiteral("تلفن همراه"));
        // The save updates the single Settings row and adds none.
        QCOMPARE(env->count(QStringLiteral("Settings")), 1);
        QVERIFY(env->dialogs.calls.isEmpty());

        // The main window is gone; the skin confirmation and the exit confirmation are shown.
        QTRY_VERIFY(old.isNull());
        QVERIFY(!env->windows->find<Frm1>());
        auto* skin = env->windows->find<Frmskin>();
        QVERIFY(skin && skin->isVisible());
        auto* exit = env->windows->find<exitpro>();
        QVERIFY(exit && exit->isVisible());

        // The clicked signal is emitted directly, which runs whatever is connected to it without a
        // real mouse click on the confirmation window.
        emit skin->okButton()->clicked();
        Frm1* again = env->windows->find<Frm1>();
        QVERIFY(again && again->isVisible());
        RegistrationPanel* reg = again->registrationPanel();
        QCOMPARE(reg->findChild<QLabel*>(QStringLiteral("regLabelF1"))->text(), QStringLiteral("نام کوچک"));
        QCOMPARE(reg->findChild<QLabel*>(QStringLiteral("regLabelF2"))->text(), QStringLiteral("Family's name"));
        QCOMPARE(reg->findChild<QLabel*>(QStringLiteral("regLabelF6"))->text(), QString());
        QCOMPARE(reg->findChild<QLabel*>(QStringLiteral("regLabelF8"))->text(), QStringLiteral("تلفن همراه"));
        // The registration field's accessible name follows the caption too.
        QCOMPARE(reg->field(1)->accessibleName(), QStringLiteral("نام کوچک"));

        // An empty caption makes a message that begins with the bare suffix.
        button(again, "cmdRegister")->click();
        typeText(reg->codeField(), QStringLiteral("301"));
        for (int k = 1; k <= 5; ++k)
            typeText(reg->field(k), QStringLiteral("x"));
        QTest::mouseClick(child(again, QStringLiteral("regSave")), Qt::LeftButton);
        QCOMPARE(env->dialogs.texts(), QStringList{QStringLiteral(" را وارد کنيد")});
    }

    // Exit hides the panel without storing anything. Unlike Save, it leaves the main window and
    // shows no confirmations.
    void exitFieldNamesStoresNothing()
    {
        Frm1* main = openFieldNamesPanel();
        const QString before = stored(QStringLiteral("Settings"), QStringLiteral("F3"));
        retype(edit(main, QStringLiteral("fieldName3")), QStringLiteral("جنسیت"));
        QTest::mouseClick(button(main, "fieldNamesExit"), Qt::LeftButton);
        QVERIFY(!child<QWidget>(main, QStringLiteral("fieldNamesPanel"))->isVisible());
        QVERIFY(child<QWidget>(main, QStringLiteral("settingsPanel"))->isVisible());
        QCOMPARE(stored(QStringLiteral("Settings"), QStringLiteral("F3")), before);
        // Reopened, the panel still shows the typed caption.
        button(main, "cmdFieldNames")->click();
        // Reopening in the same window shows the text that was typed but not stored.
        QCOMPARE(edit(main, QStringLiteral("fieldName3"))->text(), QStringLiteral("جنسیت"));
        // Closing the main window stores nothing; the next one shows the stored caption.
        Frm1* again = reopenMain(main);
        QCOMPARE(stored(QStringLiteral("Settings"), QStringLiteral("F3")), before);
        // The new window's registration label shows the stored caption, not the one typed.
        QCOMPARE(again->registrationPanel()->findChild<QLabel*>(QStringLiteral("regLabelF3"))->text(), before);
        QVERIFY(!env->windows->find<exitpro>());
    }

    // The caption saved here must reach the subject browser that the next main window opens.
    void savedCaptionsReachTheSubjectBrowser()
    {
        // A subject is added first, since the browse button opens no browser while IDE is empty.
        env->addSubject(QStringLiteral("1"));
        Frm1* main = openFieldNamesPanel();
        retype(edit(main, QStringLiteral("fieldName3")), QStringLiteral("گروه"));
        QTest::mouseClick(button(main, "fieldNamesSave"), Qt::LeftButton);
        emit env->windows->find<Frmskin>()->okButton()->clicked();
        Frm1* again = env->windows->find<Frm1>();
        QVERIFY(again);
        button(again, "cmdBrowse")->click();
        auto* browser = env->windows->find<FrmCode>();
        QVERIFY(browser);
        QCOMPARE(browser->filterCaption(3)->text(), QStringLiteral("گروه"));
    }
};

// QTEST_MAIN provides main(). The moc file is included because the Q_OBJECT class is defined in
// this source file.
QTEST_MAIN(TestSettingsPanels)
#include "tst_settingspanels.moc"
