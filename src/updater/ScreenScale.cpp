/*
 * Chooses Qt's scale factor before the real application object exists. A short-lived
 * QGuiApplication reads the primary screen's pixel ratio, logical DPI and available area. The
 * desktop's scale is then lowered, if needed, until the window plus its frame fits, and the result
 * is passed to Qt through environment variables. placeInside clamps a requested position so that
 * the framed window lies within an area.
 */
#include "ScreenScale.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Room for a title bar and the borders, device pixels.
constexpr int kFrameWidth = 12;
constexpr int kFrameHeight = 42;

struct Look
{
    QSize available;
    double ratio = 1;
    double dpi = 96;
};

// A look at the primary screen through a short-lived application object.
bool look(int argc, char** argv, Look* out)
{
    // Qt may remove arguments it consumes, so it gets a null-terminated copy of argv and a copy of
    // argc, which it takes by reference. The caller's argv stays untouched.
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    int count = argc;
    QGuiApplication probe(count, args.data());
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    out->ratio = screen->devicePixelRatio();
    out->dpi = screen->logicalDotsPerInch();
    const QRect area = screen->availableGeometry();
    // The available area is in logical pixels; it is scaled to device pixels. For example,
    // 1280x720 at ratio 1.5 gives 1920x1080.
    out->available = QSize(qRound(area.width() * out->ratio), qRound(area.height() * out->ratio));
    return true;
}
} // namespace

double ScreenScale::scaleFor(QSize available, double desktopScale, QSize window)
{
    // Without sizes there is nothing to fit, so the desktop's scale stands.
    if (window.isEmpty() || available.isEmpty())
        return desktopScale;
    // Example: available 1024x768, window 600x500, desktop 2.0. Across is 1012/600 = 1.686 and
    // down is 726/500 = 1.452. Flooring to hundredths gives 1.45, which is below 2.0, so the
    // result is 1.45.
    const double across = double(available.width() - kFrameWidth) / window.width();
    const double down = double(available.height() - kFrameHeight) / window.height();
    const double fits = std::floor(std::min(across, down) * 100) / 100;
    // The result is never above the desktop's scale and never below 0.5, even if the window then
    // does not fit.
    return std::max(0.5, std::min(desktopScale, fits));
}

void ScreenScale::prepare(int argc, char** argv, QSize window)
{
    Look screen;
    if (!look(argc, argv, &screen))
        return;
    // A DPI above 96 multiplies the ratio (ratio 1 at 144 DPI gives 1.5); a DPI below 96 counts as
    // 1.
    const double desktop = screen.ratio * std::max(1.0, screen.dpi / 96.0);
    const double scale = scaleFor(screen.available, desktop, window);
    // When the fitted scale is within half a hundredth of the desktop's, nothing is set.
    if (std::abs(scale - desktop) < 0.005)
        return;
    // Clearing the user's scale settings and fixing font DPI at 96 lets the second probe measure
    // only the platform's native ratio.
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_SCALE_FACTOR");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "1");
    qputenv("QT_FONT_DPI", "96");
    Look native;
    // A failed probe or a non-positive ratio falls back to 1, so the division below stays defined.
    if (!look(argc, argv, &native) || native.ratio <= 0)
        native.ratio = 1;
    // Qt multiplies this factor by the native ratio. Scale 1.45 on a native ratio of 1.25 gives
    // "1.160".
    qputenv("QT_SCALE_FACTOR", QByteArray::number(scale / native.ratio, 'f', 3));
}

QPoint ScreenScale::placeInside(const QRect& available, QPoint wanted, QSize window)
{
    // When the window is wider or taller than the area, std::max is applied last, so the left or
    // top edge wins.
    const int width = window.width() + kFrameWidth, height = window.height() + kFrameHeight;
    return {std::max(available.left(), std::min(wanted.x(), available.left() + available.width() - width)),
            std::max(available.top(), std::min(wanted.y(), available.top() + available.height() - height))};
}
