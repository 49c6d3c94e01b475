#include "VersionCheck.h"

#include "PelimoraConfig.h"
#include "data/TextNumber.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

namespace {
// The version file holds a few characters; anything much larger is not one.
constexpr qint64 kMaxBodyBytes = 64 * 1024;
} // namespace

QString VersionCheck::runningVersionText()
{
    return QStringLiteral("%1.%2").arg(PELIMORA_VERSION_MAJOR).arg(PELIMORA_VERSION_MINOR);
}

double VersionCheck::runningVersion()
{
    return readVersion(runningVersionText());
}

double VersionCheck::readVersion(QStringView text)
{
    return leadingNumber(text);
}

QString VersionCheck::installedPackageVersion()
{
    QProcess query;
    query.start(QStringLiteral("dpkg-query"), {QStringLiteral("--showformat=${Version}"), QStringLiteral("--show"),
                                               QStringLiteral("pelimora")});
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        return {};
    }
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

double VersionCheck::comparedVersion(const std::function<QString()>& installedVersion)
{
    if (installedVersion) {
        const QString installed = installedVersion();
        // An answer that is no version (0) would count every release as newer, for ever.
        if (readVersion(installed) > 0)
            return readVersion(installed);
    }
    return runningVersion();
}

bool VersionCheck::isNewer(double published, double running)
{
    return published > running;
}

QUrl VersionCheck::lastVersionUrl(const QString& host)
{
    return QUrl(QStringLiteral("http://") + host + QLatin1String(kVersionPath));
}

QString VersionCheck::fetchText(const QUrl& url, int timeoutMs)
{
    if (!url.isValid() || url.host().isEmpty())
        return {};

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // A stale copy from a cache would hide a new release.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager.get(request);

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    bool tooLarge = false;
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        if (received > kMaxBodyBytes || total > kMaxBodyBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec(); // input is not held back: the caller disables what must not take it
    deadline.stop();

    QString text;
    if (!timedOut && !tooLarge && reply->error() == QNetworkReply::NoError) {
        // Decoded as UTF-8; a leading byte-order mark is dropped by the decoder.
        QStringDecoder decode(QStringDecoder::Utf8);
        text = decode(reply->readAll());
    }
    delete reply;
    return text;
}
