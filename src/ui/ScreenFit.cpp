#include "ScreenFit.h"

#include "Twips.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Scale factors are set to this many places, so that a screen is never missed by a
// rounding of the last pixel.
double floorTo(double value, double step)
{
    return std::floor(value / step) * step;
}
} // namespace

QSize ScreenFit::largestWindow()
{
    return {tw(10725), tw(9210)};
}

QMargins ScreenFit::frameAllowance()
{
    // A title bar and the borders of an ordinary window manager.
    return {6, 36, 6, 6};
}

double ScreenFit::scaleFor(const Screen& screen, QSize window)
{
    const double desktop = screen.devicePixelRatio * std::max(1.0, screen.logicalDpi / 96.0);
    if (window.isEmpty() || screen.available.isEmpty())
        return desktop;
    const QMargins frame = frameAllowance();
    const double across = double(screen.available.width() - frame.left() - frame.right()) / window.width();
    const double down = double(screen.available.height() - frame.top() - frame.bottom()) / window.height();
    const double fits = floorTo(std::min(across, down), 0.01);
    // Never smaller than half the design: below that no text can be read anyway.
    return std::max(0.5, std::min(desktop, fits));
}

namespace {
// A look at the primary screen through a short-lived application object; the real one
// is made afterwards. False when there is no screen.
bool look(int argc, char** argv, ScreenFit::Screen* screen)
{
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    int count = argc;
    QGuiApplication probe(count, args.data());
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return false;
    screen->devicePixelRatio = primary->devicePixelRatio();
    screen->logicalDpi = primary->logicalDotsPerInch();
    const QRect area = primary->availableGeometry();
    screen->available =
        QSize(qRound(area.width() * screen->devicePixelRatio), qRound(area.height() * screen->devicePixelRatio));
    return true;
}
} // namespace

void ScreenFit::prepare(int argc, char** argv)
{
    Screen screen;
    if (!look(argc, argv, &screen))
        return;
    const double desktop = screen.devicePixelRatio * std::max(1.0, screen.logicalDpi / 96.0);
    const double scale = scaleFor(screen);
    if (std::abs(scale - desktop) < 0.005)
        return; // the desktop's own scaling fits: nothing is changed
    // The pixel ratio does all the scaling, one factor for every screen: fonts at 96
    // dots per inch, no factor of the desktop's or the user's.
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_SCALE_FACTOR");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "1");
    qputenv("QT_FONT_DPI", "96");
    // What remains is the platform's own pixel ratio (a Wayland output's scale); Qt's
    // factor multiplies it.
    Screen native;
    if (!look(argc, argv, &native) || native.devicePixelRatio <= 0)
        native.devicePixelRatio = 1;
    qputenv("QT_SCALE_FACTOR", QByteArray::number(scale / native.devicePixelRatio, 'f', 3));
}

QPoint ScreenFit::placeInside(const QRect& available, QPoint wanted, QSize client, const QMargins& frame)
{
    const int width = client.width() + frame.left() + frame.right();
    const int height = client.height() + frame.top() + frame.bottom();
    const int x = std::max(available.left(), std::min(wanted.x(), available.left() + available.width() - width));
    const int y = std::max(available.top(), std::min(wanted.y(), available.top() + available.height() - height));
    return {x, y};
}

QMargins ScreenFit::frameOn(const QScreen* screen)
{
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    const QMargins frame = frameAllowance();
    auto logical = [ratio](int device) { return int(std::ceil(device / ratio)); };
    return {logical(frame.left()), logical(frame.top()), logical(frame.right()), logical(frame.bottom())};
}
