#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The updater's window at the desktop's scaling, or smaller where it would not fit the
// screen (a 1024x768 screen at 200 %), and placed inside the screen's available area.
namespace ScreenScale {

// The scale for a window of that size (pixels at 96 dots per inch) on an available area
// of that size (device pixels), given the desktop's own scale.
double scaleFor(QSize availableDevicePixels, double desktopScale, QSize window);

// Called before the application object: sets Qt's scale factor for this process when
// the desktop's scaling would not fit the window. argv is not changed.
void prepare(int argc, char** argv, QSize window);

// Where a window of that size asked for at wanted lies whole inside the area, with room
// for a window manager's frame.
QPoint placeInside(const QRect& available, QPoint wanted, QSize window);

} // namespace ScreenScale
