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
//
// A signature binds the bytes; its trusted comment names the release they are, exactly
// "file:<file name>\tversion:<version>" (a TAB between the two) as the release steps write it.
// With a release expected (expectRelease), a signature is refused unless its comment names
// the file that was asked for and a version newer than the running one: an older installer
// signed with the same key and served again is not installed. The comment is checked, with
// its global signature, as soon as the signature is set, before any of the file is fetched.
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

    // The file name the signature must name and the version it must be newer than; an empty
    // file name expects no release (the signature binds the bytes only).
    void expectRelease(const QString& fileName, const QString& ownVersion);
    // The release a trusted comment names; false when it is not in the release form.
    static bool readRelease(const QString& comment, QString* fileName, QString* version);
    // Whether `version` is a later release than `than`; both dotted decimal numbers
    // ("2.2", "2.1.1"), anything else is never later.
    static bool isNewer(const QString& version, const QString& than);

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
    bool checkComment();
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
    QString m_expectedFile;
    QString m_ownVersion;
    crypto_generichash_state m_hash; // the hashing thread's while it runs
    std::thread m_hasher;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_pieces;
    bool m_lastPiece = false;
};
