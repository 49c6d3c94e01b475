#pragma once

#include "FileDownloader.h"
#include "PelimoraConfig.h"
#include "SignatureCheck.h"

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class UpdaterDialogs;

// The updater's one window: downloads the new installer into the updater's folder
// with a progress display, checks its signature against the key built into the updater,
// then starts it and ends the program. Only a file downloaded and verified in this run is
// started, and only when its signature names the file asked for and a release newer than
// this build (see SignatureCheck). The caption of the
// download button is the window's state: "دانلود" idle, "انصراف" downloading.
class Progress : public QWidget
{
    Q_OBJECT
public:
    // Starts a program in a folder, without arguments; false when it could not.
    using ProcessStarter = std::function<bool(const QString& program, const QString& folder)>;

    static constexpr const char* kInstaller = "setup-Ornavex.exe";

    // folder: where the installer goes (the updater's own folder); host: the update
    // server, as "name" or "name:port"; publicKey: the base64 line of the minisign key
    // that signs the installers.
    Progress(UpdaterDialogs& dialogs, const QString& folder, const QString& host = QStringLiteral(PELIMORA_UPDATE_HOST),
             const QByteArray& publicKey = QByteArrayLiteral(PELIMORA_UPDATE_PUBLIC_KEY), QWidget* parent = nullptr);

    static QString defaultAddress(const QString& host);
    // The release this updater was built as (the project's version, "2.1.1"): only a newer
    // signed installer is taken.
    static QString buildVersion();

    // The installed package's way of updating: the package (PackageInstall) is downloaded
    // into downloadFolder, verified like the installer, and handed to the system's
    // package installer: the program and arguments of installerCommand, the package's
    // path last. The updater ends when the installer succeeds; a refusal or a failure is
    // shown and the window stays. installedVersion (the installed package's, when known)
    // stands for this build's version: only a newer release is taken.
    void usePackageInstaller(const QString& downloadFolder, const QStringList& installerCommand,
                             const QString& installedVersion = {});
    bool isInstallingPackage() const { return m_installing; }

    void setProcessStarter(ProcessStarter starter) { m_startProcess = std::move(starter); }
    // What ends the program (quits the event loop unless set).
    void setEndProgram(std::function<void()> end) { m_endProgram = std::move(end); }
    FileDownloader& downloader() { return m_downloader; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void cmdUpdate_Click();
    void Command1_Click();
    void Timer1_Timer();
    void onDownloadErrors(const QString& strError);
    void onDowloadComplete();
    void onDownloadProgress(const QString& intPercent);
    bool startInstaller();
    void installPackage();

    UpdaterDialogs& m_dialogs;
    QString m_folder;
    QString m_host;
    QStringList m_installerCommand; // empty: the portable folder's installer
    QString m_ownVersion;           // empty: buildVersion()
    bool m_installing = false;
    SignatureCheck m_check;
    FileDownloader m_downloader;
    QString m_downloaded; // the file this run downloaded and verified
    ProcessStarter m_startProcess;
    std::function<void()> m_endProgram;

    QLineEdit* m_address;
    QLabel* m_addressLabel;
    QPushButton* m_update;
    QPushButton* m_exit;
    QProgressBar* m_bar;
    QLabel* m_percent;
    QTimer* m_timer;
};
