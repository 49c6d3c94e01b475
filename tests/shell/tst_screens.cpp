// The scale the windows are drawn at on ordinary clinic screens, where a window is put,
// and text boxes showing the start of long values.
#include "TestEnvironment.h"
#include "data/Scales.h"
#include "scoring/FrmkLID.h"
#include "shell/Frm1.h"
#include "testing/FrmTest.h"
#include "ui/ScreenFit.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class TestScreens : public QObject
{
    Q_OBJECT

private slots:
    void scale_data()
    {
        // An expected scale of 0 means the desktop's scale does not fit. The test then checks the
        // fit itself.
        QTest::addColumn<QSize>("screen"); // device pixels, available area
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<double>("expected"); // 0: smaller than the desktop's, fitting
        QTest::addRow("1920x1080 100 %%") << QSize(1920, 1040) << 1.0 << 96.0 << 1.0;
        QTest::addRow("1920x1080 125 %%") << QSize(1920, 1040) << 1.25 << 96.0 << 1.25;
        QTest::addRow("1920x1080 150 %%") << QSize(1920, 1040) << 1.5 << 96.0 << 1.5;
        // At 200 % the main window and its frame no longer fit 1920x1040, so a smaller scale must
        // be chosen.
        QTest::addRow("1920x1080 200 %%") << QSize(1920, 1040) << 2.0 << 96.0 << 0.0;
        QTest::addRow("1366x768 100 %%") << QSize(1366, 728) << 1.0 << 96.0 << 1.0;
        QTest::addRow("1366x768 125 %%") << QSize(1366, 728) << 1.25 << 96.0 << 0.0;
        QTest::addRow("1024x768 100 %%") << QSize(1024, 768) << 1.0 << 96.0 << 1.0;
        QTest::addRow("1024x768 150 %%") << QSize(1024, 768) << 1.5 << 96.0 << 0.0;
        QTest::addRow("1024x768 200 %%") << QSize(1024, 768) << 2.0 << 96.0 << 0.0;
        // Scaling given as font DPI alone (the pixel ratio left at 1) counts the same.
        QTest::addRow("1920x1080 font DPI 120") << QSize(1920, 1040) << 1.0 << 120.0 << 1.25;
        QTest::addRow("1366x768 font DPI 144") << QSize(1366, 728) << 1.0 << 144.0 << 0.0;
    }

    void scale()
    {
        QFETCH(QSize, screen);
        QFETCH(double, ratio);
        QFETCH(double, dpi);
        QFETCH(double, expected);
        const double scale = ScreenFit::scaleFor({screen, ratio, dpi});
        // The desktop scale is ratio × dpi / 96. For example, 1.5 × 96 / 96 gives 1.5.
        const double desktop = ratio * dpi / 96.0;
        if (expected > 0) {
            QCOMPARE(scale, expected);
            return;
        }
        // A fitting scale stays below the desktop's but never goes below 1.
        QVERIFY2(scale < desktop && scale >= 1.0, qPrintable(QString::number(scale)));
        // The main window with a frame fits, and would not at a step larger.
        const QSize window = ScreenFit::largestWindow();
        const QMargins frame = ScreenFit::frameAllowance();
        auto fits = [&](double s) {
            return window.width() * s + frame.left() + frame.right() <= screen.width() &&
                   window.height() * s + frame.top() + frame.bottom() <= screen.height();
        };
        QVERIFY(fits(scale));
        // A scale 0.02 larger must not fit, so the chosen scale is the largest that fits within
        // that step.
        QVERIFY(!fits(scale + 0.02));
    }

    void placement_data()
    {
        QTest::addColumn<QPoint>("wanted");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QPoint>("placed");
        // Available area 0,0 1000x650 (logical pixels).
        QTest::addRow("fits where asked") << QPoint(156, 51) << QSize(686, 500) << QPoint(156, 51);
        QTest::addRow("too low: moved up") << QPoint(156, 51) << QSize(715, 614) << QPoint(156, 2);
        QTest::addRow("too far right: moved left") << QPoint(400, 10) << QSize(700, 300) << QPoint(292, 10);
        QTest::addRow("larger than the area: top left") << QPoint(50, 50) << QSize(1200, 700) << QPoint(0, 0);
    }

    void placement()
    {
        QFETCH(QPoint, wanted);
        QFETCH(QSize, client);
        QFETCH(QPoint, placed);
        // The placed point is the frame's outer corner. "Too low" needs 614 + 30 + 4 = 648 px,
        // giving y = 650 - 648 = 2. "Too far right" needs 700 + 8 = 708 px, giving x = 1000 - 708
        // = 292.
        QCOMPARE(ScreenFit::placeInside(QRect(0, 0, 1000, 650), wanted, client, QMargins(4, 30, 4, 4)), placed);
    }

    // Long values put into boxes show their start: the scoring window's details and the
    // test window's subject panel (bound to the subject's row).
    void longValuesShowTheirStart()
    {
        TestEnvironment env;
        const QString code = QStringLiteral("1001");
        const QString job = QStringLiteral("کارشناس ارشد مهندسی نرم‌افزار و فناوری اطلاعات در بخش "
                                           "خصوصی");
        env.addSubject(code, {QStringLiteral("مریم"), QStringLiteral("احمدی"), QStringLiteral("F"),
                              QStringLiteral("34"), QStringLiteral("متاهل"), job, job, job});
        // Each scale gets s.items answers of "1", so the subject has answers for every scale.
        for (const ScaleInfo& s : kScales)
            env.setAnswers(code, s.number, QStringList(s.items, QStringLiteral("1")));
        auto* scoring = env.windows->show<FrmkLID>();
        // The queued code answers the input dialog that cmdSelect opens.
        env.dialogs.inputs << code;
        scoring->findChild<QPushButton*>(QStringLiteral("cmdSelect"))->click();
        auto* shown = scoring->findChild<QLineEdit*>(QStringLiteral("txtF7"));
        QVERIFY(shown);
        QCOMPARE(shown->text(), job);
        // The text is checked to be wider than the box first. Without that, a cursor at 0 would
        // prove nothing.
        QVERIFY(shown->fontMetrics().horizontalAdvance(job) > shown->width()); // long indeed
        // A cursor position of 0 means the box is scrolled to show the text's start.
        QCOMPARE(shown->cursorPosition(), 0);
        scoring->close();

        Frm1* main = env.showMain();
        env.dialogs.inputs << code;
        // The test window reads the same queued code when it opens for this subject.
        main->findChild<QPushButton*>(QStringLiteral("cmdAAS"))->click();
        auto* test = env.windows->find<FrmTest>();
        QVERIFY(test);
        auto* field = test->findChild<QLineEdit*>(QStringLiteral("txtF7"));
        QVERIFY(field);
        QCOMPARE(field->text(), job);
        QVERIFY(field->fontMetrics().horizontalAdvance(job) > field->width());
        QCOMPARE(field->cursorPosition(), 0);
    }
};

QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
