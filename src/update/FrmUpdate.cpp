/*
 * A window that looks for a newer published version and hands over to the updater. Its constructor
 * lays out a title, an instruction and two buttons in twips, and takes the title from the
 * installed or running version. check fetches the version text through VersionCheck and compares
 * it. It then either starts the updater and ends the program, or shows a message. While check
 * runs, closeEvent refuses to close the window.
 */
#include "FrmUpdate.h"

#include "VersionCheck.h"
#include "ui/AppContext.h"
#include "ui/Dialogs.h"
#include "ui/Twips.h"
#include "ui/Windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {
const QString kInstruction = QStringLiteral("جهت به روز رساني نرم افزار ابتدا اتصال به اينترنت را چک کنيد سپس روي دکمه آپديت کليک کنيد");
const QString kCheckCaption = QStringLiteral("بررسي آپديت جديد");
const QString kExitCaption = QStringLiteral("خروج");
const QString kUpToDate = QStringLiteral("شما آخرين ورژن نرم افزار را داريد و يا اينکه ارتباط شما با اينترنت برقرار نمي باشد ");
const QString kErrorTitle = QStringLiteral("خطا");
// The updater lies beside this program; when it is missing or will not run, the
// operator is told so and the program keeps running.
const QString kUpdaterNotStarted = QStringLiteral(
    "نسخه جديد نرم افزار موجود است، اما برنامه به روز رساني (Pelimoraupdate) در پوشه نرم افزار پيدا نشد يا اجرا "
    "نمي شود. لطفا نرم افزار را دوباره نصب کنيد و سپس دوباره امتحان کنيد.");
const QString kUpdaterName = QStringLiteral("Pelimoraupdate");
} // namespace

QString FrmUpdate::titleText()
{
    return QString::fromLatin1(kApplicationTitle) + QLatin1Char(' ') + VersionCheck::runningVersionText();
}

QString FrmUpdate::titleText(const QString& installedVersion)
{
    // At least a major and a minor part are needed, both unsigned numbers. "2.2.1" gives 2.2,
    // while "2" and "1:2.2-1" (whose first part is "1:2") fall back to the running version.
    const QStringList parts = installedVersion.split(u'.');
    bool majorOk = false;
    bool minorOk = false;
    if (parts.size() < 2)
        return titleText();
    parts[0].toUInt(&majorOk);
    parts[1].toUInt(&minorOk);
    if (!majorOk || !minorOk)
        return titleText();
    // The parts are kept as typed, so "02.1.0" shows as 02.1.
    return QString::fromLatin1(kApplicationTitle) + QLatin1Char(' ') + parts[0] + QLatin1Char('.') + parts[1];
}

FrmUpdate::FrmUpdate(AppContext& context) : ThemedWindow(context)
{
    setObjectName(QStringLiteral("FrmUpdate"));
    // tw rounds twips to pixels: 6480 gives 432 and 3840 gives 256.
    setFixedSize(tw(6480), tw(3840));
    // Title, system menu and close button only: there is no minimize or maximize button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("Label1"));
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPointSizeF(18);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setGeometry(twRect(240, 240, 6000, 720));

    m_instruction = new QLabel(kInstruction, this);
    m_instruction->setObjectName(QStringLiteral("Label2"));
    QFont instructionFont(QStringLiteral("B Nazanin"));
    instructionFont.setPointSizeF(12);
    instructionFont.setBold(true);
    m_instruction->setFont(instructionFont);
    m_instruction->setWordWrap(true);
    m_instruction->setAlignment(Qt::AlignCenter);
    m_instruction->setGeometry(twRect(240, 1080, 6000, 1200));

    m_check = new QPushButton(kCheckCaption, this);
    m_check->setObjectName(QStringLiteral("Command1"));
    m_check->setAccessibleName(kCheckCaption);
    m_check->setGeometry(twRect(3360, 2640, 2640, 600));
    connect(m_check, &QPushButton::clicked, this, &FrmUpdate::check);

    m_exit = new QPushButton(kExitCaption, this);
    m_exit->setObjectName(QStringLiteral("Command2"));
    m_exit->setAccessibleName(kExitCaption);
    m_exit->setGeometry(twRect(480, 2640, 2640, 600));
    // The exit button goes through closeEvent like the close box, so it too is refused while a
    // check runs.
    connect(m_exit, &QPushButton::clicked, this, &QWidget::close);

    // installedVersion is optional; when it is unset, the running build's version titles the
    // window.
    m_titleText = context.installedVersion ? titleText(context.installedVersion()) : titleText();
    setWindowTitle(m_titleText);
    m_title->setText(m_titleText);
    placeAt(4085, 2745);
    applyTheme(Skin::updateTable());
}

void FrmUpdate::check()
{
    // A second click during a check returns at once.
    if (m_checking)
        return;
    m_checking = true;
    m_check->setEnabled(false);
    setWindowTitle(QStringLiteral("Please wait..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The fetch runs its own event loop; the window takes no input until it returns.
    setEnabled(false);

    // The fetch runs a nested event loop, and the window may be deleted during it. self then reads
    // null and no member is touched.
    QPointer<FrmUpdate> self(this);
    AppContext& ctx = context();
    const QString text = VersionCheck::fetchText(VersionCheck::lastVersionUrl(ctx.config.updateHost));
    // The cursor is restored before the self test, so it is put back even when the window is gone.
    QApplication::restoreOverrideCursor();
    if (!self)
        return;
    setEnabled(true);

    // A failed fetch gives empty text, which reads as 0 and is not newer than any positive
    // version. So no connection ends in the up-to-date branch.
    if (VersionCheck::isNewer(VersionCheck::readVersion(text), VersionCheck::comparedVersion(ctx.installedVersion))) {
        if (ctx.startProcess(ctx.programFolder + QLatin1Char('/') + kUpdaterName, {})) {
            // Cleared before close, because closeEvent ignores a close while a check runs.
            m_checking = false;
            close();
            ctx.endProgram();
            return;
        }
        ctx.dialogs->message(this, kErrorTitle, kUpdaterNotStarted, Dialogs::Icon::Warning);
    } else {
        ctx.dialogs->message(this, QString(), kUpToDate, Dialogs::Icon::Information);
    }
    // The message box may also let the window be deleted, so the window is checked again before it
    // is touched.
    if (!self)
        return;
    setWindowTitle(m_titleText);
    m_check->setEnabled(true);
    m_checking = false;
}

void FrmUpdate::closeEvent(QCloseEvent* event)
{
    // The close box cannot leave a check half done: its event loop still runs here.
    if (m_checking) {
        // The window stays open, and check restores the title and button when it returns.
        event->ignore();
        return;
    }
    ThemedWindow::closeEvent(event);
}
