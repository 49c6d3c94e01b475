/*
 * Registers shots of the scoring window with three sample subjects, its state after selecting a
 * subject, its code prompt and its help, and the first page of each of its two reports as a
 * picture. addSubjects fills the database in one transaction. keyed selects subject 1024 through a
 * queued scripted input. pagePicture lays a report out on an A4 printable area and wraps page 0 in
 * a fixed-size label.
 */
#include "Gallery.h"

#include "data/Scales.h"
#include "reports/DataR1.h"
#include "reports/DataRPrint.h"
#include "scoring/FrmkLID.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Computed once, when the file's statics are initialised, and shared by both report shots.
const QSizeF kPage = ReportDocument::printableArea(QSizeF(210, 297), 15);

void addSubjects(TestEnvironment& env)
{
    const QStringList names[] = {
        {QStringLiteral("مریم"), QStringLiteral("احمدی"), QStringLiteral("زن"), QStringLiteral("34"),
         QStringLiteral("متاهل"), QStringLiteral("کارشناسی"), QStringLiteral("معلم"), QStringLiteral("0912")},
        {QStringLiteral("علی"), QStringLiteral("رضایی"), QStringLiteral("مرد"), QStringLiteral("27"),
         QStringLiteral("مجرد"), QStringLiteral("دیپلم"), QStringLiteral("راننده"), QStringLiteral("0935")},
        {QStringLiteral("سارا"), QStringLiteral("کریمی‌نژاد"), QStringLiteral("زن"), QStringLiteral("41"),
         QStringLiteral("متاهل"), QStringLiteral("کارشناسی ارشد"), QStringLiteral("پرستار"), QStringLiteral("0919")},
    };
    const QString codes[] = {QStringLiteral("1024"), QStringLiteral("1025"), QStringLiteral("1030")};
    env.db.begin();
    for (int i = 0; i < 3; ++i) {
        env.addSubject(codes[i], names[i]);
        if (i == 2)
            continue; // never answered: the table shows empty score cells
        for (const ScaleInfo& s : kScales) {
            QStringList answers;
            for (int k = 0; k < s.items; ++k)
                answers << ((k + i) % 3 ? QStringLiteral("1") : QStringLiteral("2"));
            env.setAnswers(codes[i], s.number, answers);
        }
    }
    env.db.commit();
}

FrmkLID* keyed(TestEnvironment& env)
{
    addSubjects(env);
    auto* w = env.windows->show<FrmkLID>();
    env.dialogs.inputs << QStringLiteral("1024");
    w->findChild<QPushButton*>(QStringLiteral("cmdSelect"))->click();
    return w;
}

QWidget* pagePicture(ReportDocument& report)
{
    report.layout(kPage);
    auto* label = new QLabel;
    const QPixmap page = QPixmap::fromImage(report.pageImage(0, 110, kPage));
    label->setPixmap(page);
    // Fixing the label to the picture's size makes the grab exactly one page.
    label->setFixedSize(page.size());
    label->setAttribute(Qt::WA_DeleteOnClose);
    return label;
}

} // namespace

GALLERY_SHOT("scoring-window")
{
    addSubjects(env);
    return env.windows->show<FrmkLID>();
}

GALLERY_SHOT("scoring-window-selected")
{
    return keyed(env);
}

// The box the scoring window asks the code in, with the title and prompt it was given.
GALLERY_SHOT("input-code-scoring")
{
    // The scoring window is hidden, and its first recorded dialog call, the code prompt, is
    // rebuilt as an input box.
    keyed(env)->hide();
    return inputBox(env.dialogs.calls.value(0));
}

GALLERY_SHOT("scoring-window-help")
{
    FrmkLID* w = keyed(env);
    w->findChild<QPushButton*>(QStringLiteral("cmdHelp"))->click();
    return w;
}

GALLERY_SHOT("report-all-subjects")
{
    FrmkLID* w = keyed(env);
    w->findChild<QPushButton*>(QStringLiteral("cmdPrintAll"))->click();
    return pagePicture(*w->allSubjectsReport());
}

GALLERY_SHOT("report-subject-sheet")
{
    FrmkLID* w = keyed(env);
    w->findChild<QPushButton*>(QStringLiteral("cmdPrintSelected"))->click();
    return pagePicture(*w->subjectSheet());
}
