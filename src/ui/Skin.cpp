/*
 * Turns a palette text into the program's style sheet. styleSheetFromPalette checks the magic
 * first line, reads each entry line into a paint (colours or gradient stops) or a size, and
 * requires the first seven entries. It then derives every missing entry from those given, choosing
 * text colours by contrast. Finally it replaces each ${name} in kStyleTemplate with the entry's
 * CSS text. apply picks the skin file through a theme-number table and sets the resulting sheet on
 * a window.
 */
#include "Skin.h"

#include "SkinTemplate.h"
#include "data/TextNumber.h"

#include <QColor>
#include <QFile>
#include <QStringDecoder>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cmath>

namespace {
// Every palette starts with this, so that any other file is never read as a skin.
const QByteArray kPaletteMagic = "Pelimora palette";
// loadStyleSheet refuses any larger file before reading it.
const qint64 kMaxPaletteSize = 64 * 1024;

// A background: one colour, or a vertical gradient of colours at positions 0..1.
struct Paint
{
    // The stops run from top to bottom. A paint with one stop is a plain colour.
    QList<QPair<double, QColor>> stops;

    static Paint of(const QColor& c) { return Paint{{{0.0, c}}}; }
    // The bottom stop stands for the whole paint wherever a single colour is needed. The paint
    // must have at least one stop.
    QColor last() const { return stops.last().second; }
    QList<QColor> colours() const
    {
        QList<QColor> list;
        for (const auto& s : stops)
            list << s.second;
        return list;
    }
    // Changes every stop's colour and keeps its position. This is how hover and pressed are made
    // from button.
    Paint map(QColor (*fn)(const QColor&)) const
    {
        Paint p = *this;
        for (auto& s : p.stops)
            s.second = fn(s.second);
        return p;
    }
    // One stop gives "#RRGGBB" in upper case. Stops at 0 and 1 give a vertical qlineargradient
    // with "stop:0 …, stop:1 …".
    QString css() const
    {
        if (stops.size() == 1)
            return stops.first().second.name().toUpper();
        QStringList parts;
        for (const auto& s : stops)
            parts << QStringLiteral("stop:%1 %2").arg(QString::number(s.first), s.second.name().toUpper());
        return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, %1)").arg(parts.join(QStringLiteral(", ")));
    }
};

// Colour takes one colour, Gradient takes one or more colours, and Size takes a whole number.
enum class Kind { Colour, Gradient, Size };

struct Entry
{
    const char* name;
    Kind kind;
};

// The names a palette may give. The first seven must be given.
const Entry kEntries[] = {
    {"window", Kind::Colour},     {"text", Kind::Colour},        {"panel", Kind::Gradient},
    {"line", Kind::Colour},       {"accent", Kind::Colour},      {"button", Kind::Gradient},
    {"field", Kind::Colour},      {"corners", Kind::Size},       {"buttonCorners", Kind::Size},
    {"fieldCorners", Kind::Size}, {"checkCorners", Kind::Size},  {"barCorners", Kind::Size},
    {"buttonBorderWidth", Kind::Size}, {"accentText", Kind::Colour}, {"title", Kind::Colour},
    {"dim", Kind::Colour},        {"buttonText", Kind::Colour},  {"buttonBorder", Kind::Colour},
    {"focus", Kind::Colour},      {"hover", Kind::Gradient},     {"hoverText", Kind::Colour},
    {"pressed", Kind::Gradient},  {"pressedText", Kind::Colour}, {"disabled", Kind::Colour},
    {"fieldText", Kind::Colour},  {"fieldBorder", Kind::Colour}, {"fieldFocus", Kind::Colour},
    {"readOnly", Kind::Colour},   {"readOnlyText", Kind::Colour}, {"alternate", Kind::Colour},
    {"grid", Kind::Colour},       {"header", Kind::Gradient},    {"headerText", Kind::Colour},
    {"check", Kind::Colour},      {"chunk", Kind::Gradient},     {"tip", Kind::Gradient},
    {"tipText", Kind::Colour},    {"tipBorder", Kind::Colour},
};
// The required entries are the first kRequired rows of kEntries, so the table's order decides
// which entries a palette must give.
const int kRequired = 7;

// Relative luminance in the sRGB model: each channel is made linear, then the channels are
// weighted. Black gives 0 and white gives 1.
double luminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour's luminance over the darker one's, each plus 0.05. For black on white
    // this is 1.05 / 0.05 = 21. For the same colour twice it is 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The first candidate that reads well (4.5:1) on every background, else black or
// white, whichever reads better.
QColor readable(const QList<QColor>& backgrounds, QList<QColor> candidates)
{
    // Black and white go last, so a palette's own colours are preferred whenever one of them
    // reaches 4.5:1.
    candidates << QColor(Qt::black) << QColor(Qt::white);
    QColor best;
    double bestWorst = -1;
    for (const QColor& c : candidates) {
        // Each candidate is judged by its weakest contrast over all the backgrounds, because text
        // may lie on any of them.
        double worst = 1e9;
        for (const QColor& b : backgrounds)
            worst = std::min(worst, contrast(c, b));
        if (worst >= 4.5)
            return c;
        if (worst > bestWorst) {
            bestWorst = worst;
            best = c;
        }
    }
    // When no candidate reaches 4.5:1, the one whose worst contrast is highest wins.
    return best;
}

QColor mix(const QColor& a, const QColor& b, double t) // t = share of b
{
    // Each channel moves from a toward b by t. For example, t = 0.3 with black as a and white as b
    // gives channels of 0.3.
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// 110 makes the colour 10% lighter, and darker(120) divides its brightness by 1.2.
QColor lighter(const QColor& c) { return c.lighter(110); }
QColor darker(const QColor& c) { return c.darker(120); }

bool readColour(const QString& text, QColor* colour)
{
    // Only the exact form #RRGGBB is accepted. Names such as "red" and short forms such as "#abc"
    // are refused.
    if (text.size() != 7 || text[0] != u'#')
        return false;
    for (qsizetype i = 1; i < 7; ++i)
        if (!isxdigit(text[i].unicode()) || text[i].unicode() > 127)
            return false;
    *colour = QColor::fromString(text);
    return colour->isValid();
}

// One colour, or several colours (each with an optional @position) from top to bottom.
bool readPaint(const QStringList& words, bool gradientAllowed, Paint* paint, QString* why)
{
    // At most eight colours are allowed, and more than one only where the entry allows a gradient.
    if (words.isEmpty() || words.size() > 8 || (words.size() > 1 && !gradientAllowed)) {
        *why = words.isEmpty() ? QStringLiteral("no colour") : QStringLiteral("one colour expected");
        return false;
    }
    paint->stops.clear();
    const int n = int(words.size());
    double previous = 0;
    for (int i = 0; i < n; ++i) {
        const QString& w = words[i];
        const int at = int(w.indexOf(u'@'));
        QColor c;
        if (!readColour(at < 0 ? w : w.left(at), &c)) {
            *why = QStringLiteral("not a colour: ") + w;
            return false;
        }
        // Colours without @ are spread evenly. With three colours the positions are 0, 0.5 and 1.
        double position = n == 1 ? 0.0 : double(i) / (n - 1);
        if (at >= 0) {
            bool ok = false;
            position = w.mid(at + 1).toDouble(&ok);
            if (n == 1 || !ok || !(position >= 0.0 && position <= 1.0) || position < previous) {
                *why = QStringLiteral("not a position in order between 0 and 1: ") + w;
                return false;
            }
        }
        previous = position;
        paint->stops << qMakePair(position, c);
    }
    return true;
}

bool readSize(const QStringList& words, const QString& name, int* size, QString* why)
{
    bool ok = words.size() == 1;
    int value = 0;
    // The words "square" (0) and "round" (6) are accepted only for corners.
    if (ok && name == QLatin1String("corners") && words[0] == QLatin1String("square"))
        value = 0;
    else if (ok && name == QLatin1String("corners") && words[0] == QLatin1String("round"))
        value = 6;
    else if (ok)
        value = words[0].toInt(&ok);
    // buttonBorderWidth must be 1 to 4. Every other size must be 0 to 40.
    const int most = name == QLatin1String("buttonBorderWidth") ? 4 : 40;
    if (!ok || value < 0 || value > most || (name == QLatin1String("buttonBorderWidth") && value < 1)) {
        *why = QStringLiteral("a whole number up to %1 expected").arg(most);
        return false;
    }
    *size = value;
    return true;
}
} // namespace

const Skin::Table& Skin::standardTable()
{
    static const Table table{
        {1, QStringLiteral("chizh.skn")},     {2, QStringLiteral("Green.skn")},   {3, QStringLiteral("galaxy.skn")},
        {4, QStringLiteral("_temp.skn")},     {5, QStringLiteral("B-Studio.skn")}, {6, QStringLiteral("Mac.skn")},
        {7, QStringLiteral("O-Universe.skn")}, {8, QStringLiteral("metallic.skn")}, {9, QStringLiteral("Paper.skn")},
        {10, QStringLiteral("winaqua.skn")},  {11, QStringLiteral("office2007.skn")},
    };
    return table;
}

const Skin::Table& Skin::updateTable()
{
    // This is a copy of the standard table in which 7 names another file and 12 and 13 are added.
    static const Table table = [] {
        Table t = standardTable();
        t[7] = QStringLiteral("TopSecret.skn");
        t[12] = QStringLiteral("OrionNext.skn");
        t[13] = QStringLiteral("Retro.skn");
        return t;
    }();
    return table;
}

int Skin::themeNumber(const QString& thText, const Table& table)
{
    long long n = 0;
    // A number outside 1..1000, or one the table does not list, selects no skin.
    if (!leadingWholeNumber(thText, &n) || n < 1 || n > 1000 || !table.contains(int(n)))
        return 0;
    return int(n);
}

QString Skin::loadStyleSheet(const QString& fileName)
{
    QFile file(fileName);
    // A file that cannot be opened or is too large gives an empty text, and no reason is reported.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPaletteSize)
        return {};
    return styleSheetFromPalette(file.readAll());
}

QString Skin::styleSheetFromPalette(const QByteArray& palette, QString* error)
{
    auto fail = [error](int line, const QString& why) {
        if (error)
            *error = line ? QStringLiteral("line %1: %2").arg(line).arg(why) : why;
        return QString();
    };
    if (!palette.startsWith(kPaletteMagic))
        return fail(1, QStringLiteral("not a palette of this program"));
    // A NUL byte makes the data count as not being text.
    if (palette.contains('\0'))
        return fail(0, QStringLiteral("not text"));
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(palette);
    if (decode.hasError())
        return fail(0, QStringLiteral("not UTF-8"));

    const QStringList lines = text.split(u'\n');
    const QString heading = lines.first().trimmed();
    if (heading.contains(QLatin1String("*/")) || heading.contains(QLatin1String("/*")))
        return fail(1, QStringLiteral("the first line may not hold a comment mark"));

    QMap<QString, Paint> paints;
    QMap<QString, int> sizes;
    for (int i = 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // simplified() collapses runs of spaces and tabs, so the first word is the name and the
        // rest are its value.
        QStringList words = line.simplified().split(u' ');
        const QString name = words.takeFirst();
        const Entry* entry = nullptr;
        for (const Entry& e : kEntries)
            if (name == QLatin1String(e.name))
                entry = &e;
        if (!entry)
            return fail(i + 1, QStringLiteral("unknown name ") + name);
        // An entry given twice is an error.
        if (paints.contains(name) || sizes.contains(name))
            return fail(i + 1, name + QStringLiteral(" given twice"));
        QString why;
        if (entry->kind == Kind::Size) {
            int size = 0;
            if (!readSize(words, name, &size, &why))
                return fail(i + 1, name + QStringLiteral(": ") + why);
            sizes[name] = size;
        } else {
            Paint paint;
            if (!readPaint(words, entry->kind == Kind::Gradient, &paint, &why))
                return fail(i + 1, name + QStringLiteral(": ") + why);
            paints[name] = paint;
        }
    }
    for (int k = 0; k < kRequired; ++k)
        if (!paints.contains(QLatin1String(kEntries[k].name)))
            return fail(0, QStringLiteral("no colour for ") + QLatin1String(kEntries[k].name));

    // What the palette leaves out is made from what it gives.
    auto colour = [&](const char* name) { return paints.value(QLatin1String(name)).last(); };
    auto all = [&](const char* name) { return paints.value(QLatin1String(name)).colours(); };
    auto fallback = [&](const char* name, const Paint& value) {
        if (!paints.contains(QLatin1String(name)))
            paints[QLatin1String(name)] = value;
    };
    auto fallbackSize = [&](const char* name, int value) {
        if (!sizes.contains(QLatin1String(name)))
            sizes[QLatin1String(name)] = value;
    };
    fallbackSize("corners", 6);
    const int corners = sizes.value(QStringLiteral("corners"));
    fallbackSize("buttonCorners", corners);
    // With corners 6 the derived sizes are buttonCorners 6, fieldCorners 3, checkCorners 2 and
    // barCorners max(3 − 1, 1) = 2. With corners 0 every derived size is 0.
    fallbackSize("fieldCorners", corners / 2);
    fallbackSize("checkCorners", corners ? 2 : 0);
    fallbackSize("barCorners", std::max(sizes.value(QStringLiteral("fieldCorners")) - 1, corners ? 1 : 0));
    fallbackSize("buttonBorderWidth", 1);

    // Text with no background of its own may lie on the window or on a panel, so it is chosen
    // against every colour of both.
    const QList<QColor> surfaces = all("window") + all("panel");
    fallback("accentText", Paint::of(readable(all("accent"), {colour("text"), colour("window")})));
    fallback("title", Paint::of(readable(surfaces, {colour("accent"), colour("text")})));
    fallback("disabled", Paint::of(colour("window")));
    fallback("dim", Paint::of(readable(surfaces + all("disabled"), {mix(colour("text"), colour("window"), 0.3),
                                                                     colour("text")})));
    fallback("buttonText", Paint::of(readable(all("button"), {colour("text"), colour("window")})));
    fallback("buttonBorder", Paint::of(colour("line")));
    fallback("focus", Paint::of(colour("accent")));
    // When button is a gradient, hover and pressed keep its stops with lighter or darker colours.
    fallback("hover", paints.value(QStringLiteral("button")).map(lighter));
    fallback("hoverText", Paint::of(readable(all("hover"), {colour("buttonText"), colour("text"), colour("window")})));
    fallback("pressed", paints.value(QStringLiteral("button")).map(darker));
    fallback("pressedText", Paint::of(readable(all("pressed"), {colour("buttonText"), colour("text"), colour("window")})));
    fallback("fieldText", Paint::of(readable(all("field"), {colour("text")})));
    fallback("fieldBorder", Paint::of(colour("line")));
    fallback("fieldFocus", Paint::of(colour("field")));
    fallback("readOnly", Paint::of(mix(colour("field"), colour("window"), 0.5)));
    fallback("readOnlyText", Paint::of(readable(all("readOnly"), {colour("fieldText"), colour("text")})));
    fallback("alternate", Paint::of(mix(colour("field"), colour("window"), 0.35)));
    fallback("grid", Paint::of(colour("fieldBorder")));
    fallback("header", paints.value(QStringLiteral("panel")));
    fallback("headerText", Paint::of(readable(all("header"), {colour("fieldText"), colour("text")})));
    fallback("check", Paint::of(colour("accent")));
    if (!paints.contains(QStringLiteral("chunk"))) {
        // Light enough under the progress text, still the accent's hue.
        QList<QColor> shades;
        // These are shades of the accent mixed toward the field by 50% up to 90%. The first one on
        // which fieldText reads at 4.5:1 is taken.
        for (double t : {0.5, 0.65, 0.8, 0.9})
            shades << mix(colour("accent"), colour("field"), t);
        paints[QStringLiteral("chunk")] = Paint::of(readable({colour("fieldText")}, shades));
    }
    fallback("tip", Paint::of(colour("text")));
    fallback("tipText", Paint::of(readable(all("tip"), {colour("window")})));
    fallback("tipBorder", Paint::of(colour("text")));

    QMap<QString, QString> values;
    // Every paint becomes its CSS text and every size becomes a pixel count, such as "6px".
    for (auto it = paints.cbegin(); it != paints.cend(); ++it)
        values[it.key()] = it.value().css();
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
        values[it.key()] = QString::number(it.value()) + QStringLiteral("px");
    // headerBase is the header's bottom colour as a plain colour, for the header view behind its
    // sections.
    values[QStringLiteral("headerBase")] = colour("header").name().toUpper();
    // The checked option button becomes a dot of the check colour out to radius 0.55, ringed by
    // the field colour from 0.65 outward.
    values[QStringLiteral("radio")] =
        QStringLiteral("qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0 %1, stop:0.55 %1, "
                       "stop:0.65 %2, stop:1 %2)")
            .arg(colour("check").name().toUpper(), colour("field").name().toUpper());

    QString sheet = QStringLiteral("/* Pelimora skin %1 */\n\n").arg(heading.mid(kPaletteMagic.size()).trimmed());
    const QString style = QString::fromUtf8(kStyleTemplate);
    qsizetype pos = 0;
    // Each ${name} in the template is replaced by its value, and the text between placeholders is
    // copied unchanged. pos marks the end of the last placeholder.
    for (qsizetype open = style.indexOf(QLatin1String("${")); open >= 0; open = style.indexOf(QLatin1String("${"), pos)) {
        const qsizetype close = style.indexOf(u'}', open);
        const QString name = style.mid(open + 2, close - open - 2);
        // The check works only in debug builds; a name missing from values is otherwise filled
        // with an empty text.
        Q_ASSERT_X(close > open && values.contains(name), "Skin", "the style template names an unknown palette entry");
        sheet += QStringView(style).mid(pos, open - pos);
        sheet += values.value(name);
        pos = close + 1;
    }
    // The text after the last placeholder.
    sheet += QStringView(style).mid(pos);
    return sheet;
}

QString Skin::apply(QWidget* window, const QString& thText, const Table& table)
{
    const int n = themeNumber(thText, table);
    const QString file = n ? table.value(n) : QString();
    const QString sheet = file.isEmpty() ? QString() : loadStyleSheet(file);
    // The sheet is set even when it is empty, so a window that no longer selects a skin loses its
    // earlier one.
    window->setStyleSheet(sheet);
    // The skinFile property records which file styled the window, or an empty text for the plain
    // look.
    window->setProperty("skinFile", sheet.isEmpty() ? QString() : file);
    return sheet.isEmpty() ? QString() : file;
}
