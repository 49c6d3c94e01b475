/*
 * Lets the operator copy the program's database to a chosen backup file, or put a chosen backup in
 * its place, and ends the program after either one succeeds. The browse buttons fill the two path
 * fields through the context's dialogs. backUp and restore check the path and ask for
 * confirmation. restore also checks the chosen file with Database::checkFile, first bringing a
 * file with a journal or WAL whole in a temporary copy. Both then call copy, which lets the event
 * loop run while it works. m_copying makes every action ignore clicks during that time, and
 * m_stopCopy, set by endProgram and closeEvent, makes the running copy give up at its next block.
 * A one-second timer keeps the time label current, and the date and time labels supply the default
 * backup name.
 */
#include "Frmbackup.h"

#include "Backup.h"
#include "PathField.h"
#include "calendar/Module7.h"
#include "data/Database.h"
#include "data/DatabaseSchema.h"
#include "ui/AppContext.h"
#include "ui/Dialogs.h"
#include "ui/Twips.h"
#include "ui/Windows.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QTextOption>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <functional>

namespace {

// Both file dialogs use this filter, and defaultBackupName ends in the same extension, so the name
// offered for saving matches what the open dialog lists.
const char* const kFilter = "Database Backup |*.mdbB";

// The help text, with the line breaks of the original note.
const char* const kHelpText = "اين قسمت از برنامه جهت پشتيبان گيري و \r\n"
                              "برگرداندن \r\n"
                              "برنامه به حالت قبلي باستفاده از فايل پشتيبان \r\n"
                              "روش کار به اين صورت مي باشد که ابتدا بايد \r\n"
                              "روي \r\n"
                              "دکمه کنار بکاپ کليک کرده دريچه اي باز مي شود \r\n"
                              "بعد محلي که بکاپ را مي خواهيم ذخيره نماييم \r\n"
                              "مشخص مي کنيم و روي دکمه ذخيره کليک مي \r\n"
                              "کنيم دريچه بسته ميشود بعد رويدکمه بکاپ \r\n"
                              "کليک مي کنيم تا پيغام نسخه پشتيبان تهيه \r\n"
                              "گرديد نمايان گردد \r\n"
                              "سعي کنيد هر ازگاهي از برنامه خود بکاپ \r\n"
                              "گيري \r\n"
                              "کرده تا در صورتي که برنامه دچار مشکل کردد و \r\n"
                              "يا \r\n"
                              "نياز به تعويض ويندوز داشتيد پس از نصب \r\n"
                              "مجدد \r\n"
                              "برنامه بتوانيد اطلاعات خود را به حالت قبل \r\n"
                              "برگردانيد \r\n"
                              "توجه: در صورتيکه نياز به تعويض ويندوز \r\n"
                              "داريد فايل پشتيبان از برنامه خود تهيه نموده و \r\n"
                              "آنرا \r\n"
                              "در محلي غير از درايوي که ويندوز را در آن \r\n"
                              "نصب \r\n"
                              "مي کنيد ذخيره نماييد و پس از نصب ويندوز \r\n"
                              "آنرا \r\n"
                              "بازيابي نماييد\r\n"
                              "روش بازيابي کردن اطلاعات\r\n"
                              "ابتدا روي دکمه کنار رستور کليک کرده دريچه \r\n"
                              "اي \r\n"
                              "باز مي شود آخرين فايل پشتيباني را که ذخيره \r\n"
                              "نموده ايد انتخاب کرده روي اوپن کليک کرده \r\n"
                              "سپس \r\n"
                              "روي دکمه رستور کليک نماييد دريچه اي باز \r\n"
                              "مي \r\n"
                              "شود که آيا ميخواهيد اطلاعات را بازيابي کنيد \r\n"
                              "روي بله کليک کنيد تا پيغام بازيابي \r\n"
                              "اطلاعات \r\n"
                              "انجام شد نمايان گردد\r\n"
                              "موفق و پيروز باشيد\r\n";

// Turns the UTF-8 literals of this file (the help text, the filter) and exception texts into
// QStrings.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// "H.mm" gives the hour without a leading zero and two-digit minutes: 9:05 shows as "9.05", 14:30
// as "14.30". The label's text is reused in the default backup name.
QString clockText(const QDateTime& now)
{
    return now.time().toString(QStringLiteral("H.mm"));
}

} // namespace

// Builds the widgets, connects the buttons and the timer, then shows the time and date and starts
// the clock.
Frmbackup::Frmbackup(AppContext& context) : ThemedWindow(context)
{
    setObjectName(QStringLiteral("Frmbackup"));
    setWindowTitle(QStringLiteral("Back up ...  Reastor"));
    setFixedSize(tw(7200), tw(3000));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(tw(240), tw(180), tw(240), tw(180));
    layout->setHorizontalSpacing(tw(90));
    layout->setVerticalSpacing(tw(150));

    QFont clockFont(QStringLiteral("MS Sans Serif"));
    clockFont.setPointSizeF(12);
    clockFont.setBold(true);
    m_date = new QLabel(this);
    m_date->setObjectName(QStringLiteral("lblDate"));
    m_date->setFont(clockFont);
    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("lblTime"));
    m_time->setFont(clockFont);
    // Holds the date for the default backup name.
    m_date2 = new QLabel(this);
    m_date2->setObjectName(QStringLiteral("lblDate2"));
    m_date2->hide();
    auto* clockLine = new QHBoxLayout;
    clockLine->addWidget(m_date);
    clockLine->addSpacing(tw(360));
    clockLine->addWidget(m_time);
    clockLine->addStretch();
    layout->addLayout(clockLine, 0, 0, 1, 3);

    auto pathField = [this](const char* name, const char* accessible) {
        // A path reads left to right whatever the window's direction.
        auto* field = new PathField(this);
        field->setObjectName(QLatin1String(name));
        field->setAccessibleName(QLatin1String(accessible));
        field->setMinimumWidth(tw(3600));
        return field;
    };
    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setMinimumHeight(tw(420));
        return b;
    };

    m_backup = button("cmdBackup", QStringLiteral("BACKUP"));
    // The caption "---" tells nothing on its own, so the accessible name names the row it browses
    // for.
    m_browseBackup = button("b1", QStringLiteral("---"));
    m_browseBackup->setFixedWidth(tw(540));
    m_browseBackup->setAccessibleName(QStringLiteral("BACKUP ---"));
    m_backupPath = pathField("Text1", "BACKUP");
    // Each action row holds, in this order, the action button, the browse button and the path
    // field. Column 2 stretches (see below), so the field takes the spare width.
    layout->addWidget(m_backup, 1, 0);
    layout->addWidget(m_browseBackup, 1, 1);
    layout->addWidget(m_backupPath, 1, 2);

    m_restore = button("cmdRestore", QStringLiteral("REASTOR"));
    m_browseRestore = button("b2", QStringLiteral("---"));
    m_browseRestore->setFixedWidth(tw(540));
    m_browseRestore->setAccessibleName(QStringLiteral("REASTOR ---"));
    m_restorePath = pathField("Text2", "REASTOR");
    layout->addWidget(m_restore, 2, 0);
    layout->addWidget(m_browseRestore, 2, 1);
    layout->addWidget(m_restorePath, 2, 2);

    m_help = button("cmdHelp", QStringLiteral("راهنما"));
    m_exit = button("cmdExit", QStringLiteral("خروج"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_help);
    bottom->addWidget(m_exit);
    bottom->addStretch();
    layout->addLayout(bottom, 4, 0, 1, 3);
    // The empty row 3 takes the spare height, which keeps the help and exit buttons at the foot of
    // the window.
    layout->setRowStretch(3, 1);
    layout->setColumnStretch(2, 1);

    // The help is a child frame laid over the whole window rather than a separate window. It fills
    // its own background so the rows beneath it do not show through, and the layout does not
    // manage it, so its geometry is set by hand.
    m_helpPanel = new QFrame(this);
    m_helpPanel->setObjectName(QStringLiteral("helpPanel"));
    m_helpPanel->setFrameShape(QFrame::StyledPanel);
    m_helpPanel->setAutoFillBackground(true);
    m_helpPanel->setGeometry(rect());
    auto* helpLayout = new QVBoxLayout(m_helpPanel);
    helpLayout->setContentsMargins(tw(120), tw(120), tw(120), tw(120));
    m_helpText = new QPlainTextEdit(m_helpPanel);
    m_helpText->setObjectName(QStringLiteral("txtHelp"));
    m_helpText->setAccessibleName(QStringLiteral("راهنما"));
    m_helpText->setReadOnly(true);
    QFont helpFont(QStringLiteral("B Nazanin"));
    helpFont.setPointSizeF(11);
    m_helpText->setFont(helpFont);
    // A carriage return would start a paragraph of its own in the text box.
    m_helpText->setPlainText(text(kHelpText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // Read right to left and set from the right, like the scoring window's help.
    QTextOption helpOption = m_helpText->document()->defaultTextOption();
    helpOption.setTextDirection(Qt::RightToLeft);
    helpOption.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    m_helpText->document()->setDefaultTextOption(helpOption);
    // Gives the text box itself, and not only its text, a right-to-left direction.
    m_helpText->setLayoutDirection(Qt::RightToLeft);
    helpLayout->addWidget(m_helpText);
    m_helpExit = new QPushButton(QStringLiteral("خروج"), m_helpPanel);
    m_helpExit->setObjectName(QStringLiteral("cmdHelpExit"));
    auto* helpButtons = new QHBoxLayout;
    helpButtons->addWidget(m_helpExit);
    helpButtons->addStretch();
    helpLayout->addLayout(helpButtons);
    m_helpPanel->hide();

    m_clock = new QTimer(this);
    m_clock->setObjectName(QStringLiteral("Timer1"));
    // refreshClock updates only the time label. The two date labels keep the text they got at
    // start-up.
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &Frmbackup::refreshClock);

    connect(m_browseBackup, &QPushButton::clicked, this, &Frmbackup::browseBackup);
    connect(m_browseRestore, &QPushButton::clicked, this, &Frmbackup::browseRestore);
    connect(m_backup, &QPushButton::clicked, this, &Frmbackup::backUp);
    connect(m_restore, &QPushButton::clicked, this, &Frmbackup::restore);
    connect(m_help, &QPushButton::clicked, this, &Frmbackup::showHelp);
    // The help panel's exit button only hides the panel; the window stays open.
    connect(m_helpExit, &QPushButton::clicked, m_helpPanel, &QWidget::hide);
    connect(m_exit, &QPushButton::clicked, this, &Frmbackup::endProgram);

    // Start-up: place, theme, clock and dates.
    placeAt(2340, 765);
    applyTheme();
    // When the context has a now hook, it supplies the time; otherwise the system clock does.
    // refreshClock makes the same choice, so both readings come from one source.
    const QDateTime now = context.now ? context.now() : QDateTime::currentDateTime();
    m_time->setText(clockText(now));
    m_date->setText(Module7::SolarDateText(now, 4));
    // The hidden copy is set once here. The default backup name therefore carries the date of
    // opening, together with whatever time the clock label shows at that moment.
    m_date2->setText(m_date->text());
    // Started only after the first text is set, so the time label is never blank during the first
    // second.
    m_clock->start();
}

QString Frmbackup::databasePath() const
{
    // The database file lies under the context's data folder, at the relative path that
    // Database::filePathIn appends.
    return Database::filePathIn(context().dataFolder);
}

void Frmbackup::refreshClock()
{
    m_time->setText(clockText(context().now ? context().now() : QDateTime::currentDateTime()));
}

QString Frmbackup::defaultBackupName() const
{
    // Built from the two labels, not from the clock, so the name offered matches what the window
    // shows. For example, a time label of "14.30" gives a name ending in "14.30).mdbB".
    return QStringLiteral("در تاريخ") + m_date2->text() + QStringLiteral(" ساعت)") + m_time->text() +
           QStringLiteral(")") + QStringLiteral(".mdbB");
}

void Frmbackup::browseBackup()
{
    // A copy or check lets the event loop run, so clicks still arrive while it works. Every action
    // returns at once until it ends.
    if (m_copying)
        return;
    try {
        // The dialog starts in the data folder's Back subfolder. An empty answer, as from a
        // cancelled dialog, leaves the field as it was.
        const QString path = context().dialogs->saveFile(
            this, QDir(context().dataFolder).filePath(QStringLiteral("Back")), defaultBackupName(), text(kFilter));
        if (!path.isEmpty())
            m_backupPath->setText(path);
    } catch (const std::exception& e) {
        // Any exception from the dialog is shown as a warning instead of leaving the slot.
        context().dialogs->message(this, QStringLiteral("Error"), text(e.what()), Dialogs::Icon::Warning);
    }
}

void Frmbackup::browseRestore()
{
    if (m_copying)
        return;
    try {
        const QString path = context().dialogs->openFile(
            this, QDir(context().dataFolder).filePath(QStringLiteral("Back")), text(kFilter));
        if (!path.isEmpty())
            m_restorePath->setText(path);
    } catch (const std::exception& e) {
        context().dialogs->message(this, QStringLiteral("Error"), text(e.what()), Dialogs::Icon::Warning);
    }
}

void Frmbackup::backUp()
{
    if (m_copying)
        return;
    Dialogs& dialogs = *context().dialogs;
    try {
        // The path is used exactly as typed. It is trimmed only to test whether it is empty.
        const QString path = m_backupPath->text();
        if (path.trimmed().isEmpty()) {
            dialogs.message(this, QStringLiteral("خطا"), QStringLiteral("لطفا مسير تهيه نسخه پشتيبان را وارد کنيد"),
                            Dialogs::Icon::Warning);
            return;
        }
        const bool server = context().db->isServer();
        // Applies only when the database is a file. With a server, copy takes the BackupServer
        // path and writes no file over the database.
        if (!server && Backup::isDatabaseFile(path, databasePath())) {
            // Written over the database in use, the backup would leave the program's
            // connection on a file replaced under it, and no backup at all.
            dialogs.message(this, QStringLiteral("خطا"),
                            QStringLiteral("نسخه پشتيبان را نمی‌توان روی خود پرونده پایگاه داده برنامه (یا پرونده "
                                           "بازگشت آن) نوشت؛ جای دیگری برای آن انتخاب کنید") +
                                QStringLiteral("\r\n") + FileProblem::isolated(path),
                            Dialogs::Icon::Warning);
            return;
        }
        // The question is asked only when the target already exists. Any answer but Yes shows a
        // failure notice and writes nothing.
        if (QFileInfo::exists(path) &&
            dialogs.message(
                this, QString(),
                QStringLiteral("فايل پشتيباني با اين نام قبلا ايجاد شده آيا ميخواهيد اين فايل را جايگزين کنيد؟"),
                Dialogs::Icon::None, Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes) {
            dialogs.message(this, QString(), QStringLiteral("عدم موفقيت در تهيه نسخه پشتيبان"),
                            Dialogs::Icon::Information);
            return;
        }
        // overDatabase is false: the database is the source. Failed was already reported inside
        // copy; Stopped means the program is ending.
        if (copy(databasePath(), path, false) != CopyOutcome::Done)
            return; // reported by the copy, or the program is ending
        dialogs.message(this, QString(), QStringLiteral("نسخه پشتيبان تهيه گرديد"), Dialogs::Icon::None);
        // A backup that succeeded ends the program, just as the exit button does.
        endProgram();
    } catch (const std::exception& e) {
        dialogs.message(this, QStringLiteral("Error"), text(e.what()), Dialogs::Icon::None);
    }
}

void Frmbackup::restore()
{
    if (m_copying)
        return;
    Dialogs& dialogs = *context().dialogs;
    try {
        const QString path = m_restorePath->text();
        if (path.trimmed().isEmpty()) {
            dialogs.message(this, QStringLiteral("خطا"), QStringLiteral("لطفا مسير فايل مربوطه را وارد کنيد"),
                            Dialogs::Icon::Warning);
            return;
        }
        // Any answer but Yes shows a failure notice, and the database is left as it was.
        if (dialogs.message(this, QString(), QStringLiteral("آيا ميخواهيد اطلاعات را بازيابي کنيد؟"),
                            Dialogs::Icon::None, Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes) {
            dialogs.message(this, QString(), QStringLiteral("عدم موفقيت در بازيابي اطلاعات "), Dialogs::Icon::None);
            return;
        }
        // Only a whole database of this program may take the place of the one in use. A
        // file with a journal or WAL beside it is brought whole in a private copy first,
        // and that copy is checked and restored.
        // The integrity check of a large file lets the windows answer while it reads; the
        // buttons start nothing meanwhile, and leaving the window stops it.
        QPointer<Frmbackup> self(this);
        // m_copying covers the check as well, so the buttons start nothing meanwhile. m_stopCopy
        // starts false for this run.
        m_copying = true;
        m_stopCopy = false;
        // checkFile passes this to SQLite's progress handler, which calls it about every 20000
        // steps. A false return (the window gone or a stop asked) makes the handler answer 1,
        // which breaks off the running query.
        const std::function<bool()> progress = [self, yield = Backup::EventLoopYield()]() mutable {
            yield();
            return self && !self->m_stopCopy;
        };
        QString source = path;
        // The temporary folder lives until restore returns. The whole copy therefore stays on disk
        // through the copy below and is removed afterwards.
        QTemporaryDir whole;
        FileProblem problem;
        Database::FileCheck check;
        // Set when a -journal or -wal lies beside the file, or when its header says WAL. wholeCopy
        // copies the file and those side files into the temporary folder and opens the copy so
        // they are brought in. The file the operator chose is never changed.
        if (Database::needsBringingWhole(path)) {
            source = whole.isValid() ? Database::wholeCopy(path, whole.path(), &problem) : QString();
            // If the temporary folder could not be made, source is empty, so the check below
            // becomes Unreadable and the cause is recorded as Unwritable.
            if (!whole.isValid())
                problem.cause = FileProblem::Cause::Unwritable;
            check = source.isEmpty() ? Database::FileCheck::Unreadable
                                     : Database::checkFile(source, true, nullptr, &problem, progress);
        } else {
            check = Database::checkFile(path, true, nullptr, &problem, progress);
        }
        // The window was deleted during the check, so no member may be touched.
        if (!self)
            return;
        m_copying = false;
        if (m_stopCopy)
            return; // the program is ending
        QString refusal;
        // Every check result other than Ok gets a refusal message. Ok leaves the message empty and
        // goes on to the copy.
        switch (check) {
        case Database::FileCheck::Ok:
            break;
        case Database::FileCheck::Missing:
            refusal = QStringLiteral("فايل انتخاب شده پيدا نشد؛ اطلاعات برنامه تغييري نکرد");
            break;
        case Database::FileCheck::Unreadable:
        case Database::FileCheck::Unwritable: // a file that is only read is never refused for this
            refusal = QStringLiteral("فايل انتخاب شده خوانده نمي شود؛ اطلاعات برنامه تغييري نکرد");
            break;
        case Database::FileCheck::NotOurs:
            refusal = QStringLiteral(
                "فايل انتخاب شده نسخه پشتيبان اين برنامه نيست يا آسيب ديده است؛ اطلاعات برنامه تغييري نکرد");
            break;
        case Database::FileCheck::Newer:
            refusal = QStringLiteral("فايل انتخاب شده را نسخه تازه‌تري از برنامه ساخته است (نسخه جدول‌ها %1، "
                                     "اين برنامه %2)؛ اطلاعات برنامه تغييري نکرد")
                          .arg(DatabaseSchema::fileVersion(path))
                          .arg(DatabaseSchema::kVersion);
            break;
        }
        if (!refusal.isEmpty()) {
            QString text = refusal;
            // The problem's own words are added, except for Missing and Newer, whose refusal
            // already says it. text(false) leaves out the advice to restore a backup, which only
            // fits the program's own file.
            if (problem.cause != FileProblem::Cause::Missing && problem.cause != FileProblem::Cause::Newer &&
                !problem.text(false).isEmpty())
                text += QStringLiteral("\r\n") + problem.text(false);
            // isolated wraps the path in a left-to-right isolate with native separators, so it
            // reads in order inside the Persian message.
            dialogs.message(this, QStringLiteral("خطا"), text + QStringLiteral("\r\n") + FileProblem::isolated(path),
                            Dialogs::Icon::Warning);
            return;
        }
        // source is the file that was checked: the chosen one, or its whole copy. overDatabase is
        // true, so the database is replaced.
        if (copy(source, databasePath(), true) != CopyOutcome::Done)
            return;
        dialogs.message(this, QString(), QStringLiteral("بازيابي اطلاعات انجام شد"), Dialogs::Icon::None);
        endProgram();
    } catch (const std::exception& e) {
        dialogs.message(this, QStringLiteral("خطا"),
                        text(e.what()) + QStringLiteral("تمامي فرم ها را ببندبد به جز فرم اصلي و اين پنجره"),
                        Dialogs::Icon::Warning);
    }
}

// Runs a backup or a restore through the Backup routines. Before each block it yields to the event
// loop and asks whether to go on. After a file restore it cleans up and upgrades the database, and
// on failure it reopens the old file. It returns Done, Failed (already reported) or Stopped (the
// window is gone, or the program is ending).
Frmbackup::CopyOutcome Frmbackup::copy(const QString& source, const QString& destination, bool overDatabase)
{
    // The copy lets the event loop run before every block, so this window may be
    // closed, or the whole program ended, while it runs.
    QPointer<Frmbackup> self(this);
    AppContext& ctx = context();
    m_copying = true;
    m_stopCopy = false;
    // Set by the file restore's beforeReplace hook, so that a failed copy knows it must reopen the
    // old file.
    bool databaseClosed = false;

    Backup::CopyHooks hooks;
    // The same yield-and-ask pattern as restore's progress function. A false return stops the copy
    // before its next block.
    hooks.beforeBlock = [self, yield = Backup::EventLoopYield()]() mutable {
        yield();
        return self && !self->m_stopCopy;
    };
    const bool server = ctx.db->isServer();
    // A server restore only refuses when stopped; there is no file connection to release.
    if (overDatabase && server) {
        // The server's rows are replaced in one transaction, committed only if the window
        // still wants it.
        hooks.beforeReplace = [self](QString& error) {
            if (!self || self->m_stopCopy) {
                error = QStringLiteral("The copy was stopped");
                return false;
            }
            return true;
        };
    } else if (overDatabase) {
        // The program's connection lets go of the file before the new one takes its place.
        hooks.beforeReplace = [self, &ctx, &databaseClosed](QString& error) {
            if (!self || self->m_stopCopy) {
                error = QStringLiteral("The copy was stopped");
                return false;
            }
            ctx.db->close();
            databaseClosed = true;
            return true;
        };
    }
    QString error;
    bool done;
    FileProblem problem;
    // Only a file-engine backup checks its source here. A restore's source was already checked in
    // restore. beforeBlock is also passed as the check's progress function, so the check can be
    // stopped like the copy.
    if (!overDatabase && !server &&
        Database::checkFile(source, true, nullptr, &problem, hooks.beforeBlock) != Database::FileCheck::Ok) {
        // A damaged file copied over an older backup would leave the clinic without a good
        // copy: the file is read whole by SQLite's integrity check first.
        done = false;
        error = problem.text() + QStringLiteral("\r\n") + FileProblem::isolated(source);
    } else if (server)
        done = (overDatabase ? Backup::RestoreServer(*ctx.db, source, &error, hooks)
                             : Backup::BackupServer(*ctx.db, destination, &error, hooks)) == 1;
    else
        done = Backup::CopyBackupFile(source, destination, &error, hooks) == 1;

    const QString database = databasePath();
    if (done && overDatabase && !server) {
        // A journal or WAL left by the old file must never be played back into the restored one.
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            QFile::remove(database + QLatin1String(suffix));
        // A backup made by an older version is brought up at once; should that fail, the
        // next start tries again and names the cause.
        QString upgradeError;
        // A failed upgrade is only logged. The restore still counts as done.
        if (!DatabaseSchema::upgradeFile(database, &upgradeError))
            qWarning("restored database not upgraded: %s", qPrintable(upgradeError));
    }
    // The old connection is reopened only if the hook closed it and the copy then failed. After a
    // success it stays closed, because restore ends the program next.
    if (!done && databaseClosed)
        ctx.db->open(database); // the old file is whole; the program goes on with it
    // Returns before m_copying is touched, because the window was deleted during the copy.
    if (!self)
        return CopyOutcome::Stopped;
    m_copying = false;
    if (m_stopCopy)
        return CopyOutcome::Stopped; // the program is ending
    if (!done) {
        // Backup::failureMessage turns the routine's error text into the message the operator
        // sees.
        ctx.dialogs->message(this, QString(), Backup::failureMessage(error), Dialogs::Icon::Critical);
        return CopyOutcome::Failed;
    }
    return CopyOutcome::Done;
}

void Frmbackup::showHelp()
{
    // The panel is set to the window's full rectangle and raised above the grid's widgets each
    // time it is shown.
    m_helpPanel->setGeometry(rect());
    m_helpPanel->raise();
    m_helpPanel->show();
}

void Frmbackup::endProgram()
{
    // A copy still running stops at its next block; nothing half-written is left.
    m_stopCopy = true;
    // The exit button and both success paths all end the program here.
    context().endProgram();
}

void Frmbackup::closeEvent(QCloseEvent* event)
{
    event->accept();
    // The registry forgets this window first, so that ending the program (which deletes
    // every window it knows) leaves this one to its own deletion on close.
    ThemedWindow::closeEvent(event);
    // Closing the window by its frame ends the program just as the exit button does, and stops a
    // running copy the same way.
    m_stopCopy = true;
    context().endProgram();
}
