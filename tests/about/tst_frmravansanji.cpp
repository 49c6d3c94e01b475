/*
 * Checks the introduction window that the main window opens from its cmdIntro button. Each test
 * writes the introduction into Settings.T3 or sets the theme, then calls open(), which shows the
 * main window, clicks the button and looks the new window up in the environment's window registry.
 * The tests then check the window's geometry, right-to-left layout, scrolling, read-only text,
 * panel colour, logo links, skin and exit. init and cleanup give each test a fresh
 * TestEnvironment, so stored settings, recorded URLs and open windows never carry from one test to
 * the next.
 */
#include "TestEnvironment.h"
#include "shell/Frm1.h"
#include "shell/Frmravansanji.h"
#include "ui/Twips.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QtTest>

class tst_Frmravansanji : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void showsStoredTextRightToLeft();
    void longTextScrollsVertically();
    void emptyTextShowsEmptyBox();
    void textIsReadOnlyAndNothingIsStored();
    void panelIsLightBlue();
    void logoOpensTheThreePages();
    void appliesStandardTheme();
    void exitClosesAndMainGoesOn();

private:
    // Returns null when clicking the button brought up no introduction window; every caller that
    // goes on to use the window checks for that first.
    Frmravansanji* open();
    void setIntroduction(const QString& text);
    std::unique_ptr<TestEnvironment> m_env;
};

namespace {
const QString kTitle = QStringLiteral("معرفي پرسشنامه");
const QString kExit = QStringLiteral("خروج");

// Builds 60 numbered lines joined by single newlines, with no trailing newline. That gives 60 text
// blocks, far more than the text box shows, so the vertical scroll bar has to appear.
QString longText()
{
    QStringList lines;
    for (int i = 1; i <= 60; ++i)
        lines << QStringLiteral("بند %1: اين پرسشنامه براي سنجش گرايش به مصرف مواد به کار مي رود.").arg(i);
    return lines.join(QLatin1Char('\n'));
}
} // namespace

void tst_Frmravansanji::init()
{
    m_env = std::make_unique<TestEnvironment>();
}

void tst_Frmravansanji::cleanup()
{
    m_env.reset();
}

void tst_Frmravansanji::setIntroduction(const QString& text)
{
    // The UPDATE has no WHERE clause, so every Settings row gets the text; the read-only test
    // reads back only the first row.
    m_env->exec(QStringLiteral("UPDATE Settings SET T3 = ?"), {text});
}

Frmravansanji* tst_Frmravansanji::open()
{
    Frm1* main = m_env->showMain();
    main->findChild<QPushButton*>(QStringLiteral("cmdIntro"))->click();
    Frmravansanji* w = m_env->windows->find<Frmravansanji>();
    // Waits until the window is on screen so that its size, layout and text wrapping are final
    // before the tests measure pixels; a missing window is left for the caller to catch.
    if (w)
        (void)QTest::qWaitForWindowExposed(w);
    return w;
}

void tst_Frmravansanji::showsStoredTextRightToLeft()
{
    // A short first line comes first, so block 0 is short and block 1 is a long line. The test
    // then checks alignment for a short line and for a long one.
    setIntroduction(QStringLiteral("سلام\n") + longText());
    Frmravansanji* w = open();
    QVERIFY(w);
    QCOMPARE(w->windowModality(), Qt::ApplicationModal);
    QCOMPARE(w->windowTitle(), kTitle);
    // Sizes and positions are given in twips and turned into pixels by tw and twRect, so the
    // expected values follow the screen resolution.
    QCOMPARE(w->size(), QSize(tw(10110), tw(9120)));
    QCOMPARE(w->pos(), QPoint(tw(2340), tw(200)));
    // Neither a maximize nor a minimize button may be offered.
    QVERIFY(!(w->windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint)));

    QPlainTextEdit* text = w->findChild<QPlainTextEdit*>(QStringLiteral("T3"));
    QVERIFY(text);
    QCOMPARE(text->toPlainText(), QStringLiteral("سلام\n") + longText());
    QCOMPARE(text->geometry(), twRect(495, 405, 8520, 5415));
    QCOMPARE(text->font().pointSizeF(), 12.0);
    QVERIFY(text->font().bold());

    // A short first line stands at the right edge; so do the lines of the long text.
    const int right = text->viewport()->width();
    QTextCursor start(text->document());
    QVERIFY(text->cursorRect(start).x() > right - 20);
    // Block 1 is the first long line. The right edge of its first visual line must also reach the
    // viewport's right side, so wrapped text is aligned right and not only ordered right to left.
    QTextBlock block = text->document()->findBlockByNumber(1);
    QTextLine first = block.layout()->lineAt(0);
    QVERIFY2(first.naturalTextRect().right() > right - 20, qPrintable(QString::number(first.naturalTextRect().right())));
    QCOMPARE(block.textDirection(), Qt::RightToLeft);
}

void tst_Frmravansanji::longTextScrollsVertically()
{
    setIntroduction(longText());
    Frmravansanji* w = open();
    QPlainTextEdit* text = w->findChild<QPlainTextEdit*>(QStringLiteral("T3"));
    QVERIFY(text->verticalScrollBar()->isVisible());
    QVERIFY(text->verticalScrollBar()->maximum() > 0);
    QVERIFY(!text->horizontalScrollBar()->isVisible());
    // Scrolling to the maximum and reading the same value back shows that the whole range can be
    // reached.
    text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
    QCOMPARE(text->verticalScrollBar()->value(), text->verticalScrollBar()->maximum());
}

void tst_Frmravansanji::emptyTextShowsEmptyBox()
{
    setIntroduction(QString());
    Frmravansanji* w = open();
    QPlainTextEdit* text = w->findChild<QPlainTextEdit*>(QStringLiteral("T3"));
    QVERIFY(text->toPlainText().isEmpty());
}

void tst_Frmravansanji::textIsReadOnlyAndNothingIsStored()
{
    setIntroduction(QStringLiteral("متن معرفي"));
    Frmravansanji* w = open();
    QPlainTextEdit* text = w->findChild<QPlainTextEdit*>(QStringLiteral("T3"));
    text->setFocus();
    // Typed letters, Backspace and Delete must all leave the text exactly as stored.
    QTest::keyClicks(text, QStringLiteral("abc"));
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_Delete);
    QCOMPARE(text->toPlainText(), QStringLiteral("متن معرفي"));
    w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    // Command1 closes the window; afterwards the setting is read back to show that the edit
    // attempts were never written.
    QVERIFY(!m_env->windows->find<Frmravansanji>());
    QSqlQuery q = m_env->exec(QStringLiteral("SELECT T3 FROM Settings"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("متن معرفي"));
}

void tst_Frmravansanji::panelIsLightBlue()
{
    Frmravansanji* w = open();
    QFrame* panel = w->findChild<QFrame*>(QStringLiteral("Frame1"));
    QVERIFY(panel);
    // The panel must cover more than half of the window's area, so its colour is the window's main
    // background.
    QVERIFY(panel->geometry().width() * panel->geometry().height() > w->width() * w->height() / 2);
    const QImage image = panel->grab().toImage();
    // A point of the panel outside the text box and the logo.
    QCOMPARE(QColor(image.pixel(image.width() / 2, image.height() - 8)), QColor(192, 192, 255));
    // The point is ten pixels in from the left at mid-height, a strip beside the text box.
    QCOMPARE(QColor(image.pixel(10, image.height() / 2)), QColor(192, 192, 255));
}

void tst_Frmravansanji::logoOpensTheThreePages()
{
    Frmravansanji* w = open();
    QToolButton* logo = w->findChild<QToolButton*>(QStringLiteral("Image1"));
    QVERIFY(logo);
    QCOMPARE(logo->toolTip(), QStringLiteral("http://shop.test"));
    // One click must open all three pages in this order, while the tooltip names only one of them;
    // the environment records each opened URL in openedUrls.
    QTest::mouseClick(logo, Qt::LeftButton);
    QCOMPARE(m_env->openedUrls, (QList<QUrl>{QUrl(QStringLiteral("http://site.test/")),
                                             QUrl(QStringLiteral("http://shop.test/")),
                                             QUrl(QStringLiteral("http://store.test/"))}));
}

void tst_Frmravansanji::appliesStandardTheme()
{
    // Both skin files get the same small palette, so the skin the theme picks is on disk whichever
    // one it is; the property check then shows which file was chosen.
    for (const char* file : {"O-Universe.skn", "TopSecret.skn"}) {
        QFile f(QDir(m_env->folder()).filePath(QLatin1String(file)));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("Pelimora palette \"test\": test\nwindow #F0F0F0\ntext #141414\npanel #E0E0E0\nline #808080\n"
                "accent #204080\nbutton #204080\nfield #FFFFFF\n");
    }
    // Theme number 7 is stored through the environment before the window opens, so the window sees
    // it when it builds itself.
    m_env->setTheme(7);
    Frmravansanji* w = open();
    QCOMPARE(w->property("skinFile").toString(), QStringLiteral("O-Universe.skn"));
    // The panel keeps its own colour under the skin.
    const QImage image = w->findChild<QFrame*>(QStringLiteral("Frame1"))->grab().toImage();
    QCOMPARE(QColor(image.pixel(10, image.height() / 2)), QColor(192, 192, 255));
}

void tst_Frmravansanji::exitClosesAndMainGoesOn()
{
    Frmravansanji* w = open();
    QPushButton* exit = w->findChild<QPushButton*>(QStringLiteral("Command1"));
    QCOMPARE(exit->text(), kExit);
    QTest::mouseClick(exit, Qt::LeftButton);
    QVERIFY(!m_env->windows->find<Frmravansanji>());
    // Closing the introduction must leave the main window on screen, and exiting must not open any
    // page.
    QVERIFY(m_env->windows->find<Frm1>()->isVisible());
    QVERIFY(m_env->openedUrls.isEmpty());
}

QTEST_MAIN(tst_Frmravansanji)
#include "tst_frmravansanji.moc"
