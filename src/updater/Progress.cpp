/*
 * The download window: a button press downloads the portable installer, or the system package
 * after usePackageInstaller(), into m_folder through a FileDownloader whose signals drive the bar
 * and the outcome. A verified download is then either started as a detached installer or handed to
 * the system package installer, which runs in a nested event loop while the window takes no input
 * and cannot be closed. The update button's text is the download state, m_downloaded names the one
 * file this run may act on, and m_installing blocks the buttons and closing during an install.
 */
#include "Progress.h"

#include "GetFileName.h"
#include "PackageInstall.h"
#include "UpdaterDialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <utility>

namespace {
// The button's idle text, which cmdUpdate_Click compares against to tell a start from a cancel.
const QString kIdle = QStringLiteral("دانلود");
// The button's text while a download runs; a press on it then cancels.
const QString kRunning = QStringLiteral("انصراف");

// The downloader's own small picture: a tray with an arrow coming down into it.
QPixmap downloaderPicture(QSize size)
{
    QPixmap pix(size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // The picture is inset 4 px on each side. At 68 x 63 the frame runs from (4,4) to (64,59), so
    // the centre x is 34, the shaft goes from y 12 to y 31.5, the 24 px wide head ends at y 43,
    // and the tray line lies at y 50 from x 16 to x 52.
    const QRectF r = QRectF(QPointF(0, 0), size).adjusted(4, 4, -4, -4);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0x5d, 0x9c, 0xd8));
    g.setColorAt(1, QColor(0x1f, 0x5a, 0x96));
    p.setPen(QPen(QColor(0x16, 0x3f, 0x6b), 1.5));
    p.setBrush(g);
    p.drawRoundedRect(r, 8, 8);
    const qreal cx = r.center().x();
    QPainterPath arrow;
    arrow.moveTo(cx - 5, r.top() + 8);
    arrow.lineTo(cx + 5, r.top() + 8);
    arrow.lineTo(cx + 5, r.center().y());
    arrow.lineTo(cx + 12, r.center().y());
    arrow.lineTo(cx, r.bottom() - 16);
    arrow.lineTo(cx - 12, r.center().y());
    arrow.lineTo(cx - 5, r.center().y());
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.left() + 12, r.bottom() - 9), QPointF(r.right() - 12, r.bottom() - 9));
    return pix;
}

QString siteDomain()
{
    QString host = QStringLiteral(PELIMORA_SITE_HOST);
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}
} // namespace

Progress::Progress(UpdaterDialogs& dialogs, const QString& folder, const QString& host, const QByteArray& publicKey,
                   QWidget* parent)
    : QWidget(parent), m_dialogs(dialogs), m_folder(folder), m_host(host), m_check(publicKey)
{
    // Every download started from this window must pass this signature check before its file takes
    // its name.
    m_downloader.setSignatureCheck(&m_check);
    setObjectName(QStringLiteral("Progress"));
    setWindowTitle(QStringLiteral("Downloading File ... "));
    setLayoutDirection(Qt::RightToLeft);
    setFixedSize(560, 193); // 8400 x 2900 twips
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().topLeft() + QPoint(165, 108)); // 2475, 1620 twips

    // The installer is started detached, with the download folder as its working directory, so it
    // keeps running after the updater quits.
    m_startProcess = [](const QString& program, const QString& folder) {
        return QProcess::startDetached(program, {}, folder);
    };
    // This quits the application's event loop, so the program ends once control returns to that
    // loop.
    m_endProgram = [] { QCoreApplication::quit(); };

    QFont persian(QStringLiteral("B Nazanin"));
    persian.setPointSizeF(11);
    persian.setBold(true);

    auto* title = new QLabel(QStringLiteral("Ornavex"), this);
    title->setObjectName(QStringLiteral("Label2"));
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPointSizeF(20);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: #1f4f80;"));
    title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    title->setGeometry(300, 10, 240, 40);

    auto* mail = new QLabel(QStringLiteral("info@") + siteDomain(), this);
    mail->setObjectName(QStringLiteral("Label3"));
    mail->setLayoutDirection(Qt::LeftToRight);
    mail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mail->setGeometry(260, 52, 280, 18);
    auto* web = new QLabel(QStringLiteral("http://") + QStringLiteral(PELIMORA_SITE_HOST), this);
    web->setObjectName(QStringLiteral("Label5"));
    web->setLayoutDirection(Qt::LeftToRight);
    web->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    web->setGeometry(260, 70, 280, 18);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("FileDownloader1"));
    picture->setPixmap(downloaderPicture(QSize(68, 63))); // 1020 x 945 twips
    picture->setGeometry(20, 12, 68, 63);

    m_addressLabel = new QLabel(QStringLiteral("Address File :"), this);
    m_addressLabel->setObjectName(QStringLiteral("Label1"));
    m_addressLabel->setGeometry(440, 96, 100, 20);
    m_addressLabel->hide();
    // The field is hidden, yet its text is the address every download uses; usePackageInstaller()
    // replaces this portable installer address.
    m_address = new QLineEdit(defaultAddress(host), this);
    m_address->setObjectName(QStringLiteral("Text"));
    m_address->setLayoutDirection(Qt::LeftToRight);
    m_address->setAccessibleName(m_addressLabel->text());
    m_address->setGeometry(20, 96, 410, 20);
    m_address->hide();

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setGeometry(70, 104, 470, 22);

    m_percent = new QLabel(this);
    m_percent->setObjectName(QStringLiteral("Label4"));
    m_percent->setLayoutDirection(Qt::LeftToRight);
    m_percent->setAlignment(Qt::AlignCenter);
    QFont percentFont(QStringLiteral("Arial"));
    percentFont.setPointSizeF(10);
    percentFont.setBold(true);
    m_percent->setFont(percentFont);
    m_percent->setGeometry(20, 104, 44, 22);

    m_update = new QPushButton(kIdle, this);
    m_update->setObjectName(QStringLiteral("cmdUpdate"));
    m_update->setFont(persian);
    m_update->setGeometry(430, 142, 110, 34);
    m_exit = new QPushButton(QStringLiteral("خروج"), this);
    m_exit->setObjectName(QStringLiteral("Command1"));
    m_exit->setFont(persian);
    m_exit->setGeometry(20, 142, 110, 34);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    // The percentage label copies the bar's value once a second, so it may lag the bar by up to a
    // second.
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &Progress::Timer1_Timer);
    m_timer->start();

    connect(m_update, &QPushButton::clicked, this, &Progress::cmdUpdate_Click);
    connect(m_exit, &QPushButton::clicked, this, &Progress::Command1_Click);
    // These are same-thread connections, so the handlers run inside DownloadFile() before it
    // continues.
    connect(&m_downloader, &FileDownloader::DownloadErrors, this, &Progress::onDownloadErrors);
    connect(&m_downloader, &FileDownloader::DowloadComplete, this, &Progress::onDowloadComplete);
    connect(&m_downloader, &FileDownloader::DownloadProgress, this, &Progress::onDownloadProgress);
}

QString Progress::defaultAddress(const QString& host)
{
    return QStringLiteral("http://") + host + QStringLiteral("/Soft/Pelimora/setup-Ornavex.exe");
}

QString Progress::buildVersion()
{
    // Built from the build's version numbers, for example 2, 2 and 0 give "2.2.0"; it is the
    // version a signature must name when no installed version is known.
    return QStringLiteral("%1.%2.%3").arg(PELIMORA_VERSION_MAJOR).arg(PELIMORA_VERSION_MINOR).arg(PELIMORA_VERSION_PATCH);
}

void Progress::usePackageInstaller(const QString& downloadFolder, const QStringList& installerCommand,
                                   const QString& installedVersion)
{
    // An empty installed version makes cmdUpdate_Click fall back to buildVersion().
    m_ownVersion = installedVersion;
    m_folder = downloadFolder;
    // A non-empty installer command is what onDowloadComplete takes as the package mode.
    m_installerCommand = installerCommand;
    // m_folder may now be empty when the cache folder could not be made; cmdUpdate_Click refuses
    // to start in that case.
    m_address->setText(PackageInstall::packageAddress(m_host));
}

void Progress::cmdUpdate_Click()
{
    if (m_installing)
        return;
    if (m_update->text() == kIdle) {
        // A press right after a cancel may come before the cancelled download has
        // wound down; a second download must not start inside the first.
        if (m_downloader.isRunning())
            return;
        // Clearing the previous run's path first means no stale destination can be started later.
        m_downloaded.clear();
        if (m_folder.isEmpty()) {
            m_dialogs.message(QStringLiteral("Error"),
                              QStringLiteral("پوشه‌ای برای دریافت بسته به‌روزرسانی ساخته نمی‌شود (پوشه موقت کاربر)."),
                              UpdaterDialogs::Icon::Critical);
            return;
        }
        if (!m_check.hasKey()) {
            m_dialogs.message(QStringLiteral("Error"), m_check.keyError(), UpdaterDialogs::Icon::Critical);
            return;
        }
        m_update->setText(kRunning);
        m_bar->setValue(0);
        const QString url = m_address->text();
        const QString destination = m_folder + u'/' + GetFileName(url);
        // The signature must name the file asked for (never no file: that would bind nothing).
        const QString asked = GetFileName(url);
        // The signature is bound to the name taken from the address and to the version. If the
        // address ends in no name, the installer's fixed name is used instead.
        m_check.expectRelease(asked.isEmpty() ? QLatin1String(kInstaller) : asked,
                              m_ownVersion.isEmpty() ? buildVersion() : m_ownVersion);
        // This is set before the call because the completion signal arrives inside DownloadFile(),
        // and startInstaller or installPackage read it there. A false return clears it, although
        // after a success those methods have already emptied it.
        m_downloaded = destination; // told apart from a failure by DowloadComplete
        if (!m_downloader.DownloadFile(url, destination))
            m_downloaded.clear();
    } else {
        // This press arrives while DownloadFile() is yielding to the event loop; the download
        // winds down afterwards and returns false, which clears m_downloaded.
        m_downloader.Cancel();
        m_bar->setValue(0);
        m_update->setText(kIdle);
    }
}

void Progress::Command1_Click()
{
    // The system's installer is not stopped halfway: the updater waits for it.
    if (m_installing)
        return;
    // A running download stops at its next step and takes its temporary file with it.
    m_downloader.Cancel();
    // quit() takes effect only when control returns to the event loop, so hiding the window
    // afterwards still runs.
    m_endProgram();
    hide();
}

void Progress::closeEvent(QCloseEvent* event)
{
    if (m_installing) {
        // Closing is ignored while the installer runs, just as the buttons are disabled.
        event->ignore();
        return;
    }
    m_downloader.Cancel();
    QWidget::closeEvent(event);
}

void Progress::Timer1_Timer()
{
    m_percent->setText(QString::number(m_bar->value()));
}

void Progress::onDownloadErrors(const QString& strError)
{
    // The error is shown first, then the window returns to idle; the Cancel() that follows sends
    // no further signal.
    m_dialogs.message(QStringLiteral("Error"), strError, UpdaterDialogs::Icon::Critical);
    m_update->setText(kIdle);
    m_bar->setValue(0);
    m_downloader.Cancel();
}

void Progress::onDowloadComplete()
{
    m_dialogs.message(QStringLiteral("Success"), QStringLiteral("دانلود فايل با موفقيت به پايان رسيد "),
                      UpdaterDialogs::Icon::Information);
    m_update->setText(kIdle);
    m_bar->setValue(0);
    // Package mode installs through the system installer; otherwise the downloaded portable
    // installer is started.
    if (!m_installerCommand.isEmpty()) {
        installPackage();
        return;
    }
    // On failure the updater stays open and the verified file stays in the folder for the operator
    // to run.
    if (!startInstaller()) {
        m_dialogs.message(
            QStringLiteral("Error"),
            QStringLiteral(
                "برنامه نصب «%1» اجرا نشد. فایل دریافت‌شده در پوشه برنامه "
                "به‌روزرسانی "
                "است؛ می‌توانید آن را خودتان اجرا کنید.")
                .arg(QLatin1String(kInstaller)),
            UpdaterDialogs::Icon::Critical);
        return;
    }
    m_endProgram();
    hide();
}

void Progress::onDownloadProgress(const QString& intPercent)
{
    // The text is a whole percentage, "0" while the length is unknown, so toInt() gives the bar's
    // value directly.
    m_bar->setValue(intPercent.toInt());
}

bool Progress::startInstaller()
{
    // The installer's name is fixed, and only the file this run downloaded and verified
    // under that name is started: never one that was lying in the folder before.
    const QString path = QDir(m_folder).filePath(QLatin1String(kInstaller));
    // Exchanging the path empties it, so one download can start the installer at most once.
    const QString downloaded = std::exchange(m_downloaded, QString());
    // The file must have been saved as the installer's fixed name in m_folder; an address ending
    // in any other name is refused here.
    if (downloaded.isEmpty() || QFileInfo(downloaded).absoluteFilePath() != QFileInfo(path).absoluteFilePath())
        return false;
    QFile installer(path);
    if (!installer.exists())
        return false;
    // What came over the network carries no execute permission.
    const auto exec = QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    // The four execute bits are added only when some are missing, and a failure to set them means
    // the installer is not started.
    if ((installer.permissions() & exec) != exec && !installer.setPermissions(installer.permissions() | exec))
        return false;
    // The result is whether the process could be started, not how the installer ended.
    return m_startProcess(path, m_folder);
}

void Progress::installPackage()
{
    // Only the package this run downloaded and verified, under its fixed name.
    const QString path = QDir(m_folder).filePath(QLatin1String(PackageInstall::kPackageName));
    const QString downloaded = std::exchange(m_downloaded, QString());
    // The same single-use and fixed-name rule as startInstaller, with the added need that the path
    // be a regular file.
    if (downloaded.isEmpty() || QFileInfo(downloaded).absoluteFilePath() != QFileInfo(path).absoluteFilePath() ||
        !QFileInfo(path).isFile()) {
        m_dialogs.message(QStringLiteral("Error"),
                          QStringLiteral("بسته به‌روزرسانی «%1» دریافت نشد و نصب نمی‌شود.")
                              .arg(QLatin1String(PackageInstall::kPackageName)),
                          UpdaterDialogs::Icon::Critical);
        return;
    }
    // apt-get gets an absolute path, so its argument names a file and not a package from the
    // archive.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QProcess installer;
    // Merging the channels lets readAll() below collect apt-get's errors along with its output.
    installer.setProcessChannelMode(QProcess::MergedChannels);
    installer.setProgram(m_installerCommand.first());
    installer.setArguments(m_installerCommand.mid(1) << absolute);
    // This text, joined by spaces and unquoted, is used only in the messages shown to the
    // operator.
    const QString commandLine = (m_installerCommand + QStringList{absolute}).join(u' ');

    // The window waits for the installer (which may ask for a password in a window of
    // its own) and takes no input meanwhile.
    m_installing = true;
    m_update->setEnabled(false);
    m_exit->setEnabled(false);
    QEventLoop loop;
    bool started = true;
    connect(&installer, &QProcess::finished, &loop, &QEventLoop::quit);
    // Only FailedToStart ends the wait here; any other error of a started process is followed by
    // finished, which ends it too.
    connect(&installer, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            started = false;
            loop.quit();
        }
    });
    installer.start();
    // A start that fails at once has already reported FailedToStart before the loop runs, so the
    // loop is skipped rather than waiting for a quit that never comes.
    if (installer.state() != QProcess::NotRunning || started)
        loop.exec();
    m_installing = false;
    m_update->setEnabled(true);
    m_exit->setEnabled(true);

    // The process either never started or is somehow still running after the loop; it is stopped
    // and the operator is told where the package lies.
    if (!started || installer.state() != QProcess::NotRunning) {
        installer.kill();
        installer.waitForFinished(1000);
        m_dialogs.message(QStringLiteral("Error"),
                          QStringLiteral("برنامه نصب بسته‌های سیستم اجرا نشد:\n%1\n\nبسته دریافت‌شده در این پوشه است:\n%2")
                              .arg(commandLine, QDir::toNativeSeparators(m_folder)),
                          UpdaterDialogs::Icon::Critical);
        return;
    }
    // A crash counts as -1, which is neither success nor a refusal, so it reaches the full report
    // below.
    const int code = installer.exitStatus() == QProcess::NormalExit ? installer.exitCode() : -1;
    if (code == 0) {
        m_endProgram();
        hide();
        return;
    }
    if (PackageInstall::isRefusal(code, m_installerCommand)) {
        m_dialogs.message(QStringLiteral("Error"),
                          QStringLiteral("نصب بسته به‌روزرسانی انجام نشد: اجازه مدیر سیستم داده نشد. نسخه نصب‌شده "
                                         "تغییری نکرده است."),
                          UpdaterDialogs::Icon::Critical);
        return;
    }
    // The last lines of the installer's own report name the cause.
    QStringList lines = QString::fromLocal8Bit(installer.readAll()).split(u'\n', Qt::SkipEmptyParts);
    if (lines.size() > 8)
        lines = lines.mid(lines.size() - 8);
    m_dialogs.message(QStringLiteral("Error"),
                      QStringLiteral("نصب بسته به‌روزرسانی انجام نشد (وضعیت پایانی %1). نسخه نصب‌شده تغییری نکرده "
                                     "است.\n\n%2\n\n%3")
                          .arg(code)
                          .arg(commandLine, lines.join(u'\n')),
                      UpdaterDialogs::Icon::Critical);
}

void Progress::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0xf4, 0xf8, 0xfc));
    g.setColorAt(1, QColor(0xd6, 0xe4, 0xf1));
    p.fillRect(rect(), g);
    p.setPen(QColor(0xb4, 0xc8, 0xdc));
    // The separator at y 92 runs between the labels, which end at y 88, and the bar row, which
    // starts below it.
    p.drawLine(20, 92, width() - 20, 92);
}
