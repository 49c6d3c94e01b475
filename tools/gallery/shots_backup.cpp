/*
 * Registers gallery shots of the backup window and its help, the exit confirmation both unticked
 * and ticked, and Qt's save file dialog as the backup window opens it. Each shot builds its window
 * through the environment's window set or directly, fills fields found by object name, and returns
 * the widget to render.
 */
#include "Gallery.h"

#include "backup/Frmbackup.h"
#include "shell/exitpro.h"
#include "ui/QtDialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Pins the environment's current time, so anything the window derives from the clock is the same
// in every picture.
void fixClock(TestEnvironment& env)
{
    env.fixedNow = QDateTime(QDate(2015, 5, 8), QTime(14, 5));
}
} // namespace

GALLERY_SHOT("backup-window")
{
    fixClock(env);
    auto* w = env.windows->show<Frmbackup>();
    w->findChild<QLineEdit*>(QStringLiteral("Text1"))
        ->setText(QDir(env.folder()).filePath(QStringLiteral("Back/") + w->defaultBackupName()));
    w->findChild<QLineEdit*>(QStringLiteral("Text2"))
        ->setText(QDir(env.folder()).filePath(QStringLiteral("Back/1394.2.1.mdbB")));
    return w;
}

GALLERY_SHOT("backup-help")
{
    fixClock(env);
    auto* w = env.windows->show<Frmbackup>();
    w->findChild<QPushButton*>(QStringLiteral("cmdHelp"))->click();
    return w;
}

GALLERY_SHOT("exit-confirmation")
{
    return env.windows->show<exitpro>();
}

GALLERY_SHOT("exit-confirmation-ticked")
{
    auto* w = env.windows->show<exitpro>();
    w->backupBox()->setChecked(true);
    w->setWindowTitle(QStringLiteral("پشتيبان گيري"));
    // The box's text is taken from the title after the title has been changed, so both show the
    // same text.
    w->backupBox()->setText(w->windowTitle());
    return w;
}

GALLERY_SHOT("file-dialog-save")
{
    // Qt's own file dialog as the backup window opens it, in a folder with a backup file.
    QDir(env.folder()).mkpath(QStringLiteral("Back"));
    QFile file(QDir(env.folder()).filePath(QStringLiteral("Back/در تاريخ1405.9.22 ساعت)5.06).mdbB")));
    // An empty file is enough to give the dialog's listing an entry; the QFile closes it when it
    // goes out of scope.
    file.open(QIODevice::WriteOnly);
    auto* dialog = new QFileDialog(nullptr, QString(), QDir(env.folder()).filePath(QStringLiteral("Back")),
                                   QtDialogs::qtFilter(QStringLiteral("Database Backup |*.mdbB")));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    QtDialogs::prepareFileDialog(*dialog);
    dialog->selectFile(QStringLiteral("در تاريخ1405.9.22 ساعت)14.05).mdbB"));
    // The folder is read in the background.
    QElapsedTimer waited;
    waited.start();
    dialog->show();
    // Events are processed for 1.5 seconds, in slices of up to 50 ms, so the background listing
    // has time to appear before the grab.
    while (waited.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return dialog;
}
