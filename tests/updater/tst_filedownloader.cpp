// The downloader against a loopback server: what reaches the disk and what the holder hears.
#include "FileDownloader.h"
#include "LoopbackHttpServer.h"
#include "MinisignKey.h"
#include "SignatureCheck.h"
#include "UpdaterProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using Response = LoopbackHttpServer::Response;

namespace {
// Data in a fixed pattern: byte i is (7i + i/251) mod 256, e.g. byte 1 is 7 and byte 251 is 1758
// mod 256 = 222. A byte 256 places later differs by the change in i/251, so a block that is moved,
// dropped or doubled shows up in a comparison.
QByteArray pattern(qint64 n)
{
    QByteArray data(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        data[i] = char((i * 7 + i / 251) & 0xff);
    return data;
}

// An empty array when the file cannot be opened, so a missing file compares equal to an empty
// body.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the whole buffer was written.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Everything the holder is told, in order.
struct Heard
{
    QStringList errors;
    QStringList events;
    QStringList progress;
    int completions = 0;
    // One tag per signal in the order they arrived, so a case can require "complete" to come last.
    QStringList order;
    explicit Heard(FileDownloader& d)
    {
        QObject::connect(&d, &FileDownloader::DownloadErrors, [this](const QString& s) {
            errors << s;
            order << QStringLiteral("error");
        });
        QObject::connect(&d, &FileDownloader::DownloadEvents, [this](const QString& s) {
            events << s;
            order << QStringLiteral("event");
        });
        QObject::connect(&d, &FileDownloader::DownloadProgress, [this](const QString& s) {
            progress << s;
            order << QStringLiteral("progress");
        });
        QObject::connect(&d, &FileDownloader::DowloadComplete, [this] {
            ++completions;
            order << QStringLiteral("complete");
        });
    }
};

// The progress texts a whole download should report: one for each 1024-byte read until the size is
// reached, then a final 100. For 2500 bytes that is 1024, 2048 and 2500 of 2500, giving 41, 82 and
// 100, then 100 again.
QStringList expectedProgress(qint64 size)
{
    QStringList list;
    for (qint64 got = qMin<qint64>(1024, size);; got = qMin<qint64>(got + 1024, size)) {
        list << FileDownloader::percentText(got, size);
        if (got == size)
            break;
    }
    list << QStringLiteral("100"); // the empty chunk that ends the body
    return list;
}
} // namespace

class TstFileDownloader : public QObject
{
    Q_OBJECT

    LoopbackHttpServer* m_server = nullptr;
    // A fresh temporary folder for each case, removed with its contents in cleanup.
    QTemporaryDir* m_dir = nullptr;

    QString dest(const QString& name = QStringLiteral("setup-Ornavex.exe")) const { return m_dir->filePath(name); }
    QStringList folderEntries() const
    {
        // Hidden entries are listed too, so a partial or temporary file left beside the target
        // would show up.
        return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    QString url(const char* path) const { return m_server->url(QString::fromLatin1(path)).toString(); }

private Q_SLOTS:
    void init()
    {
        m_server = new LoopbackHttpServer;
        QVERIFY(m_server->start());
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        delete m_server;
        delete m_dir;
    }

    void wholeBodyIsStored_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("chunkSize");
        QTest::newRow("200, several chunks and a short last one") << 200 << qint64(5000) << 0;
        QTest::newRow("206, exact multiple of the chunk") << 206 << qint64(4096) << 0;
        QTest::newRow("200, one byte") << 200 << qint64(1) << 0;
        QTest::newRow("200, a last chunk of one byte") << 200 << qint64(1025) << 0;
        QTest::newRow("200, server sends in odd pieces") << 200 << qint64(7000) << 333;
        QTest::newRow("206, larger than the read buffer") << 206 << qint64(300 * 1024 + 17) << 0;
    }
    void wholeBodyIsStored()
    {
        QFETCH(int, status);
        QFETCH(qint64, size);
        QFETCH(int, chunkSize);
        const QByteArray body = pattern(size);
        Response r;
        r.status = status;
        r.body = body;
        r.chunkSize = chunkSize;
        r.chunkDelayMs = chunkSize ? 2 : 0;
        m_server->setResponse("/Soft/Pelimora/setup-Ornavex.exe", r);

        FileDownloader downloader;
        Heard heard(downloader);
        // DownloadFile is called straight through; the case expects it to be finished, with
        // isRunning false, by the time it returns.
        QVERIFY(downloader.DownloadFile(url("/Soft/Pelimora/setup-Ornavex.exe"), dest()));
        QVERIFY(!downloader.isRunning());

        QCOMPARE(readAll(dest()), body);
        // Only the target is left, so nothing used along the way stays in the folder.
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("setup-Ornavex.exe")});
        QCOMPARE(heard.errors, QStringList());
        QCOMPARE(heard.events, QStringList{QStringLiteral("Getting file information")});
        QCOMPARE(heard.progress, expectedProgress(size));
        QCOMPARE(heard.completions, 1);
        QCOMPARE(heard.order.last(), QStringLiteral("complete"));

        QCOMPARE(m_server->requests().size(), 1);
        const auto& request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        // The request must ask for the whole file from byte 0 with no compression and, with no
        // credentials given, send no Authorization header.
        QCOMPARE(request.header("Range"), QByteArray("bytes=0-"));
        QCOMPARE(request.header("Accept-Encoding"), QByteArray("identity"));
        QVERIFY(!request.hasHeader("Authorization"));
    }

    // The earlier file is 9000 bytes, longer than the 2500-byte body, so equal content shows it
    // was replaced rather than written over in place, which would leave its tail.
    void earlierFileIsReplacedOnlyWhenComplete()
    {
        QFile old(dest());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(9000, 'o'));
        old.close();
        const QByteArray body = pattern(2500);
        m_server->setResponse("/f.exe", 200, body);
        FileDownloader downloader;
        QVERIFY(downloader.DownloadFile(url("/f.exe"), dest()));
        QCOMPARE(readAll(dest()), body);
    }

    // Without a length the body is read to its end; a length that is there must be a real,
    // non-zero number, or nothing is stored and an earlier file stays.
    void announcedLength_data()
    {
        QTest::addColumn<QByteArray>("length"); // "none": no header; "chunked": chunked answer
        QTest::addColumn<QString>("error");     // empty: stored whole
        QTest::newRow("none, the body ends with the connection") << QByteArray("none") << QString();
        QTest::newRow("chunked") << QByteArray("chunked") << QString();
        const QString invalid = QStringLiteral("The server announced an invalid length for this file (\"%1\").");
        QTest::newRow("zero") << QByteArray("0")
                              << QStringLiteral("The server announced an empty file; there is nothing to download.");
        QTest::newRow("not a number") << QByteArray("abc") << invalid.arg(QLatin1String("abc"));
        QTest::newRow("negative") << QByteArray("-5") << invalid.arg(QLatin1String("-5"));
        QTest::newRow("trailing characters") << QByteArray("12ab") << invalid.arg(QLatin1String("12ab"));
        QTest::newRow("a fraction") << QByteArray("12.5") << invalid.arg(QLatin1String("12.5"));
    }
    void announcedLength()
    {
        QFETCH(QByteArray, length);
        QFETCH(QString, error);
        // An earlier file that a refused download must leave as it is.
        QVERIFY(writeFile(dest(), "the earlier installer"));
        const QByteArray body = pattern(70000);
        Response r;
        r.body = body;
        r.chunkSize = 3000;
        if (length == "chunked") {
            r.chunked = true;
        } else {
            // Apart from the chunked row, the server's own Content-Length is switched off: "none"
            // sends no length, the others send the row's text as it stands.
            r.addContentLength = false;
            if (length != "none")
                r.header("Content-Length", length);
        }
        m_server->setResponse("/f.exe", r);

        FileDownloader downloader;
        Heard heard(downloader);
        const bool result = downloader.DownloadFile(url("/f.exe"), dest());
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("setup-Ornavex.exe")});
        if (error.isEmpty()) {
            QVERIFY(result);
            QCOMPARE(heard.errors, QStringList());
            QCOMPARE(heard.completions, 1);
            QCOMPARE(readAll(dest()), body);
            // 70000 bytes in 1024-byte reads make 69 reads (68 full, one of 368) plus the final
            // empty read: 70000 / 1024 + 2 = 68 + 2 = 70.
            QCOMPARE(heard.progress.size(), 70000 / 1024 + 2); // the length is unknown: "0" each time
        } else {
            QVERIFY(!result);
            QCOMPARE(heard.errors, QStringList{error});
            QCOMPARE(heard.completions, 0);
            QCOMPARE(readAll(dest()), QByteArray("the earlier installer"));
        }
    }

    void failedAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // %1: the address
        QTest::newRow("404") << 404 << QStringLiteral("The file, \"%1\" was not found!");
        // Statuses without a message of their own quote the server's status line between carriage
        // returns.
        QTest::newRow("500")
            << 500
            << QStringLiteral("The server returned the following response:\r\rHTTP/1.1 500 Internal Server Error\r");
        QTest::newRow("503")
            << 503
            << QStringLiteral("The server returned the following response:\r\rHTTP/1.1 503 Service Unavailable\r");
        // Location points at a file the server does serve; the single request counted below shows
        // the redirect was not taken.
        QTest::newRow("302 is not followed")
            << 302 << QStringLiteral("The server returned the following response:\r\rHTTP/1.1 302 Found\r");
        QTest::newRow("204") << 204 << QStringLiteral("Nothing to download!");
        QTest::newRow("401") << 401 << QStringLiteral("Authorization failed!");
    }
    void failedAnswers()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        Response r;
        r.status = status;
        // 204 gets no body; the others get an HTML page, which must not be stored.
        r.body = status == 204 ? QByteArray() : QByteArray("<html>no</html>");
        if (status == 302)
            r.header("Location", m_server->url("/elsewhere.exe").toEncoded());
        if (status == 401)
            r.header("WWW-Authenticate", "Basic realm=\"soft\"");
        m_server->setResponse("/Soft/x.exe", r);
        m_server->setResponse("/elsewhere.exe", 200, "moved");
        QFile old(dest());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier");
        old.close();

        FileDownloader downloader;
        Heard heard(downloader);
        const QString address = url("/Soft/x.exe");
        QVERIFY(!downloader.DownloadFile(address, dest()));
        // The address goes into the expected text only when it holds a %1 placeholder.
        QCOMPARE(heard.errors, QStringList{message.contains(QLatin1String("%1")) ? message.arg(address) : message});
        QCOMPARE(heard.completions, 0);
        QCOMPARE(heard.progress, QStringList());
        QCOMPARE(readAll(dest()), QByteArray("earlier"));
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("setup-Ornavex.exe")});
        // One request per download: no retry and no redirect.
        QCOMPARE(m_server->requests().size(), 1);
    }

    void credentialsAreSent()
    {
        m_server->setResponse("/f.exe", 200, "abc");
        FileDownloader downloader;
        // Credentials must go out as HTTP Basic, the base64 of user:password after "Basic ".
        QVERIFY(downloader.DownloadFile(url("/f.exe"), dest(), QStringLiteral("clinic"), QStringLiteral("s3cret")));
        QCOMPARE(m_server->requests().first().header("Authorization"),
                 "Basic " + QByteArray("clinic:s3cret").toBase64());
    }

    void bodyCutShort()
    {
        QFile old(dest());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the earlier installer");
        old.close();
        Response r;
        r.body = pattern(10000);
        // The server closes the connection after 3000 of the 10000 bytes.
        r.dropAfter = 3000;
        m_server->setResponse("/f.exe", r);

        FileDownloader downloader;
        Heard heard(downloader);
        QVERIFY(!downloader.DownloadFile(url("/f.exe"), dest()));
        QCOMPARE(heard.errors, QStringList{QStringLiteral("The connection with the server was reset.")});
        QCOMPARE(heard.completions, 0);
        // The first 1024-byte read of 10000 bytes is 10.24 percent, shown as 10.
        QCOMPARE(heard.progress.first(), QStringLiteral("10"));
        QCOMPARE(readAll(dest()), QByteArray("the earlier installer"));
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("setup-Ornavex.exe")});
    }

    void cancelDuringBody()
    {
        Response r;
        r.body = pattern(20 * 1024);
        // 20 KiB in 1024-byte pieces sent 30 ms apart, so the cancel lands long before the body is
        // done.
        r.chunkSize = 1024;
        r.chunkDelayMs = 30;
        m_server->setResponse("/f.exe", r);

        FileDownloader downloader;
        Heard heard(downloader);
        // Connected after Heard, so heard.progress already holds the current text when this runs;
        // the cancel comes on the second report.
        QObject::connect(&downloader, &FileDownloader::DownloadProgress, &downloader, [&](const QString&) {
            if (heard.progress.size() == 2)
                downloader.Cancel();
        });
        QVERIFY(!downloader.DownloadFile(url("/f.exe"), dest()));
        // 1024 and 2048 of 20480 bytes are 5 and 10 percent; nothing is reported after the cancel.
        QCOMPARE(heard.progress, (QStringList{QStringLiteral("5"), QStringLiteral("10")}));
        QCOMPARE(heard.errors, QStringList());
        QCOMPARE(heard.completions, 0);
        // A cancelled download leaves nothing behind, not even a partial file, and a cancel
        // reports no error.
        QCOMPARE(folderEntries(), QStringList());
        QTRY_COMPARE(m_server->openConnections(), 0); // the request was dropped, not read to its end
    }

    void cancelWhileWaitingForTheAnswer()
    {
        Response r;
        r.body = "late";
        // The answer is held back 5 s; a cancel after 100 ms must end the call within 3 s.
        r.headerDelayMs = 5000;
        m_server->setResponse("/f.exe", r);
        FileDownloader downloader;
        Heard heard(downloader);
        // This single-shot timer can only fire because DownloadFile keeps events running while it
        // waits.
        QTimer::singleShot(100, &downloader, &FileDownloader::Cancel);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!downloader.DownloadFile(url("/f.exe"), dest()));
        QVERIFY(clock.elapsed() < 3000);
        QCOMPARE(heard.errors, QStringList());
        QCOMPARE(heard.completions, 0);
        QCOMPARE(folderEntries(), QStringList());
    }

    // Refused when the free space is short of the length by any amount, none at all included.
    void tooLittleFreeSpace_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("refused");
        QTest::newRow("one byte short") << qint64(4999) << false << true;
        QTest::newRow("nothing free") << qint64(0) << false << true;
        QTest::newRow("exactly enough") << qint64(5000) << false << false;
        // With no length the only possible demand is some free space: zero is refused and one byte
        // is enough.
        QTest::newRow("no length, nothing free") << qint64(0) << true << true;
        QTest::newRow("no length, one byte free") << qint64(1) << true << false;
        // -1 means the free space could not be read; the download then goes ahead.
        QTest::newRow("cannot be told") << qint64(-1) << false << false;
    }
    void tooLittleFreeSpace()
    {
        QFETCH(qint64, free);
        QFETCH(bool, chunked);
        QFETCH(bool, refused);
        Response r;
        r.body = pattern(5000);
        r.chunked = chunked;
        m_server->setResponse("/f.exe", r);
        FileDownloader downloader;
        QStringList asked;
        // Replaces the real free-space query and records which folder it was asked about.
        downloader.setFreeSpaceReading([&](const QString& folder) {
            asked << folder;
            return free;
        });
        Heard heard(downloader);
        // The folder new/ does not exist yet; a successful download creates it, as the read-back
        // below needs.
        const QString target = m_dir->filePath(QStringLiteral("new/f.exe"));
        QCOMPARE(downloader.DownloadFile(url("/f.exe"), target), !refused);
        QCOMPARE(asked, QStringList{QDir(m_dir->path()).absolutePath()}); // the folder to be made is not there yet
        if (refused) {
            QCOMPARE(heard.errors,
                     QStringList{QStringLiteral("There is not enough free space on disk for this file.")});
            QCOMPARE(heard.completions, 0);
            // Refused before anything is written: not even new/ is made.
            QCOMPARE(folderEntries(), QStringList());
        } else {
            QCOMPARE(heard.errors, QStringList());
            QCOMPARE(readAll(target), r.body);
        }
    }

    // The real query on an existing folder must report some free space.
    void theRealFreeSpaceReading() { QVERIFY(FileDownloader::freeSpaceOf(m_dir->path()) > 0); }

    // One missing folder level is created on the way, two are not: the second call must fail with
    // error 76 and leave no trace of two/.
    void missingFolders()
    {
        const QByteArray body = pattern(3000);
        m_server->setResponse("/f.exe", 200, body);
        FileDownloader downloader;
        Heard heard(downloader);
        QVERIFY(downloader.DownloadFile(url("/f.exe"), m_dir->filePath(QStringLiteral("one/f.exe"))));
        QCOMPARE(readAll(m_dir->filePath(QStringLiteral("one/f.exe"))), body);

        QVERIFY(!downloader.DownloadFile(url("/f.exe"), m_dir->filePath(QStringLiteral("two/levels/f.exe"))));
        QCOMPARE(heard.errors, QStringList{QStringLiteral("Cannot write file to disk.\r\rError 76: Path not found")});
        // The count is still 1 from the first, successful call; the failed one adds none.
        QCOMPARE(heard.completions, 1);
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("two"))));
    }

    // A destination that is a folder is no file to write: refused before any of the body
    // is taken, and the folder is left as it was.
    void destinationIsAFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("ending in a separator (an address without a file name)") << QStringLiteral("/");
        QTest::newRow("an existing folder") << QStringLiteral("/setup-Ornavex.exe");
    }
    void destinationIsAFolder()
    {
        QFETCH(QString, name);
        // A folder with the target's name, holding a file that must survive.
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("setup-Ornavex.exe")));
        QVERIFY(writeFile(m_dir->filePath(QStringLiteral("setup-Ornavex.exe/kept")), "kept"));
        m_server->setResponse("/f.exe", 200, pattern(300 * 1024));
        FileDownloader downloader;
        Heard heard(downloader);
        // name goes after the folder path: "/" gives a path ending in a separator, and the other
        // row names the existing folder itself.
        QVERIFY(!downloader.DownloadFile(url("/f.exe"), m_dir->path() + name));
        QCOMPARE(heard.errors.size(), 1);
        // Error 75 is followed by system text, so only the fixed start is compared.
        QVERIFY2(heard.errors.first().startsWith(QStringLiteral("Cannot write file to disk.\r\rError 75: ")),
                 qPrintable(heard.errors.first()));
        QCOMPARE(heard.completions, 0);
        // No progress at all: refused before any of the 300 KiB body is read.
        QCOMPARE(heard.progress, QStringList());
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("setup-Ornavex.exe")});
        QCOMPARE(QDir(m_dir->filePath(QStringLiteral("setup-Ornavex.exe"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("kept")});
    }

    void noServer()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        FileDownloader downloader;
        Heard heard(downloader);
        QVERIFY(!downloader.DownloadFile(QStringLiteral("http://127.0.0.1:%1/f.exe").arg(port), dest()));
        QCOMPARE(heard.errors.size(), 1);
        QVERIFY2(heard.errors.first().startsWith(QStringLiteral("Error: ")) &&
                     heard.errors.first().endsWith(QStringLiteral(" occurred.")),
                 qPrintable(heard.errors.first()));
        QCOMPARE(heard.completions, 0);
        // A failed connection creates nothing.
        QCOMPARE(folderEntries(), QStringList());
    }

    void aNewDownloadAfterAFailure()
    {
        m_server->setResponse("/f.exe", 404);
        FileDownloader downloader;
        Heard heard(downloader);
        downloader.Cancel(); // a cancel left over from before does not carry into the next call
        QVERIFY(!downloader.DownloadFile(url("/f.exe"), dest()));
        m_server->setResponse("/f.exe", 200, "now it is there");
        // The same downloader succeeds once the file is there, so neither a failure nor an earlier
        // cancel blocks the next call.
        QVERIFY(downloader.DownloadFile(url("/f.exe"), dest()));
        QCOMPARE(readAll(dest()), QByteArray("now it is there"));
        QCOMPARE(heard.errors.size(), 1);
        QCOMPARE(heard.completions, 1);
    }

    void transferLayer()
    {
        Response r;
        r.status = 206;
        r.body = pattern(2500);
        r.header("X-Build", "17");
        m_server->setResponse("/t.bin", r);
        HttpTransfer transfer;
        transfer.setURL(url("/t.bin"));
        // Extra request headers are passed as raw lines, each ending in CRLF.
        transfer.Execute(QStringLiteral("GET"), QStringLiteral("Range: bytes=0-\r\nX-One: 1\r\n"));
        QVERIFY(transfer.StillExecuting());
        QTRY_VERIFY(!transfer.StillExecuting());
        const QString header = transfer.GetHeader();
        // Without a name GetHeader returns the whole header block, status line first and ending in
        // the blank line.
        QVERIFY2(header.startsWith(QStringLiteral("HTTP/1.1 206 Partial Content\r\n")), qPrintable(header));
        QVERIFY(header.contains(QStringLiteral("X-Build: 17\r\n")));
        QVERIFY(header.endsWith(QStringLiteral("\r\n\r\n")));
        // Lookups by name ignore case and give an empty string for a header that is absent.
        QCOMPARE(transfer.GetHeader(QStringLiteral("x-build")), QStringLiteral("17"));
        QCOMPARE(transfer.GetHeader(QStringLiteral("Content-Length")), QStringLiteral("2500"));
        QCOMPARE(transfer.GetHeader(QStringLiteral("X-None")), QString());
        QByteArray got;
        QList<int> sizes;
        // GetChunk(1024) returns at most 1024 bytes and an empty array at the end: 2500 bytes come
        // as 1024, 1024 and 452.
        for (QByteArray chunk = transfer.GetChunk(1024); !chunk.isEmpty(); chunk = transfer.GetChunk(1024)) {
            sizes << chunk.size();
            got += chunk;
        }
        QCOMPARE(sizes, (QList<int>{1024, 1024, 452}));
        QCOMPARE(got, r.body);
        QCOMPARE(m_server->requests().first().header("X-One"), QByteArray("1"));
        // After Cancel the header text is cleared and the transfer is idle.
        transfer.Cancel();
        QCOMPARE(transfer.GetHeader(), QString());
        QVERIFY(!transfer.StillExecuting());
    }

    // With a check set: the signature is fetched first, the file hashed as it arrives, and
    // the file takes its name only when the signature verifies.
    void signatureChecked_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<QString>("error"); // the start of the message; empty: accepted
        QTest::newRow("signed") << QString() << false << QString();
        QTest::newRow("signed, sent chunked") << QString() << true << QString();
        QTest::newRow("no signature") << QStringLiteral("missing") << false
                                      << QStringLiteral("The installer's signature, \"");
        QTest::newRow("another key") << QStringLiteral("other key") << false
                                     << QStringLiteral("The installer was signed with another key");
        QTest::newRow("changed after signing")
            << QStringLiteral("tampered") << false << QStringLiteral("The installer does not match its signature");
        QTest::newRow("changed after signing, chunked")
            << QStringLiteral("tampered") << true << QStringLiteral("The installer does not match its signature");
        QTest::newRow("trusted comment changed")
            << QStringLiteral("comment") << false << QStringLiteral("The trusted comment");
        QTest::newRow("legacy form") << QStringLiteral("legacy") << false
                                     << QStringLiteral("The installer is signed "
                                                       "in the legacy form");
        QTest::newRow("not a signature") << QStringLiteral("garbage") << false
                                         << QStringLiteral("The installer's signature file is damaged");
        // Qt tells a connection closed early from the end of a chunked body only most of the
        // time; when it does not, the signature refuses the shorter file.
        const QString cut = QStringLiteral("The connection with the server was reset.|The installer does not match");
        QTest::newRow("body cut short") << QStringLiteral("truncated") << false << cut;
        QTest::newRow("chunked body cut short") << QStringLiteral("truncated") << true << cut;
    }
    void signatureChecked()
    {
        QFETCH(QString, fault);
        QFETCH(bool, chunked);
        QFETCH(QString, error);
        // Two key pairs made for this case; other signs with a key the check does not hold.
        const MinisignKey key, other;
        // 200 KiB plus 5 bytes, so the body spans many reads and ends on a short one.
        const QByteArray body = pattern(200 * 1024 + 5);
        QByteArray sent = body;
        QByteArray signature = key.sign(body);
        if (fault == u"other key")
            signature = other.sign(body);
        else if (fault == u"tampered")
            sent[100000] = char(sent[100000] ^ 1);
        else if (fault == u"comment")
            signature.replace("file:setup", "file:other");
        else if (fault == u"legacy")
            signature = key.sign(body, "legacy", MinisignKey::Form::Legacy);
        else if (fault == u"garbage")
            signature = "<html>a portal page</html>";
        Response r;
        r.body = sent;
        r.chunked = chunked;
        if (fault == u"truncated")
            r.dropAfter = 100000;
        m_server->setResponse("/f.exe", r);
        if (fault != u"missing")
            m_server->setResponse("/f.exe.minisig", 200, signature);
        QVERIFY(writeFile(dest(), "the earlier installer"));

        // Built from the public key line of key; check is declared before downloader, so it is
        // destroyed after it.
        SignatureCheck check(key.publicKeyLine());
        QVERIFY(check.hasKey());
        FileDownloader downloader;
        downloader.setSignatureCheck(&check);
        Heard heard(downloader);
        const bool result = downloader.DownloadFile(url("/f.exe"), dest());
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("setup-Ornavex.exe")});
        if (error.isEmpty()) {
            QVERIFY(result);
            QCOMPARE(heard.errors, QStringList());
            QCOMPARE(heard.completions, 1);
            QCOMPARE(readAll(dest()), body);
            // On success the trusted comment read from the signature stays available on the check.
            QCOMPARE(check.trustedComment(), QStringLiteral("timestamp:1765500000\tfile:setup"));
        } else {
            QVERIFY(!result);
            QCOMPARE(heard.errors.size(), 1);
            // A row's error may list alternatives split by |; the message must start with one of
            // them.
            const QStringList either = error.split(u'|');
            QVERIFY2(std::any_of(either.cbegin(), either.cend(),
                                 [&](const QString& e) { return heard.errors.first().startsWith(e); }),
                     qPrintable(heard.errors.first()));
            QCOMPARE(heard.completions, 0);
            // The earlier file stays, and no partial file is left beside it.
            QCOMPARE(readAll(dest()), QByteArray("the earlier installer"));
        }
        // The signature first; no file asked for when the signature cannot be used.
        QCOMPARE(m_server->requests().first().path, QByteArray("/f.exe.minisig"));
        // Faults in the signature itself end the download after one request; the tampered and
        // truncated rows can only fail after hashing, so the body is their second request.
        if (fault == u"missing" || fault == u"other key" || fault == u"legacy" || fault == u"garbage" ||
            fault == u"comment")
            QCOMPARE(m_server->requests().size(), 1);
        else
            QCOMPARE(m_server->requests().at(1).path, QByteArray("/f.exe"));
    }

    // A signature made by the minisign program itself is accepted, and refused once the
    // file changes.
    void signedByTheMinisignProgram()
    {
        const QString minisign = QStandardPaths::findExecutable(QStringLiteral("minisign"));
        if (minisign.isEmpty())
            QSKIP("the minisign program is not installed");
        const QString pub = m_dir->filePath(QStringLiteral("k.pub")), sec = m_dir->filePath(QStringLiteral("k.key"));
        const QString file = m_dir->filePath(QStringLiteral("signed.bin"));
        QVERIFY(writeFile(file, pattern(300000)));
        // True only for a normal exit with status 0 within 30 s.
        auto run = [&](const QStringList& args) {
            QProcess p;
            p.start(minisign, args);
            return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        };
        // -W makes a key pair without a password, so signing asks for no input.
        QVERIFY(
            run({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), pub, QStringLiteral("-s"), sec}));
        QVERIFY(run({QStringLiteral("-S"), QStringLiteral("-s"), sec, QStringLiteral("-m"), file}));
        // The second line of the .pub file is the base64 key; the first is its untrusted comment.
        const QByteArray keyLine = readAll(pub).split('\n').value(1);
        const QByteArray signature = readAll(file + QStringLiteral(".minisig"));
        QVERIFY(!signature.isEmpty());

        // The same signature is served for the original and for a copy with one bit of the first
        // byte flipped; only the original may be stored.
        for (const bool changed : {false, true}) {
            QByteArray body = readAll(file);
            if (changed)
                body[0] = char(body[0] ^ 0x40);
            m_server->setResponse("/s.bin", 200, body);
            m_server->setResponse("/s.bin.minisig", 200, signature);
            SignatureCheck check(keyLine);
            FileDownloader downloader;
            downloader.setSignatureCheck(&check);
            Heard heard(downloader);
            const QString target = m_dir->filePath(changed ? QStringLiteral("changed.bin") : QStringLiteral("out.bin"));
            QCOMPARE(downloader.DownloadFile(url("/s.bin"), target), !changed);
            QCOMPARE(QFileInfo::exists(target), !changed);
            QCOMPARE(heard.errors.size(), changed ? 1 : 0);
            if (!changed)
                QVERIFY2(check.trustedComment().contains(QStringLiteral("signed.bin")),
                         qPrintable(check.trustedComment()));
        }
    }

    void keyThatCannotBeUsed_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("none") << QByteArray();
        QTest::newRow("not base64") << QByteArray("not a key!");
        QTest::newRow("too short") << QByteArray("RWQ=");
        // The second line of a signature file is base64, but not a key.
        QTest::newRow("a signature line, not a key") << MinisignKey().sign("x").split('\n').value(1);
        // A good key with bytes after its 42: not this key.
        QByteArray longer = QByteArray::fromBase64(MinisignKey().publicKeyLine());
        QTest::newRow("a byte too long") << (longer + 'x').toBase64();
        QTest::newRow("a key twice") << (longer + longer).toBase64();
    }
    void keyThatCannotBeUsed()
    {
        QFETCH(QByteArray, key);
        SignatureCheck check(key);
        QVERIFY(!check.hasKey());
        QVERIFY(!check.keyError().isEmpty());
        // With no usable key every later step fails as well: the signature is refused and verify
        // is false even after data is added.
        QVERIFY(!check.setSignature(MinisignKey().sign("x")));
        check.addData("x", 1);
        QVERIFY(!check.verify());
    }

    // A server that never answers, or stops in the middle, ends with a time-out that says so.
    void serverThatDoesNotAnswer_data()
    {
        QTest::addColumn<int>("headerDelayMs");
        QTest::addColumn<int>("chunkDelayMs");
        QTest::addColumn<QString>("error");
        // The 400 ms time-out set below appears in the messages as 0.4 seconds.
        QTest::newRow("no answer") << 10000 << 0 << QStringLiteral("The server did not answer within 0.4 seconds.");
        QTest::newRow("stops in the body")
            << 0 << 10000 << QStringLiteral("The server stopped sending the file for 0.4 seconds.");
    }
    void serverThatDoesNotAnswer()
    {
        QFETCH(int, headerDelayMs);
        QFETCH(int, chunkDelayMs);
        QFETCH(QString, error);
        QVERIFY(writeFile(dest(), "the earlier installer"));
        Response r;
        r.body = pattern(8192);
        r.headerDelayMs = headerDelayMs;
        r.chunkSize = 2048;
        r.chunkDelayMs = chunkDelayMs;
        m_server->setResponse("/f.exe", r);
        FileDownloader downloader;
        // Shortened so the rows end quickly; the 10 s delays are far beyond it.
        downloader.transfer().setTimeout(400);
        Heard heard(downloader);
        QVERIFY(!downloader.DownloadFile(url("/f.exe"), dest()));
        QCOMPARE(heard.errors, QStringList{error});
        QCOMPARE(heard.completions, 0);
        QCOMPARE(readAll(dest()), QByteArray("the earlier installer"));
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("setup-Ornavex.exe")});
    }

    // A write that fails says why: a full disk, a file larger than the process may write.
    // Nothing partial is left and an earlier file of the same name stays.
    void writeFailureSaysWhy_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<QString>("error");
        // Error 57 for both causes, followed by the system's description of the failure.
        const QString prefix = QStringLiteral("Cannot write file to disk.\r\rError 57: ");
        QTest::newRow("full disk, length announced")
            << QStringLiteral("full") << false << prefix + QStringLiteral("No space left on device");
        QTest::newRow("full disk, chunked")
            << QStringLiteral("full") << true << prefix + QStringLiteral("No space left on device");
        QTest::newRow("file-size limit") << QStringLiteral("limit") << false
                                         << prefix + QStringLiteral("File too large");
    }
    void writeFailureSaysWhy()
    {
        QFETCH(QString, cause);
        QFETCH(bool, chunked);
        QFETCH(QString, error);
        QString folder = m_dir->path();
        bool mounted = false;
        if (cause == u"full") {
            // A small file system of its own, which the download fills.
            folder = m_dir->filePath(QStringLiteral("small"));
            QVERIFY(QDir().mkpath(folder));
            // A 256 KiB tmpfs holds less than the 1 MiB body, so the write must run out of space.
            if (geteuid() != 0 || mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=256k") != 0)
                QSKIP("a small file system cannot be mounted here (needs root)");
            mounted = true;
        }
        // Detaches the mount even when a check leaves the case early, so the temporary folder can
        // be removed.
        auto unmount = qScopeGuard([&] {
            if (mounted)
                umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
        });
        const QString target = folder + QStringLiteral("/setup-Ornavex.exe");
        QVERIFY(writeFile(target, "the earlier installer"));

        Response r;
        r.body = pattern(1024 * 1024);
        r.chunked = chunked;
        m_server->setResponse("/f.exe", r);
        // Unknown free space keeps the download from being refused up front, so the failure comes
        // at write time.
        FileDownloader downloader;
        downloader.setFreeSpaceReading([](const QString&) { return qint64(-1); }); // as when it cannot be told
        Heard heard(downloader);

        // The old limit is put back right after the call, before the checks that could leave the
        // case early.
        rlimit before{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
        if (cause == u"limit") {
            UpdaterProcess::ignoreFileSizeSignal(); // as the updater does: without it this test dies
            rlimit small = before;
            // A soft limit of 256 KiB against the 1 MiB body; the hard limit stays as it was.
            small.rlim_cur = 256 * 1024;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        const bool result = downloader.DownloadFile(url("/f.exe"), target);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &before), 0);

        QVERIFY(!result);
        QCOMPARE(heard.errors, QStringList{error});
        QCOMPARE(heard.completions, 0);
        QCOMPARE(readAll(target), QByteArray("the earlier installer"));
        // Only files are listed; in the full-disk rows the folder is the mounted one.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("setup-Ornavex.exe")});
    }

    void readLength_data()
    {
        // Only plain decimal digits with blanks around them are accepted. Signs, fractions,
        // exponents, values beyond qint64 and other digits give -1, while 0 comes back as 0 for
        // the caller to refuse.
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("length");
        QTest::newRow("plain") << QStringLiteral("5000") << qint64(5000);
        QTest::newRow("blanks around") << QStringLiteral("  \t42 ") << qint64(42);
        QTest::newRow("beyond 32 bits") << QStringLiteral("4294967297") << qint64(4294967297LL);
        QTest::newRow("zero") << QStringLiteral("0") << qint64(0);
        QTest::newRow("trailing junk") << QStringLiteral("12ab") << qint64(-1);
        QTest::newRow("empty") << QString() << qint64(-1);
        QTest::newRow("no digits") << QStringLiteral("abc") << qint64(-1);
        QTest::newRow("negative") << QStringLiteral("-1") << qint64(-1);
        QTest::newRow("plus sign") << QStringLiteral("+7") << qint64(-1);
        QTest::newRow("fraction") << QStringLiteral("12.5") << qint64(-1);
        QTest::newRow("exponent") << QStringLiteral("1e3") << qint64(-1);
        QTest::newRow("too large") << QStringLiteral("99999999999999999999") << qint64(-1);
        QTest::newRow("other digits") << QStringLiteral("١٢") << qint64(-1);
    }
    void readLength()
    {
        QFETCH(QString, text);
        QFETCH(qint64, length);
        QCOMPARE(FileDownloader::readLength(text), length);
    }

    void percentText_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<QString>("text");
        // Halves round to even: 12.5 gives 12 and 37.5 gives 38.
        QTest::newRow("12.5 to 12") << qint64(1) << qint64(8) << QStringLiteral("12");
        QTest::newRow("37.5 to 38") << qint64(3) << qint64(8) << QStringLiteral("38");
        QTest::newRow("all") << qint64(5000) << qint64(5000) << QStringLiteral("100");
        // 3 GiB of 4 GiB: counts beyond 32 bits must give 75 without overflowing.
        QTest::newRow("large counts") << qint64(3) * 1024 * 1024 * 1024 << qint64(4) * 1024 * 1024 * 1024
                                      << QStringLiteral("75");
    }
    void percentText()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, expected);
        QFETCH(QString, text);
        QCOMPARE(FileDownloader::percentText(received, expected), text);
    }
};

QTEST_MAIN(TstFileDownloader)
#include "tst_filedownloader.moc"
