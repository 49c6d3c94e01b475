#include "ReportEngine.h"

#include <QAbstractItemModel>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextLayout>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <algorithm>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTwipsPerInch = 1440.0;
// A text is fitted into this share of its control's width, so that the rounding of
// a screen's or a printer's pixels never pushes it over the edge.
constexpr double kFitShare = 0.97;
// No text that shrinks to fit is set below this size.
constexpr double kReadablePoints = 7.0;

// Texts are measured on a device of 1440 dots per inch: one dot is one twip.
const QPaintDevice* measuringDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(kTwipsPerInch / 0.0254));
        image.setDotsPerMeterY(qRound(kTwipsPerInch / 0.0254));
        return image;
    }();
    return &device;
}

// A picture (the on-screen preview records each page into one) keeps every run of one
// direction as a piece of its own and plays it back left to right: a space at the edge
// of a right-to-left run would move to the run's other end, and "پرسش نامه Ornavex" would
// show as "پرسش نامهOrnavex" beside a PDF that is right. Between two right-to-left marks
// such a space lies inside its run and keeps its place; the marks draw nothing.
QString spacesKeptInRuns(const QString& text)
{
    auto rightToLeft = [](QChar c) { return c.direction() == QChar::DirR || c.direction() == QChar::DirAL; };
    if (std::none_of(text.begin(), text.end(), rightToLeft))
        return text;
    const QChar mark(0x200F);
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size();) {
        if (!text[i].isSpace()) {
            out += text[i++];
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text[end].isSpace())
            ++end;
        const bool edge = (i > 0 && rightToLeft(text[i - 1])) || (end < text.size() && rightToLeft(text[end]));
        if (edge)
            out += mark;
        out += QStringView(text).sliced(i, end - i);
        if (edge)
            out += mark;
        i = end;
    }
    return out;
}

const char* const kSectionNames[] = {"Section1", "Section2", "Section3", "Section4", "Section5"};
enum SectionIndex
{
    Detail,
    PageHeader,
    PageFooter,
    ReportHeader,
    ReportFooter
};
} // namespace

// ---- sections and records ----

ReportControl& ReportSection::add(ReportControl control)
{
    m_controls.push_back(std::make_unique<ReportControl>(std::move(control)));
    return *m_controls.back();
}

ReportControl* ReportSection::control(const QString& name) const
{
    for (const auto& c : m_controls)
        if (c->name.compare(name, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

ReportRecords ReportRecords::fromModel(QAbstractItemModel* model)
{
    ReportRecords records;
    if (!model)
        return records;
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    const int columns = model->columnCount();
    const auto* query = qobject_cast<const QSqlQueryModel*>(model);
    const QSqlRecord fields = query ? query->record() : QSqlRecord();
    for (int c = 0; c < columns; ++c)
        records.m_columns << (query ? fields.fieldName(c) : model->headerData(c, Qt::Horizontal).toString());
    const int rows = model->rowCount();
    records.m_rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QVector<QVariant> values(columns);
        for (int c = 0; c < columns; ++c)
            values[c] = model->data(model->index(r, c), Qt::EditRole);
        records.m_rows.push_back(std::move(values));
    }
    return records;
}

int ReportRecords::columnIndex(const QString& name) const
{
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void ReportRecords::addRow(QVector<QVariant> values)
{
    values.resize(m_columns.size());
    m_rows.push_back(std::move(values));
}

QVariant ReportRecords::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_rows[row].size())
        return {};
    return m_rows[row][column];
}

// ---- pages ----

QStringList ReportPage::texts() const
{
    QStringList out;
    for (const ReportItem& item : items)
        if (item.kind == ReportItem::Kind::Text)
            out << item.text;
    return out;
}

QVector<const ReportItem*> ReportPage::find(const QString& control, const QString& section) const
{
    QVector<const ReportItem*> out;
    for (const ReportItem& item : items)
        if (item.control.compare(control, Qt::CaseInsensitive) == 0 &&
            (section.isEmpty() || item.section.compare(section, Qt::CaseInsensitive) == 0))
            out << &item;
    return out;
}

QString ReportPage::text(const QString& control, const QString& section) const
{
    const auto found = find(control, section);
    return found.isEmpty() ? QString() : found.first()->text;
}

int ReportPage::count(const QString& section) const
{
    // Every placed band leaves one marker item, even a band without controls.
    int n = 0;
    for (const ReportItem& item : items)
        if (item.control.isEmpty() && item.section == section)
            ++n;
    return n;
}

// ---- the document ----

ReportDocument::ReportDocument(QString name, int widthTwips) : m_name(std::move(name)), m_width(widthTwips)
{
    for (const char* s : kSectionNames)
        m_sections.push_back(std::make_unique<ReportSection>(QString::fromLatin1(s), 0));
}

ReportDocument::~ReportDocument() = default;

ReportSection* ReportDocument::section(const QString& name) const
{
    for (const auto& s : m_sections)
        if (s->name().compare(name, Qt::CaseInsensitive) == 0)
            return s.get();
    return nullptr;
}

ReportControl* ReportDocument::control(const QString& sectionName, const QString& name) const
{
    ReportSection* s = section(sectionName);
    return s ? s->control(name) : nullptr;
}

double ReportDocument::readablePoints(double points)
{
    return std::min(points, std::max(kReadablePoints, points * 0.7));
}

QFont ReportDocument::textFont(const QFont& font, double points)
{
    QFont f(font);
    if (points > 0)
        f.setPointSizeF(points);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void ReportDocument::setText(ReportItem& item) const
{
    const ReportControl& c = *item.source;
    const double full = c.font.pointSizeF() > 0 ? c.font.pointSizeF() : 9;
    auto measure = [&](double points, double* height) {
        const QFontMetricsF metrics(textFont(c.font, points), measuringDevice());
        *height = metrics.height();
        return metrics.horizontalAdvance(item.text);
    };
    item.points = full;
    item.lines = QStringList{item.text};
    // Most texts fit at their own size: the control's metrics at that size are made once.
    auto cached = m_metrics.find(&c);
    if (cached == m_metrics.end())
        cached = m_metrics.emplace(&c, QFontMetricsF(textFont(c.font, full), measuringDevice())).first;
    item.lineHeight = cached->second.height();
    if (!c.shrinkToFit || item.text.isEmpty())
        return;
    double wide = cached->second.horizontalAdvance(item.text);
    const double room = item.rect.width() * kFitShare;
    if (wide <= room)
        return;

    // Smaller, down to a readable size.
    const double smallest = readablePoints(full);
    double points = std::max(smallest, full * room / wide);
    wide = measure(points, &item.lineHeight);
    while (wide > room && points > smallest) {
        points = std::max(smallest, points * 0.97);
        wide = measure(points, &item.lineHeight);
    }
    item.points = points;
    if (wide <= room)
        return;

    // Then onto more lines: at spaces where it can, then where a compound word joins
    // its parts (a zero-width non-joiner), inside a word only where a part is wider
    // than the whole control.
    const QChar nonJoiner(0x200C), breakHere(0x200B);
    auto wrap = [&](bool atJoiners, bool* insideWord) {
        QString text = item.text;
        if (atJoiners)
            text.replace(nonJoiner, QString(nonJoiner) + breakHere);
        QTextLayout layout(text, textFont(c.font, points), measuringDevice());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(c.direction);
        layout.setTextOption(option);
        QStringList lines;
        *insideWord = false;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room);
            const int end = line.textStart() + line.textLength();
            if (end < text.size() && !text.at(end - 1).isSpace() && text.at(end - 1) != breakHere)
                *insideWord = true;
            lines << text.mid(line.textStart(), line.textLength()).remove(breakHere).trimmed();
        }
        layout.endLayout();
        return lines;
    };
    bool insideWord = false;
    item.lines = wrap(false, &insideWord);
    if (insideWord)
        item.lines = wrap(true, &insideWord);
    item.lines.removeAll(QString());
}

bool ReportDocument::place(QVector<ReportItem>& items, const ReportSection& section, int row, int* height,
                           QString* error)
{
    items.clear();
    ReportItem marker;
    marker.kind = ReportItem::Kind::Box;
    marker.section = section.name();
    marker.rect = QRect(0, 0, m_width, section.height());
    items.push_back(marker);

    for (const auto& c : section.controls()) {
        ReportItem item;
        item.section = section.name();
        item.control = c->name;
        item.rect = c->rect;
        item.source = c.get();
        switch (c->kind) {
        case ReportControl::Kind::Label:
            item.text = c->caption;
            break;
        case ReportControl::Kind::Field: {
            QVariant value = m_records.value(row, c->dataField);
            if (c->dataFormat && !c->dataFormat->format(value, error))
                return false;
            item.text = value.isNull() ? QString() : value.toString();
            break;
        }
        case ReportControl::Kind::Line:
            item.kind = ReportItem::Kind::Line;
            break;
        case ReportControl::Kind::Box:
            item.kind = ReportItem::Kind::Box;
            break;
        case ReportControl::Kind::Picture:
            item.kind = ReportItem::Kind::Picture;
            break;
        }
        if (item.kind == ReportItem::Kind::Text)
            setText(item);
        items.push_back(std::move(item));
    }

    // A text on more lines than its control holds makes the control taller: what lies
    // below it moves down, and what spans it (the rules of its row, the band's ground,
    // a picture behind it) grows with it.
    struct Growth
    {
        int top, bottom, by;
    };
    QVector<Growth> grown;
    for (const ReportItem& item : items) {
        if (item.kind != ReportItem::Kind::Text || item.lines.size() < 2)
            continue;
        // A little over the lines' own height: printers round the font's height up to
        // their dots.
        const int need = int(std::ceil(item.lines.size() * item.lineHeight * 1.03));
        if (need > item.rect.height())
            grown.push_back({item.rect.top(), item.rect.top() + item.rect.height(), need - item.rect.height()});
    }
    // The band grows by as much as anything in it moved down or grew.
    int extra = 0;
    for (int i = 1; i < items.size() && !grown.isEmpty(); ++i) {
        QRect& r = items[i].rect;
        const int top = r.top(), bottom = r.top() + r.height();
        int shift = 0, stretch = 0;
        for (const Growth& g : grown) {
            if (top >= g.bottom)
                shift = std::max(shift, g.by);
            else if (top <= g.top && bottom >= g.bottom)
                stretch = std::max(stretch, g.by);
        }
        r.translate(0, shift);
        r.setHeight(r.height() + stretch);
        extra = std::max(extra, shift + stretch);
    }
    *height = section.height() + extra;
    items[0].rect.setHeight(*height);
    return true;
}

bool ReportDocument::layout(QSizeF printableTwips)
{
    m_pages.clear();
    m_lastError.clear();
    m_metrics.clear(); // the controls' fonts may have changed since the last production
    startProduction();

    m_scale = printableTwips.width() > 0 && printableTwips.width() < m_width ? printableTwips.width() / m_width : 1.0;
    const int pageHeight = int(printableTwips.height() / m_scale);
    const ReportSection& detail = *m_sections[Detail];
    const ReportSection& pageHeader = *m_sections[PageHeader];
    const ReportSection& pageFooter = *m_sections[PageFooter];
    const ReportSection& reportHeader = *m_sections[ReportHeader];
    const ReportSection& reportFooter = *m_sections[ReportFooter];
    const int limit = pageHeight - pageFooter.height();

    QVector<ReportPage> pages;
    ReportPage page;
    int y = 0;
    bool fresh = true; // nothing but headers on the page yet: a band that does not fit goes here anyway
    QString error;
    auto fail = [&] {
        m_lastError = error.isEmpty() ? QStringLiteral("the report could not be laid out") : error;
        return false;
    };
    auto put = [&](QVector<ReportItem>& items, int top) {
        for (ReportItem& item : items) {
            item.rect.translate(0, top);
            page.items.push_back(std::move(item));
        }
        items.clear();
    };
    QVector<ReportItem> band;
    int height = 0;
    auto finishPage = [&] {
        if (place(band, pageFooter, -1, &height, &error))
            put(band, limit);
        pages.push_back(std::move(page));
        page = ReportPage();
    };
    auto startPage = [&] {
        y = 0;
        if (!place(band, pageHeader, -1, &height, &error))
            return false;
        put(band, y);
        y += height;
        fresh = true;
        return true;
    };
    // Places a band below what the page holds, on a new page when it does not fit.
    auto add = [&](const ReportSection& section, int row) {
        QVector<ReportItem> items;
        int bandHeight = 0;
        if (!place(items, section, row, &bandHeight, &error))
            return false;
        if (!fresh && y + bandHeight > limit) {
            finishPage();
            if (!startPage())
                return false;
        }
        put(items, y);
        y += bandHeight;
        return true;
    };

    if (!place(band, reportHeader, -1, &height, &error))
        return fail();
    put(band, 0);
    y = height;
    if (!place(band, pageHeader, -1, &height, &error))
        return fail();
    put(band, y);
    y += height;

    const int rows = m_records.rowCount();
    for (int r = 0; r < rows; ++r) {
        if (!add(detail, r))
            return fail();
        fresh = false;
    }
    if (!add(reportFooter, -1))
        return fail();
    finishPage();
    m_pages = std::move(pages);
    return true;
}

void ReportDocument::drawPage(QPainter& painter, const ReportPage& page, double dpi, double printableWidth) const
{
    const double k = dpi / kTwipsPerInch * m_scale;
    const double left = std::max(0.0, (printableWidth - m_width * k) / 2);
    // Rules are whole device pixels wide, so that equal rules look equal on screen.
    auto penWidth = [&](int twips) { return std::max(1.0, std::round(twips * k)); };
    auto toDevice = [&](const QRect& r) { return QRectF(left + r.x() * k, r.y() * k, r.width() * k, r.height() * k); };

    painter.save();
    painter.setLayoutDirection(Qt::RightToLeft);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const ReportItem& item : page.items) {
        const ReportControl* c = item.source;
        if (!c)
            continue; // a band marker
        const QRectF r = toDevice(item.rect);
        switch (item.kind) {
        case ReportItem::Kind::Box:
            if (c->backColor.isValid())
                painter.fillRect(r, c->backColor);
            if (c->lineWidth > 0) {
                painter.setPen(QPen(c->foreColor, penWidth(c->lineWidth)));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(r);
            }
            break;
        case ReportItem::Kind::Line:
            painter.setPen(QPen(c->foreColor, penWidth(c->lineWidth), Qt::SolidLine, Qt::SquareCap));
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        case ReportItem::Kind::Picture:
            if (c->paint) {
                painter.save();
                c->paint(painter, r);
                painter.restore();
            }
            break;
        case ReportItem::Kind::Text: {
            if (item.text.isEmpty())
                break;
            const double points = item.points > 0 ? item.points : (c->font.pointSizeF() > 0 ? c->font.pointSizeF() : 9);
            painter.setFont(textFont(c->font, points * m_scale));
            painter.setPen(c->foreColor);
            // Qt shapes and orders the text itself: Persian runs are joined and read
            // right to left, Latin runs and digits keep their own order; the control
            // names the direction of the whole.
            painter.setLayoutDirection(c->direction);
            const int horizontal = int(c->alignment & Qt::AlignHorizontal_Mask) | Qt::AlignAbsolute;
            const int flags = Qt::TextSingleLine | Qt::TextDontClip;
            QStringList lines = item.lines.isEmpty() ? QStringList{item.text} : item.lines;
            if (painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Picture)
                for (QString& line : lines)
                    line = spacesKeptInRuns(line);
            if (lines.size() == 1) {
                painter.drawText(r, horizontal | int(c->alignment & Qt::AlignVertical_Mask) | flags, lines.first());
                break;
            }
            const double lineHeight = item.lineHeight * k;
            const double block = lineHeight * lines.size();
            double top = r.top();
            if (c->alignment & Qt::AlignVCenter)
                top = r.center().y() - block / 2;
            else if (c->alignment & Qt::AlignBottom)
                top = r.bottom() - block;
            for (int i = 0; i < lines.size(); ++i)
                painter.drawText(QRectF(r.left(), top + i * lineHeight, r.width(), lineHeight),
                                 horizontal | Qt::AlignVCenter | flags, lines[i]);
            break;
        }
        }
    }
    painter.restore();
}

bool ReportDocument::print(QPagedPaintDevice* device)
{
    if (!device)
        return false;
    // Most printers cannot print at the very edge of the sheet: every side keeps at
    // least kMinimumMarginMm, or the printer's own margin where that is larger.
    const QMarginsF margins = device->pageLayout().margins(QPageLayout::Millimeter);
    const QMarginsF wanted(std::max(margins.left(), kMinimumMarginMm), std::max(margins.top(), kMinimumMarginMm),
                           std::max(margins.right(), kMinimumMarginMm),
                           std::max(margins.bottom(), kMinimumMarginMm));
    if (wanted != margins)
        device->setPageMargins(wanted, QPageLayout::Millimeter);
    const int dpi = device->logicalDpiX();
    const QRect paintRect = device->pageLayout().paintRectPixels(dpi);
    const QSizeF printable(paintRect.width() * kTwipsPerInch / dpi, paintRect.height() * kTwipsPerInch / dpi);
    if (!layout(printable))
        return false;
    QPainter painter;
    if (!painter.begin(device)) {
        m_lastError = QStringLiteral("the printer could not be started");
        return false;
    }
    for (int i = 0; i < m_pages.size(); ++i) {
        if (i > 0 && !device->newPage()) {
            m_lastError = QStringLiteral("the printer refused a new page");
            painter.end();
            return false;
        }
        drawPage(painter, m_pages[i], dpi, paintRect.width());
    }
    if (!painter.end()) {
        m_lastError = QStringLiteral("the printer could not finish the pages");
        return false;
    }
    return true;
}

QImage ReportDocument::pageImage(int index, double dpi, QSizeF printableTwips) const
{
    if (index < 0 || index >= m_pages.size())
        return {};
    const QSize size(int(printableTwips.width() * dpi / kTwipsPerInch),
                     int(printableTwips.height() * dpi / kTwipsPerInch));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(int(dpi / 0.0254));
    image.setDotsPerMeterY(int(dpi / 0.0254));
    QPainter painter(&image);
    drawPage(painter, m_pages[index], dpi, size.width());
    return image;
}

QSizeF ReportDocument::printableArea(QSizeF paperMm, double marginMm)
{
    const double perMm = kTwipsPerInch / 25.4;
    return QSizeF((paperMm.width() - 2 * marginMm) * perMm, (paperMm.height() - 2 * marginMm) * perMm);
}
