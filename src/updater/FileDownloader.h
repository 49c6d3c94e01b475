#pragma once

#include "HttpTransfer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>

// Fetches one file over HTTP into a local path, inside one call on the interface
// thread: one GET, the status checked, the announced length checked against the free
// space, then the body pulled in chunks of 1024 bytes and written as it arrives. The
// holder hears of it through the four signals (connected directly, so a handler runs
// before the download goes on, and may call Cancel()), and its own events run at the
// points where the download lets the event loop turn.
//
// A download is complete only when the whole file is: the announced length received, or,
// without one (a chunked answer, or one that ends with the connection), the body read to
// its proper end. The body goes to a temporary file beside the destination that replaces
// it only then: a failed or cancelled download leaves no partial file and an earlier
// file of the same name as it was.
//
// With a SignatureCheck set, the file's minisign signature is fetched first (the address
// with ".minisig" appended), the body is hashed as it arrives, and the file takes its
// name only when the signature verifies; otherwise it is removed and the failure told.
class SignatureCheck;

class FileDownloader : public QObject
{
    Q_OBJECT
public:
    // Free bytes for a new file in a folder, or -1 when it cannot be told.
    using FreeSpaceReading = std::function<qint64(const QString& folder)>;

    static constexpr qint64 kChunk = 1024;
    // The longest a chunk goes by without the event loop turning.
    static constexpr qint64 kYieldGapNs = 1000 * 1000;

    explicit FileDownloader(QObject* parent = nullptr);

    // True exactly when the whole file was received, verified where a check is set, and
    // stored under its name, without an error or a cancel.
    bool DownloadFile(const QString& strURL, const QString& strDestination, const QString& UserName = {},
                      const QString& Password = {});
    // Asks a running download to stop at its next chance; silent.
    void Cancel();

    bool isRunning() const { return m_running; }
    void setFreeSpaceReading(FreeSpaceReading reading) { m_freeSpace = std::move(reading); }
    // The check every file must pass before it takes its name; none: no check.
    void setSignatureCheck(SignatureCheck* check) { m_check = check; }
    HttpTransfer& transfer() { return m_transfer; }

    // The announced length: a plain decimal number of bytes; -1 when the text is anything
    // else (empty, negative, a fraction, trailing characters, too large).
    static qint64 readLength(const QString& text);
    // received / expected as a whole percentage, halves to even, as text; "0" while the
    // length is not known.
    static QString percentText(qint64 received, qint64 expected);
    static qint64 percentOf(qint64 received, qint64 expected);
    static qint64 freeSpaceOf(const QString& folder);

Q_SIGNALS:
    void DownloadErrors(const QString& strError);
    void DownloadEvents(const QString& strEvent);
    void DowloadComplete();
    void DownloadProgress(const QString& intPercent);

private:
    struct Run;
    bool fetchSignature(Run& run);
    void fetch(Run& run);
    void transferBody(Run& run);
    bool finish(Run& run);
    void raiseError(Run& run, const QString& text);
    void writeFailure(Run& run, int number, const QString& description);
    void yield(bool waitForEvents = false);
    QString noAnswerMessage() const;

    HttpTransfer m_transfer;
    FreeSpaceReading m_freeSpace;
    SignatureCheck* m_check = nullptr;
    QElapsedTimer m_sinceYield;
    bool m_cancel = false;
    bool m_running = false;
};
