#include "ui/QtDialogs.h"
#include "shell/Startup.h"
#include "ui/ScreenFit.h"

#include <QApplication>

int main(int argc, char** argv)
{
    ScreenFit::prepare(argc, argv); // before the application: the scale every window is drawn at
    QApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    Startup::prepareApplication(folder);
    QtDialogs dialogs;
    return Startup::runProgram(folder, dialogs);
}
