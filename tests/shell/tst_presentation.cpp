// What the operator reads on screen: ordinary long values shown whole, clinic captions
// shown as written.
#include "TestEnvironment.h"
#include "scoring/FrmkLID.h"
#include "shell/Frm1.h"
#include "subjects/FrmCode.h"
#include "subjects/RegistrationPanel.h"
#include "testing/FrmTest.h"

#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

namespace {

// Room for text inside a line edit, as QLineEdit lays its text out.
struct LineEditPeek : QLineEdit
{
    using QLineEdit::initStyleOption;
};

// initStyleOption is protected, so it is reached through LineEditPeek. It fills the option the
// style needs to give the contents rectangle.
int textRoom(QLineEdit* edit)
{
    QStyleOptionFrame option;
    static_cast<LineEditPeek*>(edit)->initStyleOption(&option);
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    const int horizontalMargin = 2; // QLineEdit's own margin on each side of its text
    // For example, a contents width of 120 with no text margins leaves 120 - 4 = 116 px for the
    // text.
    return contents.width() - margins.left() - margins.right() - 2 * horizontalMargin;
}

// Every visible box of the window that is cut, with the room it has and the room its
// text needs; and every caption narrower than its text.
QStringList cutTexts(QWidget* window)
{
    QStringList cut;
    for (QLineEdit* e : window->findChildren<QLineEdit*>()) {
        // Hidden or empty boxes are skipped. A box counts as cut when the advance of its whole
        // text exceeds its room.
        if (!e->isVisible() || e->text().isEmpty())
            continue;
        const int need = e->fontMetrics().horizontalAdvance(e->text());
        if (need > textRoom(e))
            cut << QStringLiteral("%1 «%2» needs %3 px, has %4").arg(e->objectName(), e->text()).arg(need).arg(textRoom(e));
    }
    for (QLabel* l : window->findChildren<QLabel*>()) {
        // Only captions are checked, meaning labels with a buddy field. A word-wrapped label can
        // grow in height instead, so it is left out.
        if (!l->isVisible() || l->text().isEmpty() || l->wordWrap() || !l->buddy())
            continue;
        // A label is cut when its size hint is wider than the width it was given.
        if (l->sizeHint().width() > l->width())
            cut << QStringLiteral("%1 «%2» needs %3 px, has %4")
                       .arg(l->objectName(), l->text())
                       .arg(l->sizeHint().width())
                       .arg(l->width());
    }
    return cut;
}

// The captions a clinic might choose, long ones included.
const QStringList kCaptions{QStringLiteral("نام"),        QStringLiteral("نام خانوادگی"), QStringLiteral("گروه"),
                            QStringLiteral("سن"),         QStringLiteral("وضعیت تأهل"),   QStringLiteral("تحصیلات"),
                            QStringLiteral("شغل"),        QStringLiteral("تلفن همراه")};

} // namespace

class TestPresentation : public QObject
{
    Q_OBJECT
private slots:
    void longValuesShowWhole_data();
    void longValuesShowWhole();
    void ampersandInCaptionIsText();
};

// Each row pairs a code with eight field values, mixing Persian, Latin, Persian digits and Latin
// digits. Joined names are included to test long widths.
void TestPresentation::longValuesShowWhole_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("persian code, compound family name") << QStringLiteral("ب-۱۴۰۵-۰۰۷")
        << QStringList{QStringLiteral("محمدحسین"), QStringLiteral("حسین‌زاده"), QStringLiteral("G"),
                       QStringLiteral("105"), QStringLiteral("متأهل"), QStringLiteral("کارشناسی ارشد"),
                       QStringLiteral("آموزگار بازنشسته"), QStringLiteral("09123456789")};
    QTest::newRow("digits code, long family name") << QStringLiteral("0012345678")
        << QStringList{QStringLiteral("فاطمه‌زهرا"), QStringLiteral("شریعتمداری"), QStringLiteral("AB"),
                       QStringLiteral("۳۸"), QStringLiteral("مطلقه"), QStringLiteral("دکتری تخصصی"),
                       QStringLiteral("کارمند دولت"), QStringLiteral("۰۹۱۲۳۴۵۶۷۸۹")};
    QTest::newRow("twelve-character code") << QStringLiteral("KL-1405-0007")
        << QStringList{QStringLiteral("عبدالرحیم"), QStringLiteral("حسین‌فیروزآبادی"), QStringLiteral("B"),
                       QStringLiteral("64"), QStringLiteral("مجرد"), QStringLiteral("کارشناسی ارشد"),
                       QStringLiteral("مهندس کشاورزی"), QStringLiteral("02188776655")};
}

void TestPresentation::longValuesShowWhole()
{
    QFETCH(QString, code);
    QFETCH(QStringList, fields);
    TestEnvironment env;
    // Settings columns F1 to F8 take the captions in order, so every panel's labels carry them,
    // the longer ones included.
    for (int k = 0; k < 8; ++k)
        env.exec(QStringLiteral("UPDATE Settings SET F%1 = ?").arg(k + 1), {kCaptions[k]});
    env.addSubject(code, fields);
    // The long clinic name in Theme is what the main window's title line shows.
    env.exec(QStringLiteral("UPDATE Theme SET Name = ?"),
             {QStringLiteral("مرکز مشاوره و خدمات روان‌شناختی خانواده آرامش‌بخشان شهرستان فیروزآباد")});

    // The title line with a long clinic name, then the registration panel, typed in.
    Frm1* main = env.showMain();
    auto* title = main->findChild<QLabel*>(QStringLiteral("titleLine"));
    QVERIFY(title->text().endsWith(QStringLiteral("فیروزآباد")));
    // The title passes if it fits on one line, or if it wraps and the wrapped height still fits
    // the label.
    QVERIFY2(title->fontMetrics().horizontalAdvance(title->text()) <= title->contentsRect().width() ||
                 (title->wordWrap() &&
                  title->heightForWidth(title->width()) <= title->height()),
             qPrintable(QString::number(title->fontMetrics().horizontalAdvance(title->text()))));
    main->findChild<QPushButton*>(QStringLiteral("cmdRegister"))->click();
    RegistrationPanel* panel = main->registrationPanel();
    QVERIFY(panel->isVisible());
    // The code and the eight values are set as if typed, so the boxes hold the long texts when
    // measured.
    panel->codeField()->setText(code);
    for (int k = 1; k <= 8; ++k)
        panel->field(k)->setText(fields[k - 1]);
    QStringList cut = cutTexts(panel);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u"; ")));
    // The registration panel is cancelled so it does not stay open for the next checks.
    panel->cancel();

    // The test window's subject panel.
    env.dialogs.inputs << code;
    // The click reads the subject code from the queued dialog input.
    main->findChild<QPushButton*>(QStringLiteral("cmdAAS"))->click();
    // Posted deferred deletions are flushed, so windows scheduled with deleteLater are gone before
    // the windows list is searched.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FrmTest* test = env.windows->find<FrmTest>();
    QVERIFY(test && test->isVisible());
    // txtF2 holding the family name confirms that the test window loaded this subject.
    QCOMPARE(test->findChild<QLineEdit*>(QStringLiteral("txtF2"))->text(), fields[1]);
    cut = cutTexts(test->findChild<QWidget*>(QStringLiteral("subjectPanel")));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u"; ")));
    test->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The scoring window's details panel after selecting the subject.
    auto* scoring = env.windows->show<FrmkLID>();
    env.dialogs.inputs << code;
    // Selecting reads the queued code, then fills the details panel that is measured below.
    scoring->findChild<QPushButton*>(QStringLiteral("cmdSelect"))->click();
    QCOMPARE(scoring->findChild<QLineEdit*>(QStringLiteral("txtCode"))->text(), code);
    cut = cutTexts(scoring->findChild<QWidget*>(QStringLiteral("Frame1")));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u"; ")));
}

void TestPresentation::ampersandInCaptionIsText()
{
    // The Persian caption holds a lone "&", and "R&D" is a Latin one. Both must show as written.
    const QString caption = QStringLiteral("تلفن & آدرس");
    TestEnvironment env;
    env.exec(QStringLiteral("UPDATE Settings SET F1 = ?, F8 = ?"), {QStringLiteral("R&D"), caption});
    env.addSubject(QStringLiteral("1"));
    Frm1* main = env.showMain();
    // The registration panel is built on its first show, so its labels exist only after this
    // click.
    main->findChild<QPushButton*>(QStringLiteral("cmdRegister"))->click(); // the panel is built on first show
    FrmTest* test = env.windows->get<FrmTest>();
    FrmkLID* scoring = env.windows->get<FrmkLID>();
    FrmCode* browser = env.windows->get<FrmCode>();
    const QList<QPair<QWidget*, QStringList>> labels{
        {main, {QStringLiteral("regLabelF1"), QStringLiteral("regLabelF8")}},
        {test, {QStringLiteral("lblF1"), QStringLiteral("lblF8")}},
        {scoring, {QStringLiteral("lblF1"), QStringLiteral("lblF8")}},
        {browser, {QStringLiteral("captionF1")}},
    };
    for (const auto& [window, names] : labels) {
        for (const QString& name : names) {
            auto* label = window->findChild<QLabel*>(name);
            QVERIFY2(label, qPrintable(name));
            // No shortcut letter: what the label draws is the caption itself.
            QVERIFY2(QKeySequence::mnemonic(label->text()).isEmpty(), qPrintable(label->text()));
            // Undoing the escaping turns "R&&D" back into "R&D", which can then be compared with
            // the caption.
            const QString shown = QString(label->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
            // The F8 labels carry the Persian caption, and the F1 labels carry "R&D".
            QCOMPARE(shown, name.endsWith(u'8') ? caption : QStringLiteral("R&D"));
        }
    }
}

QTEST_MAIN(TestPresentation)
#include "tst_presentation.moc"
