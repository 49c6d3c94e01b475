#pragma once

#include "ui/ThemedWindow.h"

#include <QList>
#include <QPointer>

class MainWindow;
class QCheckBox;
class QLineEdit;
class QPushButton;

// Sets up a subject session: the operator types the subject's code and chooses the
// scales to give (AAS, APS and MAC-R, in that order; all three unless unticked), then
// hands the computer over. The subject then sees only his test windows, one after the
// other, and a closing screen; the window framework keeps him there until the
// operator's passphrase is typed.
class FrmSession : public ThemedWindow
{
    Q_OBJECT
public:
    explicit FrmSession(AppContext& context);

    // The main window's menu button: a session needs a passphrase and a registered
    // subject; the window opens over the main window.
    static void open(AppContext& context, MainWindow& main);

    // Checks the code and the scales, starts the session and closes the main window.
    void begin();

private:
    QPointer<MainWindow> m_main;
    QLineEdit* m_code;
    QCheckBox* m_scales[3];
    QPushButton* m_begin;
    QPushButton* m_cancel;
};
