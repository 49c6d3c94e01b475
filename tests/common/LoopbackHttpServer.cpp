/*
 * Serves scripted HTTP/1.1 responses on the loopback interface, one request per connection. Each
 * accepted socket gets a Connection record and a single-shot timer. onReadyRead parses the head
 * and any Content-Length body, then picks a response by path: the exact table first, then the
 * fallback, else 404. It either starts that response or arms the timer for headerDelayMs.
 * beginResponse writes the status line and headers, pump feeds the body in pieces driven by
 * bytesWritten or by the timer, and finish closes the connection; m_open counts connections not
 * yet finished or dropped.
 */
#include "LoopbackHttpServer.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace {
// How much the server keeps queued in the socket before it waits for the client.
constexpr qint64 kQueueLimit = 256 * 1024;
// Piece size of an unpaced body when Response::chunkSize is 0; with chunked set, each piece
// becomes one HTTP chunk.
constexpr qint64 kPiece = 64 * 1024;
} // namespace

// The flags advance in order: requestRead once the whole request is in, responding once the head
// is written, done once finish or a disconnect has counted the connection off m_open. The timer
// first serves as the header delay, then as the pause between paced pieces.
struct LoopbackHttpServer::Connection
{
    QTcpSocket* socket = nullptr;
    QTimer* timer = nullptr;
    QByteArray in;
    bool requestRead = false;
    bool responding = false;
    bool done = false;
    // -1 means the head is not parsed yet; afterwards it is the Content-Length, or 0 when that is
    // absent, unparsable or not positive.
    qint64 requestBodyLength = -1;
    Request request;
    Response response;
    // Open only while a bodyFile is streamed; pump reads from it when open, otherwise from
    // response.body.
    QFile file;
    qint64 bodyLength = 0; // what the response's body holds
    qint64 limit = 0;      // what will be sent of it (less when dropped)
    // Body bytes written so far, chunk framing not counted; it is also the offset the next piece
    // is read from.
    qint64 sent = 0;
};

QByteArray LoopbackHttpServer::Request::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool LoopbackHttpServer::Request::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
}

// Signals are cut before abort so the disconnected handler cannot also free the Connection; the
// timer is the socket's child and is deleted with it.
LoopbackHttpServer::~LoopbackHttpServer()
{
    for (Connection* c : std::as_const(m_connections)) {
        c->socket->disconnect();
        c->socket->abort();
        delete c->socket; // and its timer
        delete c;
    }
}

// Listens on the loopback address only; port 0 lets the system choose, and port() then reports the
// chosen one.
bool LoopbackHttpServer::start(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

quint16 LoopbackHttpServer::port() const
{
    return m_server.serverPort();
}

QUrl LoopbackHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

QString LoopbackHttpServer::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

// Keyed by the path without its query, which is what onReadyRead looks up; a second call for the
// same path replaces the first.
void LoopbackHttpServer::setResponse(const QByteArray& path, const Response& response)
{
    m_responses.insert(path, response);
}

void LoopbackHttpServer::setResponse(const QByteArray& path, int status, const QByteArray& body, const Headers& headers)
{
    Response r;
    r.status = status;
    r.body = body;
    r.headers = headers;
    setResponse(path, r);
}

void LoopbackHttpServer::setFallback(Handler handler)
{
    m_fallback = std::move(handler);
}

// Recorded requests stay. A connection already answering keeps the Response it copied.
void LoopbackHttpServer::clearResponses()
{
    m_responses.clear();
    m_fallback = nullptr;
}

// Used when Response::reason is empty; an unlisted status gets the word Status, so 418 goes out as
// "418 Status".
QByteArray LoopbackHttpServer::reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

void LoopbackHttpServer::onNewConnection()
{
    // One newConnection signal can stand for several sockets, so all pending ones are taken.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto* c = new Connection;
        c->socket = socket;
        c->timer = new QTimer(socket);
        c->timer->setSingleShot(true);
        m_connections.append(c);
        ++m_open;
        connect(socket, &QTcpSocket::readyRead, socket, [this, c] { onReadyRead(c); });
        // While the timer runs, a paced piece or the delayed head is still due, so a drained queue
        // must not start writing early.
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, c] {
            if (c->responding && !c->timer->isActive())
                pump(c);
        });
        connect(c->timer, &QTimer::timeout, socket, [this, c] {
            if (!c->responding)
                beginResponse(c);
            else
                pump(c);
        });
        // Covers both a client that leaves early and the close after finish: if finish never ran,
        // the connection is counted off here and responseFinished reports the bytes sent so far.
        // deleteLater is used because the socket is the one emitting this signal.
        connect(socket, &QTcpSocket::disconnected, this, [this, c] {
            c->timer->stop();
            if (!c->done) {
                c->done = true;
                --m_open;
                if (c->requestRead)
                    Q_EMIT responseFinished(c->request.path, c->sent);
            }
            m_connections.removeOne(c);
            c->timer->disconnect();
            c->socket->disconnect();
            c->socket->deleteLater();
            delete c;
        });
        // Data that arrived before the readyRead connection existed would otherwise wait for the
        // next readyRead.
        if (socket->bytesAvailable() > 0)
            onReadyRead(c);
    }
}

void LoopbackHttpServer::onReadyRead(Connection* c)
{
    c->in += c->socket->readAll();
    if (c->requestRead)
        return; // one request per connection; anything after it is ignored
    if (c->requestBodyLength < 0) {
        // The head is parsed once, when its blank line has arrived; lines are split on LF and
        // trimmed, so CRLF endings lose their CR.
        const qsizetype end = c->in.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = c->in.left(end).split('\n');
        c->in.remove(0, end + 4);
        // "GET /a?x=1 HTTP/1.1" gives method GET, target /a?x=1 and path /a; a missing part
        // becomes empty through value().
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        c->request.method = first.value(0);
        c->request.target = first.value(1);
        const qsizetype q = c->request.target.indexOf('?');
        c->request.path = q < 0 ? c->request.target : c->request.target.left(q);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // A line with no colon, or one starting with a colon, is dropped.
            if (colon > 0)
                c->request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        bool ok = false;
        const qint64 length = c->request.header("Content-Length").toLongLong(&ok);
        c->requestBodyLength = ok && length > 0 ? length : 0;
    }
    // Waits for the whole body; with a length of 0 this passes at once.
    if (c->in.size() < c->requestBodyLength)
        return;
    // Bytes beyond the declared body are discarded, and the early return above ignores anything
    // that comes later.
    c->request.body = c->in.left(c->requestBodyLength);
    c->in.clear();
    c->requestRead = true;
    m_requests.append(c->request);
    Q_EMIT requestReceived(c->request);

    if (m_responses.contains(c->request.path))
        c->response = m_responses.value(c->request.path);
    else if (m_fallback)
        c->response = m_fallback(c->request);
    else
        c->response.status = 404;
    // When the timer fires, responding is still false, so its handler calls beginResponse.
    if (c->response.headerDelayMs > 0)
        c->timer->start(c->response.headerDelayMs);
    else
        beginResponse(c);
}

void LoopbackHttpServer::beginResponse(Connection* c)
{
    const Response& r = c->response;
    // A file that cannot be opened is sent as an empty body.
    if (!r.bodyFile.isEmpty()) {
        c->file.setFileName(r.bodyFile);
        c->bodyLength = c->file.open(QIODevice::ReadOnly) ? c->file.size() : 0;
    } else {
        c->bodyLength = r.body.size();
    }
    // HEAD still announces the full Content-Length but sends no body. Otherwise dropAfter caps the
    // body: a 5000-byte body with dropAfter 3000 gives a limit of 3000, and with 9000 it gives
    // 5000.
    if (c->request.method == "HEAD")
        c->limit = 0;
    else
        c->limit = r.dropAfter >= 0 ? qMin(r.dropAfter, c->bodyLength) : c->bodyLength;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' +
                      (r.reason.isEmpty() ? reasonPhrase(r.status) : r.reason) + "\r\n";
    bool hasLength = false;
    bool hasConnection = false;
    for (const auto& h : r.headers) {
        head += h.first + ": " + h.second + "\r\n";
        hasLength |= h.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
        hasConnection |= h.first.compare("Connection", Qt::CaseInsensitive) == 0;
    }
    // Chunked wins over addContentLength, though a Content-Length given in r.headers is still
    // sent.
    if (r.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (r.addContentLength && !hasLength)
        head += "Content-Length: " + QByteArray::number(c->bodyLength) + "\r\n";
    // A chunked answer ends with its last chunk, as a proxy sends it on a kept connection
    // (the server still closes it afterwards).
    if (!hasConnection && !r.chunked)
        head += "Connection: close\r\n";
    head += "\r\n";
    c->socket->write(head);
    // Set before pump so that bytesWritten may resume an unfinished body.
    c->responding = true;
    pump(c);
}

void LoopbackHttpServer::pump(Connection* c)
{
    // Nothing is written after finish, and while the timer runs the next paced piece is not due
    // yet.
    if (c->done || c->timer->isActive())
        return;
    const Response& r = c->response;
    // Reads up to n bytes at offset sent, from the file or from the in-memory body, and writes
    // them, framed as a chunk when chunked is set.
    auto piece = [&](qint64 n) {
        QByteArray data;
        if (c->file.isOpen()) {
            c->file.seek(c->sent);
            data = c->file.read(n);
        } else {
            data = r.body.mid(c->sent, n);
        }
        if (data.isEmpty()) { // the file shrank under us: end here
            c->limit = c->sent;
            return;
        }
        // Example: body 5000, dropAfter 3000, chunkSize 1024. The third piece is 952 bytes,
        // announced as min(952 + 1024, 5000 - 2048) = 1976 with no closing CRLF, so the client
        // waits for bytes that never come.
        if (r.chunked && c->sent + data.size() == c->limit && c->limit < c->bodyLength)
            // Dropped in the middle of a chunk: its size promises more than comes.
            c->socket->write(QByteArray::number(qMin<qint64>(data.size() + 1024, c->bodyLength - c->sent), 16) +
                             "\r\n" + data);
        else if (r.chunked)
            c->socket->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
        else
            c->socket->write(data);
        c->sent += data.size();
    };

    // Paced mode writes one piece per call and restarts the timer, so the first piece goes out at
    // once and each later one after chunkDelayMs.
    if (r.chunkSize > 0 && r.chunkDelayMs > 0) {
        if (c->sent < c->limit) {
            piece(qMin<qint64>(r.chunkSize, c->limit - c->sent));
            if (c->sent < c->limit) {
                c->timer->start(r.chunkDelayMs);
                return;
            }
        }
    } else {
        const qint64 step = r.chunkSize > 0 ? r.chunkSize : kPiece;
        // Stops once kQueueLimit bytes are queued; the bytesWritten handler calls pump again as
        // the client reads.
        while (c->sent < c->limit && c->socket->bytesToWrite() < kQueueLimit)
            piece(qMin(step, c->limit - c->sent));
        if (c->sent < c->limit)
            return; // more once the client takes what is queued
    }
    // Reached with sent equal to limit; a HEAD request or an empty body gets here on the first
    // call.
    finish(c);
}

void LoopbackHttpServer::finish(Connection* c)
{
    // done makes this run once per connection, whether it is reached through pump or after a
    // disconnect.
    if (c->done)
        return;
    c->done = true;
    --m_open;
    c->file.close();
    // The closing zero chunk goes only after the whole body, so a dropped chunked body ends
    // without it.
    if (c->response.chunked && c->sent == c->bodyLength && c->request.method != "HEAD")
        c->socket->write("0\r\n\r\n");
    Q_EMIT responseFinished(c->request.path, c->sent);
    // Sends what is queued, then closes; the client sees the end of a body without a
    // length, or a body cut short when dropAfter was set.
    c->socket->disconnectFromHost();
}
