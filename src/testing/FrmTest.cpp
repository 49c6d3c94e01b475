/*
 * Shows one scale's items one at a time and stores the subject's true or false answers in that
 * scale's answer row, beside a panel of the subject's demographic fields bound to the IDE row.
 * setScaleNumber picks the item and answer tables; the caller then filters the answer and subject
 * views to one subject and calls enterReadyState. Start, Next and Back all act through the item
 * number box: each change of its text runs itemChanged, which normalizes and clamps the number and
 * shows that item with its stored answer. Answers are committed on every move and on Save and
 * Exit, and failures go through reportFailure. A close is guarded while answers are held unstored.
 */
#include "FrmTest.h"

#include "data/Database.h"
#include "data/Scales.h"
#include "data/TextNumber.h"
#include "data/View.h"
#include "data/ViewBinder.h"
#include "ui/Captions.h"
#include "ui/AppContext.h"
#include "ui/Dialogs.h"
#include "ui/DigitsLineEdit.h"
#include "ui/Twips.h"
#include "ui/Windows.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>

namespace {
const int kStartNoticeDelay = 1000;
const int kEndNoticeDelay = 600;
const QRect kInstructionPlace = twRect(600, 3000, 9075, 4095);
const QRect kItemTextPlace = twRect(480, 3360, 8535, 1455);

QFont persianFont(double points, bool bold)
{
    QFont font(QStringLiteral("B Nazanin"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QPushButton* makeButton(QWidget* parent, const char* objectName, const QString& caption, const QRect& place)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setFont(persianFont(12, true));
    button->setGeometry(place);
    // Auto-default is off, so a button that takes focus does not become the default button.
    button->setAutoDefault(false);
    return button;
}

// The program writes item numbers without leading zeros; "05" is item 5 and "00" is 0.
QString withoutLeadingZeros(const QString& text)
{
    // The last character is never dropped: "007" stops at i = 2 and gives "7", "00" gives "0", and
    // an empty text stays empty.
    qsizetype i = 0;
    while (i + 1 < text.size() && text.at(i) == u'0')
        ++i;
    return text.mid(i);
}
} // namespace

FrmTest::FrmTest(AppContext& context)
    : ThemedWindow(context), m_subject(new View(*context.db, Tables::IDE, this)),
      m_subjectBinder(new ViewBinder(*m_subject, this))
{
    setObjectName(QStringLiteral("FrmTest"));
    setWindowTitle(QStringLiteral("..."));
    setFixedSize(tw(10290), tw(8895));
    // The subject view is opened before the panel binds its fields to it.
    m_subject->open();
    buildSubjectPanel();

    m_instruction = new QLabel(this);
    m_instruction->setObjectName(QStringLiteral("lblInstruction"));
    m_instruction->setFont(persianFont(14, true));
    m_instruction->setWordWrap(true);
    m_instruction->setAlignment(Qt::AlignJustify | Qt::AlignVCenter);

    m_itemText = new QLabel(this);
    m_itemText->setObjectName(QStringLiteral("lblItem"));
    m_itemText->setFont(persianFont(15, true));
    m_itemText->setWordWrap(true);
    m_itemText->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    m_itemText->setGeometry(kItemTextPlace);

    // Every change of this box's text, whether typed or set by setItemNumber, runs itemChanged;
    // navigation rests on that.
    m_itemNumber = new DigitsLineEdit(*context.dialogs, this);
    m_itemNumber->setObjectName(QStringLiteral("txtItem"));
    m_itemNumber->setAccessibleName(QStringLiteral("شماره سؤال"));
    m_itemNumber->setAlignment(Qt::AlignCenter);
    m_itemNumber->setFont(persianFont(12, true));
    m_itemNumber->setGeometry(twRect(9135, 3360, 735, 420));
    connect(m_itemNumber, &QLineEdit::textChanged, this, &FrmTest::itemChanged);

    m_itemFrame = new QGroupBox(this);
    m_itemFrame->setObjectName(QStringLiteral("itemFrame"));
    m_itemFrame->setFont(persianFont(12, true));
    // The caption is set in a large face: room for it above the frame's border.
    m_itemFrame->setStyleSheet(QStringLiteral("QGroupBox#itemFrame { margin-top: 1.3em; padding-top: 4px; } QGroupBox#itemFrame::title { subcontrol-origin: margin; subcontrol-position: top center; }"));
    m_itemFrame->setGeometry(twRect(3255, 5040, 3000, 1065));
    m_true = new QRadioButton(QStringLiteral("درست"), m_itemFrame);
    m_true->setObjectName(QStringLiteral("optTrue"));
    m_false = new QRadioButton(QStringLiteral("غلط"), m_itemFrame);
    m_false->setObjectName(QStringLiteral("optFalse"));
    auto* choices = new QHBoxLayout(m_itemFrame);
    choices->addWidget(m_true, 0, Qt::AlignCenter);
    choices->addWidget(m_false, 0, Qt::AlignCenter);
    // A choice writes 1 for true or 2 for false into the current item's answer column; the signal
    // of the button being switched off is ignored.
    connect(m_true, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            choose(QStringLiteral("1"));
    });
    connect(m_false, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            choose(QStringLiteral("2"));
    });

    m_back = makeButton(this, "cmdBack", QStringLiteral("قبلي"), twRect(480, 6420, 1575, 525));
    m_next = makeButton(this, "cmdNext", QStringLiteral("بعدي"), twRect(7440, 6420, 1575, 525));
    m_exit = makeButton(this, "cmdExit", QStringLiteral("خروج"), twRect(600, 7800, 1815, 600));
    m_start = makeButton(this, "cmdStart", QStringLiteral("شروع"), twRect(7860, 7800, 1815, 600));
    // Start and Save and Exit share one place: the ready state shows Start, and start() swaps it
    // for Save and Exit.
    m_saveExit = makeButton(this, "cmdSaveExit", QStringLiteral("ذخيره و خروج"), twRect(7860, 7800, 1815, 600));
    connect(m_back, &QPushButton::clicked, this, &FrmTest::back);
    connect(m_next, &QPushButton::clicked, this, &FrmTest::next);
    // Exit closes without committing; closeEvent asks only when answers are held after an
    // unreachable server.
    connect(m_exit, &QPushButton::clicked, this, &QWidget::close);
    connect(m_start, &QPushButton::clicked, this, &FrmTest::start);
    connect(m_saveExit, &QPushButton::clicked, this, &FrmTest::saveAndExit);

    // Create: place and skin, the instruction in its place, the captions.
    placeAt(2340, 765);
    applyTheme();
    m_instruction->setGeometry(kInstructionPlace);
    m_instruction->show();
    m_back->hide();
    m_next->hide();
    // The eight captions are read from the settings row once, when the window is made.
    View settings(*context.db, Tables::Settings);
    settings.open();
    for (int k = 0; k < 8; ++k) {
        const QString caption = settings.text(QStringLiteral("F%1").arg(k + 1));
        m_captions[k]->setText(asLabelText(caption));
        m_fields[k]->setAccessibleName(caption);
    }
    // clang-format off
    m_instruction->setText(QStringLiteral(" پاسخگوي گرامي : پرسشنامه اي که پيش روي شماست به منظور بررسي عقايد  شما تهيه شده است اين پرسشنامه داراي دو گزينه درست و غلط است شما پس از مطالعه هر سوال ، پاسخ خود را بصورت درست يا غلط انتخاب نماييد منظور از درست آن است که آن جمله درباره شما صادق است و گزينه غلط حکايت از آن دارد که اين عبارت درباره شما درست نيست نتايج اين پرسشنامه صرفاً ارزش تحقيقاتي و علمي دارد  لطفاً تمام سوالات را با دقت بخوانيد و به آنها پاسخ دهيد و هيچ سوالي را بدون پاسخ نگذاريد. از همکاري شما سپاس گذاريم"));
    // clang-format on
    m_itemFrame->hide();
    m_itemNumber->hide();
    m_saveExit->hide();
}

void FrmTest::buildSubjectPanel()
{
    m_subjectPanel = new QFrame(this);
    m_subjectPanel->setObjectName(QStringLiteral("subjectPanel"));
    m_subjectPanel->setFrameShape(QFrame::StyledPanel);
    m_subjectPanel->setGeometry(twRect(120, 120, 10050, 1335));
    // Two lines, each with its own room: right to left, the code and F1 to F4 on the
    // first, F5 to F8 on the second. A box takes what its line leaves after the captions.
    auto* lines = new QVBoxLayout(m_subjectPanel);
    lines->setContentsMargins(tw(120), tw(90), tw(120), tw(90));
    QHBoxLayout* line[2] = {new QHBoxLayout, new QHBoxLayout};
    for (QHBoxLayout* l : line) {
        l->setSpacing(tw(60));
        lines->addLayout(l);
    }
    auto addPair = [&](QHBoxLayout* l, QLabel* label, QLineEdit* edit, int stretch) {
        if (l->count() > 0)
            l->addSpacing(tw(120));
        l->addWidget(label);
        l->addWidget(edit, stretch);
    };

    auto* codeCaption = new QLabel(colonCaption(QStringLiteral(" :کد")), m_subjectPanel);
    codeCaption->setObjectName(QStringLiteral("lblCode"));
    m_code = new QLineEdit(m_subjectPanel);
    m_code->setObjectName(QStringLiteral("txtCode"));
    m_code->setReadOnly(true);
    m_code->setAlignment(Qt::AlignCenter);
    codeCaption->setBuddy(m_code);
    m_code->setAccessibleName(QStringLiteral(" :کد").trimmed());
    addPair(line[0], codeCaption, m_code, 4);
    // The code box is read-only but bound, so it shows the subject row's code. The eight fields
    // below are bound too, and their edits go into the subject row, which Save and Exit commits.
    m_subjectBinder->bind(m_code, QStringLiteral("Code"));

    const int stretch[8] = {4, 5, 0, 0, 2, 4, 4, 4};
    for (int k = 0; k < 8; ++k) {
        if (k == 3) {
            // The fourth field, the age, accepts digits only, at most three typed.
            auto* age = new DigitsLineEdit(*context().dialogs, m_subjectPanel);
            age->setTypedLimit(3);
            m_fields[k] = age;
        } else {
            m_fields[k] = new QLineEdit(m_subjectPanel);
        }
        m_fields[k]->setObjectName(QStringLiteral("txtF%1").arg(k + 1));
        m_fields[k]->setAlignment(Qt::AlignCenter);
        m_fields[k]->setMinimumWidth(tw(450));
        m_captions[k] = new QLabel(m_subjectPanel);
        m_captions[k]->setObjectName(QStringLiteral("lblF%1").arg(k + 1));
        m_captions[k]->setBuddy(m_fields[k]);
        addPair(line[k < 4 ? 0 : 1], m_captions[k], m_fields[k], stretch[k]);
        m_subjectBinder->bind(m_fields[k], QStringLiteral("F%1").arg(k + 1));
    }
    m_fields[2]->setMinimumWidth(0);
    m_fields[2]->setFixedWidth(tw(480)); // two characters
    m_fields[3]->setMinimumWidth(0);
    m_fields[3]->setFixedWidth(tw(690)); // three digits
}

bool FrmTest::setScaleNumber(int number)
{
    const ScaleInfo* scale = scaleByNumber(number);
    // An unknown number fails and leaves the current scale and its views as they were.
    if (!scale)
        return false;
    // The views are rebuilt only when the scale changes; for the same scale they keep their filter
    // and any pending answers.
    if (scale != m_scale) {
        delete m_answers;
        delete m_items;
        m_answers = new View(*context().db, QString::fromLatin1(scale->answerTable), this);
        m_items = new View(*context().db, QString::fromLatin1(scale->itemTable), this);
        m_answers->open();
        m_items->open();
        m_scale = scale;
    }
    return true;
}

int FrmTest::scaleNumber() const
{
    // 0 while no scale is set.
    return m_scale ? m_scale->number : 0;
}

void FrmTest::enterReadyState()
{
    m_instruction->show();
    m_start->show();
    m_exit->show();
    m_subjectPanel->show();
    m_itemText->clear();
    m_itemText->show();
    m_back->hide();
    m_next->hide();
    m_itemFrame->hide();
    m_itemNumber->hide();
    m_saveExit->hide();
    // Setting 0 runs itemChanged, which returns at once on 0, so the item text stays clear until
    // Start.
    setItemNumber(QStringLiteral("0"));
}

QString FrmTest::itemNumber() const
{
    return m_itemNumber->text();
}

void FrmTest::setItemNumber(const QString& text)
{
    // A different text runs the item change at once (nested, when set from inside it).
    m_itemNumber->setText(text);
}

long long FrmTest::itemValue() const
{
    // The leading number of the box text, rounded to a whole number; Next and Back step from it.
    return std::llround(leadingNumber(itemNumber()));
}

void FrmTest::start()
{
    m_itemText->setGeometry(kItemTextPlace);
    m_itemText->show();
    m_instruction->hide();
    m_subjectPanel->show();
    m_itemFrame->show();
    m_itemNumber->show();
    m_next->show();
    m_back->show();
    // 0 goes first so that the 1 after it is always a change of text and runs itemChanged, even
    // when the box already read 1.
    setItemNumber(QStringLiteral("0"));
    m_code->setFocus();
    m_start->hide();
    m_saveExit->show();
    setItemNumber(QStringLiteral("1"));
}

void FrmTest::itemChanged()
{
    // Before a scale is chosen there are no items to show.
    if (!m_scale)
        return;
    const int n = m_scale->items;
    Dialogs& dialogs = *context().dialogs;
    // Every setItemNumber below runs a whole item change of its own before this one
    // goes on; this run then shows the same item again.
    QString text = itemNumber();
    // An empty box becomes 1, and leading zeros are removed, e.g. "05" becomes "5"; each rewrite
    // runs a nested item change first.
    if (text.isEmpty()) {
        m_itemText->clear();
        setItemNumber(QStringLiteral("1"));
        text = itemNumber();
    } else if (const QString plain = withoutLeadingZeros(text); plain != text) {
        setItemNumber(plain);
        text = itemNumber();
    }
    double v = leadingNumber(text);
    // A negative number, e.g. -1 from Back while the box reads 0, brings a start notice and moves
    // to item 1.
    if (v < 0) {
        dialogs.notice(this, QStringLiteral("شروع"), kStartNoticeDelay);
        setItemNumber(QStringLiteral("1"));
        m_answerColumn = QStringLiteral("1");
        m_itemFrame->setTitle(QStringLiteral("1"));
        text = itemNumber();
        v = leadingNumber(text);
    }
    // 0 (Back on item 1): the item shown and the column the choices act on stay.
    if (v == 0)
        return;
    // For a scale of 60 items, Next on item 60 writes 61: the answers are committed, the end
    // notice is shown and the box is set back to 60.
    if (v > n) {
        // Past the last item: the test stays on item N, stored or not (a refusal was told).
        commitAnswers();
        // A commit that found the subject removed has already closed the window.
        if (m_subjectRemoved)
            return;
        dialogs.notice(this, QStringLiteral("پايان"), kEndNoticeDelay);
        setItemNumber(QString::number(n));
        m_itemFrame->setTitle(itemNumber());
        text = itemNumber();
        v = leadingNumber(text);
    }
    if (v >= n + 1)
        return;
    showItem(text);
}

void FrmTest::showItem(const QString& item)
{
    // The item row is the one whose Code equals the item text, and its column 1 holds the wording;
    // with no such row the text is blank. A failed filter is reported, but the item is shown
    // anyway.
    if (!m_items->filter(QStringLiteral("Code"), item))
        reportFailure(*m_items);
    m_itemText->setText(m_items->hasCurrent() ? m_items->text(QStringLiteral("1")) : QString());
    // The item text also names the answer row's column that choose writes and showStoredAnswer
    // reads.
    m_answerColumn = item;
    m_itemFrame->setTitle(item);
    showStoredAnswer();
}

void FrmTest::showStoredAnswer()
{
    const QString answer = m_answers->text(m_answerColumn);
    // While the stored answer is put on the buttons, choose ignores their toggles, so showing an
    // answer never writes it back.
    m_showingAnswer = true;
    if (answer.isEmpty())
        setChoices(false, false);
    else if (leadingNumber(answer) == 1)
        setChoices(true, false);
    else if (leadingNumber(answer) == 2)
        setChoices(false, true);
    else // an answer the window never writes: neither choice is what is stored
        setChoices(false, false);
    m_showingAnswer = false;
}

void FrmTest::setChoices(bool isTrue, bool isFalse)
{
    // Exclusive choices cannot both be cleared while they are exclusive.
    for (auto [button, on] : {std::pair{m_true, isTrue}, std::pair{m_false, isFalse}}) {
        // Auto-exclusive is switched off around setChecked so that both buttons can stay unchecked
        // for an unanswered item.
        button->setAutoExclusive(false);
        button->setChecked(on);
        button->setAutoExclusive(true);
    }
}

void FrmTest::choose(const QString& value)
{
    // Nothing is written while an answer is being shown, before a scale's views exist, or before
    // any item has set the column.
    if (m_showingAnswer || !m_answers || m_answerColumn.isEmpty())
        return;
    // The value only goes into the pending answer row; it reaches the table at the next commit.
    if (!m_answers->setColumn(m_answerColumn, value))
        reportFailure(*m_answers);
}

void FrmTest::next()
{
    // The test never moves on from an answer that was not stored.
    if (!commitAnswers())
        return;
    // From item 5 this writes "6"; a refused commit leaves the test on the same item.
    setItemNumber(QString::number(itemValue() + 1));
}

void FrmTest::back()
{
    if (!commitAnswers())
        return;
    // Back from item 1 gives 0, which itemChanged leaves alone, so item 1 stays on screen.
    setItemNumber(QString::number(itemValue() - 1));
}

void FrmTest::saveAndExit()
{
    // The answer row is committed for every scale, so that an answer chosen after the
    // last Next or Back is kept. A row that cannot be stored keeps the window open:
    // closing would drop it. With the server out of reach, the operator is told how
    // much is not stored and may choose to leave it.
    for (View* view : {m_answers, m_subject}) {
        // The answer row is committed before the subject row; a missing answer view is skipped.
        if (!view || view->commit())
            continue;
        // An unreachable server marks the answers as held only when it was the answer view that
        // failed. The window closes only if the operator agrees, and m_leaving stops closeEvent
        // from asking a second time.
        if (view->lastFailure() == Database::Failure::Unreachable) {
            if (view == m_answers)
                m_keptAnswers = true;
            if (confirmLeavingUnstored(view->lastError())) {
                m_leaving = true;
                close();
            }
            return;
        }
        // Any other failure is reported and the window stays open, with nothing dropped.
        reportFailure(*view);
        return;
    }
    // Both rows are stored, so nothing is held unstored any longer.
    m_keptAnswers = false;
    m_leaving = true;
    context().windows->stepDone(this); // in a subject session, on to his next scale
    close();
}

bool FrmTest::confirmLeavingUnstored(const QString& cause)
{
    // The question is built from the pending change counts of both views; with none, leaving needs
    // no consent.
    const int answers = m_answers ? m_answers->pendingChangeCount() : 0;
    const int fields = m_subject->pendingChangeCount();
    if (answers == 0 && fields == 0)
        return true;
    QString text;
    if (answers > 0)
        text = QStringLiteral("%1 پاسخ این آزمودنی هنوز ذخیره نشده است").arg(answers);
    if (fields > 0)
        text += (text.isEmpty() ? QString() : QStringLiteral(" و ")) +
                QStringLiteral("تغییر %1 خانه از مشخصات او هنوز ذخیره نشده است").arg(fields);
    text += QStringLiteral(".\nاگر پنجره بسته شود، این‌ها از دست می‌روند. پنجره بسته شود؟\n"
                           "(«خیر»: پنجره می‌ماند و با «ذخيره و خروج» یا «بعدي» دوباره برای ذخیره تلاش می‌شود.)");
    // The server's error, when one is given, comes first, above the counts.
    if (!cause.isEmpty())
        text = cause + QStringLiteral("\n\n") + text;
    return context().dialogs->message(this, QStringLiteral("خطا"), text, Dialogs::Icon::Warning,
                                      Dialogs::Buttons::YesNo) == Dialogs::Answer::Yes;
}

bool FrmTest::commitAnswers()
{
    // A missing answer view counts as stored; a successful commit also clears the held-answers
    // flag.
    if (!m_answers || m_answers->commit()) {
        m_keptAnswers = false;
        return true;
    }
    return reportFailure(*m_answers);
}

bool FrmTest::commitSubject()
{
    // Stores the subject's edited fields the same way, returning true only when they were stored.
    return m_subject->commit() || reportFailure(*m_subject);
}

bool FrmTest::reportFailure(const View& view)
{
    Dialogs& dialogs = *context().dialogs;
    // Every path returns false, so callers can write commit() || reportFailure(view).
    switch (view.lastFailure()) {
    case Database::Failure::Removed:
        // Nothing of a subject who is gone is stored: back to the main window.
        dialogs.message(this, QStringLiteral("خطا"),
                        view.lastError() + QStringLiteral("\nپنجره آزمون بسته می‌شود."), Dialogs::Icon::Warning);
        // This flag lets itemChanged stop after a commit, and m_leaving lets the close skip the
        // unstored-answers question.
        m_subjectRemoved = true;
        m_leaving = true;
        close();
        return false;
    case Database::Failure::Unreachable:
        // Only the answer view is held for a retry; an unreachable subject view gets the plain
        // error below.
        if (&view == m_answers) {
            m_keptAnswers = true;
            dialogs.message(this, QStringLiteral("خطا"),
                            view.lastError() +
                                QStringLiteral("\n\nپاسخ‌ها در همین پنجره نگه داشته شده‌اند و وقتی سرور دوباره پاسخ "
                                               "دهد، به همان ترتیب ذخیره می‌شوند. آزمون تا ذخیره شدن این پاسخ جلو "
                                               "نمی‌رود: کمی بعد دوباره «بعدي» را بزنید."),
                            Dialogs::Icon::Warning);
            return false;
        }
        break;
    default:
        break;
    }
    dialogs.message(this, QStringLiteral("خطا"), view.lastError(), Dialogs::Icon::Warning);
    return false;
}

void FrmTest::closeEvent(QCloseEvent* event)
{
    // Answers that a lost server left unstored are not dropped by the close box or
    // Exit without the operator choosing so.
    if (!m_leaving && m_keptAnswers && !confirmLeavingUnstored()) {
        event->ignore();
        return;
    }
    // m_leaving is cleared so that a later close asks again. Every accepted close hides the
    // subject panel and shows the main window.
    m_leaving = false;
    m_subjectPanel->hide();
    context().windows->showMain();
    event->accept();
    ThemedWindow::closeEvent(event);
}
