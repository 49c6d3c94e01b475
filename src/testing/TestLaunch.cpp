#include "TestLaunch.h"

#include "FrmTest.h"
#include "data/SubjectCode.h"
#include "data/View.h"
#include "ui/AppContext.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/Windows.h"

namespace {
const int kNoticeDelay = 1000;

// A launch that stops leaves no test window behind: the next one builds it afresh,
// with the captions and the theme of that moment.
void discard(AppContext& context, FrmTest* test)
{
    context.windows->forget(test);
    delete test;
}
} // namespace

void TestLaunch::launch(AppContext& context, MainWindow& main, int scaleNumber)
{
    main.reset();
    // Every registered subject has an AAS row: while that table is empty nobody can be tested.
    View& everyone = main.answerView(1);
    if (everyone.rowCount() == 0) {
        // A table that could not be read (the server out of reach) is told, never passed over in silence.
        if (everyone.lastFailure() != Database::Failure::None)
            context.dialogs->message(&main, QStringLiteral("خطا"), everyone.lastError(), Dialogs::Icon::Warning);
        return;
    }

    FrmTest* test = context.windows->get<FrmTest>();
    if (!test->setScaleNumber(scaleNumber)) {
        discard(context, test);
        return;
    }
    Dialogs& dialogs = *context.dialogs;
    // The code by the code rule, as registration stored it; the views quote it, so an
    // apostrophe is an ordinary character.
    const QString answer = dialogs.input(&main, QStringLiteral("Enter Code "),
                                         SubjectCode::prompt(QStringLiteral(" Plese Insert Code ")), QString());
    const SubjectCode::Reading typed = SubjectCode::read(answer);
    if (!typed.ok()) {
        dialogs.notice(&main, SubjectCode::refusal(typed.fault), kNoticeDelay);
        discard(context, test);
        return;
    }
    auto failed = [&](const View& view) {
        dialogs.message(&main, QStringLiteral("خطا"), view.lastError(), Dialogs::Icon::Warning);
        discard(context, test);
    };
    View& answers = test->answerView();
    if (!answers.filterCode(typed.typed))
        return failed(answers);
    // Looked up in the answer table of the scale being launched, not in IDE.
    if (answers.rowCount() == 0) {
        dialogs.notice(&main, QStringLiteral("فردي با اين مشخصات وجود ندارد"), kNoticeDelay);
        discard(context, test);
        return;
    }
    View& subject = test->subjectView();
    // The subject row under the code its answers are stored with.
    if (!subject.filter(QStringLiteral("Code"), answers.text(QStringLiteral("Code"))))
        return failed(subject);
    test->enterReadyState();
    context.windows->show<FrmTest>();
    main.close();
}
