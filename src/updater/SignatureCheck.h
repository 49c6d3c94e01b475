#pragma once

#include <QByteArray>
#include <QString>

#include <sodium.h>

// Checks a file against its minisign signature (the ".minisig" text written by
// `minisign -S`) with one public key, using libsodium: the file's BLAKE2b-512 hash signed
// with Ed25519 (the prehashed form), and the global signature over the signature and its
// trusted comment. The file is hashed piece by piece as it arrives (addData), so it is
// read only once. The legacy form, which signs the whole file rather than its hash, is
// refused: it cannot be checked as the file arrives.
class SignatureCheck
{
public:
    // publicKey: the base64 line of a minisign public key (the second line of its .pub
    // file). An empty or damaged key refuses every file.
    explicit SignatureCheck(const QByteArray& publicKey);

    bool hasKey() const { return m_keyValid; }
    // Why the key cannot be used; empty when it can.
    QString keyError() const;

    // Takes the signature file's text and starts a new hash; false (see error()) when the
    // text is not a minisign signature this key can check.
    bool setSignature(const QByteArray& text);
    void addData(const char* data, qint64 size);
    // After the last piece: true when the signature and the global signature verify.
    bool verify();

    QString error() const { return m_error; }
    QString trustedComment() const { return m_trustedComment; }

    // Signature files are a few hundred bytes; anything larger is not one.
    static constexpr qint64 kMaxSignatureSize = 16 * 1024;

private:
    bool fail(const QString& why);

    bool m_keyValid = false;
    bool m_signatureValid = false;
    unsigned char m_keyId[8] = {};
    unsigned char m_publicKey[crypto_sign_PUBLICKEYBYTES] = {};
    unsigned char m_signature[crypto_sign_BYTES] = {};
    unsigned char m_globalSignature[crypto_sign_BYTES] = {};
    QByteArray m_trustedComment8;
    QString m_trustedComment;
    QString m_error;
    crypto_generichash_state m_hash;
};
