#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;

// The windows are laid out in twips for 96 dots per inch, and Qt draws them at the
// desktop's scaling (its device pixel ratio). On a small screen at a large scaling the
// largest window would run off the available area: the program then runs at the
// largest scale at which that window fits, every window alike, and places each window
// inside the area. On a screen large enough the layout stays as designed.
namespace ScreenFit {

// What the program knows of a screen before it draws anything.
struct Screen
{
    QSize available;             // the available area in device pixels
    double devicePixelRatio = 1; // the desktop's scaling as Qt applies it
    double logicalDpi = 96;      // font DPI, when it is not turned into a pixel ratio
};

// The largest window of the program (the main window's client area), in pixels at 96
// dots per inch, and the room a window manager's frame may take around a window, in
// device pixels.
QSize largestWindow();
QMargins frameAllowance();

// The scale the windows are drawn at: the desktop's own (pixel ratio times font DPI
// over 96), or smaller where the largest window with its frame would not fit.
double scaleFor(const Screen& screen, QSize window = largestWindow());

// Called before the application object is made: looks at the primary screen and, when
// the desktop's scaling would not fit the largest window, sets Qt's scale factor for
// this process (font DPI 96, the pixel ratio doing all the scaling). argv is not changed.
void prepare(int argc, char** argv);

// Where a window of the given client size is placed when it asks for wanted (the
// top-left of its frame): there when it fits, otherwise moved just enough to lie
// inside the available area (logical pixels) with its frame, and at its top-left
// when it is larger than the area.
QPoint placeInside(const QRect& available, QPoint wanted, QSize client, const QMargins& frame);

// The frame allowance of a window on this screen, in logical pixels.
QMargins frameOn(const QScreen* screen);

} // namespace ScreenFit
