/*
 * Takes the main program from launch to exit. runProgram holds one lock per data folder and opens
 * either the server named by the data folder's server file or the local database file. It then
 * builds the AppContext and Windows, runs the sign-in and then the event loop. Each failed check
 * shows one critical message with no parent window and becomes an exit code: 1 for a failure, 0
 * for a second copy or a cancelled sign-in. prepareApplication sets process-wide state that does
 * not depend on the data folder.
 */
#include "Startup.h"

#include "ui/AppContext.h"
#include "ui/Dialogs.h"
#include "ui/Fonts.h"
#include "ui/QtTranslation.h"
#include "ui/ServerWaitNotice.h"
#include "ui/SingleInstance.h"
#include "Frm1.h"
#include "ui/PassphraseGate.h"
#include "ui/Windows.h"
#include "data/DataFolder.h"
#include "update/VersionCheck.h"
#include "data/Database.h"
#include "data/DatabaseSchema.h"
#include "data/Passphrase.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QLockFile>
#include <QTimer>

#include <csignal>
#include <sys/stat.h>

void Startup::prepareApplication(const QString& programFolder)
{
#ifdef SIGXFSZ
    // A file that would pass the process's size limit fails its write with an error that
    // is reported, instead of the signal ending the program halfway through a copy.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QDir::setCurrent(programFolder);
    QApplication::setApplicationName(QStringLiteral("Pelimora"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    Fonts::install();
    QtTranslation::install();
}

namespace {

// Names both versions, the found one first: a table version of 7 against a kVersion of 5 reads
// "(7) ... (5)". The file check and the server check both use it.
QString newerVersionReason(int found)
{
    return QStringLiteral("نسخه جدول‌های این پایگاه داده (%1) از نسخه‌ای که این برنامه می‌شناسد (%2) تازه‌تر است؛ "
                          "نسخه تازه‌تر برنامه را نصب کنید")
        .arg(found)
        .arg(DatabaseSchema::kVersion);
}

} // namespace

bool Startup::openDatabase(Database& db, const QString& path, Dialogs& dialogs)
{
    using Cause = FileProblem::Cause;
    QString detail, repaired;
    FileProblem problem;
    QString reason;
    // openChecked sorts the file into one FileCheck result and may also fill detail, problem and
    // repaired; only Ok returns true.
    switch (db.openChecked(path, &detail, &problem, &repaired)) {
    case Database::FileCheck::Ok:
        // A non-empty repaired still lets the program start. The notice reuses FileProblem's
        // MissingRow wording so it reads like the failure messages, and names the item that was
        // written with defaults.
        if (!repaired.isEmpty()) {
            FileProblem row;
            row.cause = Cause::MissingRow;
            row.item = repaired;
            dialogs.message(nullptr, QString(),
                            row.text() + QStringLiteral(":\n") + FileProblem::isolated(path) +
                                QStringLiteral("\n\nردیفی با مقدارهای پیش‌فرض برنامه در آن نوشته شد؛ "
                                               "نام مرکز، تم و عنوان فیلدها را دوباره تنظیم کنید."),
                            Dialogs::Icon::Information);
        }
        return true;
    case Database::FileCheck::Missing: reason = QStringLiteral("پرونده پایگاه داده پیدا نشد"); break;
    case Database::FileCheck::Unreadable: reason = QStringLiteral("پرونده پایگاه داده خوانده نمی‌شود"); break;
    case Database::FileCheck::NotOurs: reason = QStringLiteral("این پرونده پایگاه داده این برنامه نیست"); break;
    case Database::FileCheck::Unwritable:
        reason = QStringLiteral("در پرونده پایگاه داده نمی‌توان نوشت و هیچ اطلاعاتی ذخیره نمی‌شود");
        break;
    case Database::FileCheck::Newer:
        reason = newerVersionReason(db.foundVersion());
        break;
    }
    // A cause that says all there is to say stands first; one that tells which part is
    // missing or why nothing can be written follows the general sentence.
    QString cause;
    // For example, Unreadable with cause Damaged shows only the damaged text. Unwritable with
    // cause OutOfSpace shows the general sentence, the path, then the out-of-space text. Any other
    // cause leaves the general sentence alone.
    switch (problem.cause) {
    case Cause::InUse:
    case Cause::Damaged:
    case Cause::SizeMismatch:
    case Cause::Journal:
    case Cause::Wal:
        reason = problem.text();
        break;
    case Cause::MissingTable:
    case Cause::MissingColumn:
    case Cause::MissingKey:
    case Cause::MissingRow:
    case Cause::OutOfSpace:
    case Cause::SizeLimit:
    case Cause::NotDatabase:
        cause = problem.text();
        break;
    default:
        break;
    }
    // The message is the reason, a colon and the path, then the cause and the parenthesised detail
    // on lines of their own when present, then the closing sentence.
    QString text = reason + QStringLiteral(":\n") + FileProblem::isolated(path);
    if (!cause.isEmpty())
        text += u'\n' + cause;
    if (!detail.isEmpty())
        text += QStringLiteral("\n(") + FileProblem::isolated(detail) + u')';
    // Every result other than Ok ends here, in one critical message and false, so the caller exits
    // with 1.
    dialogs.message(nullptr, QString(), text + QStringLiteral("\n\nبرنامه بسته می‌شود."), Dialogs::Icon::Critical);
    return false;
}

bool Startup::openServer(Database& db, const QString& iniPath, Dialogs& dialogs)
{
    // Shows one critical message and returns false, so each check below can end with return
    // refuse(...).
    auto refuse = [&](const QString& reason, const QString& what, const QString& detail) {
        QString text = reason + QStringLiteral(":\n") + what;
        if (!detail.isEmpty())
            text += QStringLiteral("\n") + detail;
        dialogs.message(nullptr, QString(), text + QStringLiteral("\n\nبرنامه بسته می‌شود."), Dialogs::Icon::Critical);
        return false;
    };
    ServerSettings server;
    QString error;
    // When the file cannot be read, no server name is known yet, so the message names the file's
    // path.
    if (!ServerSettings::read(iniPath, &server, &error))
        return refuse(QStringLiteral("پرونده تنظیم سرور پایگاه داده نامعتبر است"), QDir::toNativeSeparators(iniPath),
                      error);
    const QString name = QStringLiteral("سرور پایگاه داده ") + FileProblem::isolated(server.displayName());
    // LoginRefused gets its own sentence about the file's user name and password. Any other
    // failure is reported as an unreachable server, with the database's last error as detail.
    if (!db.openServer(server))
        return refuse(db.lastFailure() == Database::Failure::LoginRefused
                          ? QStringLiteral("سرور پایگاه داده نام کاربر یا گذرواژه پرونده تنظیم را نپذیرفت")
                          : QStringLiteral("به سرور پایگاه داده وصل نمی‌شود (در دسترس نیست: خاموش است یا شبکه یا "
                                           "دیوار آتش راه را بسته است)"),
                      name, db.lastError().trimmed());
    // A detail such as "missing: F1, F2" tells the administrator which columns the server's
    // database lacks. From this check on, each failure closes the connection before refusing.
    const QStringList missing = DatabaseSchema::missingColumns(db.connection());
    if (!missing.isEmpty()) {
        db.close();
        return refuse(QStringLiteral("پایگاه داده این سرور، پایگاه داده این برنامه نیست"), name,
                      QStringLiteral("missing: ") + missing.join(QStringLiteral(", ")));
    }
    QString why;
    const int version = DatabaseSchema::version(db.connection(), &why);
    if (version < 0) {
        db.close();
        return refuse(QStringLiteral("پایگاه داده این سرور خوانده نمی‌شود"), name, why);
    }
    // Only an exact match passes. With kVersion 5, a server at 6 gets the newer-version message,
    // one at 4 gets the upgrade message, and only 5 goes on.
    if (version > DatabaseSchema::kVersion) {
        db.close();
        return refuse(newerVersionReason(version), name, QString());
    }
    if (version < DatabaseSchema::kVersion) {
        // The workstations of a clinic may not all be of one version: the server's tables
        // are brought up by its administrator, never by the first workstation that starts.
        db.close();
        return refuse(QStringLiteral("نسخه جدول‌های پایگاه داده این سرور (%1) از نسخه‌ای که این برنامه با آن کار "
                                     "می‌کند (%2) قدیمی‌تر است؛ مدیر سرور آن را با دستور makedb --upgrade به‌روز "
                                     "می‌کند")
                          .arg(version)
                          .arg(DatabaseSchema::kVersion),
                      name, QString());
    }
    // Write access is checked only once the tables and their version match.
    if (!db.canWrite(&why)) {
        db.close();
        return refuse(QStringLiteral("در پایگاه داده این سرور نمی‌توان نوشت و هیچ اطلاعاتی ذخیره نمی‌شود"), name, why);
    }
    // Its result is ignored: a file that others can read only draws a warning, and the connection
    // stays open.
    warnIfReadableByOthers(iniPath, server, dialogs);
    return true;
}

// Returns true only when it showed the warning, which needs a non-empty password and a file that
// grants read to others; otherwise it shows nothing.
bool Startup::warnIfReadableByOthers(const QString& iniPath, const ServerSettings& server, Dialogs& dialogs)
{
    // The file holds the clinic's password: only its owner (and, on an installed system,
    // the group of the program's users) should read it, never every user of the computer.
    if (server.password.isEmpty() || !(QFile::permissions(iniPath) & QFileDevice::ReadOther))
        return false;
    dialogs.message(nullptr, QString(),
                    QStringLiteral("پرونده تنظیم سرور پایگاه داده گذرواژه دارد و دیگر کاربران این رایانه هم "
                                   "می‌توانند آن را بخوانند:\n%1\n\nآن را فقط برای صاحبش خواندنی کنید، مثلاً با "
                                   "فرمان chmod 600.")
                        .arg(QDir::toNativeSeparators(iniPath)),
                    Dialogs::Icon::Warning);
    return true;
}

// Returns -1 to go on, 0 when the user cancelled and 1 on failure; runProgram exits with any value
// of 0 or more.
int Startup::signIn(AppContext& context)
{
    Dialogs& dialogs = *context.dialogs;
    Passphrase::Stored stored;
    QString error;
    if (!Passphrase::read(*context.db, &stored, &error)) {
        dialogs.message(nullptr, QString(),
                        QStringLiteral("گذرواژه کارشناس خوانده نمی‌شود:\n") + error +
                            QStringLiteral("\n\nبرنامه بسته می‌شود."),
                        Dialogs::Icon::Critical);
        return 1;
    }
    // Without askAtStart the program goes on with no prompt.
    if (!stored.askAtStart)
        return -1;
    PassphraseGate& gate = context.windows->passphraseGate();
    // Only Wrong uses up a try. Waiting loops again with no try used, so the loop ends only after
    // the third Wrong answer.
    constexpr int kTries = 3;
    for (int tries = 0; tries < kTries;) {
        // The wait after a wrong passphrase passes before the next prompt.
        if (const qint64 wait = gate.msToWait(); wait > 0) {
            // A local event loop quits on the single-shot timer, so events are still processed
            // while the wait passes.
            QEventLoop loop;
            QTimer::singleShot(int(wait), &loop, &QEventLoop::quit);
            loop.exec();
        }
        switch (gate.ask(nullptr, QStringLiteral("گذرواژه کارشناس را وارد کنید"))) {
        case PassphraseGate::Result::Right:
        case PassphraseGate::Result::NotSet:
            return -1;
        case PassphraseGate::Result::Cancelled:
            return 0;
        case PassphraseGate::Result::Unreadable:
            return 1;
        case PassphraseGate::Result::Wrong:
            ++tries;
            break;
        case PassphraseGate::Result::Waiting:
            break;
        }
    }
    dialogs.message(nullptr, QString(),
                    QStringLiteral("گذرواژه سه بار نادرست وارد شد.\n\nبرنامه بسته می‌شود."),
                    Dialogs::Icon::Critical);
    return 1;
}

void Startup::reportAlreadyRunning(Dialogs& dialogs)
{
    dialogs.message(nullptr, QStringLiteral("Warnnig"), QStringLiteral("برنامه در حال اجراست"),
                    Dialogs::Icon::Information);
}

// umask can only be read by setting it, hence the two calls. The first returns the old mask and
// the second restores it without the group bits: 022 becomes 002, so new files are group-writable.
// The mask is process-wide.
void Startup::shareNewFilesWithGroup()
{
    // The installed data folder belongs to the group pelimora (setgid): what one operator
    // makes there (a backup, a restored database, the database's journal) the others must
    // be able to write as well.
    const mode_t mask = ::umask(0);
    ::umask(mask & ~mode_t(S_IRWXG));
}

int Startup::runProgram(const QString& programFolder, Dialogs& dialogs)
{
    const QString dataFolder = DataFolder::of(programFolder);
    const bool installed = DataFolder::isInstalled(programFolder);
    if (installed)
        shareNewFilesWithGroup();
    // One running copy per data folder: two program folders on one database are one program.
    QString lockFailure;
    // An installed copy locks a named file in the data folder; otherwise acquire is given the data
    // folder itself. The lock stays in this local until runProgram returns, after the event loop.
    const auto lock = installed ? SingleInstance::acquireFile(DataFolder::lockFile(dataFolder), &lockFailure)
                                : SingleInstance::acquire(dataFolder, &lockFailure);
    // A null lock with failure text means the lock could not be made. A null lock with no text
    // means another copy holds it, which is handled below and exits with 0.
    if (!lock && !lockFailure.isEmpty()) {
        // Not another copy: the lock file itself could not be made.
        QString text = QStringLiteral("پرونده قفل برنامه ساخته نمی‌شود، پس نمی‌توان مطمئن شد که برنامه تنها یک بار "
                                      "اجرا شده است:\n") +
                       lockFailure;
        if (installed)
            text += QStringLiteral("\n\nحساب کاربری شما باید عضو گروه pelimora باشد تا در پوشه اطلاعات برنامه (%1) "
                                   "بنویسد؛ مدیر سیستم آن را اضافه می‌کند.")
                        .arg(QDir::toNativeSeparators(dataFolder));
        dialogs.message(nullptr, QString(), text + QStringLiteral("\n\nبرنامه بسته می‌شود."), Dialogs::Icon::Critical);
        return 1;
    }
    if (!lock) {
        reportAlreadyRunning(dialogs);
        return 0;
    }
    Database db;
    const QString serverIni = ServerSettings::filePathIn(dataFolder);
    // When the data folder holds the server file, the server is used and the local database file
    // is not opened.
    if (QFileInfo::exists(serverIni)) {
        if (!openServer(db, serverIni, dialogs))
            return 1;
    } else if (!openDatabase(db, Database::filePathIn(dataFolder), dialogs)) {
        return 1;
    }

    // A server that drops the connection is waited for, with a box saying so.
    ServerWaitNotice waitNotice(db);
    // Declared after db, so the wait notice, context and windows are destroyed before the database
    // they point to.
    AppContext context;
    context.db = &db;
    context.dialogs = &dialogs;
    context.config = AppConfig::fromBuild();
    context.programFolder = programFolder;
    context.dataFolder = dataFolder;
    if (DataFolder::isInstalled(programFolder))
        context.installedVersion = &VersionCheck::installedPackageVersion;
    context.installPlatformDefaults();
    Windows windows(context);
    windows.setMainWindow<Frm1>();
    // Set only once the Windows object exists. signIn reaches the passphrase gate through
    // context.windows, so this must come before it.
    context.windows = &windows;

    // A refusal or a cancel tears the windows down without ever showing the main window, and the
    // result becomes the exit code.
    if (const int refused = signIn(context); refused >= 0) {
        windows.destroyAll();
        return refused;
    }
    windows.showMain();
    // exec's value is the exit code. destroyAll runs before the locals, the database among them,
    // go out of scope.
    const int code = QApplication::exec();
    windows.destroyAll();
    return code;
}
