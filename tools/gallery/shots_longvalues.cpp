// The windows and reports filled with long but ordinary values: a Persian code, long
// family names, a long education, an 11-digit phone, a long clinic name and address.
#include "Gallery.h"

#include "data/Scales.h"
#include "reports/DataR1.h"
#include "reports/DataRPrint.h"
#include "scoring/FrmkLID.h"
#include "scoring/ScaleKeys.h"
#include "ui/QtDialogs.h"
#include "shell/Frm1.h"
#include "subjects/RegistrationPanel.h"
#include "testing/FrmTest.h"

#include <QDir>
#include <QLabel>
#include <QPdfWriter>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Used as the subject code in the answers, in the scoring window's selection and in the
// registration form.
const QString kCode = QStringLiteral("ب-۱۴۰۵-۰۰۷");
// Eight values, in the order the registration panel's fields 1 to 8 take them.
const QStringList kFields{QStringLiteral("محمدرضا"),      QStringLiteral("عبدالحسین‌زاده اصفهانی"), QStringLiteral("G"),
                          QStringLiteral("105"),           QStringLiteral("متأهل"),          QStringLiteral("کارشناسی ارشد"),
                          QStringLiteral("آموزگار بازنشسته"), QStringLiteral("09123456789")};

void prepare(TestEnvironment& env)
{
    // Writes the long clinic name and address into every Theme row. It then adds two subjects
    // inside one transaction, with answers for every scale for the first subject only.
    env.exec(QStringLiteral("UPDATE Theme SET Name = ?, Adress = ?"),
             {QStringLiteral("مرکز مشاوره و خدمات روان‌شناختی خانواده آرامش‌بخشان شهرستان فیروزآباد"),
              QStringLiteral("استان فارس، شهرستان فیروزآباد، بلوار شهید دستغیب، کوچه ۱۴، ساختمان پزشکان نگین، "
                             "طبقه سوم، واحد ۷")});
    env.db.begin();
    env.addSubject(kCode, kFields);
    env.addSubject(QStringLiteral("0012345678"),
                   {QStringLiteral("فاطمه‌زهرا"), QStringLiteral("شریعتمداری"), QStringLiteral("AB"),
                    QStringLiteral("38"), QStringLiteral("مطلقه"), QStringLiteral("دکتری تخصصی روان‌شناسی"),
                    QStringLiteral("کارشناس ارشد نرم‌افزار"), QStringLiteral("۰۹۱۲۳۴۵۶۷۸۹")});
    for (const ScaleInfo& s : kScales) {
        QStringList answers;
        // Every third answer, starting with the first, is 2 and the rest are 1, so a 7-item scale
        // gets 2 1 1 2 1 1 2.
        for (int k = 0; k < s.items; ++k)
            answers << (k % 3 ? QStringLiteral("1") : QStringLiteral("2"));
        env.setAnswers(kCode, s.number, answers);
    }
    env.db.commit();
}

FrmkLID* keyed(TestEnvironment& env)
{
    prepare(env);
    auto* w = env.windows->show<FrmkLID>();
    // The code is queued as the scripted input before the select button is clicked, so the prompt
    // the scoring window shows returns it.
    env.dialogs.inputs << kCode;
    w->findChild<QPushButton*>(QStringLiteral("cmdSelect"))->click();
    return w;
}

QWidget* pagePicture(ReportDocument& report, const QString& pdfName)
{
    // The report as the preview saves it: A4, margins of 15 mm.
    QPdfWriter pdf(QDir(galleryOutputFolder()).filePath(pdfName));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    // The PDF is written into the output folder at 1200 dpi. The picture below is laid out
    // separately, so the PDF and the picture share only the report.
    pdf.setResolution(1200);
    report.print(&pdf);

    // The picture uses the printable area of a 210 by 297 sheet with margins of 15, and page 0 is
    // rendered at 110. The label is fixed to the picture's size.
    const QSizeF page = ReportDocument::printableArea(QSizeF(210, 297), 15);
    report.layout(page);
    auto* label = new QLabel;
    const QPixmap picture = QPixmap::fromImage(report.pageImage(0, 110, page));
    label->setPixmap(picture);
    label->setFixedSize(picture.size());
    label->setAttribute(Qt::WA_DeleteOnClose);
    return label;
}

} // namespace

GALLERY_SHOT("long-registration")
{
    prepare(env);
    Frm1* main = env.showMain();
    main->findChild<QPushButton*>(QStringLiteral("cmdRegister"))->click();
    RegistrationPanel* panel = main->registrationPanel();
    panel->codeField()->setText(kCode);
    // Fields are numbered from 1, so field k takes kFields[k - 1].
    for (int k = 1; k <= 8; ++k)
        panel->field(k)->setText(kFields[k - 1]);
    return main;
}

GALLERY_SHOT("long-test-window")
{
    prepare(env);
    Frm1* main = env.showMain();
    env.dialogs.inputs << kCode;
    main->findChild<QPushButton*>(QStringLiteral("cmdAAS"))->click();
    FrmTest* w = env.windows->find<FrmTest>();
    // If the test window is not found after the click, the shot returns null and the gallery skips
    // it.
    if (w)
        w->start();
    return w;
}

GALLERY_SHOT("long-scoring-window")
{
    return keyed(env);
}

GALLERY_SHOT("long-report-all-subjects")
{
    FrmkLID* w = keyed(env);
    w->findChild<QPushButton*>(QStringLiteral("cmdPrintAll"))->click();
    return pagePicture(*w->allSubjectsReport(), QStringLiteral("long-report-all-subjects.pdf"));
}

GALLERY_SHOT("long-report-subject-sheet")
{
    FrmkLID* w = keyed(env);
    w->findChild<QPushButton*>(QStringLiteral("cmdPrintSelected"))->click();
    return pagePicture(*w->subjectSheet(), QStringLiteral("long-report-subject-sheet.pdf"));
}

GALLERY_SHOT("message-unanswered-items")
{
    Q_UNUSED(env);
    // The warning is built directly from the scoring keys' title and text, given 2 and a list of
    // item numbers.
    auto* box = new QMessageBox(QMessageBox::Warning, ScaleKeys::warningTitle(),
                                ScaleKeys::warningText(2, QStringLiteral("2  7  13  31  ")), QMessageBox::Ok);
    QtDialogs::layOutRightToLeft(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}
