#include "FileDownloader.h"

#include "SignatureCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include <memory>
#include <unistd.h>

namespace {
// Error numbers of the write phase, as the message shows them.
constexpr int kPathNotFound = 76;
constexpr int kFileAccess = 75;
constexpr int kDeviceIo = 57;
} // namespace

// The file being downloaded: a temporary file beside the destination that takes the
// destination's name, replacing an earlier file in one step, only when committed. Not
// flushed to disk before that step, unlike QSaveFile: the updater checks every file it
// downloads in the same run before starting it, so a file cut short by a power cut is
// never started, and the flush cost a seventh of the time of a large download.
class PartFile
{
public:
    explicit PartFile(const QString& destination)
        : m_destination(destination), m_temp(destination + QStringLiteral(".part-XXXXXX"))
    {
    }
    bool open()
    {
        if (!m_temp.open()) {
            m_error = m_temp.errorString();
            return false;
        }
        return true;
    }
    int handle() const { return m_temp.handle(); }
    QString errorString() const { return m_error; }
    bool commit()
    {
        m_temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                              QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        m_temp.close();
        if (::rename(QFile::encodeName(m_temp.fileName()).constData(), QFile::encodeName(m_destination).constData()) !=
            0) {
            m_error = qt_error_string(errno);
            return false; // the temporary file goes with this object
        }
        m_temp.setAutoRemove(false);
        return true;
    }
    void cancelWriting() { m_temp.close(); }

private:
    QString m_destination;
    QTemporaryFile m_temp;
    QString m_error;
};

struct FileDownloader::Run
{
    QString url;
    QString destination;
    qint64 received = 0;
    qint64 expected = 0; // -1: not announced; the body ends where the answer ends
    bool failed = false; // an error was reported: never a success
    SignatureCheck* check = nullptr;
    std::unique_ptr<PartFile> file;
    // Chunks gather here and go to the file in blocks of kWriteBlock bytes, so that a
    // fast transfer does not cost one system call per kilobyte.
    QByteArray pending;

    // Takes the next chunk of the body straight from the transfer into the block; its size.
    qint64 take(HttpTransfer& transfer)
    {
        if (pending.capacity() < kWriteBlock + kChunk)
            pending.reserve(kWriteBlock + kChunk);
        const qsizetype at = pending.size();
        pending.resize(at + kChunk);
        const qint64 got = transfer.readChunk(pending.data() + at, kChunk);
        pending.resize(at + got);
        return got;
    }
    bool store() { return pending.size() < kWriteBlock || flush(); }
    bool flush()
    {
        // Hashed as it goes to the file: what is checked is exactly what is stored.
        if (check)
            check->addData(pending); // shared, not copied; hashed beside the writing
        const bool ok = writeAll(pending.constData(), pending.size());
        pending.resize(0); // keeps its capacity
        return ok;
    }
    // Straight to the temporary file's descriptor: a write the disk takes only in part is
    // followed by one for the rest, which then fails with the real cause. Qt's own write
    // reports such a short write as "Unknown error".
    bool writeAll(const char* data, qint64 size)
    {
        const int fd = file->handle();
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size_t(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                writeError = qt_error_string(n < 0 ? errno : EIO);
                return false;
            }
            data += n;
            size -= n;
        }
        return true;
    }
    QString writeError;
    static constexpr qsizetype kWriteBlock = 64 * 1024;
};

FileDownloader::FileDownloader(QObject* parent) : QObject(parent), m_freeSpace(&FileDownloader::freeSpaceOf) {}

void FileDownloader::Cancel()
{
    m_cancel = true;
    m_transfer.interruptWait();
}

bool FileDownloader::DownloadFile(const QString& strURL, const QString& strDestination, const QString& UserName,
                                  const QString& Password)
{
    m_cancel = false;
    m_running = true;
    Run run;
    run.url = strURL;
    run.destination = strDestination;

    Q_EMIT DownloadEvents(QStringLiteral("Getting file information"));
    yield();
    m_transfer.setUserName(UserName);
    m_transfer.setPassword(Password);
    if (!m_check || fetchSignature(run)) {
        m_transfer.setURL(strURL);
        fetch(run);
    }
    const bool result = finish(run);
    m_running = false;
    return result;
}

bool FileDownloader::fetchSignature(Run& run)
{
    const QString url = run.url + QStringLiteral(".minisig");
    m_transfer.setURL(url);
    m_transfer.Execute(QStringLiteral("GET"));
    while (m_transfer.StillExecuting()) {
        yield(true);
        if (m_cancel)
            return false;
    }
    auto refuse = [&](const QString& text) {
        raiseError(run, text);
        m_cancel = true;
        m_transfer.Cancel();
        return false;
    };
    if (m_transfer.timedOut())
        return refuse(noAnswerMessage());
    if (m_transfer.failedWithoutAnswer())
        return refuse(QStringLiteral("Error: ") + m_transfer.errorString() + QStringLiteral(" occurred."));
    const QString header = m_transfer.GetHeader();
    if (header.mid(9, 3) != u"200")
        return refuse(QStringLiteral("The installer's signature, \"%1\", could not be fetched (the server answered "
                                     "\"%2\"), so the installer is not downloaded.")
                          .arg(url, header.left(header.indexOf(u'\r'))));
    QByteArray text;
    for (QByteArray piece = m_transfer.GetChunk(kChunk); !piece.isEmpty(); piece = m_transfer.GetChunk(kChunk)) {
        text += piece;
        if (text.size() > SignatureCheck::kMaxSignatureSize)
            break;
        if (m_cancel)
            return false;
    }
    if (m_transfer.timedOut())
        return refuse(noAnswerMessage());
    if (m_transfer.failed())
        return refuse(QStringLiteral("The connection with the server was reset."));
    if (!m_check->setSignature(text))
        return refuse(m_check->error());
    run.check = m_check;
    m_transfer.Cancel();
    return true;
}

QString FileDownloader::noAnswerMessage() const
{
    return QStringLiteral("The server did not answer within %1 seconds.")
        .arg(QString::number(m_transfer.timeout() / 1000.0));
}

void FileDownloader::fetch(Run& run)
{
    // Always the whole file, from byte 0.
    m_transfer.Execute(QStringLiteral("GET"),
                       QStringLiteral("Range: bytes=") + QString::number(run.received) + QStringLiteral("-\r\n"));
    while (m_transfer.StillExecuting()) {
        yield(true);
        if (m_cancel)
            return;
    }
    if (m_transfer.timedOut()) {
        raiseError(run, noAnswerMessage());
        m_cancel = true;
        return;
    }
    if (m_transfer.failedWithoutAnswer()) {
        raiseError(run, QStringLiteral("Error: ") + m_transfer.errorString() + QStringLiteral(" occurred."));
        return;
    }

    const QString header = m_transfer.GetHeader();
    const QString status = header.mid(9, 3);
    if (status == u"200" || status == u"206") {
        // the body follows
    } else if (status == u"204") {
        raiseError(run, QStringLiteral("Nothing to download!"));
        m_cancel = true;
        return;
    } else if (status == u"401") {
        raiseError(run, QStringLiteral("Authorization failed!"));
        m_cancel = true;
        return;
    } else if (status == u"404") {
        raiseError(run,
                   QStringLiteral("The file, ") + u'"' + m_transfer.URL() + u'"' + QStringLiteral(" was not found!"));
        m_cancel = true;
        return;
    } else if (header == u"\r\n") {
        raiseError(run, QStringLiteral("Cannot establish connection."));
        m_cancel = true;
        return;
    } else {
        const qsizetype cr = header.indexOf(u'\r');
        const QString line = cr < 0 || header.isEmpty() ? QStringLiteral("<nothing>") : header.left(cr + 1);
        raiseError(run, QStringLiteral("The server returned the following response:") + QStringLiteral("\r\r") + line);
        m_cancel = true;
        return;
    }

    // Without a length (a chunked answer, or one that ends with its connection) the body
    // is read to its end. A length that is there must be a real one.
    if (m_transfer.HasHeader(QStringLiteral("Content-Length"))) {
        const QString announced = m_transfer.GetHeader(QStringLiteral("Content-Length"));
        run.expected = readLength(announced);
        if (run.expected <= 0) {
            raiseError(
                run,
                run.expected == 0
                    ? QStringLiteral("The server announced an empty file; there is nothing to download.")
                    : QStringLiteral("The server announced an invalid length for this file (\"%1\").").arg(announced));
            m_cancel = true;
            return;
        }
    } else {
        run.expected = -1;
    }

    // The folder may not exist yet: ask the nearest one that does.
    QFileInfo probe(QFileInfo(run.destination).absolutePath());
    while (!probe.exists() && !probe.isRoot() && probe.absoluteFilePath() != probe.absolutePath())
        probe.setFile(probe.absolutePath());
    const qint64 free = m_freeSpace ? m_freeSpace(probe.absoluteFilePath()) : -1;
    // Without a length only a full disk is known to be too small.
    if (free >= 0 && (run.expected < 0 ? free == 0 : free < run.expected)) {
        raiseError(run, QStringLiteral("There is not enough free space on disk for this file."));
        return;
    }

    yield();
    run.received = 0;
    transferBody(run);
}

void FileDownloader::transferBody(Run& run)
{
    const QFileInfo target(run.destination);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder)) {
        writeFailure(run, kPathNotFound, QStringLiteral("Path not found"));
        return;
    }
    // A name ending in a separator, or an existing folder, is no file to write.
    if (run.destination.endsWith(u'/') || run.destination.endsWith(u'\\') || target.isDir()) {
        writeFailure(run, kFileAccess, QStringLiteral("Path/File access error"));
        return;
    }
    run.file = std::make_unique<PartFile>(run.destination);
    if (!run.file->open()) {
        writeFailure(run, kFileAccess, run.file->errorString());
        return;
    }

    qint64 shownPercent = -1;
    QString percent;
    for (;;) {
        const qint64 chunk = run.take(m_transfer);
        if (chunk > 0 && !run.store()) {
            writeFailure(run, kDeviceIo, run.writeError);
            return;
        }
        if (m_cancel)
            return;
        run.received += chunk;
        // The text is made again only when the number changes: a large file passes each
        // percentage thousands of times.
        if (const qint64 now = percentOf(run.received, run.expected); now != shownPercent) {
            shownPercent = now;
            percent = QString::number(now);
        }
        Q_EMIT DownloadProgress(percent);
        // Events are served after a chunk once a millisecond has passed since they last
        // were: a press or a tick waits no longer than that, and a fast transfer does not
        // spend more time polling for events than moving bytes.
        if (m_sinceYield.nsecsElapsed() >= kYieldGapNs)
            yield();
        // Only an empty chunk ends the body: a short one may come anywhere.
        if (chunk == 0)
            break;
    }
    if (m_transfer.timedOut())
        raiseError(run, QStringLiteral("The server stopped sending the file for %1 seconds.")
                            .arg(QString::number(m_transfer.timeout() / 1000.0)));
    else if (run.expected < 0 && m_transfer.failed())
        raiseError(run, QStringLiteral("The connection with the server was reset."));
}

bool FileDownloader::finish(Run& run)
{
    bool result = false;
    const bool whole = run.expected < 0 || run.received == run.expected;
    if (run.file && whole && !m_cancel && !run.failed) {
        if (!run.flush()) {
            writeFailure(run, kDeviceIo, run.writeError);
        } else if (run.check && !run.check->verify()) {
            // A file that fails its check never takes its name.
            run.file->cancelWriting();
            run.file.reset();
            raiseError(run, run.check->error() + QStringLiteral(" The downloaded file was removed."));
            m_cancel = true;
        } else if (!run.file->commit()) {
            writeFailure(run, kFileAccess, run.file->errorString());
        } else {
            result = true;
        }
        run.file.reset();
        if (result)
            Q_EMIT DowloadComplete();
    } else {
        if (!run.file)
            m_cancel = true; // nothing was written: nothing more to say
        else if (!m_cancel && !run.failed)
            raiseError(run, QStringLiteral("The connection with the server was reset."));
        if (run.file)
            run.file->cancelWriting();
        run.file.reset(); // the temporary file goes; the destination is untouched
    }
    m_transfer.Cancel();
    return result;
}

void FileDownloader::raiseError(Run& run, const QString& text)
{
    run.failed = true;
    Q_EMIT DownloadErrors(text);
}

void FileDownloader::writeFailure(Run& run, int number, const QString& description)
{
    m_cancel = true;
    if (run.file) {
        run.file->cancelWriting();
        run.file.reset();
    }
    raiseError(run, QStringLiteral("Cannot write file to disk.") + QStringLiteral("\r\r") + QStringLiteral("Error ") +
                        QString::number(number) + QStringLiteral(": ") + description);
}

void FileDownloader::yield(bool waitForEvents)
{
    // While waiting for an answer there is nothing else to do: sleep until an event.
    QCoreApplication::processEvents(waitForEvents ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
    m_sinceYield.start();
}

qint64 FileDownloader::readLength(const QString& text)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 18)
        return -1;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return -1;
    return digits.toLongLong();
}

qint64 FileDownloader::percentOf(qint64 received, qint64 expected)
{
    if (expected <= 0)
        return 0;
    const double percent = static_cast<double>(received) / static_cast<double>(expected) * 100.0;
    return static_cast<qint64>(std::nearbyint(percent));
}

QString FileDownloader::percentText(qint64 received, qint64 expected)
{
    return QString::number(percentOf(received, expected));
}

qint64 FileDownloader::freeSpaceOf(const QString& folder)
{
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady())
        return -1;
    return storage.bytesAvailable();
}
