/*
 * Checks minisign signatures with libsodium. The constructor decodes the public key: the "Ed" tag,
 * an 8-byte key id and the Ed25519 key. setSignature parses the four-line signature text, accepts
 * only prehashed signatures by that key, and verifies the global signature and the release in the
 * trusted comment. It then starts a thread that feeds queued pieces into BLAKE2b-512. addData
 * queues downloaded pieces for that thread. verify ends the thread, checks the signature over the
 * digest, and rechecks the comment. m_pieces and m_lastPiece are shared with the thread under
 * m_mutex and m_changed. The needed order is expectRelease, setSignature, the pieces, then verify.
 */
#include "SignatureCheck.h"

#include <QList>
#include <QVersionNumber>

#include <algorithm>
#include <cstring>

namespace {
constexpr char kPrehashed[] = "ED"; // Ed25519 over the file's BLAKE2b-512 hash
constexpr char kLegacy[] = "Ed";    // Ed25519 over the whole file
constexpr char kUntrusted[] = "untrusted comment:";
constexpr char kTrusted[] = "trusted comment: ";

bool decode(const QByteArray& text, QByteArray* out)
{
    // Surrounding whitespace is trimmed; any invalid base64 character fails the decode.
    const auto result = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    *out = *result;
    return true;
}

QString keyIdText(const unsigned char* id)
{
    // minisign shows the id as the hex of its bytes in reverse order.
    QByteArray reversed(reinterpret_cast<const char*>(id), 8);
    // Key id bytes 01 02 ... 08 are shown as "0807060504030201".
    std::reverse(reversed.begin(), reversed.end());
    return QString::fromLatin1(reversed.toHex().toUpper());
}
} // namespace

SignatureCheck::SignatureCheck(const QByteArray& publicKey)
{
    // If libsodium fails to start, m_keyValid stays false and every setSignature fails with
    // keyError.
    if (sodium_init() < 0)
        return;
    crypto_generichash_init(&m_hash, nullptr, 0, crypto_generichash_BYTES_MAX);
    QByteArray key;
    // The key is 2 + 8 + 32 = 42 bytes and must carry the "Ed" tag.
    if (!decode(publicKey, &key) || key.size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || !key.startsWith(kLegacy))
        return;
    std::memcpy(m_keyId, key.constData() + 2, 8);
    std::memcpy(m_publicKey, key.constData() + 10, crypto_sign_PUBLICKEYBYTES);
    m_keyValid = true;
}

SignatureCheck::~SignatureCheck()
{
    // Joins the hashing thread; destroying a joinable std::thread would terminate the program.
    finishHashing();
}

void SignatureCheck::startHashing()
{
    // Reset so the new thread waits for pieces instead of ending at once.
    m_lastPiece = false;
    m_hasher = std::thread([this] {
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_pieces.empty() || m_lastPiece; });
            // The thread ends only when the queue is empty and the last piece is flagged, so every
            // queued piece is hashed first.
            if (m_pieces.empty())
                return;
            const QByteArray piece = std::move(m_pieces.front());
            m_pieces.pop_front();
            // Wakes an addData call that is waiting for room in the queue.
            m_changed.notify_all();
            // Hashing runs unlocked so addData can keep queuing; only this thread touches m_hash
            // until it is joined.
            lock.unlock();
            crypto_generichash_update(&m_hash, reinterpret_cast<const unsigned char*>(piece.constData()),
                                      static_cast<unsigned long long>(piece.size()));
        }
    });
}

void SignatureCheck::finishHashing()
{
    // Does nothing when no thread runs, so repeated calls return at once.
    if (!m_hasher.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_lastPiece = true;
    }
    m_changed.notify_all();
    m_hasher.join();
}

void SignatureCheck::addData(const QByteArray& piece)
{
    // Pieces are dropped when no accepted signature has started a hashing thread.
    if (piece.isEmpty() || !m_hasher.joinable())
        return;
    {
        std::unique_lock lock(m_mutex);
        // Blocks the caller while kWaitingPieces pieces wait, which bounds the memory held.
        m_changed.wait(lock, [this] { return m_pieces.size() < kWaitingPieces; });
        m_pieces.push_back(piece);
    }
    m_changed.notify_all();
}

QString SignatureCheck::keyError() const
{
    if (m_keyValid)
        return {};
    return QStringLiteral("This updater was built without a valid key for checking installers, so it cannot "
                          "install updates. Please download the new version from the maker's site.");
}

bool SignatureCheck::fail(const QString& why)
{
    m_error = why;
    m_signatureValid = false;
    return false;
}

bool SignatureCheck::setSignature(const QByteArray& text)
{
    // The old thread must stop before m_hash is reinitialized, since it may still be updating it.
    finishHashing();
    m_error.clear();
    m_signatureValid = false;
    crypto_generichash_init(&m_hash, nullptr, 0, crypto_generichash_BYTES_MAX);
    if (!m_keyValid)
        return fail(keyError());
    const QString notOne = QStringLiteral("The installer's signature file is damaged or is not a signature.");
    // Expected lines are an untrusted comment, the base64 signature, the trusted comment and the
    // base64 global signature; CRLF line endings are accepted.
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    if (text.size() > kMaxSignatureSize || lines.size() < 4 || !lines[0].startsWith(kUntrusted) ||
        !lines[2].startsWith(kTrusted))
        return fail(notOne);
    QByteArray signature, global;
    // The signature must be 2 + 8 + 64 = 74 bytes, and the global signature 64 bytes.
    if (!decode(lines[1], &signature) || signature.size() != 2 + 8 + crypto_sign_BYTES || !decode(lines[3], &global) ||
        global.size() != crypto_sign_BYTES)
        return fail(notOne);
    // The legacy tag is tested before the prehashed one so that it gets its own message.
    if (signature.startsWith(kLegacy))
        return fail(QStringLiteral("The installer is signed in the legacy form, which this updater does not "
                                   "accept; sign it again with a current minisign (without -l)."));
    if (!signature.startsWith(kPrehashed))
        return fail(notOne);
    if (std::memcmp(signature.constData() + 2, m_keyId, 8) != 0)
        return fail(
            QStringLiteral("The installer was signed with another key (%1), not with this updater's key "
                           "(%2).")
                .arg(keyIdText(reinterpret_cast<const unsigned char*>(signature.constData() + 2)), keyIdText(m_keyId)));
    std::memcpy(m_signature, signature.constData() + 10, crypto_sign_BYTES);
    std::memcpy(m_globalSignature, global.constData(), crypto_sign_BYTES);
    // The raw bytes are kept because the global signature covers the exact bytes, not the decoded
    // text.
    m_trustedComment8 = lines[2].mid(qsizetype(std::strlen(kTrusted)));
    m_trustedComment = QString::fromUtf8(m_trustedComment8);
    if (!checkComment())
        return false;
    m_signatureValid = true;
    // Hashing starts only after every check has passed.
    startHashing();
    return true;
}

void SignatureCheck::expectRelease(const QString& fileName, const QString& ownVersion)
{
    // Takes effect at the next setSignature. An empty file name skips the release check.
    m_expectedFile = fileName;
    m_ownVersion = ownVersion;
}

bool SignatureCheck::readRelease(const QString& comment, QString* fileName, QString* version)
{
    // Example: "file:setup-Ornavex.exe\tversion:2.2.0" gives the file setup-Ornavex.exe and
    // version 2.2.0. A third field, or an empty value after either prefix, fails.
    const QStringList fields = comment.split(u'\t');
    if (fields.size() != 2 || !fields[0].startsWith(u"file:") || !fields[1].startsWith(u"version:"))
        return false;
    *fileName = fields[0].mid(5);
    *version = fields[1].mid(8);
    return !fileName->isEmpty() && !version->isEmpty();
}

bool SignatureCheck::isNewer(const QString& version, const QString& than)
{
    // Only digits and dots are accepted, and the parser must consume the whole text; anything else
    // reads as null, and null is never newer. So "2.2.0" is newer than "2.1.1", "2.10" is newer
    // than "2.9", and an empty own version refuses everything.
    auto read = [](const QString& text) {
        for (QChar c : text)
            if (c != u'.' && (c < u'0' || c > u'9'))
                return QVersionNumber();
        qsizetype end = 0;
        const QVersionNumber number = QVersionNumber::fromString(text, &end);
        return end == text.size() ? number : QVersionNumber();
    };
    const QVersionNumber a = read(version), b = read(than);
    return !a.isNull() && !b.isNull() && QVersionNumber::compare(a, b) > 0;
}

// The trusted comment is read only once its global signature verifies: then it is the
// signer's word. That signature covers the file's signature and the comment, not the file,
// so a wrong release is refused before the file is fetched.
bool SignatureCheck::checkComment()
{
    // The global signature covers the 64-byte file signature followed by the trusted comment's
    // bytes.
    QByteArray signedComment(reinterpret_cast<const char*>(m_signature), crypto_sign_BYTES);
    signedComment += m_trustedComment8;
    if (crypto_sign_verify_detached(m_globalSignature,
                                    reinterpret_cast<const unsigned char*>(signedComment.constData()),
                                    static_cast<unsigned long long>(signedComment.size()), m_publicKey) != 0)
        return fail(QStringLiteral("The trusted comment of the installer's signature was changed."));
    // With no expected file, only the comment's integrity is required.
    if (m_expectedFile.isEmpty())
        return true;
    QString file, version;
    if (!readRelease(m_trustedComment, &file, &version))
        return fail(QStringLiteral("امضای برنامه نصب نام و نسخه آن را ندارد، پس معلوم نیست کدام نسخه است؛ "
                                   "برنامه نصب دریافت نشد."));
    if (file != m_expectedFile)
        return fail(QStringLiteral("امضا برای فایل «%1» است، نه برای «%2» که درخواست شد؛ برنامه نصب دریافت نشد.")
                        .arg(file, m_expectedFile));
    if (!isNewer(version, m_ownVersion))
        return fail(QStringLiteral("نسخه برنامه نصب (%1) از نسخه همین برنامه (%2) جدیدتر نیست؛ برنامه نصب "
                                   "دریافت نشد.")
                        .arg(version, m_ownVersion));
    return true;
}

bool SignatureCheck::verify()
{
    finishHashing();
    if (!m_signatureValid)
        return fail(m_error.isEmpty() ? QStringLiteral("The installer has no signature to check.") : m_error);
    // The hash is finalized below, so a second verify without a new setSignature fails.
    m_signatureValid = false; // one hash, one answer
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&m_hash, digest, sizeof digest);
    // In the prehashed form the signature covers the 64-byte digest, not the file.
    if (crypto_sign_verify_detached(m_signature, digest, sizeof digest, m_publicKey) != 0)
        return fail(QStringLiteral("The installer does not match its signature: it was changed or damaged on "
                                   "the way."));
    // The trusted comment and its release, as set with the signature.
    return checkComment();
}
