// The updater window driven through its buttons against a loopback server.
#include "GetFileName.h"
#include "LoopbackHttpServer.h"
#include "MinisignKey.h"
#include "Progress.h"
#include "QtUpdaterDialogs.h"
#include "RecordingUpdaterDialogs.h"
#include "ScreenScale.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVersionNumber>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

using Response = LoopbackHttpServer::Response;
using Icon = UpdaterDialogs::Icon;

namespace {
// Caption of the update button while no download runs; tests compare against it to show the window
// is back at rest.
const QString kIdle = QStringLiteral("دانلود");
// Caption the update button carries while a download runs; completedDownloadStartsTheInstaller
// counts progress signals seen under it.
const QString kRunning = QStringLiteral("انصراف");
// Exact text of the success dialog, compared whole, so its trailing space is part of the
// expectation.
const QString kSuccess = QStringLiteral("دانلود فايل با موفقيت به پايان رسيد ");
// Path of the default address on the loopback server; its last segment is the fixed name that
// installerPath and sign use.
const QByteArray kPath = "/Soft/Pelimora/setup-Ornavex.exe";
} // namespace

// Each test slot gets a fresh window from init and loses it in cleanup; dialogs are recorded
// instead of shown, and starting a process or ending the program is replaced by lambdas that write
// into m_started and m_ended.
class TstProgress : public QObject
{
    Q_OBJECT

    MinisignKey m_key;
    // Owned by the fixture and rebuilt for every test, so responses and recorded requests never
    // carry over between tests.
    LoopbackHttpServer* m_server = nullptr;
    // Download folder of the window; deleted last in cleanup so files are only removed after the
    // window is gone.
    QTemporaryDir* m_dir = nullptr;
    // Keeps every dialog call as title, text and icon in calls; most tests check the exact count
    // of calls.
    RecordingUpdaterDialogs* m_dialogs = nullptr;
    Progress* m_window = nullptr;
    // Each start appends the program and then the folder, so one start yields two entries.
    QStringList m_started;
    // Returned by the starter lambda; false makes the window see a start that failed.
    bool m_startSucceeds = true;
    // Counts calls of the replaced end-program hook; a real exit would stop the test run.
    int m_ended = 0;

    // Looks up a descendant by object name; a missing name gives null, and the callers dereference
    // it at once.
    template <class T> T* find(const char* name) { return m_window->findChild<T*>(QString::fromLatin1(name)); }
    QPushButton* update() { return find<QPushButton>("cmdUpdate"); }
    QProgressBar* bar() { return find<QProgressBar>("ProgressBar1"); }
    // The installer's fixed name inside the download folder, matching the last segment of kPath.
    QString installerPath() const { return m_dir->filePath(QStringLiteral("setup-Ornavex.exe")); }
    // The trusted comment of a release, as the release steps write it.
    static QByteArray release(const QString& file, const QString& version)
    {
        // Fields are joined by a tab, e.g. file "a.exe" and version "3.0" give
        // "file:a.exe\tversion:3.0"; the "blank between the fields" row uses a space instead to be
        // refused.
        return QStringLiteral("file:%1\tversion:%2").arg(file, version).toUtf8();
    }
    // A version later than this build's.
    static QString newer()
    {
        // Keeps only the major number of the build version and adds one: a build of "2.5.1" gives
        // "3.0", which is later than any version whose major number is 2.
        return QString::number(QVersionNumber::fromString(Progress::buildVersion()).majorVersion() + 1) +
               QStringLiteral(".0");
    }
    // A signature with the test's key naming a newer release of the file.
    QByteArray sign(const QByteArray& body, const QString& file = QStringLiteral("setup-Ornavex.exe")) const
    {
        // The file name defaults to the installer's, so signatures for other paths must pass their
        // own name.
        return m_key.sign(body, release(file, newer()));
    }
    // A file and its signature made with the test's key.
    void publish(const QByteArray& path, const QByteArray& body)
    {
        m_server->setResponse(path, 200, body);
        // The signature is served at the body's path plus ".minisig" and names the path's last
        // segment, e.g. "/Soft/x/other.zip" is signed as "other.zip", so the file-name check
        // passes.
        m_server->setResponse(path + ".minisig", 200, sign(body, QString::fromLatin1(path.mid(path.lastIndexOf('/') + 1))));
    }
    QStringList folderEntries() const
    {
        // Hidden entries are included so a leftover partial or temporary file would show up;
        // sorting by name keeps the comparisons stable.
        return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

private Q_SLOTS:
    // Qt Test runs this before every test function, so each test starts with no dialogs, no starts
    // and a shown idle window.
    void init()
    {
        m_server = new LoopbackHttpServer;
        QVERIFY(m_server->start());
        m_dir = new QTemporaryDir;
        m_dialogs = new RecordingUpdaterDialogs;
        // The window holds the dialogs object by reference, which is why cleanup deletes the
        // window before the dialogs.
        m_window = new Progress(*m_dialogs, m_dir->path(), m_server->hostAndPort(), m_key.publicKeyLine());
        m_started.clear();
        m_startSucceeds = true;
        m_ended = 0;
        // Replaces real process starting so no downloaded file ever runs; the return value follows
        // m_startSucceeds.
        m_window->setProcessStarter([this](const QString& program, const QString& folder) {
            m_started << program << folder;
            return m_startSucceeds;
        });
        // Replaces ending the program so the test process survives the window's exit paths.
        m_window->setEndProgram([this] { ++m_ended; });
        // Shown so that isHidden and isVisible checks after a run reflect what the window did.
        m_window->show();
    }
    // Runs after every test; the window goes first since it refers to the dialogs, server address
    // and folder.
    void cleanup()
    {
        delete m_window;
        delete m_dialogs;
        delete m_server;
        delete m_dir;
    }

    // After the translation is installed, each standard button's caption must be non-empty, carry
    // no '&' mnemonic and contain no Latin character at all.
    void qtOwnTextsArePersian()
    {
        QVERIFY(QtUpdaterDialogs::installQtTranslation());
        for (auto kind :
             {QDialogButtonBox::Ok, QDialogButtonBox::Cancel, QDialogButtonBox::Yes, QDialogButtonBox::No}) {
            QDialogButtonBox box(kind);
            // Whole words: no mnemonic mark left to draw one letter apart.
            const QString text = box.button(kind)->text();
            QVERIFY2(!text.isEmpty() && !text.contains(u'&'), qPrintable(text));
            // Every character is checked, so a caption only partly translated still fails.
            for (QChar c : text)
                QVERIFY2(c.script() != QChar::Script_Latin, qPrintable(text));
        }
    }

    // The window on small screens at large scalings: drawn smaller where it would not
    // fit, and placed whole inside the available area.
    void fitsTheScreen_data()
    {
        QTest::addColumn<QSize>("screen"); // device pixels
        QTest::addColumn<double>("desktop");
        QTest::addColumn<double>("scale");
        // Expected scale equals the desktop scaling where the fixed window fits and drops below it
        // on small screens, e.g. 1024x768 at 2.0 expects 1.80.
        QTest::addRow("1920x1080 200 %%") << QSize(1920, 1040) << 2.0 << 2.0;
        QTest::addRow("1366x768 150 %%") << QSize(1366, 728) << 1.5 << 1.5;
        QTest::addRow("1024x768 200 %%") << QSize(1024, 768) << 2.0 << 1.80;
        QTest::addRow("800x600 150 %%") << QSize(800, 600) << 1.5 << 1.40;
    }

    void fitsTheScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(double, desktop);
        QFETCH(double, scale);
        // QCOMPARE on doubles uses a fuzzy compare, so 1.80 matches a computed value within
        // rounding.
        QCOMPARE(ScreenScale::scaleFor(screen, desktop, Progress::windowSize()), scale);
        // In logical pixels at that scale, the window lies inside the area with its frame.
        const QRect area(QPoint(0, 0), QSizeF(screen.width() / scale, screen.height() / scale).toSize());
        // A requested position of 165,108 must be moved, where needed, so the whole window lies
        // inside the area.
        const QPoint at = ScreenScale::placeInside(area, QPoint(165, 108), Progress::windowSize());
        QVERIFY(at.x() >= 0 && at.y() >= 0);
        // QRect::right() is width minus one, hence the +1; e.g. 1024 at 1.80 gives 568.9, rounded
        // to a width of 569, so the window must end at or before 569.
        QVERIFY(at.x() + Progress::windowSize().width() <= area.right() + 1);
        QVERIFY(at.y() + Progress::windowSize().height() <= area.bottom() + 1);
    }

    // Checks the state before any press: hidden address field and Label1, default address built
    // from the server's host and port, the one-second timer running and the fixed 560x193 size.
    void startsIdle()
    {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Downloading File ... "));
        QCOMPARE(update()->text(), kIdle);
        QCOMPARE(find<QPushButton>("Command1")->text(), QStringLiteral("خروج"));
        QLineEdit* address = find<QLineEdit>("Text");
        QVERIFY(address->isHidden());
        QVERIFY(find<QLabel>("Label1")->isHidden());
        QCOMPARE(address->text(), QStringLiteral("http://") + m_server->hostAndPort() + QString::fromLatin1(kPath));
        QCOMPARE(Progress::defaultAddress(QStringLiteral(PELIMORA_UPDATE_HOST)),
                 QStringLiteral("http://" PELIMORA_UPDATE_HOST "/Soft/Pelimora/setup-Ornavex.exe"));
        QCOMPARE(bar()->value(), 0);
        QCOMPARE(find<QLabel>("Label4")->text(), QString());
        QCOMPARE(find<QLabel>("Label2")->text(), QStringLiteral("Ornavex"));
        QTimer* timer = find<QTimer>("Timer1");
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        QCOMPARE(m_window->size(), QSize(560, 193));
    }

    void completedDownloadStartsTheInstaller()
    {
        // 40963 bytes, not a multiple of 1024, so the last write is a partial block.
        const QByteArray body(40 * 1024 + 3, 'i');
        publish(kPath, body);
        QList<int> barWhenStarted;
        QStringList captionWhenStarted;
        // Replaces init's starter to capture the bar and caption at start time; the expected 0 and
        // idle caption show the window resets before it launches the installer.
        m_window->setProcessStarter([&](const QString& program, const QString& folder) {
            barWhenStarted << bar()->value();
            captionWhenStarted << update()->text();
            m_started << program << folder;
            return true;
        });
        int seenRunning = 0;
        // Counts progress signals during which the button showed the running caption.
        connect(&m_window->downloader(), &FileDownloader::DownloadProgress, this,
                [&] { seenRunning += update()->text() == kRunning; });
        // The assertions follow the click directly, so the click only returns once the download
        // and its dialogs are done.
        update()->click();

        QVERIFY(seenRunning > 0);
        QCOMPARE(m_dialogs->calls.size(), 1);
        QCOMPARE(m_dialogs->calls[0].title, QStringLiteral("Success"));
        QCOMPARE(m_dialogs->calls[0].text, kSuccess);
        QCOMPARE(m_dialogs->calls[0].icon, Icon::Information);
        QFile installer(installerPath());
        QVERIFY(installer.open(QIODevice::ReadOnly));
        QCOMPARE(installer.readAll(), body);
        // The saved installer must be executable by its owner before it is started.
        QVERIFY(installer.permissions() & QFileDevice::ExeOwner);
        // One start: the installer as program and the download folder as the second argument.
        QCOMPARE(m_started, (QStringList{installerPath(), m_dir->path()}));
        QCOMPARE(barWhenStarted, QList<int>{0});
        QCOMPARE(captionWhenStarted, QStringList{kIdle});
        // A successful start ends the program once and hides the window.
        QCOMPARE(m_ended, 1);
        QVERIFY(m_window->isHidden());
    }

    void installerThatCannotStart()
    {
        // The body need not be a real program, since the starter is replaced.
        publish(kPath, "not really a program");
        m_startSucceeds = false;
        update()->click();
        // The download still succeeds, so the failed start shows a second, critical dialog that
        // names the installer file.
        QCOMPARE(m_dialogs->calls.size(), 2);
        QCOMPARE(m_dialogs->calls[0].title, QStringLiteral("Success"));
        QCOMPARE(m_dialogs->calls[1].title, QStringLiteral("Error"));
        QCOMPARE(m_dialogs->calls[1].icon, Icon::Critical);
        QVERIFY(m_dialogs->calls[1].text.contains(QStringLiteral("setup-Ornavex.exe")));
        QCOMPARE(m_ended, 0);
        // After a failed start the window stays open and returns to idle instead of ending.
        QVERIFY(m_window->isVisible());
        QCOMPARE(update()->text(), kIdle);
    }

    void installerThatIsNotThere()
    {
        // Another address stores another name; the installer of that fixed name lying in
        // the folder from before was not downloaded in this run and is not started.
        QFile old(installerPath());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older installer");
        old.close();
        publish("/Soft/Pelimora/other.zip", "zip");
        find<QLineEdit>("Text")->setText(m_server->url(QStringLiteral("/Soft/Pelimora/other.zip")).toString());
        update()->click();
        // The other file is saved under its own name, yet the fixed-name installer from before is
        // not started and the second dialog is an error.
        QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("other.zip"))));
        QCOMPARE(m_started, QStringList());
        QCOMPARE(m_dialogs->calls.size(), 2);
        QCOMPARE(m_dialogs->calls[1].title, QStringLiteral("Error"));
        QCOMPARE(m_ended, 0);
    }

    void failuresShowOneErrorAndReturnToIdle_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // Rows whose message holds "%1" are compared whole with the address substituted; the
        // others only by prefix.
        QTest::newRow("404") << kPath << 404 << QStringLiteral("The file, \"%1\" was not found!");
        QTest::newRow("no file name in the address")
            << QByteArray("/Soft/Pelimora/") << 200 << QStringLiteral("Cannot write file to disk.\r\rError 75: ");
    }
    void failuresShowOneErrorAndReturnToIdle()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QString, message);
        m_server->setResponse(path, status, "some body");
        // A valid signature is served so the failure comes from the status or the address, not
        // from the signature.
        m_server->setResponse(path + ".minisig", 200, sign("some body"));
        const QString address = m_server->url(QString::fromLatin1(path)).toString();
        find<QLineEdit>("Text")->setText(address);
        update()->click();

        QCOMPARE(m_dialogs->calls.size(), 1);
        QCOMPARE(m_dialogs->calls[0].title, QStringLiteral("Error"));
        QCOMPARE(m_dialogs->calls[0].icon, Icon::Critical);
        // The prefix check allows for text after the fixed part of the message.
        if (message.contains(QLatin1String("%1")))
            QCOMPARE(m_dialogs->calls[0].text, message.arg(address));
        else
            QVERIFY2(m_dialogs->calls[0].text.startsWith(message), qPrintable(m_dialogs->calls[0].text));
        QCOMPARE(update()->text(), kIdle);
        QCOMPARE(bar()->value(), 0);
        QCOMPARE(m_started, QStringList());
        QCOMPARE(m_ended, 0);
        // A failed download leaves the folder empty, with no partial file.
        QCOMPARE(folderEntries(), QStringList());

        // And the next press downloads again.
        publish(kPath, "second try");
        // The window must accept a second press after an error; the default address is rebuilt for
        // the loopback server.
        find<QLineEdit>("Text")->setText(Progress::defaultAddress(m_server->hostAndPort()));
        update()->click();
        QCOMPARE(m_dialogs->calls.size(), 2);
        QCOMPARE(m_dialogs->calls[1].title, QStringLiteral("Success"));
    }

    void secondPressCancels()
    {
        QFile old(installerPath());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the earlier installer");
        old.close();
        Response r;
        // 51200 bytes sent as 50 chunks of 1024 bytes, 20 ms apart, so the download lasts about a
        // second and can be interrupted.
        r.body = QByteArray(50 * 1024, 'x');
        r.chunkSize = 1024;
        r.chunkDelayMs = 20;
        m_server->setResponse(kPath, r);
        m_server->setResponse(kPath + ".minisig", 200, sign(r.body));
        QList<int> bars;
        connect(&m_window->downloader(), &FileDownloader::DownloadProgress, this, [&] {
            bars << bar()->value();
            if (bars.size() == 3) // the press arrives while the download lets events run
                QTimer::singleShot(0, update(), &QPushButton::click);
        });
        update()->click();

        // Fewer than ten progress signals show the second press stopped the download well before
        // its 50 chunks.
        QVERIFY(bars.size() >= 3 && bars.size() < 10);
        // Each 1024-byte chunk is 2 % of 51200 bytes, so the first three signals read 2, 4 and 6.
        QCOMPARE(bars.mid(0, 3), (QList<int>{2, 4, 6}));
        QCOMPARE(update()->text(), kIdle);
        QCOMPARE(bar()->value(), 0);
        // A cancel shows no dialog and starts nothing.
        QCOMPARE(m_dialogs->calls.size(), 0);
        QCOMPARE(m_started, QStringList());
        QFile kept(installerPath());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The earlier installer keeps its content, so a cancelled download never replaces it.
        QCOMPARE(kept.readAll(), QByteArray("the earlier installer"));
        // Only the earlier installer remains; no partial file of the cancelled download is left.
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("setup-Ornavex.exe")});
    }

    // Pressing the exit button mid-download must stop the download, end the program once and leave
    // no file behind.
    void exitDuringADownload()
    {
        Response r;
        r.body = QByteArray(50 * 1024, 'x');
        r.chunkSize = 1024;
        r.chunkDelayMs = 20;
        m_server->setResponse(kPath, r);
        m_server->setResponse(kPath + ".minisig", 200, sign(r.body));
        int progress = 0;
        connect(&m_window->downloader(), &FileDownloader::DownloadProgress, this, [&] {
            if (++progress == 2)
                QTimer::singleShot(0, find<QPushButton>("Command1"), &QPushButton::click);
        });
        update()->click();
        QCOMPARE(m_ended, 1);
        // Fewer than ten signals show the exit stopped the transfer early.
        QVERIFY(progress < 10);
        QVERIFY(!m_window->downloader().isRunning());
        QCOMPARE(m_dialogs->calls.size(), 0);
        QCOMPARE(folderEntries(), QStringList());
    }

    // Only a file downloaded and verified in this run is started. Each of these leaves the
    // earlier installer in the folder as it was, and starts nothing.
    void refusedInstallers_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message"); // the start of the "Error" box's text; '|' between choices
        QTest::newRow("no signature") << QStringLiteral("missing") << QStringLiteral("The installer's signature, \"");
        QTest::newRow("another key's signature")
            << QStringLiteral("other key") << QStringLiteral("The installer was signed with another key");
        QTest::newRow("changed after signing")
            << QStringLiteral("tampered") << QStringLiteral("The installer does not match its signature");
        QTest::newRow("body cut short") << QStringLiteral("truncated")
                                        << QStringLiteral("The connection with the server was reset.");
        // A chunked body cut short may be reported as a reset or as a signature mismatch, so
        // either prefix is accepted.
        QTest::newRow("chunked body cut short")
            << QStringLiteral("truncated chunked")
            << QStringLiteral("The connection with the server was reset.|The installer does not match");
        QTest::newRow("a length of zero")
            << QStringLiteral("zero length") << QStringLiteral("The server announced an empty file");
    }
    void refusedInstallers()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFile old(installerPath());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the earlier installer");
        old.close();
        // 61440 bytes, so the tampered offset 30000 and the cut at 20000 both fall inside the
        // body.
        const QByteArray body(60 * 1024, 'n');
        Response r;
        r.body = body;
        QByteArray signature = sign(body);
        if (fault == u"other key")
            signature = MinisignKey().sign(body, release(QStringLiteral("setup-Ornavex.exe"), newer()));
        if (fault == u"tampered")
            r.body[30000] = 'N';
        if (fault.startsWith(u"truncated"))
            r.dropAfter = 20000;
        // Chunked transfer is only used by the "truncated chunked" row.
        r.chunked = fault.endsWith(u"chunked");
        // The automatic length header is turned off and a zero one sent by hand; the signature
        // matches an empty body, so the refusal must come from the announced length.
        if (fault == u"zero length") {
            r.addContentLength = false;
            r.header("Content-Length", "0");
            signature = sign({});
        }
        m_server->setResponse(kPath, r);
        if (fault != u"missing")
            m_server->setResponse(kPath + ".minisig", 200, signature);
        update()->click();

        QCOMPARE(m_dialogs->calls.size(), 1);
        QCOMPARE(m_dialogs->calls[0].title, QStringLiteral("Error"));
        QCOMPARE(m_dialogs->calls[0].icon, Icon::Critical);
        // The expected message may list several accepted prefixes split on '|'.
        const QStringList either = message.split(u'|');
        QVERIFY2(std::any_of(either.cbegin(), either.cend(),
                             [&](const QString& m) { return m_dialogs->calls[0].text.startsWith(m); }),
                 qPrintable(m_dialogs->calls[0].text));
        QCOMPARE(m_started, QStringList());
        QCOMPARE(m_ended, 0);
        QCOMPARE(update()->text(), kIdle);
        QCOMPARE(bar()->value(), 0);
        // After any refusal the folder holds only the earlier installer, unchanged.
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("setup-Ornavex.exe")});
        QFile kept(installerPath());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("the earlier installer"));
    }

    // A signature binds the bytes and names their release: only the file asked for, in a
    // version newer than this build, is fetched; anything else is refused before the file
    // is asked for, with both versions named, and the earlier installer stays.
    void signedRelease_data()
    {
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<QStringList>("named"); // what the refusal names; empty: accepted
        const QString own = Progress::buildVersion();
        const QString file = QStringLiteral("setup-Ornavex.exe");
        QTest::newRow("newer") << release(file, newer()) << QStringList();
        QTest::newRow("newer by a fourth number") << release(file, own + QStringLiteral(".1")) << QStringList();
        // The same version is refused and the refusal names it.
        QTest::newRow("same version") << release(file, own) << QStringList{own};
        // An older version is refused with both the signed and the build version named.
        QTest::newRow("older") << release(file, QStringLiteral("0.9")) << QStringList{QStringLiteral("0.9"), own};
        QTest::newRow("other file name") << release(QStringLiteral("setup-Old.exe"), newer())
                                         << QStringList{QStringLiteral("setup-Old.exe"), file};
        // A name that merely ends like the installer's is refused, so the name is matched whole.
        QTest::newRow("a name that only ends the same")
            << release(QStringLiteral("old-setup-Ornavex.exe"), newer()) << QStringList{file};
        // A comment with no version field is refused with a text containing this fixed non-Latin
        // word.
        QTest::newRow("no release named") << QByteArray("timestamp:1765500000\tfile:setup-Ornavex.exe")
                                          << QStringList{QStringLiteral("نسخه")};
        QTest::newRow("version not a number") << release(file, QStringLiteral("9.x")) << QStringList{QStringLiteral("9.x")};
        // A space instead of the tab makes the version unreadable, giving the same refusal as a
        // missing one.
        QTest::newRow("blank between the fields")
            << (QByteArray("file:setup-Ornavex.exe version:") + newer().toLatin1()) << QStringList{QStringLiteral("نسخه")};
    }
    void signedRelease()
    {
        QFETCH(QByteArray, comment);
        QFETCH(QStringList, named);
        QFile old(installerPath());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the earlier installer");
        old.close();
        const QByteArray body(30 * 1024, 'r');
        m_server->setResponse(kPath, 200, body);
        // The signature is valid for the body, so only the comment decides whether the release is
        // taken.
        m_server->setResponse(kPath + ".minisig", 200, m_key.sign(body, comment));
        update()->click();

        QCOMPARE(m_dialogs->calls.size(), 1);
        QFile installer(installerPath());
        QVERIFY(installer.open(QIODevice::ReadOnly));
        // Accepted rows: the body is saved and started from the download folder.
        if (named.isEmpty()) {
            QCOMPARE(m_dialogs->calls[0].title, QStringLiteral("Success"));
            QCOMPARE(installer.readAll(), body);
            QCOMPARE(m_started, (QStringList{installerPath(), m_dir->path()}));
            return;
        }
        QCOMPARE(m_dialogs->calls[0].title, QStringLiteral("Error"));
        for (const QString& part : named)
            QVERIFY2(m_dialogs->calls[0].text.contains(part), qPrintable(m_dialogs->calls[0].text));
        QCOMPARE(installer.readAll(), QByteArray("the earlier installer"));
        QCOMPARE(m_started, QStringList());
        // A refused release never asks for the installer: the server saw only the signature
        // request.
        QCOMPARE(m_server->requests().size(), 1); // the signature only
        QCOMPARE(m_server->requests().first().path, kPath + ".minisig");
        QCOMPARE(update()->text(), kIdle);
    }

    // The release steps' own command (minisign -S ... -t "file:NAME<TAB>version:VERSION")
    // makes a signature this updater takes; the same file signed as this build's version
    // is refused.
    void releaseSignedByTheMinisignProgram()
    {
        // Runs only where the minisign program is found on the search path; otherwise the test is
        // skipped.
        const QString minisign = QStandardPaths::findExecutable(QStringLiteral("minisign"));
        if (minisign.isEmpty())
            QSKIP("the minisign program is not installed");
        QTemporaryDir keys;
        const QString pub = keys.filePath(QStringLiteral("k.pub")), sec = keys.filePath(QStringLiteral("k.key"));
        const QString file = keys.filePath(QStringLiteral("setup-Ornavex.exe"));
        const QByteArray body(20000, 'm');
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(body) == body.size());
        f.close();
        auto run = [&](const QStringList& args) {
            QProcess p;
            p.start(minisign, args);
            // A run counts as passed only if it finishes within 30 seconds with a normal exit and
            // code 0.
            return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        };
        // Generates a key pair without a password into the temporary folder.
        QVERIFY(run({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), pub, QStringLiteral("-s"), sec}));
        QFile pubFile(pub);
        QVERIFY(pubFile.open(QIODevice::ReadOnly));
        // The key is taken from the second line of the public key file and handed to the window as
        // its key line.
        const QByteArray keyLine = pubFile.readAll().split('\n').value(1);
        // Two rounds: a later version must be accepted, the build's own version refused.
        for (const QString& version : {newer(), Progress::buildVersion()}) {
            // Signs the file with the release comment in the tab-separated form; each round
            // rewrites the .minisig file beside it.
            QVERIFY(run({QStringLiteral("-S"), QStringLiteral("-s"), sec, QStringLiteral("-m"), file, QStringLiteral("-t"),
                         QStringLiteral("file:setup-Ornavex.exe\tversion:") + version}));
            QFile sig(file + QStringLiteral(".minisig"));
            QVERIFY(sig.open(QIODevice::ReadOnly));
            m_server->setResponse(kPath, 200, body);
            m_server->setResponse(kPath + ".minisig", 200, sig.readAll());
            // Each round gets its own dialogs, folder and window, so the first round's download
            // cannot affect the second.
            RecordingUpdaterDialogs dialogs;
            QTemporaryDir folder;
            Progress window(dialogs, folder.path(), m_server->hostAndPort(), keyLine);
            QStringList started;
            window.setProcessStarter([&](const QString& program, const QString&) {
                started << program;
                return true;
            });
            // A no-op end hook keeps the test process alive after a successful start.
            window.setEndProgram([] {});
            window.findChild<QPushButton*>(QStringLiteral("cmdUpdate"))->click();
            QCOMPARE(dialogs.calls.size(), 1);
            // Only the newer version may show success and start one program.
            const bool accepted = version == newer();
            QCOMPARE(dialogs.calls[0].title, accepted ? QStringLiteral("Success") : QStringLiteral("Error"));
            QCOMPARE(started.size(), accepted ? 1 : 0);
        }
    }

    // A chunked answer (as many proxies send) is read to its end, verified and started.
    void chunkedInstallerIsStarted()
    {
        // Opening for writing creates an empty earlier installer that the download must replace.
        QVERIFY(QFile(installerPath()).open(QIODevice::WriteOnly)); // an older, empty one
        // 92161 bytes in 5000-byte chunks: 18 full chunks and a last one of 2161 bytes.
        const QByteArray body(90 * 1024 + 1, 'c');
        Response r;
        r.body = body;
        r.chunked = true;
        r.chunkSize = 5000;
        m_server->setResponse(kPath, r);
        m_server->setResponse(kPath + ".minisig", 200, sign(body));
        update()->click();
        QCOMPARE(m_dialogs->calls.size(), 1);
        QCOMPARE(m_dialogs->calls[0].title, QStringLiteral("Success"));
        QFile installer(installerPath());
        QVERIFY(installer.open(QIODevice::ReadOnly));
        QCOMPARE(installer.readAll(), body);
        QCOMPARE(m_started, (QStringList{installerPath(), m_dir->path()}));
        QCOMPARE(m_ended, 1);
    }

    // Built without a key, the updater refuses at once: nothing is asked of the server.
    void noKeyBuiltIn()
    {
        // An empty key line; the refusal comes before any request, so the window needs no end
        // hook.
        Progress window(*m_dialogs, m_dir->path(), m_server->hostAndPort(), QByteArray());
        window.setProcessStarter([this](const QString& program, const QString&) {
            m_started << program;
            return true;
        });
        publish(kPath, "an installer");
        window.findChild<QPushButton*>(QStringLiteral("cmdUpdate"))->click();
        QCOMPARE(m_dialogs->calls.size(), 1);
        QCOMPARE(m_dialogs->calls[0].title, QStringLiteral("Error"));
        QVERIFY2(m_dialogs->calls[0].text.contains(QStringLiteral("without a valid key")),
                 qPrintable(m_dialogs->calls[0].text));
        QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("cmdUpdate"))->text(), kIdle);
        // Not even the signature is requested from the server.
        QCOMPARE(m_server->requests().size(), 0);
        QCOMPARE(m_started, QStringList());
        QCOMPARE(folderEntries(), QStringList());
    }

    // The timer copies the bar's value into Label4; shortening its interval to 10 ms lets
    // QTRY_COMPARE see the copy well within its polling timeout.
    void timerShowsTheBar()
    {
        bar()->setValue(42);
        QTimer* timer = find<QTimer>("Timer1");
        timer->setInterval(10);
        QTRY_COMPARE(find<QLabel>("Label4")->text(), QStringLiteral("42"));
    }

    void getFileName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("the default address")
            << Progress::defaultAddress(QStringLiteral(PELIMORA_UPDATE_HOST)) << QStringLiteral("setup-Ornavex.exe");
        QTest::newRow("with a port") << QStringLiteral("http://127.0.0.1:8080/a/b.zip") << QStringLiteral("b.zip");
        QTest::newRow("capitals in the scheme") << QStringLiteral("HTTP://host/Soft/setup.exe") << QString();
        QTest::newRow("another scheme") << QStringLiteral("https://host/Soft/setup.exe") << QString();
        QTest::newRow("no dot") << QStringLiteral("http://host/Soft/setup") << QString();
        QTest::newRow("a trailing dot") << QStringLiteral("http://host/Soft/setup.") << QString();
        // Here the dot before the trailing one counts, so the whole last segment including its
        // final dot is returned.
        QTest::newRow("a dot before the trailing one") << QStringLiteral("http://host/a.b.") << QStringLiteral("a.b.");
        QTest::newRow("a trailing slash") << QStringLiteral("http://host/Soft/") << QString();
        // The final character is not searched for a slash, so the segment before it is returned
        // with that slash.
        QTest::newRow("the last slash is not looked at")
            << QStringLiteral("http://host/Soft/a.b/") << QStringLiteral("a.b/");
        // With no path the host itself is returned, since it contains a dot.
        QTest::newRow("only a host") << QStringLiteral("http://host.example") << QStringLiteral("host.example");
        QTest::newRow("http:// alone") << QStringLiteral("http://") << QString();
        QTest::newRow("one character after the scheme") << QStringLiteral("http://x") << QString();
        QTest::newRow("a one-character address") << QStringLiteral("h") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void getFileName()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(GetFileName(url), name);
    }
};

// QTEST_MAIN makes the application object and runs every private slot; the moc include is needed
// because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TstProgress)
#include "tst_progress.moc"
