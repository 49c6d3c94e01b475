#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sodium.h>

// A minisign signing key made in a test with libsodium: its public key line as the
// updater takes it, and signatures in the text form `minisign -S` writes (the prehashed
// form by default; the legacy form on request). Header-only; link libsodium.
class MinisignKey
{
public:
    MinisignKey()
    {
        if (sodium_init() < 0)
            qFatal("libsodium cannot start");
        crypto_sign_keypair(m_public, m_secret);
        randombytes_buf(m_id, sizeof m_id);
    }

    // The second line of the key's .pub file.
    QByteArray publicKeyLine() const
    {
        QByteArray raw("Ed");
        raw.append(reinterpret_cast<const char*>(m_id), sizeof m_id);
        raw.append(reinterpret_cast<const char*>(m_public), sizeof m_public);
        return raw.toBase64();
    }

    enum class Form
    {
        Prehashed,
        Legacy
    };

    QByteArray sign(const QByteArray& data, const QByteArray& trustedComment = "timestamp:1765500000\tfile:setup",
                    Form form = Form::Prehashed) const
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
        if (form == Form::Legacy)
            return assemble("Ed", bytes, size_t(data.size()), trustedComment);
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash(digest, sizeof digest, bytes, quint64(data.size()), nullptr, 0);
        return assemble("ED", digest, sizeof digest, trustedComment);
    }

    // The prehashed form of a file, hashed in pieces, never held whole.
    QByteArray signFile(const QString& path,
                        const QByteArray& trustedComment = "timestamp:1765500000\tfile:setup") const
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        crypto_generichash_state state;
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 n; (n = file.read(block.data(), block.size())) > 0;)
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(block.constData()), quint64(n));
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash_final(&state, digest, sizeof digest);
        return assemble("ED", digest, sizeof digest, trustedComment);
    }

private:
    // The four lines: untrusted comment, algorithm + key id + signature, trusted comment,
    // and the global signature over the signature and the trusted comment.
    QByteArray assemble(const char* algorithm, const unsigned char* message, size_t length,
                        const QByteArray& trustedComment) const
    {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, message, length, m_secret);
        QByteArray line(algorithm);
        line.append(reinterpret_cast<const char*>(m_id), sizeof m_id);
        line.append(reinterpret_cast<const char*>(signature), sizeof signature);
        QByteArray signedComment(reinterpret_cast<const char*>(signature), sizeof signature);
        signedComment += trustedComment;
        unsigned char global[crypto_sign_BYTES];
        crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(signedComment.constData()),
                             quint64(signedComment.size()), m_secret);
        return "untrusted comment: signature from a test key\n" + line.toBase64() +
               "\ntrusted comment: " + trustedComment + '\n' +
               QByteArray(reinterpret_cast<const char*>(global), sizeof global).toBase64() + '\n';
    }

    unsigned char m_public[crypto_sign_PUBLICKEYBYTES];
    unsigned char m_secret[crypto_sign_SECRETKEYBYTES];
    unsigned char m_id[8];
};
