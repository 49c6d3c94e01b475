/*
 * Tests the keying window FrmkLID against a scripted test environment, driving it through its
 * buttons and checking the dialogs it raises, the scores it writes to the IDE table and the fields
 * it shows. Each test gets a fresh TestEnvironment from init, fills subjects and answer rows, then
 * opens the window with open(), which empties the dialog record so only the window's own calls are
 * counted. A selection goes through select(), which queues the code for the input prompt before
 * clicking cmdSelect, so the window reads that code as typed. Printing is checked through the
 * selected mark, which a successful preview of the selected subject clears and a failure or a
 * print-all keeps.
 */
#include "TestEnvironment.h"
#include "data/Scales.h"
#include "data/SubjectCode.h"
#include "scoring/FrmkLID.h"
#include "scoring/ScaleKeys.h"
#include "shell/Frm1.h"
#include "ui/Twips.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPrinter>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Notice raised after a subject is keyed and stored; each successful selection below expects it as
// the only notice.
const QString kSuccess = QStringLiteral("اطلاعات با موفقيت محاسبه و ذخيره شد");
// Notice for a code that is empty, cancelled or made only of invisible marks.
const QString kNeedCode = QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد");
// Notice for a code that matches no subject, or a subject row with no answer rows.
const QString kNoSubject = QStringLiteral("فردي با اين مشخصات وجود ندارد");
// The hint names the select button by the caption it has in this window.
const QString kHint = QStringLiteral("ابتدا روي انتخاب آزمودني کليک کرده سپس کد آزمودني را وارد کنيد بعد روي پرينت کليک کنيد ");

// Looks a widget up by object name and aborts the whole run with qFatal if it is missing, so a
// renamed widget fails loudly instead of crashing on a null pointer later.
template <class T> T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Builds n copies of one answer, such as 13 copies of "1" for every item of the first scale.
QStringList filled(int n, const QString& answer)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << answer;
    return out;
}

// Turns a scale key into the answers that score every item: a 'T' gives "1" and any other
// character gives "2", so the key "TTF" gives {"1", "1", "2"}.
QStringList keyedAnswers(int scale)
{
    QStringList out;
    for (const QChar c : ScaleKeys::key(scale))
        out << (c == u'T' ? QStringLiteral("1") : QStringLiteral("2"));
    return out;
}

} // namespace

// QtTest runs each private slot as a test and calls init before and cleanup after each one, and
// for each data row of a data-driven test, so no database state crosses between runs.
class TestFrmkLID : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;

    // Shows the window through the environment, then empties the dialog record so that call counts
    // and indexes start from what the window does next.
    FrmkLID* open()
    {
        auto* w = env->windows->show<FrmkLID>();
        env->dialogs.clear();
        env->dialogs.calls.clear();
        return w;
    }

    // The code is queued before the click because the click makes the window ask for a code at
    // once and take the next queued input as the reply; an empty QString here plays an empty or
    // cancelled prompt.
    void select(FrmkLID* w, const QString& code)
    {
        env->dialogs.inputs << code;
        QTest::mouseClick(child<QPushButton>(w, "cmdSelect"), Qt::LeftButton);
    }

    // One transaction for the many single-column updates of the fixture: much faster
    // on a file with full synchronous writes.
    void setAnswers(const QString& code, int scale, const QStringList& answers)
    {
        // Wraps the fixture writes of one scale in a transaction; the commit must follow, or the
        // window would not see the answers.
        env->db.begin();
        env->setAnswers(code, scale, answers);
        env->db.commit();
    }

    // Writes the same answer to every item of every scale in kScales, for example "1" everywhere,
    // which keys to 10, 23 and 37.
    void answerAll(const QString& code, const QString& answer)
    {
        for (const ScaleInfo& s : kScales)
            setAnswers(code, s.number, filled(s.items, answer));
    }

    // Reads the three score columns of the subject's IDE row in the order AAS, APS, MACR, matching
    // scoresShown so the two lists compare directly.
    QStringList scoresStored(const QString& code)
    {
        return {env->value(Tables::IDE, code, QStringLiteral("AAS")),
                env->value(Tables::IDE, code, QStringLiteral("APS")),
                env->value(Tables::IDE, code, QStringLiteral("MACR"))};
    }

    // Reads the three score fields of the window in the same order as scoresStored.
    QStringList scoresShown(FrmkLID* w)
    {
        return {child<QLineEdit>(w, "txtAAS")->text(), child<QLineEdit>(w, "txtAPS")->text(),
                child<QLineEdit>(w, "txtMACR")->text()};
    }

private slots:
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup() { env.reset(); }

    // Checks the window's layout and captions, and that Settings columns F1 to F8 become the
    // captions of the eight field labels.
    void opensWithItsLayoutAndCaptions()
    {
        // Two Settings columns get known texts so that lblF3 can be checked against a literal as
        // well as against the table.
        env->exec(QStringLiteral("UPDATE Settings SET F3 = ?, F8 = ?"),
                  {QStringLiteral("جنسيت"), QStringLiteral("تلفن همراه")});
        FrmkLID* w = open();
        QCOMPARE(w->windowTitle(), QStringLiteral("کليد گذاري"));
        QCOMPARE(w->pos(), QPoint(tw(2340), tw(765)));
        QCOMPARE(w->size(), QSize(tw(10035), tw(6060)));
        QSqlQuery settings = env->exec(QStringLiteral("SELECT F1, F2, F3, F4, F5, F6, F7, F8 FROM Settings"));
        QVERIFY(settings.next());
        // Each label lblFk must show Settings column Fk and have txtFk as its buddy, for k from 1
        // to 8.
        for (int k = 0; k < 8; ++k) {
            QLabel* label = w->findChild<QLabel*>(QStringLiteral("lblF%1").arg(k + 1));
            QCOMPARE(label->text(), settings.value(k).toString());
            QCOMPARE(label->buddy(), w->findChild<QLineEdit*>(QStringLiteral("txtF%1").arg(k + 1)));
        }
        QCOMPARE(child<QLabel>(w, "lblF3")->text(), QStringLiteral("جنسيت"));
        // " :کد" set left to right: the colon after the word, as a Persian reader expects.
        QCOMPARE(QString(child<QLabel>(w, "lblCode")->text()).remove(QChar(0x200E)), QStringLiteral(" :کد"));
        // After the direction marks are removed the text must still not read as right-to-left, so
        // the layout of the colon holds.
        QVERIFY(!child<QLabel>(w, "lblCode")->text().isRightToLeft());
        QCOMPARE(child<QPushButton>(w, "cmdSelect")->text(), QStringLiteral("انتخاب آزمودني"));
        QCOMPARE(child<QPushButton>(w, "cmdPrintSelected")->text(), QStringLiteral("پرينت آزمودني انتخاب شده"));
        QCOMPARE(child<QPushButton>(w, "cmdPrintAll")->text(), QStringLiteral("پرينت کل  آزمودني ها "));
        QCOMPARE(child<QPushButton>(w, "cmdHelp")->text(), QStringLiteral("راهنما"));
        QCOMPARE(child<QPushButton>(w, "cmdExit")->text(), QStringLiteral(" خروج"));
        QVERIFY(child<QPushButton>(w, "cmdAAS")->isHidden());
        QVERIFY(child<QPushButton>(w, "cmdAPS")->isHidden());
        QWidget* help = child<QWidget>(w, "Frame4");
        QVERIFY(help->isHidden());
        QCOMPARE(help->geometry(), twRect(1380, 1080, 7635, 4935));
        // Nothing is shown before a subject is selected, even with subjects stored.
        QVERIFY(child<QLineEdit>(w, "txtCode")->text().isEmpty());
        QVERIFY(child<QLineEdit>(w, "txtF1")->isReadOnly());
    }

    // Each row gives one answer for every item, or none to answer as keyed, and the three scores
    // expected for AAS, APS and MACR.
    void keyingStoresTheScores_data()
    {
        QTest::addColumn<QString>("answer"); // empty: every item answered as keyed
        QTest::addColumn<QStringList>("scores");
        // Answering as keyed scores every item, so the scores equal the item counts 13, 39 and 49.
        QTest::newRow("as keyed") << QString() << QStringList{"13", "39", "49"};
        // All "1" scores only the items keyed true: 13 - 3 = 10, 39 - 16 = 23, 49 - 12 = 37.
        QTest::newRow("all 1") << "1" << QStringList{"10", "23", "37"};
        // All "2" scores only the items keyed false: 3, 16 and 12.
        QTest::newRow("all 2") << "2" << QStringList{"3", "16", "12"};
    }

    void keyingStoresTheScores()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, scores);
        // A second subject with no answers shows that keying one subject writes only to that
        // subject's row.
        env->addSubject(QStringLiteral("1001"), {QStringLiteral("مریم"), QStringLiteral("احمدی")});
        env->addSubject(QStringLiteral("1002"));
        for (const ScaleInfo& s : kScales)
            setAnswers(QStringLiteral("1001"), s.number,
                       answer.isEmpty() ? keyedAnswers(s.number) : filled(s.items, answer));
        FrmkLID* w = open();
        select(w, QStringLiteral("1001"));

        // All items are answered, so no warning appears between the input prompt and the success
        // notice.
        QCOMPARE(env->dialogs.calls.size(), 2);
        const auto& prompt = env->dialogs.calls[0];
        QCOMPARE(prompt.kind, QStringLiteral("input"));
        QCOMPARE(prompt.title, QStringLiteral(" کد آزمودني را وارد کنيد"));
        // The box itself says what it asks, in Persian, also where no title is drawn.
        QCOMPARE(prompt.text, QStringLiteral("کد آزمودني را وارد کنيد\n Enter Number "));
        QVERIFY(prompt.defaultText.isEmpty());
        const auto& notice = env->dialogs.calls[1];
        QCOMPARE(notice.kind, QStringLiteral("notice"));
        QCOMPARE(notice.text, kSuccess);
        QCOMPARE(notice.delay, 1000);

        // The scores must match both in the IDE row and in the window's fields.
        QCOMPARE(scoresStored(QStringLiteral("1001")), scores);
        QCOMPARE(scoresShown(w), scores);
        QCOMPARE(child<QLineEdit>(w, "txtCode")->text(), QStringLiteral("1001"));
        QCOMPARE(child<QLineEdit>(w, "txtF1")->text(), QStringLiteral("مریم"));
        QCOMPARE(child<QLineEdit>(w, "txtF2")->text(), QStringLiteral("احمدی"));
        // A successful selection sets the mark that printing the selected subject needs.
        QCOMPARE(w->selectedMark(), QStringLiteral("1001"));
        // The other subject is untouched.
        QCOMPARE(scoresStored(QStringLiteral("1002")), (QStringList{QString(), QString(), QString()}));

        // Keying again recomputes from zero.
        env->dialogs.calls.clear();
        // The same subject keyed twice must store the same scores, not add the new ones to those
        // already stored.
        select(w, QStringLiteral("1001"));
        QCOMPARE(scoresStored(QStringLiteral("1001")), scores);
        QCOMPARE(env->dialogs.texts(), QStringList{kSuccess});
    }

    // Answers on scales 1 and 3 are left blank on purpose so that a warning lists the blank items
    // of each scale.
    void unansweredItemsWarnOncePerScaleInOrder()
    {
        env->addSubject(QStringLiteral("7"));
        QStringList aas = keyedAnswers(1);
        // Items 2 and 7 of AAS are left blank, so AAS scores 13 - 2 = 11 and its warning lists "2
        // 7  ".
        aas[1] = QString();
        aas[6] = QString();
        setAnswers(QStringLiteral("7"), 1, aas);
        setAnswers(QStringLiteral("7"), 2, keyedAnswers(2));
        QStringList macr = keyedAnswers(3);
        // Index 48 is item 49, the last MACR item, so MACR scores 49 - 1 = 48.
        macr[48] = QString();
        setAnswers(QStringLiteral("7"), 3, macr);
        FrmkLID* w = open();
        select(w, QStringLiteral("7"));

        QStringList kinds;
        for (const auto& c : env->dialogs.calls)
            kinds << c.kind;
        // APS has no blank item and gets no warning; the two warnings come in scale order, AAS
        // before MACR, and keying still ends with the success notice.
        QCOMPARE(kinds, (QStringList{"input", "message", "message", "notice"}));
        const auto& first = env->dialogs.calls[1];
        QCOMPARE(first.title, QStringLiteral("خطا"));
        QCOMPARE(first.icon, Dialogs::Icon::Warning);
        QCOMPARE(first.buttons, Dialogs::Buttons::Ok);
        QCOMPARE(first.text,
                 QStringLiteral("شما به سوالات زير مربوط به مقياس پذيرش اعتياد پاسخ نداده ايد\r\n\r\n2  7  "));
        QCOMPARE(env->dialogs.calls[2].text,
                 QStringLiteral("شما به سوالات زير مربوط به مقياس مک اندرو پاسخ نداده ايد\r\n\r\n49  "));
        // Blank items count as not scored but do not stop the scores from being stored or the
        // subject from being marked.
        QCOMPARE(scoresStored(QStringLiteral("7")), (QStringList{"11", "39", "48"}));
        QCOMPARE(w->selectedMark(), QStringLiteral("7"));
    }

    // A subject with a row but no answers gets a warning for each of the three scales, and every
    // scale is stored as "0", not left empty.
    void aSubjectNeverAnsweredGetsThreeWarningsAndZeros()
    {
        env->addSubject(QStringLiteral("8"));
        FrmkLID* w = open();
        select(w, QStringLiteral("8"));
        const QStringList warnings = env->dialogs.texts(QStringLiteral("message"));
        QCOMPARE(warnings.size(), 3);
        // Each blank item number is followed by two blanks, so the first scale lists 1 to 13 as "1
        // 2  ...  13  ".
        QCOMPARE(warnings[0], QStringLiteral("شما به سوالات زير مربوط به مقياس پذيرش اعتياد پاسخ نداده ايد\r\n\r\n1  2 "
                                             " 3  4  5  6  7  8  9  10  11  12  13  "));
        QVERIFY(warnings[1].startsWith(
            QStringLiteral("شما به سوالات زير مربوط به مقياس استعداد اعتياد پاسخ نداده ايد\r\n\r\n1  2  ")));
        QVERIFY(warnings[2].endsWith(QStringLiteral("48  49  ")));
        QCOMPARE(scoresStored(QStringLiteral("8")), (QStringList{"0", "0", "0"}));
        QCOMPARE(env->dialogs.texts(), QStringList{kSuccess});
    }

    // Each row is a code that must be refused and the notice it must raise.
    void refusedSelections_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("notice");
        QTest::newRow("empty code or cancelled") << QString() << kNeedCode;
        QTest::newRow("unknown code") << "9999" << kNoSubject;
        // Only right-to-left and zero-width marks; once they are dropped the code is empty, so it
        // is refused as if nothing were typed.
        QTest::newRow("only invisible marks") << QStringLiteral("\u200f\u200c") << kNeedCode;
        // A carriage return inside the code is refused with the notice SubjectCode gives for
        // control characters, not the unknown-code notice.
        QTest::newRow("a control character inside") << QStringLiteral("10\r01") << SubjectCode::controlCharacterNotice();
        // Refers to the row inserted in refusedSelections, which has an IDE row but no answers.
        QTest::newRow("subject row without answer rows") << "orphan" << kNoSubject;
    }

    void refusedSelections()
    {
        QFETCH(QString, code);
        QFETCH(QString, notice);
        env->addSubject(QStringLiteral("1001"));
        answerAll(QStringLiteral("1001"), QStringLiteral("1"));
        // An IDE row inserted alone, with no answer rows, makes the "orphan" code refer to a
        // subject that cannot be keyed.
        env->exec(QStringLiteral("INSERT INTO IDE (Code) VALUES ('orphan')"));
        FrmkLID* w = open();
        select(w, code);
        const auto& last = env->dialogs.calls.last();
        QCOMPARE(last.kind, QStringLiteral("notice"));
        QCOMPARE(last.text, notice);
        QCOMPARE(last.delay, 1000);
        // Only the input prompt and the refusal are raised; no warning or success follows, and
        // neither stored row gains scores.
        QCOMPARE(env->dialogs.calls.size(), 2);
        QCOMPARE(env->value(Tables::IDE, QStringLiteral("1001"), QStringLiteral("AAS")), QString());
        QCOMPARE(env->value(Tables::IDE, QStringLiteral("orphan"), QStringLiteral("AAS")), QString());
        // A refused code leaves no selected mark, so nothing can be printed from it.
        QVERIFY(w->selectedMark().isEmpty());
    }

    // The code typed is read as registration stores codes: blanks and invisible marks
    // around it dropped, Persian and Arabic-Indic digits as 0-9; a subject stored earlier
    // with Persian digits is found by either, and its scores go to its own row. Where both
    // forms are stored as two subjects, the one typed exactly is keyed.
    void selectionByTheCodeRule_data()
    {
        // Each row gives the code as typed and the stored code whose row must be keyed.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("keyed");
        QTest::newRow("trailing blank") << "1001 " << "1001";
        QTest::newRow("marks around") << QStringLiteral("\u200e1001\u200f\ufeff") << "1001";
        QTest::newRow("Persian digits, stored in 0-9") << QStringLiteral("۱۰۰۱") << "1001";
        // Typed in 0-9, the code must reach the row stored with Persian digits.
        QTest::newRow("0-9, stored in Persian digits") << "305" << QStringLiteral("۳۰۵");
        QTest::newRow("Arabic-Indic, stored in Persian digits") << QStringLiteral("٣٠٥") << QStringLiteral("۳۰۵");
        // With "۲۰۲" and "202" both stored, the exact form wins over the one equal only after
        // digit folding.
        QTest::newRow("both stored: Persian typed") << QStringLiteral("۲۰۲") << QStringLiteral("۲۰۲");
        QTest::newRow("both stored: 0-9 typed") << "202" << "202";
    }
    void selectionByTheCodeRule()
    {
        QFETCH(QString, typed);
        QFETCH(QString, keyed);
        // The four subjects cover every row: one code in 0-9, one in Persian digits, and one
        // stored both ways.
        const QStringList codes{QStringLiteral("1001"), QStringLiteral("۳۰۵"), QStringLiteral("۲۰۲"),
                                QStringLiteral("202")};
        for (const QString& code : codes) {
            env->addSubject(code);
            // All answers are "2", so the keyed subject scores 3, 16 and 12.
            answerAll(code, QStringLiteral("2"));
        }
        FrmkLID* w = open();
        select(w, typed);
        QCOMPARE(env->dialogs.texts(), QStringList{kSuccess});
        for (const QString& code : codes)
            QCOMPARE(scoresStored(code), code == keyed ? (QStringList{"3", "16", "12"}) : (QStringList{"", "", ""}));
        QCOMPARE(child<QLineEdit>(w, "txtCode")->text(), keyed);
        QCOMPARE(w->selectedMark(), keyed);
        // The lookup must not add a row for the typed form of the code.
        QCOMPARE(env->count(Tables::IDE), codes.size());
    }

    // A quote inside the code must reach the lookup and the update unchanged, so this row is found
    // and scored like any other.
    void aCodeWithAnApostropheIsAnOrdinaryCode()
    {
        const QString code = QStringLiteral("O'Neil");
        env->addSubject(code);
        answerAll(code, QStringLiteral("2"));
        FrmkLID* w = open();
        select(w, code);
        QCOMPARE(scoresStored(code), (QStringList{"3", "16", "12"}));
        QCOMPARE(w->selectedMark(), code);
    }

    // Walks the rule that printing the selected subject needs a selection made since the last
    // print, and that a failed lookup clears it.
    void printSelectedNeedsAFreshSelection()
    {
        env->addSubject(QStringLiteral("1001"));
        answerAll(QStringLiteral("1001"), QStringLiteral("1"));
        env->addSubject(QStringLiteral("1002"));
        answerAll(QStringLiteral("1002"), QStringLiteral("1"));
        FrmkLID* w = open();
        auto* print = child<QPushButton>(w, "cmdPrintSelected");

        // With no selection the click raises only the hint, shown for 2000.
        QTest::mouseClick(print, Qt::LeftButton);
        QCOMPARE(env->dialogs.calls.size(), 1);
        QCOMPARE(env->dialogs.calls[0].text, kHint);
        QCOMPARE(env->dialogs.calls[0].delay, 2000);
        // The hint must name the select button by its caption, so that the operator can find it.
        QVERIFY(kHint.contains(child<QPushButton>(w, "cmdSelect")->text())); // a button the operator can find

        select(w, QStringLiteral("1001"));
        env->dialogs.calls.clear();
        // With a selection made, the click opens a preview and nothing else.
        QTest::mouseClick(print, Qt::LeftButton);
        QCOMPARE(env->dialogs.calls.size(), 1);
        QCOMPARE(env->dialogs.calls[0].kind, QStringLiteral("preview"));
        // The preview clears the mark, so the next click raises the hint again.
        QVERIFY(w->selectedMark().isEmpty());

        env->dialogs.calls.clear();
        QTest::mouseClick(print, Qt::LeftButton);
        QCOMPARE(env->dialogs.texts(), QStringList{kHint});

        // A mistyped code after a selection leaves nothing to print: the panels no
        // longer show the keyed subject.
        select(w, QStringLiteral("1002"));
        select(w, QStringLiteral("nobody"));
        // The failed lookup empties the code field as well as the mark.
        QVERIFY(child<QLineEdit>(w, "txtCode")->text().isEmpty());
        env->dialogs.calls.clear();
        QTest::mouseClick(print, Qt::LeftButton);
        QCOMPARE(env->dialogs.texts(), QStringList{kHint});

        // An empty code changes nothing: the mark of the last selection stays.
        select(w, QStringLiteral("1002"));
        // An empty code is refused before any lookup, so the earlier selection and its code field
        // stay as they were.
        select(w, QString());
        QCOMPARE(w->selectedMark(), QStringLiteral("1002"));
        QCOMPARE(child<QLineEdit>(w, "txtCode")->text(), QStringLiteral("1002"));
    }

    // The operator tries to save the preview as a PDF in a folder that does not exist; the failure
    // must raise an error message and keep the mark for another try.
    void aFailedPrintIsToldAndKeepsTheMark()
    {
        env->addSubject(QStringLiteral("1001"));
        answerAll(QStringLiteral("1001"), QStringLiteral("1"));
        FrmkLID* w = open();
        select(w, QStringLiteral("1001"));
        env->dialogs.calls.clear();
        // From the preview the operator saves a PDF where no file can be written.
        QString pdf = env->folder() + QStringLiteral("/no such folder/sheet.pdf");
        // The hook runs on each dialog call; for a preview it paints the sheet into a PDF printer
        // at the path held in pdf.
        env->dialogs.onCall = [&](const ScriptedDialogs::Call& call) {
            if (call.kind != QLatin1String("preview"))
                return;
            QPrinter printer;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            // lastPaint is the paint callback the window handed to the preview; calling it writes
            // the sheet to the printer.
            env->dialogs.lastPaint(&printer);
        };
        QTest::mouseClick(child<QPushButton>(w, "cmdPrintSelected"), Qt::LeftButton);
        QCOMPARE(env->dialogs.calls.size(), 2);
        QCOMPARE(env->dialogs.calls[1].kind, QStringLiteral("message"));
        QCOMPARE(env->dialogs.calls[1].title, QStringLiteral("خطا"));
        QCOMPARE(env->dialogs.calls[1].icon, Dialogs::Icon::Warning);
        // The error names the file with the platform's own separators, and on failure the full
        // text is printed.
        QVERIFY2(env->dialogs.calls[1].text.contains(QDir::toNativeSeparators(pdf)),
                 qPrintable(env->dialogs.calls[1].text));
        // The mark stays for another try, which then prints.
        QCOMPARE(w->selectedMark(), QStringLiteral("1001"));
        env->dialogs.calls.clear();
        // The hook captures pdf by reference, so changing it here sends the second try to a path
        // that can be written.
        pdf = env->folder() + QStringLiteral("/sheet.pdf");
        QTest::mouseClick(child<QPushButton>(w, "cmdPrintSelected"), Qt::LeftButton);
        QCOMPARE(env->dialogs.calls.size(), 1);
        // A non-empty file shows that the retry actually printed before the mark was cleared.
        QVERIFY(QFileInfo(pdf).size() > 0);
        QVERIFY(w->selectedMark().isEmpty());
        // Clears the hook so that no later dialog call paints into a printer.
        env->dialogs.onCall = nullptr;
    }

    // Printing all subjects opens one preview and, unlike printing the selected subject, keeps the
    // mark and the code shown.
    void printAllLeavesTheSelection()
    {
        env->addSubject(QStringLiteral("1001"));
        answerAll(QStringLiteral("1001"), QStringLiteral("1"));
        FrmkLID* w = open();
        select(w, QStringLiteral("1001"));
        env->dialogs.calls.clear();
        QTest::mouseClick(child<QPushButton>(w, "cmdPrintAll"), Qt::LeftButton);
        QCOMPARE(env->dialogs.calls.size(), 1);
        QCOMPARE(env->dialogs.calls[0].kind, QStringLiteral("preview"));
        // A paint callback must have been handed to the preview, so it has something to print.
        QVERIFY(env->dialogs.lastPaint);
        QCOMPARE(w->selectedMark(), QStringLiteral("1001"));
        QCOMPARE(child<QLineEdit>(w, "txtCode")->text(), QStringLiteral("1001"));
    }

    // The help panel Frame4 opens with cmdHelp and closes with cmdHelpExit; neither click changes
    // the mark or the scores shown.
    void helpPanelOpensAndClosesWithoutChangingTheSelection()
    {
        env->addSubject(QStringLiteral("1001"));
        answerAll(QStringLiteral("1001"), QStringLiteral("1"));
        FrmkLID* w = open();
        select(w, QStringLiteral("1001"));
        QWidget* help = child<QWidget>(w, "Frame4");
        QTest::mouseClick(child<QPushButton>(w, "cmdHelp"), Qt::LeftButton);
        QVERIFY(help->isVisible());
        const QString expected = QStringLiteral(
            "در اين قسمت از نرم افزار ابتدا روي انتخاب آزمودني \r\nکليک کرده سپس کد آزمودني را وارد کنيد و دکمه "
            "\r\nاينتر را فشار دهيد نتيجه آزمون نمايش داده و ذخيره \r\nخواهد شد در صورتيکه تمايل داريد نتيجه آزمون را "
            "\r\nپرينت بگيريد روي دکمه پرينت آزمودني انتخاب شده \r\nکليک کنيد و در صورتيکه تمايل به پرينت نتيجه آزمون "
            "\r\nکل آزمودنيها را داريد روي دکمه پرينت کل آزمودنيها کليک کنيد\r\n");
        // The help text is given with CRLF breaks and the widget holds LF breaks, so the expected
        // text is converted before comparing.
        QCOMPARE(child<QPlainTextEdit>(w, "txtHelp")->toPlainText(),
                 QString(expected).replace(QLatin1String("\r\n"), QLatin1String("\n")));
        QPushButton* close = child<QPushButton>(help, "cmdHelpExit");
        QCOMPARE(close->text(), QStringLiteral("خروج"));
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(help->isHidden());
        QCOMPARE(w->selectedMark(), QStringLiteral("1001"));
        // The scores of the all-"1" answers, 10, 23 and 37, are still shown after the panel
        // closes.
        QCOMPARE(scoresShown(w), (QStringList{"10", "23", "37"}));
    }

    // The failures that used to end in the success notice.
    void aMissingSubjectRowIsReportedNotConfirmed()
    {
        // The subject's answer rows stay while its IDE row is deleted, so keying has no row to
        // write its scores to.
        env->addSubject(QStringLiteral("1001"));
        answerAll(QStringLiteral("1001"), QStringLiteral("1"));
        // Deleting the only IDE row leaves the table empty, which the final count relies on.
        env->exec(QStringLiteral("DELETE FROM IDE WHERE Code = '1001'"));
        FrmkLID* w = open();
        select(w, QStringLiteral("1001"));
        QVERIFY(env->dialogs.texts().isEmpty()); // no success notice
        const QStringList errors = env->dialogs.texts(QStringLiteral("message"));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(env->dialogs.calls.last().title, QStringLiteral("خطا"));
        QVERIFY(errors[0].contains(QStringLiteral("IDE")));
        QVERIFY(w->selectedMark().isEmpty());
        // The failure must not add a new IDE row for the subject.
        QCOMPARE(env->count(Tables::IDE), 0);
    }

    // The IDE update is made to fail; the window must report the error text, keep no mark, and
    // show the row as stored instead of the refused scores.
    void aRefusedStoreIsReportedAndNothingIsKept()
    {
        env->addSubject(QStringLiteral("1001"));
        answerAll(QStringLiteral("1001"), QStringLiteral("1"));
        // The file refuses the change, as a locked or damaged file would.
        env->refuse(QStringLiteral("IDE"), QStringLiteral("UPDATE"), QStringLiteral("disk refused the write"));
        FrmkLID* w = open();
        select(w, QStringLiteral("1001"));
        QVERIFY(env->dialogs.texts().isEmpty());
        const auto& error = env->dialogs.calls.last();
        QCOMPARE(error.kind, QStringLiteral("message"));
        QCOMPARE(error.title, QStringLiteral("خطا"));
        QVERIFY2(error.text.contains(QStringLiteral("disk refused the write")), qPrintable(error.text));
        QVERIFY(w->selectedMark().isEmpty());
        QCOMPARE(scoresStored(QStringLiteral("1001")), (QStringList{QString(), QString(), QString()}));
        // The panels show the row as stored, not the scores that were refused.
        QCOMPARE(scoresShown(w), (QStringList{QString(), QString(), QString()}));
        env->dialogs.calls.clear();
        QTest::mouseClick(child<QPushButton>(w, "cmdPrintSelected"), Qt::LeftButton);
        // With no mark, printing the selected subject gives only the hint.
        QCOMPARE(env->dialogs.texts(), QStringList{kHint});

        // Once the file takes changes again, the same selection succeeds.
        env->allow(QStringLiteral("IDE"), QStringLiteral("UPDATE"));
        select(w, QStringLiteral("1001"));
        // With updates allowed again, the all-"1" scores 10, 23 and 37 are stored.
        QCOMPARE(scoresStored(QStringLiteral("1001")), (QStringList{"10", "23", "37"}));
    }

    // The main window's keying button opens the window only when a subject is registered, hides
    // the main window while it is open, and shows it again on exit.
    void theMainWindowOpensItAndComesBack()
    {
        Frm1* main = env->showMain();
        // With no subject registered the keying button does nothing.
        QTest::mouseClick(child<QPushButton>(main, "cmdKeying"), Qt::LeftButton);
        // With no subject registered the click must open no keying window and leave the main
        // window shown.
        QVERIFY(!env->windows->find<FrmkLID>());
        QVERIFY(main->isVisible());
        main->close();
        // Lets the closing of the main window finish before a new one is shown.
        QApplication::processEvents();

        env->addSubject(QStringLiteral("1001"));
        main = env->showMain();
        QTest::mouseClick(child<QPushButton>(main, "cmdKeying"), Qt::LeftButton);
        FrmkLID* w = env->windows->find<FrmkLID>();
        QVERIFY(w && w->isVisible());
        QVERIFY(main->isHidden());
        QTest::mouseClick(child<QPushButton>(w, "cmdExit"), Qt::LeftButton);
        // Lets the exit's window changes run before checking that the keying window is gone and
        // the main window is shown.
        QApplication::processEvents();
        QVERIFY(!env->windows->find<FrmkLID>());
        QVERIFY(env->windows->find<Frm1>()->isVisible());
    }
};

// Creates the application and runs every private slot of the class; the moc include supplies the
// meta-object code for a Q_OBJECT class declared in this .cpp.
QTEST_MAIN(TestFrmkLID)
#include "tst_frmklid.moc"
