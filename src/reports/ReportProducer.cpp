#include "ReportProducer.h"

#include "DataR1.h"
#include "DataRPrint.h"
#include "data/View.h"
#include "ui/AppContext.h"
#include "ui/Dialogs.h"
#include "calendar/Module7.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QPrinter>
#include <QWidget>
#include <QSqlTableModel>

namespace {

// The page on which a production is tried before it is shown, so that a failure is
// told to the operator instead of leaving an empty preview.
QSizeF trialPage()
{
    return ReportDocument::printableArea(QSizeF(210, 297), 15);
}

// A document name made of parts, with the characters a file name cannot hold replaced.
QString documentName(const QStringList& parts)
{
    QString name = parts.join(u'-');
    for (QChar& c : name)
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c))
            c = u'-';
    return name.trimmed();
}

QString today(const AppContext& context)
{
    return Module7::SolarDateText(context.now ? context.now() : QDateTime::currentDateTime(), 4);
}

template <class Report>
bool show(AppContext& context, QWidget* owner, const QString& title, const QString& name,
          const std::shared_ptr<Report>& report)
{
    if (!report->layout(trialPage())) {
        context.dialogs->message(owner, QStringLiteral("خطا"),
                                 QStringLiteral("گزارش آماده نشد") + QStringLiteral("\r\n") + report->lastError(),
                                 Dialogs::Icon::Warning);
        return false;
    }
    // The preview lays the pages out anew for its printer each time it paints; the
    // rows are numbered from 1 every time. A print or a PDF that fails (a folder that
    // cannot be written, a printer that refuses) is told, not passed over in silence.
    bool printed = true;
    QPointer<QWidget> box(owner);
    Dialogs& dialogs = *context.dialogs;
    context.dialogs->preview(owner, title, name, [report, &printed, &dialogs, box](QPrinter* printer) {
        if (report->print(printer))
            return;
        printed = false;
        QString cause = report->lastError();
        if (printer && printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty())
            cause += QStringLiteral("\r\n") + QDir::toNativeSeparators(printer->outputFileName());
        dialogs.message(box, QStringLiteral("خطا"), QStringLiteral("گزارش چاپ نشد") + QStringLiteral("\r\n") + cause,
                        Dialogs::Icon::Warning);
    });
    return printed;
}

void setCaption(ReportDocument& report, const char* section, const QString& control, const QString& text)
{
    if (ReportControl* c = report.control(QString::fromLatin1(section), control))
        c->setCaption(text);
}

} // namespace

namespace ReportProducer {

bool allSubjects(AppContext& context, QWidget* owner, View& subjects, View& settings, View& theme,
                 std::shared_ptr<DataRPrint>& report)
{
    if (!report)
        report = std::make_shared<DataRPrint>();
    subjects.refresh();
    subjects.sort(QStringLiteral("CODE"));
    report->setRecords(ReportRecords::fromModel(subjects.model()));

    setCaption(*report, "Section4", QStringLiteral("Label9"), theme.text(QStringLiteral("Name")));
    setCaption(*report, "Section5", QStringLiteral("Label14"), theme.text(QStringLiteral("Adress")));
    const QStringList& headings = DataRPrint::captionLabels();
    for (int k = 0; k < headings.size(); ++k)
        setCaption(*report, "Section2", headings[k], settings.text(QStringLiteral("F%1").arg(k + 1)));
    const QString title = QStringLiteral("گزارش نتيجه آزمودني ها");
    return show(context, owner, title, documentName({title, today(context)}), report);
}

bool subjectSheet(AppContext& context, QWidget* owner, View& subject, View& settings, View& theme,
                  const SheetValues& values, std::shared_ptr<DataR1>& report)
{
    if (!report)
        report = std::make_shared<DataR1>();
    // The sheet shows what the window displays and prints once, for the one subject the
    // view is restricted to; a view that lost its row still gives the one sheet.
    const ReportRecords bound = ReportRecords::fromModel(subject.model());
    ReportRecords records(bound.columns());
    QVector<QVariant> row;
    for (int c = 0; c < bound.columns().size(); ++c)
        row << bound.value(0, c);
    records.addRow(row);
    report->setRecords(records);

    const QStringList& captions = DataR1::captionLabels();
    const QStringList& fields = DataR1::valueLabels();
    for (int k = 0; k < captions.size(); ++k) {
        setCaption(*report, "Section1", captions[k], settings.text(QStringLiteral("F%1").arg(k + 1)));
        setCaption(*report, "Section1", fields[k], values.fields.value(k));
    }
    setCaption(*report, "Section1", QStringLiteral("Label15"), values.code);
    setCaption(*report, "Section1", QStringLiteral("Label13"), theme.text(QStringLiteral("Adress")));
    const QStringList& scores = DataR1::scoreLabels();
    for (int k = 0; k < scores.size(); ++k)
        setCaption(*report, "Section1", scores[k], values.scores.value(k));
    return show(context, owner, QStringLiteral("برگه نتيجه آزمودني"), documentName({values.code.trimmed(), today(context)}),
                report);
}

} // namespace ReportProducer
