/*
 * Drives the FrmkLID window through its buttons to build two reports: a list of all subjects and a
 * sheet for the selected subject. It then paints the last preview into PDFs and checks the
 * laid-out pages by section and control name. Each test gets a fresh TestEnvironment from init,
 * which cleanup drops. Scripted dialogs supply the codes the window asks for and record every
 * preview call. Some checks read the PDFs back with pdftotext and pdftoppm: the sheet test skips
 * its PDF part without pdftotext, while the margin test fails without pdftoppm. A helper measures
 * every placed text against its box on a given paint device.
 */
#include "TestEnvironment.h"
#include "data/Scales.h"
#include "reports/DataR1.h"
#include "reports/DataRPrint.h"
#include "scoring/FrmkLID.h"

#include <QFile>
#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

namespace {

// Looks a child up by object name; a missing child ends the test run through qFatal, so callers
// never receive null.
template <class T> T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// The text pdftotext reads from a PDF, or a null text when the tool is missing.
QString pdfText(const QString& pdf)
{
    // A missing tool returns a null string, which the caller tells apart from the empty output of
    // a PDF that has no text.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return {};
    QProcess p;
    // "-" as the output file sends the text to standard output; the call waits up to 30 s, then
    // reads whatever output there is.
    p.start(tool, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every text placed on the pages that does not fit its box, measured on the printer's
// own device with the face the text is set in; and every text whose lines do not make
// up the whole text.
QStringList textsThatDoNotFit(const ReportDocument& report, QPaintDevice* device)
{
    // Device pixels per twip: 1440 twips make an inch. At 1200 dpi and scale 1 that is ≈ 0.833, so
    // a 2880-twip box is 2400 px wide.
    const double perTwip = device->logicalDpiX() / 1440.0 * report.scale();
    QStringList bad;
    for (const ReportPage& page : report.pages()) {
        for (const ReportItem& item : page.items) {
            // Only text items with content are measured; lines, images and empty captions are
            // skipped.
            if (item.kind != ReportItem::Kind::Text || item.text.isEmpty())
                continue;
            // Rebuilds the face as the engine set it: the item's chosen point size times the
            // report's scale.
            const QFont font = ReportDocument::textFont(item.source->font, item.points * report.scale());
            const QFontMetricsF metrics(font, device);
            const QStringList lines = item.lines;
            double widest = 0;
            for (const QString& line : lines)
                widest = std::max(widest, metrics.horizontalAdvance(line));
            const double width = item.rect.width() * perTwip, height = item.rect.height() * perTwip;
            const double tall = lines.size() * metrics.height();
            // Any line wider than the box is a failure. Height is checked only for wrapped text,
            // with half a pixel of slack.
            if (widest > width || (lines.size() > 1 && tall > height + 0.5))
                bad << QStringLiteral("%1 «%2» in %3: %4×%5 in %6×%7")
                           .arg(item.control, item.text, QFontInfo(font).family())
                           .arg(widest, 0, 'f', 0).arg(tall, 0, 'f', 0).arg(width, 0, 'f', 0).arg(height, 0, 'f', 0);
            // Spaces are removed on both sides because a break may drop the space it falls on; any
            // other lost, added or reordered character is reported.
            QString joined = lines.join(QString());
            joined.remove(u' ');
            if (joined != QString(item.text).remove(u' '))
                bad << QStringLiteral("%1 «%2» set as «%3»").arg(item.control, item.text, lines.join(u'|'));
            // The 0.01 pt margin keeps floating-point rounding from flagging a text set exactly at
            // the readable size.
            if (item.points < ReportDocument::readablePoints(item.source->font.pointSizeF()) - 0.01)
                bad << QStringLiteral("%1 «%2» at %3 pt").arg(item.control, item.text).arg(item.points);
        }
    }
    return bad;
}

} // namespace

class TestReports : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;

    // Clears the dialog calls made while the window opens, so a test counts only the calls its own
    // clicks cause.
    FrmkLID* open()
    {
        auto* w = env->windows->show<FrmkLID>();
        env->dialogs.calls.clear();
        return w;
    }

    // For every scale in kScales, stores that scale's number of items, each set to the same
    // answer, for one subject inside a single transaction.
    void answerAll(const QString& code, const QString& answer)
    {
        env->db.begin();
        for (const ScaleInfo& s : kScales) {
            QStringList answers;
            for (int i = 0; i < s.items; ++i)
                answers << answer;
            env->setAnswers(code, s.number, answers);
        }
        env->db.commit();
    }

    // Paints the last preview into a PDF, as the preview's "save as PDF" does.
    QString paintToPdf(const QString& name)
    {
        // Writes an A4 PDF with 15 mm margins into the environment's folder. `lastPaint` replays
        // the most recent preview's paint request onto this printer, and the report's pages are
        // built by that painting.
        const QString file = QDir(env->folder()).filePath(name);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        env->dialogs.lastPaint(&printer);
        return file;
    }

private slots:
    // QtTest runs init and cleanup around every test function, so each test starts on an empty
    // environment of its own.
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup() { env.reset(); }

    void printsEverySubjectInCodeOrder()
    {
        env->exec(QStringLiteral("UPDATE Theme SET Name = ?, Adress = ?"),
                  {QStringLiteral("مرکز مشاوره آرامش"), QStringLiteral("تهران، خيابان بهار، پلاک ۱۲")});
        env->db.begin();
        // Subjects are added out of code order, and C3 gets no answers, so the listing must sort
        // by code and cope with missing scores.
        env->addSubject(QStringLiteral("B2"), {QStringLiteral("علی"), QStringLiteral("رضايی")});
        env->addSubject(QStringLiteral("A1"), {QStringLiteral("مريم"), QStringLiteral("احمدی")});
        env->addSubject(QStringLiteral("D4"), {QStringLiteral("سارا")});
        env->addSubject(QStringLiteral("C3"), {QStringLiteral("رضا")});
        env->db.commit();
        answerAll(QStringLiteral("A1"), QStringLiteral("1"));
        answerAll(QStringLiteral("B2"), QStringLiteral("2"));
        answerAll(QStringLiteral("D4"), QStringLiteral("1"));
        FrmkLID* w = open();
        for (const char* code : {"A1", "B2", "D4"}) {
            // Each click of cmdSelect takes the next scripted input as the code to select; the
            // last one selected is D4.
            env->dialogs.inputs << QString::fromLatin1(code);
            child<QPushButton>(w, "cmdSelect")->click();
        }
        // Only the call made by print-all is counted: a single preview.
        env->dialogs.calls.clear();
        child<QPushButton>(w, "cmdPrintAll")->click();
        QCOMPARE(env->dialogs.calls.size(), 1);
        QCOMPARE(env->dialogs.calls[0].kind, QStringLiteral("preview"));

        const QString pdf = paintToPdf(QStringLiteral("all.pdf"));
        QVERIFY(QFileInfo(pdf).size() > 1000);
        DataRPrint* report = w->allSubjectsReport();
        QVERIFY(report);
        QCOMPARE(report->pages().size(), 1);
        const ReportPage& page = report->pages()[0];
        QCOMPARE(page.count(QStringLiteral("Section4")), 1);
        QCOMPARE(page.count(QStringLiteral("Section2")), 1);
        // Four detail rows, so C3 is listed although it was neither selected nor answered;
        // print-all covers every subject.
        QCOMPARE(page.count(QStringLiteral("Section1")), 4);
        QCOMPARE(page.count(QStringLiteral("Section5")), 1);

        auto column = [&](const char* control) {
            QStringList out;
            for (const ReportItem* item : page.find(QString::fromLatin1(control), QStringLiteral("Section1")))
                out << item->text;
            return out;
        };
        QCOMPARE(column("Text1"), (QStringList{"1", "2", "3", "4"}));
        // Codes come out in code order A1, B2, C3, D4, whatever order they were added in, and
        // Text1 numbers the rows from 1.
        QCOMPARE(column("txtCode"), (QStringList{"A1", "B2", "C3", "D4"}));
        QCOMPARE(column("txtGroup1"), (QStringList{"مريم", "علی", "رضا", "سارا"}));
        QCOMPARE(column("txtScore"), (QStringList{"احمدی", "رضايی", "v2", "v2"}));
        QCOMPARE(column("Text9"), (QStringList{"v7", "v7", "v7", "v7"}));
        // C3 was never keyed: its score cells are empty.
        QCOMPARE(column("Text3"), (QStringList{"10", "3", "", "10"}));
        QCOMPARE(column("Text7"), (QStringList{"23", "16", "", "23"}));
        QCOMPARE(column("Text8"), (QStringList{"37", "12", "", "37"}));
        // Rows follow each other down the page, right to left across it.
        const auto rows = page.find(QStringLiteral("Text1"));
        QVERIFY(rows[0]->rect.top() < rows[1]->rect.top());
        // The number column lies to the right of the Text3 column, since the table runs right to
        // left.
        QVERIFY(page.find(QStringLiteral("Text1")).first()->rect.left() >
                page.find(QStringLiteral("Text3")).first()->rect.left());

        QCOMPARE(page.text(QStringLiteral("Label9")), QStringLiteral("مرکز مشاوره آرامش"));
        QCOMPARE(page.text(QStringLiteral("Label14")), QStringLiteral("تهران، خيابان بهار، پلاک ۱۲"));
        QCOMPARE(page.text(QStringLiteral("Label18")), QStringLiteral(" گزارش نتيجه تست  مقياس هاي"));
        QCOMPARE(page.text(QStringLiteral("Label3")), QStringLiteral(" Ornavex   "));
        QCOMPARE(page.text(QStringLiteral("Label5")), QStringLiteral("رديف"));
        QCOMPARE(page.text(QStringLiteral("Label2")), QStringLiteral("کد"));
        QCOMPARE(page.text(QStringLiteral("Label15")), QStringLiteral(":آدرس"));
        QCOMPARE(page.text(QStringLiteral("Label13")), QStringLiteral("MAC-R"));
        QSqlQuery settings = env->exec(QStringLiteral("SELECT F1, F2, F3, F4, F5, F6, F7 FROM Settings"));
        QVERIFY(settings.next());
        // The k-th caption label of the page header takes the k-th of the Settings columns F1–F7.
        for (int k = 0; k < 7; ++k)
            QCOMPARE(page.text(DataRPrint::captionLabels()[k], QStringLiteral("Section2")),
                     settings.value(k).toString());

        // The state of the window is unchanged by the report.
        QCOMPARE(w->selectedMark(), QStringLiteral("D4"));
    }

    void aLongListHasTheHeadingOnEveryPageAndNumbersFromOneEachTime()
    {
        env->db.begin();
        for (int i = 1; i <= 120; ++i)
            env->addSubject(QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0')));
        env->db.commit();
        FrmkLID* w = open();
        child<QPushButton>(w, "cmdPrintAll")->click();
        // The same report is painted twice; the second painting must start its numbering at 1
        // again, not continue from 121.
        for (int production = 0; production < 2; ++production) {
            // Painting again (the preview repaints, then prints) numbers from 1 again.
            paintToPdf(QStringLiteral("long%1.pdf").arg(production));
            const auto& pages = w->allSubjectsReport()->pages();
            QVERIFY(pages.size() >= 3);
            QStringList numbers, codes;
            for (int p = 0; p < pages.size(); ++p) {
                QCOMPARE(pages[p].count(QStringLiteral("Section2")), 1);
                QCOMPARE(pages[p].count(QStringLiteral("Section4")), p == 0 ? 1 : 0);
                QCOMPARE(pages[p].count(QStringLiteral("Section5")), p == pages.size() - 1 ? 1 : 0);
                // The heading row opens every page after the first.
                if (p > 0)
                    QCOMPARE(pages[p].find(QStringLiteral("Label5")).first()->rect.top(), 30);
                for (const ReportItem* item : pages[p].find(QStringLiteral("Text1")))
                    numbers << item->text;
                for (const ReportItem* item : pages[p].find(QStringLiteral("txtCode")))
                    codes << item->text;
            }
            // Across all pages each of the 120 subjects is numbered exactly once, from 1 to 120,
            // in code order.
            QCOMPARE(numbers.size(), 120);
            QCOMPARE(numbers.first(), QStringLiteral("1"));
            QCOMPARE(numbers.last(), QStringLiteral("120"));
            QCOMPARE(codes.first(), QStringLiteral("S001"));
            QCOMPARE(codes.last(), QStringLiteral("S120"));
        }
        // A second production from the window numbers from 1 as well.
        child<QPushButton>(w, "cmdPrintAll")->click();
        paintToPdf(QStringLiteral("again.pdf"));
        QCOMPARE(w->allSubjectsReport()->pages()[0].find(QStringLiteral("Text1")).first()->text, QStringLiteral("1"));
    }

    void aChangedCaptionShowsOnBothReports()
    {
        env->addSubject(QStringLiteral("1001"));
        answerAll(QStringLiteral("1001"), QStringLiteral("1"));
        // The changed F3 caption must reach Label6 in the list's page header and in the sheet
        // alike; the sheet needs the subject selected first.
        env->exec(QStringLiteral("UPDATE Settings SET F3 = ?"), {QStringLiteral("جنسيت")});
        FrmkLID* w = open();
        child<QPushButton>(w, "cmdPrintAll")->click();
        paintToPdf(QStringLiteral("all.pdf"));
        QCOMPARE(w->allSubjectsReport()->pages()[0].text(QStringLiteral("Label6"), QStringLiteral("Section2")),
                 QStringLiteral("جنسيت"));
        env->dialogs.inputs << QStringLiteral("1001");
        child<QPushButton>(w, "cmdSelect")->click();
        child<QPushButton>(w, "cmdPrintSelected")->click();
        paintToPdf(QStringLiteral("sheet.pdf"));
        QCOMPARE(w->subjectSheet()->pages()[0].text(QStringLiteral("Label6")), QStringLiteral("جنسيت"));
    }

    void longTextsFitTheirBoxes()
    {
        // Long names, a long clinic name and long captions: each text is set smaller and
        // then wrapped, its row grows, and nothing is cut.
        env->exec(QStringLiteral("UPDATE Theme SET Name = ?, Adress = ?"),
                  {QStringLiteral("مرکز مشاوره و خدمات روان‌شناختی خانواده و ازدواج آرامش‌بخشان شهرستان فیروزآباد"),
                   QStringLiteral("استان فارس، شهرستان فیروزآباد، بلوار شهید دستغیب، کوچه شماره ۱۴، ساختمان پزشکان "
                                  "نگین، طبقه سوم، واحد ۷")});
        env->exec(QStringLiteral("UPDATE Settings SET F1 = ?, F2 = ?, F3 = ?, F5 = ?, F6 = ?, F7 = ?"),
                  {QStringLiteral("نام کوچک"), QStringLiteral("نام خانوادگی"), QStringLiteral("گروه"),
                   QStringLiteral("وضعیت تأهل"), QStringLiteral("آخرین مدرک تحصیلی"),
                   QStringLiteral("شغل فعلی")});
        // Both subjects carry values in all eight fields, each long enough to force shrinking and
        // wrapping in their cells.
        env->db.begin();
        env->addSubject(QStringLiteral("ب-۱۴۰۵-۰۰۷"),
                        {QStringLiteral("محمدحسین"), QStringLiteral("حسین‌فیروزآبادی"), QStringLiteral("G"),
                         QStringLiteral("105"), QStringLiteral("متأهل"), QStringLiteral("کارشناسی ارشد"),
                         QStringLiteral("آموزگار بازنشسته"), QStringLiteral("09123456789")});
        env->addSubject(QStringLiteral("KL-1405-0007"),
                        {QStringLiteral("عبدالرحیم"), QStringLiteral("شریعتمداری"), QStringLiteral("AB"),
                         QStringLiteral("38"), QStringLiteral("مطلقه"), QStringLiteral("دکتری تخصصی روان‌شناسی"),
                         QStringLiteral("کارشناس ارشد نرم‌افزار"), QStringLiteral("02188776655")});
        env->db.commit();
        answerAll(QStringLiteral("ب-۱۴۰۵-۰۰۷"), QStringLiteral("1"));
        FrmkLID* w = open();
        // One subject is selected so that both the list and the sheet can be produced; each
        // produces one preview.
        env->dialogs.inputs << QStringLiteral("ب-۱۴۰۵-۰۰۷");
        child<QPushButton>(w, "cmdSelect")->click();
        child<QPushButton>(w, "cmdPrintAll")->click();
        child<QPushButton>(w, "cmdPrintSelected")->click();
        QCOMPARE(env->dialogs.texts(QStringLiteral("preview")).size(), 2);
        // A 1200-dpi PDF writer acts as the measuring device, the same one for both reports.
        QPdfWriter device(QDir(env->folder()).filePath(QStringLiteral("measure.pdf")));
        device.setResolution(1200);

        for (const ReportDocument* report : {static_cast<const ReportDocument*>(w->allSubjectsReport()),
                                             static_cast<const ReportDocument*>(w->subjectSheet())}) {
            QVERIFY(!report->pages().isEmpty());
            const QStringList bad = textsThatDoNotFit(*report, &device);
            QVERIFY2(bad.isEmpty(), qPrintable(report->name() + QStringLiteral(": ") + bad.join(u"; ")));
        }
        // The long ones were wrapped, not only shrunk, and their rows grew to hold them.
        const ReportPage& all = w->allSubjectsReport()->pages()[0];
        // The long clinic name in the report header wraps onto more than one line, and Label18
        // starts at or below the bottom edge of the name (top + height).
        const ReportItem* name = all.find(QStringLiteral("Label9"), QStringLiteral("Section4")).first();
        QVERIFY(name->lines.size() > 1);
        const ReportItem* clinicTitle = all.find(QStringLiteral("Label18")).first();
        QVERIFY(clinicTitle->rect.top() >= name->rect.top() + name->rect.height());
        const auto family = all.find(QStringLiteral("txtScore"), QStringLiteral("Section1"));
        QCOMPARE(family.size(), 2);
        // Rows in code order: the Latin code first; the Persian family name is on row 2.
        QCOMPARE(family[1]->text, QStringLiteral("حسین‌فیروزآبادی"));
        const auto rules = all.find(QStringLiteral("Line16"), QStringLiteral("Section1")); // the first vertical rule of a row
        QCOMPARE(rules.size(), 2);
        for (int row = 0; row < 2; ++row) {
            // Each row's first vertical rule spans its family-name cell, so the row grew with the
            // wrapped text. The second row's rule starts at or below the first row's bottom.
            QVERIFY(rules[row]->rect.top() <= family[row]->rect.top());
            QVERIFY(rules[row]->rect.bottom() >= family[row]->rect.bottom());
        }
        QVERIFY(rules[1]->rect.top() >= rules[0]->rect.bottom());
        // The fixed label of the footer reads as written, colon after the word.
        QCOMPARE(all.find(QStringLiteral("Label15")).first()->source->direction, Qt::LeftToRight);
        const ReportPage& sheet = w->subjectSheet()->pages()[0];
        QCOMPARE(sheet.text(QStringLiteral("Label21")), QStringLiteral("حسین‌فیروزآبادی"));
    }

    void theSheetShowsWhatTheWindowDisplays()
    {
        // A fixed clock makes the date in the proposed file name predictable.
        env->fixedNow = QDateTime(QDate(2026, 12, 12), QTime(14, 5));
        env->exec(QStringLiteral("UPDATE Theme SET Adress = ?"), {QStringLiteral("شيراز، بلوار زند")});
        env->addSubject(QStringLiteral("1001"),
                        {QStringLiteral("مريم"), QStringLiteral("احمدی"), QStringLiteral("زن"), QStringLiteral("34"),
                         QStringLiteral("متاهل"), QStringLiteral("ليسانس"), QStringLiteral("معلم"),
                         QStringLiteral("0912")});
        // Every answer is "2". The overwrite that follows changes only the stored scores, so the
        // sheet's 3, 16 and 12 can only come from the window's display.
        answerAll(QStringLiteral("1001"), QStringLiteral("2"));
        FrmkLID* w = open();
        env->dialogs.inputs << QStringLiteral("1001");
        child<QPushButton>(w, "cmdSelect")->click();
        // Another window changes the stored scores; the sheet prints the displayed ones.
        env->exec(QStringLiteral("UPDATE IDE SET AAS = '0', APS = '0', MACR = '0'"));
        env->dialogs.calls.clear();
        child<QPushButton>(w, "cmdPrintSelected")->click();
        QCOMPARE(env->dialogs.calls.size(), 1);
        QCOMPARE(env->dialogs.calls[0].kind, QStringLiteral("preview"));
        // Saved as PDF, the sheet is proposed under the subject's code and the date.
        QCOMPARE(env->dialogs.calls[0].defaultText, QStringLiteral("1001-1405.9.21"));
        const QString pdf = paintToPdf(QStringLiteral("sheet.pdf"));

        DataR1* sheet = w->subjectSheet();
        QCOMPARE(sheet->pages().size(), 1);
        const ReportPage& page = sheet->pages()[0];
        QCOMPARE(page.count(QStringLiteral("Section1")), 1);
        QCOMPARE(page.text(QStringLiteral("Label15")), QStringLiteral("1001"));
        const QStringList values{"مريم", "احمدی", "زن", "34", "متاهل", "ليسانس"};
        QSqlQuery settings = env->exec(QStringLiteral("SELECT F1, F2, F3, F4, F5, F6 FROM Settings"));
        QVERIFY(settings.next());
        for (int k = 0; k < 6; ++k) {
            // valueLabels and captionLabels run in parallel: the k-th value label holds the
            // subject's k-th field, and the k-th caption label holds Settings F(k+1).
            QCOMPARE(page.text(DataR1::valueLabels()[k]), values[k]);
            QCOMPARE(page.text(DataR1::captionLabels()[k]), settings.value(k).toString());
        }
        QCOMPARE(page.text(QStringLiteral("Label23")), QStringLiteral("3"));
        QCOMPARE(page.text(QStringLiteral("Label18")), QStringLiteral("16"));
        QCOMPARE(page.text(QStringLiteral("Label25")), QStringLiteral("12"));
        QCOMPARE(page.text(QStringLiteral("Label24")), QStringLiteral("MAC-R"));
        QCOMPARE(page.text(QStringLiteral("Label13")), QStringLiteral("شيراز، بلوار زند"));
        QCOMPARE(page.text(QStringLiteral("Label1")), QStringLiteral("پرسش نامه Ornavex"));
        QCOMPARE(page.text(QStringLiteral("Label2")), QStringLiteral("کد"));
        QCOMPARE(page.text(QStringLiteral("Label17")), QStringLiteral("آدرس"));
        QCOMPARE(page.find(QStringLiteral("Image1")).size(), 1);

        // The saved PDF holds the Persian text as text, in reading order.
        const QString text = pdfText(pdf);
        // Only a missing tool gives a null text; a PDF without extractable text gives an empty one
        // and fails below.
        if (text.isNull())
            QSKIP("pdftotext is not installed");
        // pdftotext gives the shaped letters as their joined (initial, medial, final)
        // forms, in reading order; folded back they are the address as typed.
        // Arabic and Persian yeh share one glyph, so either may come back.
        auto plain = [](QString t) {
            // Removes the bidi embedding and override marks (U+202A–U+202E) and the isolates
            // (U+2066–U+2069). It then maps Arabic yeh U+064A to U+06CC and Arabic kaf U+0643 to
            // keheh U+06A9, so both spellings compare equal.
            t.remove(QRegularExpression(QStringLiteral("[\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
            return t.replace(QChar(0x064A), QChar(0x06CC)).replace(QChar(0x0643), QChar(0x06A9));
        };
        // NFKC folds the presentation-form glyphs (the joined initial, medial and final forms)
        // back to base letters before the search.
        const QString folded = plain(text.normalized(QString::NormalizationForm_KC));
        const QString word = plain(QStringLiteral("شيراز"));
        QVERIFY2(folded.contains(word), qPrintable(text));
        QVERIFY2(folded.contains(QStringLiteral("بلوار زند")), qPrintable(text));
        QVERIFY2(folded.contains(plain(QStringLiteral("پرسش نامه Ornavex"))), qPrintable(text));
        QString reversed = word;
        std::reverse(reversed.begin(), reversed.end());
        // Finding the letters reversed would mean they were written in visual order instead of
        // reading order.
        QVERIFY(!folded.contains(reversed));
        // Unfolded, the word is there as joined forms: initial sheen, medial yeh, final reh.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\x{FEB7}[\\x{FEF4}\\x{FBFE}\\x{FBFF}]\\x{FEAE}"))),
                 "the letters were not joined");
    }
    // Printed pages keep at least 10 mm of white paper on every side, or the margins the
    // printer asks for where those are larger; the credit line of the footer is in one face.
    void printedPagesKeepTheirMargins_data()
    {
        // QMarginsF takes left, top, right, bottom, all in millimetres here.
        QTest::addColumn<QMarginsF>("asked"); // the printer's margins, mm
        QTest::addRow("none") << QMarginsF(0, 0, 0, 0);
        QTest::addRow("near the top edge") << QMarginsF(21, 3.6, 21, 3.6);
        QTest::addRow("the printer's own, larger") << QMarginsF(15, 18, 15, 18);
    }

    void printedPagesKeepTheirMargins()
    {
        QFETCH(QMarginsF, asked);
        env->exec(QStringLiteral("UPDATE Theme SET Name = ?, Adress = ?"),
                  {QStringLiteral("مرکز مشاوره آرامش"), QStringLiteral("تهران، خيابان بهار")});
        env->db.begin();
        for (int i = 0; i < 40; ++i) // more than one page: the last row is near the bottom edge
            env->addSubject(QStringLiteral("%1").arg(1000 + i), {QStringLiteral("مريم"), QStringLiteral("احمدی")});
        env->db.commit();
        FrmkLID* w = open();
        child<QPushButton>(w, "cmdPrintAll")->click();
        const QString pdf = QDir(env->folder()).filePath(QStringLiteral("margins.pdf"));
        {
            // The printer lives only inside this block, so it is gone before pdftoppm opens the
            // PDF.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setPageMargins(asked, QPageLayout::Millimeter);
            env->dialogs.lastPaint(&printer);
        }
        // The ink of the first page, drawn at 72 dots per inch.
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        QVERIFY2(!program.isEmpty(), "pdftoppm (poppler-utils) is needed");
        const QString stem = QDir(env->folder()).filePath(QStringLiteral("page"));
        // Renders only page 1 at 72 dpi; -singlefile writes stem.png with no page number added to
        // the name.
        QCOMPARE(QProcess::execute(program, {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"),
                                             QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                             QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, stem}),
                 0);
        const QImage page(stem + QStringLiteral(".png"));
        QVERIFY(!page.isNull());
        QRect ink;
        // The ink box is the bounding rectangle of every pixel darker than gray 250, so near-white
        // antialiasing counts as paper.
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (qGray(page.pixel(x, y)) < 250)
                    ink |= QRect(x, y, 1, 1);
        QVERIFY(!ink.isEmpty());
        const double perMm = 72 / 25.4;
        // Uses the larger of the asked margin and 10 mm, in pixels, minus one for truncation.
        // Asked 3.6 mm → 10 mm → 28.3 px → 27; asked 18 mm → 51.0 px → 50.
        auto atLeast = [&](double mm) { return int(std::max(mm, 10.0) * perMm) - 1; };
        const QString where = QStringLiteral("ink %1,%2 to %3,%4 on %5x%6")
                                  .arg(ink.left()).arg(ink.top()).arg(ink.right()).arg(ink.bottom())
                                  .arg(page.width()).arg(page.height());
        QVERIFY2(ink.top() >= atLeast(asked.top()), qPrintable(where));
        QVERIFY2(ink.left() >= atLeast(asked.left()), qPrintable(where));
        // The blank strip on the right is width − 1 − right, because QRect::right() is the last
        // inked column.
        QVERIFY2(page.width() - 1 - ink.right() >= atLeast(asked.right()), qPrintable(where));
        QVERIFY2(page.height() - 1 - ink.bottom() >= atLeast(asked.bottom()), qPrintable(where));

        // The credit line at the foot of the table is drawn in one face, name and number.
        const ReportPage& last = w->allSubjectsReport()->pages().last();
        const auto credit = last.find(QStringLiteral("Label16"));
        QCOMPARE(credit.size(), 1);
        // Lays the credit text out on one line in its control's font; each glyph run records the
        // face that drew it, so more than one family means part of the text fell back to another
        // font.
        QTextLayout layout(credit.first()->text, credit.first()->source->font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QSet<QString> faces;
        for (const QGlyphRun& run : layout.glyphRuns())
            faces << run.rawFont().familyName();
        QVERIFY2(faces.size() == 1, qPrintable(QStringList(faces.values()).join(u", ")));
    }
};

QTEST_MAIN(TestReports)
#include "tst_reports.moc"
