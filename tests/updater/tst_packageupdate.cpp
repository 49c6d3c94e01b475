// The updater of the installed package, against a loopback server: the package is
// downloaded into the download folder, verified, and handed to a stand-in for the system's
// installer (a script that records what it was given and answers with a chosen status).
#include "LoopbackHttpServer.h"
#include "MinisignKey.h"
#include "PackageInstall.h"
#include "Progress.h"
#include "RecordingUpdaterDialogs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using Icon = UpdaterDialogs::Icon;

namespace {
// The package's path on the loopback server; its signature is served at the same path with
// ".minisig" appended.
const QByteArray kPath = "/Soft/Pelimora/pelimora_amd64.deb";

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data, bool executable = false)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}
} // namespace

class TstPackageUpdate : public QObject
{
    Q_OBJECT

    MinisignKey m_key;
    // The fields below are created fresh in init and deleted in cleanup, so no test sees another's
    // server, files or dialog calls.
    LoopbackHttpServer* m_server = nullptr;
    QTemporaryDir* m_dir = nullptr;
    RecordingUpdaterDialogs* m_dialogs = nullptr;
    Progress* m_window = nullptr;
    // Counts calls to the window's end-program hook; 1 means the updater finished, 0 means it
    // stayed open.
    int m_ended = 0;

    // The download folder passed to usePackageInstaller; init creates it, and the package is
    // expected there under its served file name.
    QString downloads() const { return m_dir->filePath(QStringLiteral("cache")); }
    QString packagePath() const { return QDir(downloads()).filePath(QStringLiteral("pelimora_amd64.deb")); }
    QString record() const { return m_dir->filePath(QStringLiteral("record")); }
    // Found by object name, so the button's name in the window must stay "cmdUpdate".
    QPushButton* update() { return m_window->findChild<QPushButton*>(QStringLiteral("cmdUpdate")); }

    // The stand-in, named like the program it stands for: writes its arguments, one a
    // line, and the SHA-256 of the file it was given (its last argument) as it found it,
    // then ends with the status in the file "status".
    QStringList standIn(const QString& name)
    {
        // The script's file name is the program name given by the data row, placed in the
        // temporary folder.
        const QString path = m_dir->filePath(name);
        writeFile(path,
                  "#!/bin/sh\n"
                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record().toUtf8() + "'\n"
                  "for a in \"$@\"; do last=$a; done\n"
                  "sha256sum < \"$last\" | cut -d' ' -f1 >> '" + record().toUtf8() + "'\n"
                  "echo 'E: the stand-in says no'\n"
                  "exit $(cat '" + m_dir->filePath(QStringLiteral("status")).toUtf8() + "')\n",
                  true);
        // The script stands first as the program to run, and the rest become its arguments; the
        // updater's package path follows them, which is why the test compares the record with
        // command.mid(1) plus that path.
        return {path, QStringLiteral("/usr/bin/apt-get"), QStringLiteral("install"), QStringLiteral("-y")};
    }
    // Signing signedBody instead of body lets a test serve a package whose signature does not
    // match; the trusted comment binds the file name and version 9.9.
    void publish(const QByteArray& body, const QByteArray& signedBody)
    {
        m_server->setResponse(kPath, 200, body);
        m_server->setResponse(kPath + ".minisig", 200,
                              m_key.sign(signedBody, "file:pelimora_amd64.deb\tversion:9.9"));
    }

private Q_SLOTS:
    // The install folder ends in usr/lib/pelimora, the form isInstalledLayout accepts, and the
    // stub process starter fails and warns if the portable folder's installer path is taken
    // instead.
    void init()
    {
        m_server = new LoopbackHttpServer;
        QVERIFY(m_server->start());
        m_dir = new QTemporaryDir;
        m_dialogs = new RecordingUpdaterDialogs;
        m_window = new Progress(*m_dialogs, m_dir->filePath(QStringLiteral("usr/lib/pelimora")), m_server->hostAndPort(),
                                m_key.publicKeyLine());
        m_window->setProcessStarter([](const QString&, const QString&) {
            qWarning("the portable folder's installer was started");
            return false;
        });
        // Reset before the hook is set, so each test counts only its own endings.
        m_ended = 0;
        m_window->setEndProgram([this] { ++m_ended; });
        QVERIFY(QDir().mkpath(downloads()));
        m_window->show();
    }
    // The window is deleted first, since it was built on the dialogs object and the server's
    // address.
    void cleanup()
    {
        delete m_window;
        delete m_dialogs;
        delete m_server;
        delete m_dir;
    }

    // The layout check accepts usr/lib/pelimora under any prefix and with a trailing slash, but
    // not a longer last name; installerCommand(false) differs from true only by a leading pkexec.
    void layoutAndCommand()
    {
        QVERIFY(PackageInstall::isInstalledLayout(QStringLiteral("/usr/lib/pelimora")));
        QVERIFY(PackageInstall::isInstalledLayout(QStringLiteral("/tmp/root/usr/lib/pelimora/")));
        QVERIFY(!PackageInstall::isInstalledLayout(QStringLiteral("/home/clinic/build/program")));
        QVERIFY(!PackageInstall::isInstalledLayout(QStringLiteral("/opt/usr/lib/pelimora2")));
        QCOMPARE(PackageInstall::installerCommand(true),
                 (QStringList{QStringLiteral("/usr/bin/apt-get"), QStringLiteral("install"), QStringLiteral("-y")}));
        QCOMPARE(PackageInstall::installerCommand(false),
                 (QStringList{QStringLiteral("/usr/bin/pkexec"), QStringLiteral("/usr/bin/apt-get"),
                              QStringLiteral("install"), QStringLiteral("-y")}));
    }

    // What the installer's status makes of the run: 0 ends the updater; pkexec's refusal
    // and any other failure are shown, and the window stays for another try.
    void packageHandedToTheInstaller_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shown");
        // A status of 126 and 127 both lead to the same administrator-permission message; any
        // other non-zero status shows the installer's own output.
        QTest::newRow("installed") << "pkexec" << 0 << QString();
        QTest::newRow("password refused") << "pkexec" << 126 << QStringLiteral("اجازه مدیر سیستم داده نشد");
        QTest::newRow("not authorised") << "pkexec" << 127 << QStringLiteral("اجازه مدیر سیستم داده نشد");
        QTest::newRow("apt-get failed") << "apt-get" << 100 << QStringLiteral("E: the stand-in says no");
    }
    void packageHandedToTheInstaller()
    {
        QFETCH(QString, program);
        QFETCH(int, status);
        QFETCH(QString, shown);
        // The body begins with the ar archive header that a .deb file starts with, padded to just
        // over 30 KiB.
        const QByteArray body = "!<arch>\n" + QByteArray(30 * 1024, 'p');
        publish(body, body);
        writeFile(m_dir->filePath(QStringLiteral("status")), QByteArray::number(status));
        const QStringList command = standIn(program);
        m_window->usePackageInstaller(downloads(), command);
        update()->click();

        const QStringList recorded = QString::fromUtf8(readAll(record())).split(u'\n', Qt::SkipEmptyParts);
        const QString sha = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
        // The SHA-256 taken by the script must equal the served body's, so the package was
        // complete on disk before the installer ran.
        QCOMPARE(recorded, command.mid(1) + (QStringList{packagePath(), sha}));
        // Exactly two requests: the signature is fetched before the package itself.
        QCOMPARE(m_server->requests().size(), 2);
        QCOMPARE(m_server->requests()[0].path, kPath + ".minisig");
        QCOMPARE(m_server->requests()[1].path, kPath);
        QVERIFY(!m_window->isInstallingPackage());
        // Each row first shows a Success dialog, even when the installer then fails.
        QCOMPARE(m_dialogs->calls.value(0).title, QStringLiteral("Success"));
        if (shown.isEmpty()) {
            QCOMPARE(m_dialogs->calls.size(), 1);
            QCOMPARE(m_ended, 1);
            QVERIFY(m_window->isHidden());
        } else {
            // On failure a second, critical dialog follows, and the window stays usable for
            // another try.
            QCOMPARE(m_dialogs->calls.size(), 2);
            QCOMPARE(m_dialogs->calls[1].title, QStringLiteral("Error"));
            QCOMPARE(m_dialogs->calls[1].icon, Icon::Critical);
            QVERIFY2(m_dialogs->calls[1].text.contains(shown), qPrintable(m_dialogs->calls[1].text));
            QCOMPARE(m_ended, 0);
            QVERIFY(m_window->isVisible());
            QVERIFY(update()->isEnabled());
        }
    }

    // A package whose signature does not verify never reaches the installer.
    void forgedPackageIsNotHanded()
    {
        // The served body carries five extra bytes that the signature does not cover.
        const QByteArray body = "!<arch>\n" + QByteArray(8 * 1024, 'p');
        publish(body + "extra", body);
        writeFile(m_dir->filePath(QStringLiteral("status")), "0");
        m_window->usePackageInstaller(downloads(), standIn(QStringLiteral("pkexec")));
        update()->click();
        QVERIFY(!QFile::exists(record()));
        QVERIFY(!QFile::exists(packagePath()));
        QCOMPARE(m_dialogs->calls.size(), 1);
        QCOMPARE(m_dialogs->calls[0].title, QStringLiteral("Error"));
        QCOMPARE(m_ended, 0);
    }

    // The installed package's version is the one a release must be newer than: a package
    // signed as 9.9 is taken by an installed 9.8, refused by an installed 9.9.
    void installedVersionBindsTheRelease_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("handed");
        // Comparing 10.0 with the signed 9.9 checks that versions are compared as numbers: as
        // plain text "10.0" would sort before "9.9".
        QTest::newRow("older installed") << "9.8" << true;
        QTest::newRow("same installed") << "9.9" << false;
        QTest::newRow("newer installed") << "10.0" << false;
    }
    void installedVersionBindsTheRelease()
    {
        QFETCH(QString, installed);
        QFETCH(bool, handed);
        const QByteArray body = "!<arch>\n" + QByteArray(2048, 'p');
        publish(body, body);
        writeFile(m_dir->filePath(QStringLiteral("status")), "0");
        // The third argument is the installed version that the signed release version must exceed.
        m_window->usePackageInstaller(downloads(), standIn(QStringLiteral("pkexec")), installed);
        update()->click();
        QCOMPARE(QFile::exists(record()), handed);
        QCOMPARE(m_ended, handed ? 1 : 0);
        if (!handed) {
            QCOMPARE(m_dialogs->calls.size(), 1);
            QCOMPARE(m_dialogs->calls[0].title, QStringLiteral("Error"));
            // A refused release leaves no package in the download folder.
            QVERIFY(!QFile::exists(packagePath()));
        }
    }

    void installerThatCannotStart()
    {
        const QByteArray body = "!<arch>\n" + QByteArray(1024, 'p');
        publish(body, body);
        // The program path does not exist, so starting it fails; no status file is needed.
        m_window->usePackageInstaller(downloads(), {m_dir->filePath(QStringLiteral("no-such-installer")),
                                                    QStringLiteral("install")});
        update()->click();
        // Success for the verified download, then Error for the failed start.
        QCOMPARE(m_dialogs->calls.size(), 2);
        QCOMPARE(m_dialogs->calls[1].title, QStringLiteral("Error"));
        // The error names both the missing program and the download folder, in native separators.
        QVERIFY(m_dialogs->calls[1].text.contains(QStringLiteral("no-such-installer")));
        QVERIFY(m_dialogs->calls[1].text.contains(QDir::toNativeSeparators(downloads())));
        QCOMPARE(readAll(packagePath()), body); // kept, for installing by hand
        QCOMPARE(m_ended, 0);
    }
};

// Supplies main(), which runs each private slot as a test, with init and cleanup around every one.
QTEST_MAIN(TstPackageUpdate)
#include "tst_packageupdate.moc"
