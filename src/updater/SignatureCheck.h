#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <sodium.h>

// Checks a file against its minisign signature (the ".minisig" text written by
// `minisign -S`) with one public key, using libsodium: the file's BLAKE2b-512 hash signed
// with Ed25519 (the prehashed form), and the global signature over the signature and its
// trusted comment. The file is hashed piece by piece as it arrives (addData), so it is
// read only once; the hashing runs on a thread of its own, beside the download, with at
// most a few pieces waiting. The legacy form, which signs the whole file rather than its
// hash, is refused: it cannot be checked as the file arrives.
class SignatureCheck
{
public:
    // publicKey: the base64 line of a minisign public key (the second line of its .pub
    // file). An empty or damaged key refuses every file.
    explicit SignatureCheck(const QByteArray& publicKey);
    ~SignatureCheck();
    SignatureCheck(const SignatureCheck&) = delete;
    SignatureCheck& operator=(const SignatureCheck&) = delete;

    bool hasKey() const { return m_keyValid; }
    // Why the key cannot be used; empty when it can.
    QString keyError() const;

    // Takes the signature file's text and starts a new hash; false (see error()) when the
    // text is not a minisign signature this key can check.
    bool setSignature(const QByteArray& text);
    // The next piece of the file, in order; waits while too many are still unhashed.
    void addData(const QByteArray& piece);
    void addData(const char* data, qint64 size) { addData(QByteArray(data, size)); }
    // After the last piece: true when the signature and the global signature verify.
    bool verify();

    QString error() const { return m_error; }
    QString trustedComment() const { return m_trustedComment; }

    // Signature files are a few hundred bytes; anything larger is not one.
    static constexpr qint64 kMaxSignatureSize = 16 * 1024;

private:
    bool fail(const QString& why);
    void startHashing();
    void finishHashing(); // every piece hashed, the thread ended

    static constexpr size_t kWaitingPieces = 16;

    bool m_keyValid = false;
    bool m_signatureValid = false;
    unsigned char m_keyId[8] = {};
    unsigned char m_publicKey[crypto_sign_PUBLICKEYBYTES] = {};
    unsigned char m_signature[crypto_sign_BYTES] = {};
    unsigned char m_globalSignature[crypto_sign_BYTES] = {};
    QByteArray m_trustedComment8;
    QString m_trustedComment;
    QString m_error;
    crypto_generichash_state m_hash; // the hashing thread's while it runs
    std::thread m_hasher;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_pieces;
    bool m_lastPiece = false;
};
