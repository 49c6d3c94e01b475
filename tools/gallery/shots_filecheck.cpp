/*
 * Registers shots of three messages, each laid out right to left through the shared box helper.
 * Two of them first alter a database file in the test folder and let the program's own code run
 * into it, then show the text the scripted dialogs recorded. The third takes the text the
 * environment's database gives for an unreachable server together with the driver's detail.
 */
#include "Gallery.h"

#include "backup/Frmbackup.h"
#include "data/DatabaseSchema.h"
#include "shell/Startup.h"
#include "ui/QtDialogs.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>

namespace {

// The message as the program's own dialogs lay it out.
QWidget* box(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    // Only an Ok button; the box deletes itself when closed.
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok);
    QtDialogs::layOutRightToLeft(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

} // namespace

GALLERY_SHOT("message-startup-file-without-key")
{
    const QString path = QDir(env.folder()).filePath(QStringLiteral("Pelimora1/without key.mdb"));
    QString error;
    DatabaseSchema::createFile(path, &error);
    {
        Database db(QStringLiteral("gallery-setup"));
        db.open(path);
        QSqlQuery q(db.connection());
        q.exec(QStringLiteral("CREATE TABLE tmp AS SELECT * FROM IDE"));
        q.exec(QStringLiteral("DROP TABLE IDE"));
        q.exec(QStringLiteral("ALTER TABLE tmp RENAME TO IDE"));
    }
    ScriptedDialogs dialogs;
    Database db(QStringLiteral("gallery-check"));
    Startup::openDatabase(db, path, dialogs);
    // value(0) yields an empty call, and so an empty text, if Startup asked nothing.
    return box(QMessageBox::Critical, QStringLiteral("Pelimora"), dialogs.calls.value(0).text);
}

GALLERY_SHOT("message-restore-without-theme-row")
{
    const QString path = QDir(env.folder()).filePath(QStringLiteral("Back/1394.2.1.mdbB"));
    QFile::copy(env.databasePath(), path);
    {
        Database db(QStringLiteral("gallery-setup"));
        db.open(path);
        QSqlQuery(db.connection()).exec(QStringLiteral("DELETE FROM Theme"));
    }
    auto* w = env.windows->show<Frmbackup>();
    w->findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(path);
    // A Yes is queued for the scripted dialogs before the restore is clicked. The window is then
    // hidden and the last recorded message is shown instead.
    env.dialogs.answers << Dialogs::Answer::Yes;
    w->findChild<QPushButton*>(QStringLiteral("cmdRestore"))->click();
    w->hide();
    // value(size - 1) takes the last recorded call, or an empty one when no call was made.
    return box(QMessageBox::Warning, QStringLiteral("خطا"), env.dialogs.calls.value(env.dialogs.calls.size() - 1).text);
}

// A cause with the driver's own words on the lines after it, the longest of them wider than
// the box may grow on a small screen: the text wraps beside the icon, never under it.
GALLERY_SHOT("message-unreachable-with-detail")
{
    const QString detail = QStringLiteral(
        "connection to server at \"192.168.10.20\", port 5432 failed: Connection refused\n"
        "\tIs the server running on that host and accepting TCP/IP connections?\nQPSQL: Unable to connect");
    return box(QMessageBox::Warning, QStringLiteral("خطا"), env.db.describe(Database::Failure::Unreachable, detail));
}
