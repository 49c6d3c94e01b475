#pragma once

#include "ThemedWindow.h"

class View;

// What the windows below the main window ask of it: its views of the subject and
// answer tables, the captions it loaded, and its reset step. The main window itself
// lives above them; they reach it only through this.
class MainWindow : public ThemedWindow
{
    Q_OBJECT
public:
    using ThemedWindow::ThemedWindow;

    // Reset step: hide the panels; re-read IDE when it holds a row.
    virtual void reset() = 0;
    // The caption of demographic field k (1..9) as loaded at start-up.
    virtual QString caption(int k) const = 0;
    virtual View& ideView() const = 0;
    virtual View& answerView(int scale) const = 0; // 1 AAS, 2 APS, 3 MAC-R
};
