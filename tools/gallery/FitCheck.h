#pragma once

#include <QStringList>

class QWidget;

// What a person would see wrong with a window on the screen it is shown on: a visible
// control that lies (partly) outside the screen's available area, and a text wider or
// taller than the box it is drawn in (a cut caption). One line per fault, naming the
// control by its object name (or class) and its text.
namespace FitCheck {
QStringList problems(QWidget* window);
} // namespace FitCheck
