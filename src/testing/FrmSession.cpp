/*
 * Runs the operator's setup of a subject session. The static open checks, in turn, that the
 * passphrase can be read, that it is set, and that the first answer view has rows. Only then does
 * it show the registry's window application-modal over the main window, which it remembers. begin
 * checks the typed code and the ticked scales, and makes sure each chosen scale's answer table
 * holds a row for that code. It then hands the window framework a callback that builds the test
 * window for each step, and closes this window and the main window.
 */
#include "FrmSession.h"

#include "FrmTest.h"
#include "data/Database.h"
#include "data/Passphrase.h"
#include "data/Scales.h"
#include "data/SubjectCode.h"
#include "data/View.h"
#include "ui/AppContext.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/Twips.h"
#include "ui/Windows.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const int kNoticeDelay = 1000;

// Step n of the session: the test window of the n-th chosen scale, in its ready state,
// for the subject; nullptr when no scale is left (or the subject is gone meanwhile).
AppWindow* openTest(AppContext& context, const QString& code, const QList<int>& scales, int step)
{
    // A negative step, or one past the last chosen scale, gives no window: with three scales
    // ticked, steps 0 to 2 give windows and step 3 gives nullptr.
    if (step < 0 || step >= scales.size())
        return nullptr;
    // The && chain runs in order and stops at the first false. The subject view is filtered by the
    // Code text of the answer row found for the code, so the scale switch, the answer filter and
    // the row count must all succeed first.
    FrmTest* test = context.windows->get<FrmTest>();
    // The subject row under the code its answers are stored with, as the test launch does.
    const bool ready = test->setScaleNumber(scales[step]) && test->answerView().filterCode(code) &&
                       test->answerView().rowCount() > 0 &&
                       test->subjectView().filter(QStringLiteral("Code"),
                                                  test->answerView().text(QStringLiteral("Code")));
    // A window that cannot be made ready is dropped from the registry before it is deleted, so the
    // registry keeps no pointer to a deleted window.
    if (!ready) {
        context.windows->forget(test);
        delete test;
        return nullptr;
    }
    // The returned window shows the instruction and Start, as enterReadyState sets it.
    test->enterReadyState();
    return test;
}
} // namespace

FrmSession::FrmSession(AppContext& context) : ThemedWindow(context)
{
    setObjectName(QStringLiteral("FrmSession"));
    setWindowTitle(QStringLiteral("جلسه آزمودنی"));
    auto* layout = new QVBoxLayout(this);
    auto* about = new QLabel(QStringLiteral("آزمودنی تنها آزمون‌های برگزیده را، یکی پس از دیگری و روی تمام صفحه، "
                                            "می‌بیند. بازگشت به برنامه تنها با گذرواژه کارشناس است."),
                             this);
    about->setObjectName(QStringLiteral("lblAbout"));
    about->setWordWrap(true);
    layout->addWidget(about);

    auto* codeLine = new QHBoxLayout;
    auto* codeCaption = new QLabel(QStringLiteral("کد آزمودنی:"), this);
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("txtCode"));
    m_code->setAlignment(Qt::AlignCenter);
    codeCaption->setBuddy(m_code);
    m_code->setAccessibleName(QStringLiteral("کد آزمودنی"));
    codeLine->addWidget(codeCaption);
    codeLine->addWidget(m_code, 1);
    layout->addLayout(codeLine);

    auto* scales = new QGroupBox(QStringLiteral("آزمون‌ها"), this);
    scales->setObjectName(QStringLiteral("scalesFrame"));
    auto* scaleLine = new QHBoxLayout(scales);
    const char* names[3] = {"chkAAS", "chkAPS", "chkMACR"};
    // Every scale box starts ticked, in the order of kScales, and takes the scale's name from that
    // table as its label.
    for (int s = 0; s < 3; ++s) {
        m_scales[s] = new QCheckBox(QString::fromLatin1(kScales[s].name), scales);
        m_scales[s]->setObjectName(QString::fromLatin1(names[s]));
        m_scales[s]->setChecked(true);
        scaleLine->addWidget(m_scales[s]);
    }
    layout->addWidget(scales);

    auto* buttons = new QHBoxLayout;
    m_begin = new QPushButton(QStringLiteral("آغاز جلسه"), this);
    m_begin->setObjectName(QStringLiteral("cmdBegin"));
    m_cancel = new QPushButton(QStringLiteral("انصراف"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    buttons->addStretch();
    buttons->addWidget(m_begin);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_begin, &QPushButton::clicked, this, &FrmSession::begin);
    // Cancel only closes this window; the main window stays as open() left it.
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);

    setFixedWidth(tw(6000));
    // Placed at the same twip position that FrmTest uses for its test windows.
    placeAt(2340, 765);
    applyTheme();
}

void FrmSession::open(AppContext& context, MainWindow& main)
{
    // The main window is reset before any check, so even a refused session leaves it reset.
    main.reset();
    Dialogs& dialogs = *context.dialogs;
    Passphrase::Stored stored;
    QString error;
    // A passphrase that cannot be read stops here with the database's error; one that reads but is
    // not set stops with an information message instead.
    if (!Passphrase::read(*context.db, &stored, &error)) {
        dialogs.message(&main, QStringLiteral("خطا"), error, Dialogs::Icon::Warning);
        return;
    }
    if (!stored.isSet()) {
        dialogs.message(&main, QString(),
                        QStringLiteral("جلسه آزمودنی گذرواژه کارشناس را می‌خواهد: نخست در «تنظیمات»، بخش تعریف نام "
                                       "کلینیک، گذرواژه را تعیین کنید."),
                        Dialogs::Icon::Information);
        return;
    }
    // Like the scale buttons: nothing to do while no subject is registered.
    if (main.answerView(1).rowCount() == 0)
        return;
    // The window comes from the registry and is told which main window to close when the session
    // begins; application modality blocks the main window meanwhile.
    auto* w = context.windows->get<FrmSession>();
    w->m_main = &main;
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
    w->raise();
    w->activateWindow();
    w->m_code->setFocus();
}

void FrmSession::begin()
{
    AppContext& ctx = context();
    Dialogs& dialogs = *ctx.dialogs;
    // The code by the one rule for typed codes, looked up as the test launch looks it up.
    const SubjectCode::Reading typed = SubjectCode::read(m_code->text());
    // A code refused by the code rule gets the notice for its fault, and nothing is started.
    if (!typed.ok()) {
        dialogs.notice(this, SubjectCode::refusal(typed.fault), kNoticeDelay);
        return;
    }
    // The typed form from the reading is used, since openTest filters the answers by the same
    // text.
    const QString code = typed.typed;
    QList<int> scales;
    // The session runs the scales in the order of kScales, whatever order the boxes were ticked
    // in.
    for (int s = 0; s < 3; ++s)
        if (m_scales[s]->isChecked())
            scales << kScales[s].number;
    if (scales.isEmpty()) {
        dialogs.notice(this, QStringLiteral("دست‌کم یک آزمون را برگزینید"), kNoticeDelay);
        return;
    }
    // The subject must have the answer row of every chosen scale, as a test launch asks.
    for (int number : std::as_const(scales)) {
        // A View made only for this check. A failure to open or filter it is shown as a database
        // error, while an empty result means the subject has no row for that scale; either one
        // stops the session before it starts.
        View answers(*ctx.db, QString::fromLatin1(scaleByNumber(number)->answerTable));
        if (!answers.open() || !answers.filterCode(code)) {
            dialogs.message(this, QStringLiteral("خطا"), answers.lastError(), Dialogs::Icon::Warning);
            return;
        }
        if (answers.rowCount() == 0) {
            dialogs.notice(this, QStringLiteral("فردي با اين مشخصات وجود ندارد"), kNoticeDelay);
            return;
        }
    }
    // Copied into a local guarded pointer before this window closes; it is null if the main window
    // is already gone.
    QPointer<MainWindow> main = m_main;
    // The code and scales are copied into the callback, which may run after begin has returned;
    // the context is taken by reference.
    ctx.windows->beginSession(
        [&ctx, code, scales](int step) { return openTest(ctx, code, scales, step); });
    close();
    if (main)
        main->close();
}
