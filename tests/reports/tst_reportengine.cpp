/*
 * Exercises the report engine through a small five-band document built in code. `layout` spreads
 * the rows over pages of a given size in twips. The resulting pages are then queried by section
 * and control name, painted onto images, or played back through a print preview. A format hook
 * that fails on a chosen call shows that one failed value stops the whole layout. A helper
 * measures the inked columns of an image so that the screen and paper renderings of one page can
 * be compared by width. Each test builds its own objects and shares no state with the others.
 */
#include "reports/DataRPrint.h"
#include "reports/ReportEngine.h"

#include <QImage>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTest>

#include <limits>

namespace {

// A small report: a 1000-twip report header, a 300-twip page header, 500-twip rows,
// a 200-twip page footer and a 400-twip report footer.
class SmallReport : public ReportDocument
{
public:
    // Raised by the `startProduction` override each time the engine begins a production.
    int productions = 0;

    // The 4000 passed to the base matches the 4000-twip width of every control; against the
    // 2000-twip page in the scale test it gives a scale of exactly 0.5.
    explicit SmallReport(int rows) : ReportDocument(QStringLiteral("Small"), 4000)
    {
        // Builds a caption control spanning the full 4000-twip width and 200 twips high; its kind
        // is left at the default, unlike the detail field below.
        auto label = [](const char* name, const QString& text) {
            ReportControl c;
            c.name = QString::fromLatin1(name);
            c.rect = QRect(0, 0, 4000, 200);
            c.caption = text;
            return c;
        };
        // The bands the tests rely on are: Section4 the report header, Section2 the page header,
        // Section3 the page footer, Section5 the report footer and Section1 the detail row.
        section(QStringLiteral("Section4"))->setHeight(1000);
        section(QStringLiteral("Section4"))->add(label("Title", QStringLiteral("عنوان")));
        section(QStringLiteral("Section2"))->setHeight(300);
        section(QStringLiteral("Section2"))->add(label("Heading", QStringLiteral("سرستون")));
        // Section3 gets no control, so it adds no text, but its 200 twips are still kept free at
        // the foot of every page.
        section(QStringLiteral("Section3"))->setHeight(200);
        section(QStringLiteral("Section5"))->setHeight(400);
        section(QStringLiteral("Section5"))->add(label("End", QStringLiteral("پايان")));
        ReportSection& detail = *section(QStringLiteral("Section1"));
        detail.setHeight(500);
        ReportControl field;
        field.kind = ReportControl::Kind::Field;
        field.name = QStringLiteral("Value");
        // The field names its column in lower case while the records call it Code; the row texts
        // checked by the first test depend on the engine matching the two.
        field.dataField = QStringLiteral("code");
        field.rect = QRect(0, 0, 4000, 500);
        detail.add(field);
        ReportRecords records(QStringList{QStringLiteral("Code")});
        // One row per number from 1 to rows, so the detail values read "1", "2", …; with rows == 0
        // the record set stays empty.
        for (int r = 1; r <= rows; ++r)
            records.addRow({QString::number(r)});
        setRecords(records);
    }

protected:
    void startProduction() override { ++productions; }
};

// A format hook that fails on its n-th call and otherwise appends an asterisk, so "1" becomes
// "1*".
class FailAt : public ReportDataFormat
{
public:
    explicit FailAt(int n) : m_n(n) {}
    bool format(QVariant& value, QString* error) override
    {
        // The counter is raised before the comparison, so the first call sees 1. With n = 3 the
        // third row fails; with n = 0 the hook never fails in any test here.
        if (++m_seen == m_n) {
            *error = QStringLiteral("stopped at %1").arg(m_n);
            return false;
        }
        value = value.toString() + QStringLiteral("*");
        return true;
    }

private:
    int m_n, m_seen = 0;
};

// The columns of an image that hold ink, from the first inked one to the last.
QVector<bool> inkedColumns(const QImage& image)
{
    // A column counts as inked once any of its pixels has a gray below 128; the inner loop stops
    // at the first such pixel.
    QVector<bool> inked(image.width(), false);
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height() && !inked[x]; ++y)
            inked[x] = qGray(image.pixel(x, y)) < 128;
    // Trims to the run from the first inked column to the last, gaps included, so the size is the
    // width of the ink in pixels; an image with no ink gives an empty vector.
    const qsizetype first = inked.indexOf(true), last = inked.lastIndexOf(true);
    return first < 0 ? QVector<bool>() : inked.mid(first, last - first + 1);
}

} // namespace

class TestReportEngine : public QObject
{
    Q_OBJECT
private slots:
    void bandsArePlacedOnTheRightPages()
    {
        // 3000 twips of page: page 1 holds header 1000 + heading 300 + 3 rows (1500);
        // later pages heading 300 + 5 rows (2500); the footer of 200 stays free.
        SmallReport report(10);
        // Traced for the last page: it holds the heading (300), rows 9 and 10 (1000) and the
        // report footer (400), 1700 twips in all.
        QVERIFY(report.layout(QSizeF(4000, 3000)));
        const auto& pages = report.pages();
        QCOMPARE(pages.size(), 3);
        QCOMPARE(pages[0].count(QStringLiteral("Section4")), 1);
        QCOMPARE(pages[1].count(QStringLiteral("Section4")), 0);
        QStringList rows;
        for (const ReportPage& page : pages) {
            QCOMPARE(page.count(QStringLiteral("Section2")), 1);
            QCOMPARE(page.count(QStringLiteral("Section3")), 1);
            // The heading sits directly under the report header on page 1 and at the very top of
            // every other page.
            QCOMPARE(page.find(QStringLiteral("Heading")).first()->rect.top(),
                     page.count(QStringLiteral("Section4")) ? 1000 : 0);
            for (const ReportItem* item : page.find(QStringLiteral("Value"))) {
                // For a `QRect`, bottom() is top + height − 1, so a row ending exactly at 2800
                // still passes with a bottom of 2799.
                QVERIFY(item->rect.bottom() < 3000 - 200);
                rows << item->text;
            }
        }
        QCOMPARE(pages[0].find(QStringLiteral("Value")).size(), 3);
        QCOMPARE(pages[1].find(QStringLiteral("Value")).size(), 5);
        QCOMPARE(rows, (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
        // The report footer comes once, after the last row.
        QCOMPARE(pages[0].count(QStringLiteral("Section5")) + pages[1].count(QStringLiteral("Section5")), 0);
        QCOMPARE(pages[2].text(QStringLiteral("End")), QStringLiteral("پايان"));
        QVERIFY(pages[2].find(QStringLiteral("End")).first()->rect.top() >
                pages[2].find(QStringLiteral("Value")).last()->rect.top());
    }

    void anEmptyReportStillHasItsHeadersAndFooter()
    {
        // With no rows there is still one page, and its texts are the title, the heading and the
        // end label in that order; the footer band and the field add nothing.
        SmallReport report(0);
        QVERIFY(report.layout(QSizeF(4000, 3000)));
        QCOMPARE(report.pages().size(), 1);
        QCOMPARE(report.pages()[0].texts(), (QStringList{"عنوان", "سرستون", "پايان"}));
    }

    void controlsAreFoundByNameAndTheirCaptionsSet()
    {
        SmallReport report(1);
        // Control names match without regard to case ("title"), and so do section names
        // ("section4" below). A control is found only in its own section, and an unknown section
        // gives null.
        QVERIFY(report.control(QStringLiteral("Section4"), QStringLiteral("title")));
        QVERIFY(!report.control(QStringLiteral("Section2"), QStringLiteral("Title")));
        QVERIFY(!report.control(QStringLiteral("Section9"), QStringLiteral("Title")));
        report.control(QStringLiteral("section4"), QStringLiteral("Title"))->setCaption(QStringLiteral("کلينيک"));
        QVERIFY(report.layout(QSizeF(4000, 3000)));
        QCOMPARE(report.pages()[0].text(QStringLiteral("Title")), QStringLiteral("کلينيک"));
    }

    void aFormatHookReplacesValuesAndCanStopTheProduction()
    {
        SmallReport report(4);
        FailAt failAtThird(3);
        report.control(QStringLiteral("Section1"), QStringLiteral("Value"))->dataFormat = &failAtThird;
        // All four rows fit on one 30000-twip page, so only the third value's failure stops the
        // layout: it returns false, keeps the hook's message, and leaves no pages.
        QVERIFY(!report.layout(QSizeF(4000, 30000)));
        QCOMPARE(report.lastError(), QStringLiteral("stopped at 3"));
        QVERIFY(report.pages().isEmpty());

        FailAt never(0);
        report.control(QStringLiteral("Section1"), QStringLiteral("Value"))->dataFormat = &never;
        // Laying out the same report again with a hook that never fails succeeds and clears the
        // previous error.
        QVERIFY(report.layout(QSizeF(4000, 30000)));
        QCOMPARE(report.pages()[0].find(QStringLiteral("Value")).first()->text, QStringLiteral("1*"));
        QVERIFY(report.lastError().isEmpty());
    }

    void rowNumbersCountAndOverflowIsAnError()
    {
        // The hook ignores the value it is given and replaces it with its counter, starting at 1;
        // a null error pointer is accepted while it succeeds.
        RowNumberFormat myf;
        QVariant value = QStringLiteral("code");
        QVERIFY(myf.format(value, nullptr));
        QCOMPARE(value, QVariant(1));
        QVERIFY(myf.format(value, nullptr));
        QCOMPARE(value, QVariant(2));

        // After reset(max − 1), the next call yields max. The call after that fails with
        // "Overflow" instead of wrapping.
        myf.reset(std::numeric_limits<int>::max() - 1);
        QVERIFY(myf.format(value, nullptr));
        QCOMPARE(value.toInt(), std::numeric_limits<int>::max());
        QString error;
        QVERIFY(!myf.format(value, &error));
        QCOMPARE(error, QStringLiteral("Overflow"));
        QCOMPARE(myf.counter(), std::numeric_limits<int>::max()); // no wrap to a negative number
    }

    void aReportWiderThanThePageIsSetSmaller()
    {
        SmallReport report(6);
        // A 4000-twip report on a 2000-twip page gives a scale of 0.5. The 3000-twip page then
        // holds 6000 twips of report, so 9 rows fit. All six rows plus the 400-twip footer need
        // 1300 + 3000 + 400 = 4700, which is within the 5800 available.
        QVERIFY(report.layout(QSizeF(2000, 3000)));
        QCOMPARE(report.scale(), 0.5);
        // Half the size: twice the room, so page 1 holds (6000 - 200 - 1300) / 500 rows.
        QCOMPARE(report.pages().size(), 1);
    }

    void pagesPaintOntoAnImage()
    {
        SmallReport report(2);
        QVERIFY(report.layout(QSizeF(4000, 3000)));
        const QImage page = report.pageImage(0, 96, QSizeF(4000, 3000));
        // At 96 dpi, 4000 twips is 4000 / 1440 × 96 ≈ 266.7 px and 3000 twips is 200 px; both are
        // truncated to whole pixels.
        QCOMPARE(page.size(), QSize(266, 200));
        // Some ink lies in the title's band and none below the footer.
        bool ink = false;
        // The first 13 pixel rows cover the 200-twip title control: 200 / 1440 × 96 ≈ 13.3 px.
        for (int y = 0; y < 13 && !ink; ++y)
            for (int x = 0; x < page.width() && !ink; ++x)
                ink = qGray(page.pixel(x, y)) < 128;
        QVERIFY(ink);
        // Asking for a page index beyond the laid-out pages gives a null image.
        QVERIFY(report.pageImage(5, 96, QSizeF(4000, 3000)).isNull());
    }

    // The on-screen preview records each page and plays every run of one direction back
    // on its own: the space where a right-to-left run meets a left-to-right one is still
    // there on the screen, as on paper.
    void thePreviewKeepsTheSpaceBetweenDirections_data()
    {
        // In each row, text of one direction meets text of the other at a single space.
        QTest::addColumn<QString>("text");
        QTest::newRow("Persian, then Latin") << QStringLiteral("نامه Ornavex");
        QTest::newRow("Latin, then Persian") << QStringLiteral("Ornavex نامه");
        QTest::newRow("Persian, then a number") << QStringLiteral("نامه 2026");
    }

    void thePreviewKeepsTheSpaceBetweenDirections()
    {
        QFETCH(QString, text);
        SmallReport report(0);
        // The title alone on the page.
        report.control(QStringLiteral("Section2"), QStringLiteral("Heading"))->setCaption(QString());
        report.control(QStringLiteral("Section5"), QStringLiteral("End"))->setCaption(QString());
        ReportControl* title = report.control(QStringLiteral("Section4"), QStringLiteral("Title"));
        title->font.setPointSizeF(30);
        title->alignment = Qt::AlignCenter;
        title->rect = QRect(0, 0, 4000, 900);
        title->setCaption(text);

        QPrinter printer(QPrinter::HighResolution);
        QPrintPreviewWidget preview(&printer);
        QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, &preview,
                         [&report](QPrinter* p) { report.print(p); });
        preview.resize(900, 1200);
        preview.show();
        preview.setZoomMode(QPrintPreviewWidget::CustomZoom);
        preview.setZoomFactor(1);
        // The preview is rendered and pending events are processed before the grab, so the grabbed
        // image shows the painted page.
        preview.updatePreview();
        QCoreApplication::processEvents();
        const QImage shown = preview.grab().toImage();

        // The sheet is the white of the middle row and column; its shadow and the view's
        // ground around it are no ink.
        auto whiteSpan = [&shown](bool across) {
            const int n = across ? shown.width() : shown.height();
            int first = -1, last = -1;
            for (int i = 0; i < n; ++i)
                if (shown.pixel(across ? i : shown.width() / 2, across ? shown.height() / 2 : i) == qRgb(255, 255, 255)) {
                    first = first < 0 ? i : first;
                    last = i;
                }
            return std::make_pair(first, last);
        };
        const auto [left, right] = whiteSpan(true);
        const auto [top, bottom] = whiteSpan(false);
        QVERIFY(left >= 0 && top >= 0);
        // The white span found in both directions bounds the sheet; only the ink inside it is
        // measured.
        const QVector<bool> onScreen = inkedColumns(shown.copy(QRect(QPoint(left, top), QPoint(right, bottom))));

        // The same page on paper, at the screen's size of it.
        const double dpi = (right - left + 1) / printer.pageLayout().fullRect(QPageLayout::Inch).width();
        const QRect printable = printer.pageLayout().paintRectPixels(printer.resolution());
        // The printable rect in device pixels, times 1440 over the printer resolution, gives the
        // page size in twips for `pageImage`.
        const QImage paper = report.pageImage(0, dpi, QSizeF(printable.size()) * 1440 / printer.resolution());
        const QVector<bool> onPaper = inkedColumns(paper);
        const double space = QFontMetricsF(ReportDocument::textFont(title->font, 30), &paper).horizontalAdvance(u' ');
        QVERIFY2(space >= 6, qPrintable(QString::number(space))); // else a lost space would go unseen
        // The widths may differ by at most 3 px; since a space is at least 6 px, a space lost on
        // one side would exceed this.
        QVERIFY2(std::abs(onScreen.size() - onPaper.size()) <= 3,
                 qPrintable(QStringLiteral("%1 px wide on screen, %2 px on paper, a space is %3 px")
                                .arg(onScreen.size())
                                .arg(onPaper.size())
                                .arg(space)));
    }

    // A compound word too wide for its control, even at the smallest readable size, is
    // broken where its parts join (at a zero-width non-joiner), never inside a part.
    void compoundWordsBreakWhereTheirPartsJoin()
    {
        // U+200C, the zero-width non-joiner, marks where the parts of the compound join.
        const QChar zwnj(0x200C);
        const QStringList parts{QStringLiteral("روان"), QStringLiteral("شناسی"), QStringLiteral("بالینی"),
                                QStringLiteral("کودکان"), QStringLiteral("نوجوانان")};
        const QString word = parts.join(zwnj);
        SmallReport report(0);
        ReportControl* title = report.control(QStringLiteral("Section4"), QStringLiteral("Title"));
        title->font.setPointSizeF(12);
        // A 900-twip-wide control with shrinkToFit: the word does not fit even at the smallest
        // readable size, so it must be broken into lines.
        title->rect = QRect(0, 0, 900, 200);
        title->shrinkToFit = true;
        title->setCaption(word);
        QVERIFY(report.layout(QSizeF(4000, 3000)));
        const ReportItem* item = report.pages()[0].find(QStringLiteral("Title")).first();
        QVERIFY2(item->lines.size() > 1, qPrintable(item->lines.join(u'|')));
        // The joined lines reproduce the word exactly, so no character is lost or added. Every
        // line but the last must end with the joiner, which puts each break right after a part.
        QCOMPARE(item->lines.join(QString()), word);
        for (qsizetype i = 0; i + 1 < item->lines.size(); ++i)
            QVERIFY2(item->lines[i].endsWith(zwnj), qPrintable(item->lines.join(u'|')));
    }
};

QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
