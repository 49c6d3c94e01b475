// The skin palettes and the theme tables: every palette loads, is its own look, styles
// every kind of control, keeps its texts readable (contrast of at least 4.5:1), a new
// theme needs only a few lines, and a palette that is missing, damaged or unknown
// leaves the window's plain look.
//
// Reading the colour pairs: in each rule block, `color` lies on `background-color`
// (or `background`), `selection-color` on `selection-background-color`, and `color`
// on `alternate-background-color`. What a block leaves out comes from the same
// selector without its states (QPushButton for QPushButton:hover), then from the
// QWidget rule. A text whose background is transparent or unset lies on one of the
// skin's surfaces: the window (QWidget, QDialog, QMessageBox) or a panel (QFrame,
// QGroupBox), and is checked against every one of them. Gradients are checked stop by
// stop. A progress bar's text is also checked against its chunk.

#include "TestEnvironment.h"
#include "shell/Frm1.h"
#include "ui/Skin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <cmath>

namespace {

// Read once when the program starts; an unset variable leaves it empty, and initTestCase stops the
// run in that case before any skin is looked up.
const QString kSkinDir = qEnvironmentVariable("PELIMORA_SKIN_DIR");

// Joins the file names of both tables, drops duplicates so a file shared by both is tested once,
// and sorts them so the data rows come in a stable order. For example, the tables share ten files
// and the update table has three of its own (7, 12, 13), giving the 14 that initTestCase expects.
QStringList allSkinFiles()
{
    QStringList files = Skin::standardTable().values() + Skin::updateTable().values();
    files.removeDuplicates();
    files.sort();
    return files;
}

QString skinPath(const QString& file)
{
    return QDir(kSkinDir).filePath(file);
}

using Properties = QMap<QString, QString>; // property -> value, the last one given wins

// Selector (as written, states included) -> its properties, merged over the sheet.
struct Sheet
{
    // Keyed by the simplified selector text; each selector of a comma group gets its own copy of
    // the block's properties.
    QMap<QString, Properties> rules;
    // Every shape problem found while parsing; the tests require this list to be empty.
    QStringList errors;
};

// The match is non-greedy and spans line breaks, so each comment is removed on its own. This runs
// before braces are scanned so that a brace inside a comment does not open or close a rule.
QString withoutComments(QString text)
{
    static const QRegularExpression comment(QStringLiteral("/\\*.*?\\*/"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return text.remove(comment);
}

// Splits only where the separator stands outside round and square brackets, so the commas inside
// rgb(...), qlineargradient(...) or an attribute selector stay in one part. A trailing empty part
// is dropped, but an empty part in the middle is kept: "a;;b" gives three parts, and parse reports
// the empty one as a bad declaration.
QStringList splitOutside(const QString& text, QChar separator)
{
    QStringList parts;
    int depth = 0;
    QString current;
    for (QChar c : text) {
        if (c == u'(' || c == u'[')
            ++depth;
        else if (c == u')' || c == u']')
            --depth;
        if (c == separator && depth == 0) {
            parts << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.trimmed().isEmpty())
        parts << current.trimmed();
    return parts;
}

// Walks the sheet one rule at a time: the selector text runs from the end of the previous rule to
// the next '{', and the body runs to the first '}' after it. Problems are collected rather than
// thrown, so one pass reports all of them.
Sheet parse(const QString& styleSheet)
{
    Sheet sheet;
    const QString text = withoutComments(styleSheet);
    int pos = 0;
    while (true) {
        const int open = text.indexOf(u'{', pos);
        // No '{' is left, so any non-blank text is a rule cut off before its brace.
        if (open < 0) {
            if (!text.mid(pos).trimmed().isEmpty())
                sheet.errors << QStringLiteral("text after the last rule: ") + text.mid(pos).trimmed().left(40);
            break;
        }
        const int close = text.indexOf(u'}', open);
        if (close < 0) {
            sheet.errors << QStringLiteral("unclosed rule: ") + text.mid(pos, open - pos).trimmed();
            break;
        }
        // Qt's own parser drops what it cannot read without a word, so the skins are
        // held to plain selectors and declarations here.
        static const QRegularExpression selectorShape(QStringLiteral("^[A-Za-z*][A-Za-z0-9_:!#.\\-\\[\\]=\" >]*$"));
        static const QRegularExpression propertyShape(QStringLiteral("^[a-z-]+$"));
        const QString body = text.mid(open + 1, close - open - 1);
        // A '{' inside the body means the previous rule was never closed and this body has
        // swallowed the next rule's selector.
        if (body.contains(u'{'))
            sheet.errors << QStringLiteral("rule not closed before the next one: ") + text.mid(pos, open - pos).trimmed();
        const QStringList selectors = splitOutside(text.mid(pos, open - pos), u',');
        if (selectors.isEmpty())
            sheet.errors << QStringLiteral("rule without a selector");
        for (const QString& selector : selectors)
            if (!selectorShape.match(selector.simplified()).hasMatch())
                sheet.errors << QStringLiteral("bad selector: ") + selector;
        Properties props;
        // Each declaration needs a lowercase name before its first colon and a value after it;
        // otherwise it is reported and skipped. Only the first colon splits, so a value that
        // itself holds colons, such as "stop:0", stays whole.
        for (const QString& declaration : splitOutside(body, u';')) {
            const int colon = declaration.indexOf(u':');
            if (colon <= 0 || !propertyShape.match(declaration.left(colon).trimmed()).hasMatch() ||
                declaration.mid(colon + 1).trimmed().isEmpty()) {
                sheet.errors << QStringLiteral("bad declaration: ") + declaration;
                continue;
            }
            props[declaration.left(colon).trimmed().toLower()] = declaration.mid(colon + 1).trimmed();
        }
        // Properties are merged one by one, so a later block for the same selector replaces only
        // the properties it names and keeps the rest.
        for (const QString& selector : selectors) {
            QString key = selector.simplified();
            for (auto it = props.cbegin(); it != props.cend(); ++it)
                sheet.rules[key][it.key()] = it.value();
        }
        // Scanning resumes after the closing brace, so the next selector starts there.
        pos = close + 1;
    }
    return sheet;
}

// The selector without its states and attributes: "QPushButton:hover" -> "QPushButton",
// "QRadioButton::indicator:checked" -> "QRadioButton::indicator".
QString baseSelector(const QString& selector)
{
    // A state is a single colon and an optional '!' followed by a name; the lookbehind skips the
    // second colon of "::", and the first colon of "::" is followed by a colon rather than a
    // letter, so subcontrols survive. "QLineEdit:!read-only" becomes "QLineEdit", and a descendant
    // selector such as "QComboBox QAbstractItemView" is left as it is.
    static const QRegularExpression attribute(QStringLiteral("\\[[^\\]]*\\]"));
    static const QRegularExpression state(QStringLiteral("(?<!:):!?[A-Za-z-]+"));
    QString base = selector;
    base.remove(attribute);
    base.remove(state);
    return base;
}

// Returns the name after the first "::", without any states: "QProgressBar::chunk:horizontal"
// gives "chunk". It returns empty when there is no subcontrol.
QString subControl(const QString& selector)
{
    const int at = selector.indexOf(QStringLiteral("::"));
    if (at < 0)
        return {};
    static const QRegularExpression name(QStringLiteral("::([A-Za-z-]+)"));
    return name.match(selector).captured(1);
}

struct Colours
{
    // Set only for "transparent" or "none"; the colour list is then empty.
    bool transparent = false;
    QList<QColor> colours;
    // Holds the last problem seen; a value can yield colours and an error at the same time.
    QString error;
};

// The colours of a value: one colour, or every stop of a gradient.
Colours coloursOf(const QString& value)
{
    Colours result;
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("transparent") || v == QLatin1String("none")) {
        result.transparent = true;
        return result;
    }
    static const QRegularExpression colour(
        QStringLiteral("#[0-9a-f]{6}\\b|#[0-9a-f]{3}\\b|rgba?\\([^)]*\\)"));
    auto it = colour.globalMatch(v);
    while (it.hasNext()) {
        const QString c = it.next().captured(0);
        if (c.startsWith(QLatin1String("rgb"))) {
            const QStringList parts = c.mid(c.indexOf(u'(') + 1).chopped(1).split(u',');
            if (parts.size() < 3) {
                result.error = QStringLiteral("cannot read ") + c;
                continue;
            }
            // The colour is still added with its alpha dropped, but the error makes the caller
            // report it, because its contrast depends on what shows through.
            if (parts.size() == 4 && parts[3].trimmed().toDouble() < 1.0)
                result.error = QStringLiteral("translucent colours cannot be judged: ") + c;
            result.colours << QColor(parts[0].trimmed().toInt(), parts[1].trimmed().toInt(), parts[2].trimmed().toInt());
        } else {
            result.colours << QColor::fromString(c);
        }
    }
    if (result.colours.isEmpty() && result.error.isEmpty())
        result.error = QStringLiteral("no colour I can read in ") + value;
    return result;
}

// This is the relative luminance of WCAG: each sRGB channel is linearised and the channels are
// weighted toward green. White gives 1.0 and black gives 0.
double luminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The ratio is symmetric and runs from 1 to 21. For example, white on black gives (1 + 0.05) / (0
// + 0.05) = 21. The 4.5 used below is the WCAG minimum for normal text.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Holds a reference to the sheet, so it must not outlive it; the tests build it and call
// failures() in one expression.
class ContrastCheck
{
public:
    // Gathers the surfaces that unset or transparent backgrounds fall back to: the own
    // background-color and background of the five window and panel selectors. Each stop of a
    // gradient counts. A transparent value adds nothing, and a skin with no surface at all fails
    // outright.
    explicit ContrastCheck(const Sheet& sheet) : m_sheet(sheet)
    {
        for (const char* s : {"QWidget", "QDialog", "QMessageBox", "QFrame", "QGroupBox"}) {
            const QString selector = QString::fromLatin1(s);
            for (const char* p : {"background-color", "background"}) {
                const QString value = own(selector, QString::fromLatin1(p));
                if (!value.isEmpty()) {
                    const Colours c = coloursOf(value);
                    m_surfaces += c.colours;
                    if (!c.error.isEmpty())
                        m_failures << selector + QStringLiteral(": ") + c.error;
                }
            }
        }
        if (m_surfaces.isEmpty())
            m_failures << QStringLiteral("the skin gives the window no background");
    }

    // Each call checks every rule again and adds to the same list, so the tests call it once per
    // object.
    QStringList failures()
    {
        for (auto it = m_sheet.rules.cbegin(); it != m_sheet.rules.cend(); ++it)
            checkRule(it.key(), it.value());
        return m_failures;
    }

private:
    // Exact lookup only; it returns empty when either the selector or the property is absent.
    QString own(const QString& selector, const QString& property) const
    {
        return m_sheet.rules.value(selector).value(property);
    }

    // A property of the selector, else of its base, else of the owner of its
    // subcontrol (QGroupBox for QGroupBox::title), else of QWidget when allowed.
    QString inherited(const QString& selector, const QStringList& properties, bool fromWidget) const
    {
        QStringList chain{selector, baseSelector(selector)};
        if (!subControl(selector).isEmpty())
            chain << baseSelector(selector).section(QStringLiteral("::"), 0, 0);
        if (fromWidget)
            chain << QStringLiteral("QWidget");
        for (const QString& s : chain)
            for (const QString& p : properties) {
                const QString v = own(s, p);
                if (!v.isEmpty())
                    return v;
            }
        return {};
    }

    // Uses the rule's own background, else one inherited without going to QWidget. Then an unset
    // background is checked against every surface rather than only the window's. A transparent
    // value also falls back to the surfaces, and a gradient gives all its stops.
    QList<QColor> backgroundOf(const QString& selector, const QString& ownValue)
    {
        const QString value =
            ownValue.isEmpty() ? inherited(selector, {QStringLiteral("background-color"), QStringLiteral("background")}, false)
                               : ownValue;
        if (value.isEmpty())
            return m_surfaces;
        const Colours c = coloursOf(value);
        if (!c.error.isEmpty())
            m_failures << selector + QStringLiteral(": ") + c.error;
        return c.transparent ? m_surfaces : c.colours;
    }

    // A transparent text colour and an unreadable one are both failures. An empty colour also
    // fails, since coloursOf("") reports no colour, so a rule whose chain up to QWidget never sets
    // color is caught here. Every text colour is then paired with every background, and each pair
    // under 4.5:1 is reported with the ratio to two decimals.
    void pair(const QString& selector, const QString& what, const QString& fgValue, const QList<QColor>& backgrounds)
    {
        const Colours fg = coloursOf(fgValue);
        if (!fg.error.isEmpty() || fg.transparent) {
            m_failures << selector + QStringLiteral(": ") + (fg.transparent ? QStringLiteral("invisible text") : fg.error);
            return;
        }
        for (const QColor& f : fg.colours)
            for (const QColor& b : backgrounds) {
                const double ratio = contrast(f, b);
                if (ratio < 4.5)
                    m_failures << QStringLiteral("%1 (%2): %3 on %4 is %5:1")
                                      .arg(selector, what, f.name(), b.name())
                                      .arg(ratio, 0, 'f', 2);
            }
    }

    // The text is checked only when the rule itself sets color or a background, so a rule that
    // changes only borders is not judged again. For example, "QPushButton:hover {
    // background-color: ... }" takes its color from QPushButton:hover, then QPushButton, then
    // QWidget.
    void checkRule(const QString& selector, const Properties& props)
    {
        const QString sub = subControl(selector);
        // Subcontrols other than header sections and group titles carry no text.
        const bool carriesText = sub.isEmpty() || sub == QLatin1String("section") || sub == QLatin1String("title");
        const QString bgOwn = props.value(QStringLiteral("background-color"), props.value(QStringLiteral("background")));
        if (carriesText && (props.contains(QStringLiteral("color")) || !bgOwn.isEmpty()))
            pair(selector, QStringLiteral("text"), inherited(selector, {QStringLiteral("color")}, true),
                 backgroundOf(selector, bgOwn));
        // Alternate rows keep the normal text colour, so that colour is judged against each
        // alternate background colour.
        if (carriesText && props.contains(QStringLiteral("alternate-background-color"))) {
            const Colours alt = coloursOf(props.value(QStringLiteral("alternate-background-color")));
            pair(selector, QStringLiteral("alternate rows"), inherited(selector, {QStringLiteral("color")}, true),
                 alt.colours);
        }
        // Selection colours are checked on any rule that sets either of them, subcontrols
        // included. The missing half is inherited down to QWidget.
        if (props.contains(QStringLiteral("selection-color")) ||
            props.contains(QStringLiteral("selection-background-color"))) {
            const QString bg = inherited(selector, {QStringLiteral("selection-background-color")}, true);
            pair(selector, QStringLiteral("selection"), inherited(selector, {QStringLiteral("selection-color")}, true),
                 coloursOf(bg).colours);
        }
        // The chunk carries no text of its own, but the bar's label is drawn over it. So the text
        // colour is taken from the QProgressBar chain, not the chunk's, and judged against the
        // chunk's background.
        if (sub == QLatin1String("chunk") && baseSelector(selector).startsWith(QLatin1String("QProgressBar"))) {
            pair(selector, QStringLiteral("progress text on chunk"),
                 inherited(QStringLiteral("QProgressBar"), {QStringLiteral("color")}, true),
                 backgroundOf(selector, bgOwn));
        }
    }

    const Sheet& m_sheet;
    QList<QColor> m_surfaces;
    QStringList m_failures;
};

// One widget of every kind the windows use, in every state the skins style.
QWidget* sampleWindow()
{
    // The caller owns the returned widget; every control is parented to it and is deleted with it.
    auto* w = new QWidget;
    auto* grid = new QGridLayout(w);
    int row = 0;
    // Captures row by reference, so each control goes in the next row of the single column.
    auto add = [&](QWidget* child) { grid->addWidget(child, row++, 0); };
    add(new QLabel(QStringLiteral("برچسب"), w));
    auto* pressed = new QPushButton(QStringLiteral("ذخيره"), w);
    // Held down so that QPushButton:pressed is polished. The disabled button, read-only line edit,
    // checked check box and partly filled progress bar below each bring another styled state or
    // subcontrol into use.
    pressed->setDown(true);
    add(pressed);
    auto* off = new QPushButton(QStringLiteral("انصراف"), w);
    off->setEnabled(false);
    add(off);
    auto* group = new QGroupBox(QStringLiteral("گروه"), w);
    new QRadioButton(QStringLiteral("درست"), group);
    add(group);
    auto* frame = new QFrame(w);
    frame->setFrameShape(QFrame::StyledPanel);
    add(frame);
    auto* readOnly = new QLineEdit(QStringLiteral("1024"), w);
    readOnly->setReadOnly(true);
    add(readOnly);
    add(new QTextEdit(w));
    add(new QPlainTextEdit(w));
    auto* combo = new QComboBox(w);
    combo->addItems({QStringLiteral("مرد"), QStringLiteral("زن")});
    add(combo);
    auto* table = new QTableWidget(2, 2, w);
    table->setHorizontalHeaderLabels({QStringLiteral("کد"), QStringLiteral("نام")});
    add(table);
    auto* check = new QCheckBox(QStringLiteral("همه"), w);
    check->setChecked(true);
    add(check);
    auto* progress = new QProgressBar(w);
    progress->setValue(40);
    add(progress);
    return w;
}

// Shared with the handler, which has no other way to report what it saw; each test clears it
// before installing the handler.
QStringList g_styleWarnings;
QtMessageHandler g_previousHandler = nullptr;

// Keeps only messages that mention style sheets or come from Qt's CSS parser. Every message is
// still passed to the handler that was installed before, so normal test output goes on.
void recordStyleWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("stylesheet"), Qt::CaseInsensitive) || message.startsWith(QLatin1String("QCss")))
        g_styleWarnings << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

class TestSkins : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void everySkinLoads_data();
    void everySkinLoads();
    void newThemeInADozenLines_data();
    void newThemeInADozenLines();
    void skinsAreDistinct();
    // Reuses the rows of everySkinLoads, one per skin file, so the same file names label all three
    // tests.
    void skinsAreReadable_data() { everySkinLoads_data(); }
    void skinsAreReadable();
    void skinsPolishWithoutWarnings_data() { everySkinLoads_data(); }
    void skinsPolishWithoutWarnings();

    void themeNumbers_data();
    void themeNumbers();
    void tablesDifferOnlyWhereTheyShould();

    void damagedSkinLeavesPlainLook_data();
    void damagedSkinLeavesPlainLook();
    void damagedSkinDoesNotStopTheMainWindow();
    void mainWindowWearsTheStoredSkin_data();
    void mainWindowWearsTheStoredSkin();

private:
    // QVERIFY inside this helper returns only from the helper; the calling test still counts as
    // failed but runs on past the call.
    static void stylesEveryControl(const QString& file, const QString& sheet);
};

void TestSkins::initTestCase()
{
    QVERIFY2(!kSkinDir.isEmpty(), "PELIMORA_SKIN_DIR names the folder of the skin files");
    // 14 is the union of both tables: the 11 standard files plus the update table's files at 7, 12
    // and 13.
    QCOMPARE(allSkinFiles().size(), 14);
}

void TestSkins::everySkinLoads_data()
{
    QTest::addColumn<QString>("file");
    for (const QString& file : allSkinFiles())
        QTest::newRow(qPrintable(file)) << file;
}

void TestSkins::everySkinLoads()
{
    QFETCH(QString, file);
    const QString sheet = Skin::loadStyleSheet(skinPath(file));
    QVERIFY2(!sheet.isEmpty(), qPrintable(file + QStringLiteral(" did not load")));
    // A sheet built from a palette opens with this marker, so a file loaded some other way shows
    // up here.
    QVERIFY(sheet.startsWith(QLatin1String("/* Pelimora skin")));
    stylesEveryControl(file, sheet);
}

void TestSkins::stylesEveryControl(const QString& file, const QString& sheet)
{
    // Every placeholder of the style template is filled, and every kind of control the
    // windows show has its look in the skin.
    QVERIFY2(!sheet.contains(QLatin1String("${")), qPrintable(file + QStringLiteral(": a placeholder is left")));
    const Sheet parsed = parse(sheet);
    QVERIFY2(parsed.errors.isEmpty(), qPrintable(parsed.errors.join(u'\n')));
    const char* required[] = {
        "QWidget", "QDialog", "QMessageBox", "QFrame", "QGroupBox", "QLabel", "QToolTip",
        "QPushButton", "QPushButton:hover", "QPushButton:pressed", "QPushButton:disabled",
        "QLineEdit", "QLineEdit:focus", "QLineEdit:read-only", "QLineEdit:disabled",
        "QTextEdit", "QTextEdit:focus", "QTextEdit[readOnly=\"true\"]", "QTextEdit:disabled",
        "QPlainTextEdit", "QPlainTextEdit:focus", "QPlainTextEdit[readOnly=\"true\"]", "QPlainTextEdit:disabled",
        "QComboBox", "QComboBox:disabled", "QComboBox QAbstractItemView",
        "QTableView", "QHeaderView::section", "QRadioButton", "QCheckBox", "QRadioButton::indicator:checked",
        "QCheckBox::indicator:checked", "QProgressBar", "QProgressBar::chunk",
    };
    QStringList missing;
    // Selectors are looked up exactly as written here, states and attributes included. Each one
    // must set a colour or background of its own; inheriting one is not enough.
    for (const char* selector : required) {
        const Properties props = parsed.rules.value(QString::fromLatin1(selector));
        if (!props.contains(QStringLiteral("background-color")) && !props.contains(QStringLiteral("background")) &&
            !props.contains(QStringLiteral("color")))
            missing << QString::fromLatin1(selector);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(file + QStringLiteral(" does not colour: ") + missing.join(u' ')));
    QVERIFY(parsed.rules.value(QStringLiteral("QTableView")).contains(QStringLiteral("gridline-color")));
}

void TestSkins::newThemeInADozenLines_data()
{
    // A fifteenth theme gives the seven colours a palette needs and a switch or two;
    // everything else is made from them and must still read well.
    QTest::addColumn<QByteArray>("palette");
    // The expected border-radius text: "corners square" should give "0px", and "corners 8" should
    // give "8px".
    QTest::addColumn<QString>("radius");
    QTest::addColumn<bool>("gradient");
    QTest::newRow("light, square, flat") << QByteArray("Pelimora palette \"sea\": light sea blue\n"
                                                       "corners square\n"
                                                       "window  #EAF4F8\n"
                                                       "text    #12303D\n"
                                                       "panel   #D7E9F1\n"
                                                       "line    #7FA9BC\n"
                                                       "accent  #1E6F8F\n"
                                                       "button  #1E6F8F\n"
                                                       "field   #FFFFFF\n")
                                         << "0px" << false;
    QTest::newRow("dark, round, gradient") << QByteArray("Pelimora palette \"night\": dark plum\n"
                                                         "# panels and buttons shade from top to bottom\n"
                                                         "corners 8\n"
                                                         "window  #1E1624\n"
                                                         "text    #F1E8F5\n"
                                                         "panel   #2A1F33 #241A2C\n"
                                                         "line    #5B4766\n"
                                                         "accent  #D9A3F0\n"
                                                         "button  #6B3F80 #542F66\n"
                                                         "field   #140F18\n")
                                           << "8px" << true;
}

void TestSkins::newThemeInADozenLines()
{
    QFETCH(QByteArray, palette);
    QFETCH(QString, radius);
    QFETCH(bool, gradient);
    // This counts line breaks: the first palette has 9 lines and the second 10.
    QVERIFY(palette.count('\n') <= 12);
    QString error;
    // The error text is filled on failure and becomes the failure message.
    const QString sheet = Skin::styleSheetFromPalette(palette, &error);
    QVERIFY2(!sheet.isEmpty(), qPrintable(error));
    stylesEveryControl(QStringLiteral("the new palette"), sheet);
    const Sheet parsed = parse(sheet);
    const QStringList failures = ContrastCheck(parsed).failures();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("\n  "))));

    // The switches: the corners of panels and buttons, and buttons shaded or flat,
    // their hover and pressed looks following them.
    QCOMPARE(parsed.rules.value(QStringLiteral("QFrame")).value(QStringLiteral("border-radius")), radius);
    QCOMPARE(parsed.rules.value(QStringLiteral("QPushButton")).value(QStringLiteral("border-radius")), radius);
    // Normal, hover and pressed buttons must all be gradients or all flat, following the palette's
    // switch.
    for (const char* state : {"QPushButton", "QPushButton:hover", "QPushButton:pressed"})
        QCOMPARE(parsed.rules.value(QLatin1String(state)).value(QStringLiteral("background-color")).startsWith(
                     QLatin1String("qlineargradient")),
                 gradient);
    // The hover look must differ from the normal one, or hovering would show no change.
    QVERIFY(parsed.rules.value(QStringLiteral("QPushButton:hover")).value(QStringLiteral("background-color")) !=
            parsed.rules.value(QStringLiteral("QPushButton")).value(QStringLiteral("background-color")));

    // Qt's own parser takes it without a word.
    g_styleWarnings.clear();
    // The handler goes in before the sheet is set, so warnings from parsing and from polishing
    // during show and grab are all caught.
    g_previousHandler = qInstallMessageHandler(recordStyleWarnings);
    std::unique_ptr<QWidget> w(sampleWindow());
    w->setStyleSheet(sheet);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Grabbing paints the window, so rules used only while drawing are parsed too.
    w->grab();
    // The previous handler is restored before the check, because a failing QVERIFY returns at once
    // and would leave this one installed.
    qInstallMessageHandler(g_previousHandler);
    QVERIFY2(g_styleWarnings.isEmpty(), qPrintable(g_styleWarnings.join(u'\n')));
}

void TestSkins::skinsAreDistinct()
{
    // Each skin is its own look: no two share the colours of window, text and buttons.
    QMap<QString, QString> looks;
    for (const QString& file : allSkinFiles()) {
        const Sheet sheet = parse(Skin::loadStyleSheet(skinPath(file)));
        // The look is compared as lowercased text, so "#ABCDEF" and "#abcdef" count as the same
        // colour. A value a skin leaves unset joins as empty.
        const QString look = QStringList{sheet.rules.value(QStringLiteral("QWidget")).value(QStringLiteral("background-color")),
                                         sheet.rules.value(QStringLiteral("QWidget")).value(QStringLiteral("color")),
                                         sheet.rules.value(QStringLiteral("QPushButton")).value(QStringLiteral("background-color"))}
                                 .join(u'|')
                                 .toLower();
        // The map holds the first file seen for each look, so the failure names both skins that
        // clash.
        QVERIFY2(!looks.contains(look), qPrintable(file + QStringLiteral(" looks like ") + looks.value(look)));
        looks.insert(look, file);
    }
}

void TestSkins::skinsAreReadable()
{
    QFETCH(QString, file);
    const Sheet sheet = parse(Skin::loadStyleSheet(skinPath(file)));
    const QStringList failures = ContrastCheck(sheet).failures();
    QVERIFY2(failures.isEmpty(), qPrintable(file + QStringLiteral(":\n  ") + failures.join(QStringLiteral("\n  "))));
}

void TestSkins::skinsPolishWithoutWarnings()
{
    // Qt's own parser accepts the whole sheet: it warns on a sheet it cannot read.
    QFETCH(QString, file);
    // Apply reads skins from the working folder, which this object sets up.
    TestEnvironment env; // the working folder holds a copy of every skin
    // Files found in both tables are tested through the standard table.
    const Skin::Table& table =
        Skin::standardTable().values().contains(file) ? Skin::standardTable() : Skin::updateTable();
    g_styleWarnings.clear();
    g_previousHandler = qInstallMessageHandler(recordStyleWarnings);
    std::unique_ptr<QWidget> w(sampleWindow());
    // Apply takes the theme number as text and returns the file it loaded; table.key finds the
    // first number that maps to this file.
    QCOMPARE(Skin::apply(w.get(), QString::number(table.key(file)), table), file);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->grab();
    qInstallMessageHandler(g_previousHandler);
    QVERIFY2(g_styleWarnings.isEmpty(), qPrintable(g_styleWarnings.join(u'\n')));
}

void TestSkins::themeNumbers_data()
{
    // Expected numbers per table, where 0 means the text selects no skin. The rows show that
    // leading blanks and trailing text after a whole number are accepted, as is "3.0" but not
    // "3.5". Zero, negatives, out-of-range numbers and a number too big for an int give 0, and 12
    // and 13 exist only in the update table.
    QTest::addColumn<QString>("th");
    QTest::addColumn<int>("standard");
    QTest::addColumn<int>("update");
    QTest::newRow("3") << "3" << 3 << 3;
    QTest::newRow("3.0") << "3.0" << 3 << 3;
    QTest::newRow("3.5") << "3.5" << 0 << 0;
    QTest::newRow("empty") << "" << 0 << 0;
    QTest::newRow("abc") << "abc" << 0 << 0;
    QTest::newRow("0") << "0" << 0 << 0;
    QTest::newRow("leading blanks") << "  5" << 5 << 5;
    QTest::newRow("number then text") << "4x" << 4 << 4;
    QTest::newRow("negative") << "-3" << 0 << 0;
    QTest::newRow("1") << "1" << 1 << 1;
    QTest::newRow("11") << "11" << 11 << 11;
    QTest::newRow("12") << "12" << 0 << 12;
    QTest::newRow("13") << "13" << 0 << 13;
    QTest::newRow("13.0") << "13.0" << 0 << 13;
    QTest::newRow("14") << "14" << 0 << 0;
    QTest::newRow("huge") << "99999999999999999999" << 0 << 0;
}

void TestSkins::themeNumbers()
{
    QFETCH(QString, th);
    QFETCH(int, standard);
    QFETCH(int, update);
    QCOMPARE(Skin::themeNumber(th, Skin::standardTable()), standard);
    QCOMPARE(Skin::themeNumber(th, Skin::updateTable()), update);

    // Apply loads exactly the selected skin, and nothing for a number that selects none.
    TestEnvironment env;
    QWidget w;
    // The widget starts with a sheet so that the check below can see apply clear it when the
    // number selects no skin.
    w.setStyleSheet(QStringLiteral("QWidget { color: red; }"));
    // For number 0 the table has no entry, so value() gives an empty string, which apply must then
    // return.
    QCOMPARE(Skin::apply(&w, th, Skin::standardTable()), Skin::standardTable().value(standard));
    QCOMPARE(w.styleSheet().isEmpty(), standard == 0);
    QCOMPARE(Skin::apply(&w, th, Skin::updateTable()), Skin::updateTable().value(update));
    QCOMPARE(w.styleSheet().isEmpty(), update == 0);
}

void TestSkins::tablesDifferOnlyWhereTheyShould()
{
    const Skin::Table& standard = Skin::standardTable();
    const Skin::Table& update = Skin::updateTable();
    // Standard runs 1 to 11 and update 1 to 13; the loop below requires every shared number except
    // 7 to name the same file.
    QCOMPARE(standard.keys(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    QCOMPARE(update.keys(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    QCOMPARE(standard.value(1), QStringLiteral("chizh.skn"));
    QCOMPARE(standard.value(7), QStringLiteral("O-Universe.skn"));
    QCOMPARE(standard.value(11), QStringLiteral("office2007.skn"));
    QCOMPARE(update.value(7), QStringLiteral("TopSecret.skn"));
    QCOMPARE(update.value(12), QStringLiteral("OrionNext.skn"));
    QCOMPARE(update.value(13), QStringLiteral("Retro.skn"));
    for (int n = 1; n <= 11; ++n)
        if (n != 7)
            QCOMPARE(update.value(n), standard.value(n));
}

void TestSkins::damagedSkinLeavesPlainLook_data()
{
    QTest::addColumn<QByteArray>("content"); // empty with "missing" true: no file at all
    QTest::addColumn<bool>("missing");
    // The garbage is generated from a fixed formula, so each run feeds in the same bytes.
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += char((i * 7919 + 13) % 256);
    // A sound palette with one line put in or taken out.
    const QByteArray head = "Pelimora palette \"x\": test\n";
    const QByteArray sound = "window #F0F0F0\ntext #202020\npanel #E0E0E0\nline #808080\naccent #204080\n"
                             "button #204080\nfield #FFFFFF\n";
    // The sound palette must convert on its own, so each row below fails only because of the one
    // change it makes.
    QVERIFY(!Skin::styleSheetFromPalette(head + sound).isEmpty());
    QTest::newRow("missing") << QByteArray() << true;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("binary garbage") << garbage << false;
    QTest::newRow("garbage after the first line") << head + garbage << false;
    // The file is already a style sheet rather than a palette, and loading it is expected to give
    // nothing.
    QTest::newRow("a style sheet, not a palette") << QByteArray("/* Pelimora skin \"x\" */\nQWidget { color: #000000; }\n")
                                                  << false;
    QTest::newRow("first line not first") << QByteArray("\n") + head + sound << false;
    QTest::newRow("not UTF-8") << head + sound + "# \xff\xfe\n" << false;
    QTest::newRow("unknown name") << head + sound + "buton #123456\n" << false;
    QTest::newRow("name given twice") << head + sound + "text #101010\n" << false;
    QTest::newRow("a colour missing") << head + QByteArray(sound).replace("line #808080\n", "") << false;
    QTest::newRow("not a colour") << head + QByteArray(sound).replace("#808080", "grey") << false;
    QTest::newRow("short colour") << head + QByteArray(sound).replace("#808080", "#888") << false;
    QTest::newRow("no colour") << head + QByteArray(sound).replace("line #808080", "line") << false;
    QTest::newRow("gradient where one colour goes") << head + QByteArray(sound).replace("#808080", "#808080 #707070")
                                                    << false;
    QTest::newRow("stops out of order") << head + sound + "hover #FFFFFF #EEEEEE@0.6 #DDDDDD@0.4 #CCCCCC\n" << false;
    QTest::newRow("stop beyond 1") << head + sound + "hover #FFFFFF #EEEEEE@1.5\n" << false;
    QTest::newRow("corners not a number") << head + sound + "corners soft\n" << false;
    QTest::newRow("corners too large") << head + sound + "corners 400\n" << false;
    QTest::newRow("comment mark in the first line") << QByteArray("Pelimora palette \"x */ QWidget { }\"\n") + sound
                                                    << false;
    // The length is given, so the NUL byte and what follows it are kept; a plain C string would
    // stop at the NUL.
    QTest::newRow("NUL byte") << head + sound + QByteArray("# x\0y\n", 6) << false;
}

void TestSkins::damagedSkinLeavesPlainLook()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, missing);
    TestEnvironment env; // the working folder holds a copy of every skin
    const QString file = Skin::standardTable().value(2);
    // The working folder holds a copy of skin 2, so removing it must succeed; a failure here means
    // the environment was not set up.
    QVERIFY(QFile::remove(file));
    if (!missing) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QCOMPARE(Skin::loadStyleSheet(file), QString());

    QWidget w;
    // Skin 1 is applied first, so the widget already has a sheet and the check after applying 2
    // proves that the failed load clears it.
    QCOMPARE(Skin::apply(&w, QStringLiteral("1")), Skin::standardTable().value(1));
    QVERIFY(!w.styleSheet().isEmpty());
    QCOMPARE(Skin::apply(&w, QStringLiteral("2")), QString());
    QCOMPARE(w.styleSheet(), QString());
}

void TestSkins::damagedSkinDoesNotStopTheMainWindow()
{
    TestEnvironment env;
    QFile f(Skin::standardTable().value(1));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The length is given because the content starts with a NUL byte.
    f.write(QByteArray("\x00\x01\x02 not a skin", 15));
    f.close();
    env.setTheme(1);
    Frm1* main = env.showMain();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QCOMPARE(main->styleSheet(), QString());
    // The main window records the file it loaded in this property; a skin that fails to load must
    // leave it empty.
    QCOMPARE(main->property("skinFile").toString(), QString());
}

void TestSkins::mainWindowWearsTheStoredSkin_data()
{
    QTest::addColumn<int>("theme");
    // One row per number up to the largest update-table entry, so numbers valid only there are
    // covered too.
    for (int n = 1; n <= 13; ++n)
        QTest::addRow("%d", n) << n;
}

void TestSkins::mainWindowWearsTheStoredSkin()
{
    QFETCH(int, theme);
    TestEnvironment env;
    env.setTheme(theme);
    Frm1* main = env.showMain();
    // The main window is expected to use the standard table, so theme 7 means that table's file,
    // not the update table's.
    const QString file = Skin::standardTable().value(theme); // empty for 12 and 13
    QCOMPARE(main->property("skinFile").toString(), file);
    // The sheet must be exactly the text loaded from the skin folder's copy of that file.
    QCOMPARE(main->styleSheet(), file.isEmpty() ? QString() : Skin::loadStyleSheet(skinPath(file)));
}

// Creates the application object that widgets need and runs every private slot with its data rows.
QTEST_MAIN(TestSkins)
#include "tst_skins.moc"
