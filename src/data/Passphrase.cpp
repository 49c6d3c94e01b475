/*
 * Hashes, checks and stores the single operator passphrase, using libsodium's crypto_pwhash_str
 * strings at its interactive limits. Reads and writes go through readRow and write against the
 * Operator table. store and storeAskAtStart both end in write, which runs inside
 * Database::runTransaction. Its body rereads the row and goes ahead only while the stored hash
 * still equals expectedHash, then replaces the whole table. Its second callable tells
 * runTransaction whether the table already holds the wanted values.
 */
#include "Passphrase.h"

#include "Database.h"

#include <QByteArray>
#include <QSqlError>
#include <QSqlQuery>

#include <sodium.h>

namespace {

const QString kTable = QStringLiteral("Operator");

bool sodiumReady()
{
    // The function-local static makes sodium_init run once, on first use; every later call returns
    // the cached result. A result of 0 or 1 (already initialised) counts as ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The same passphrase typed on any keyboard gives the same bytes.
QByteArray bytesOf(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toUtf8();
}

bool readRow(Database& db, Passphrase::Stored* out, QString* error)
{
    QSqlQuery q(db.connection());
    if (!db.read(q, QStringLiteral("SELECT %1, %2 FROM %3")
                        .arg(db.quoted(QStringLiteral("Passphrase")), db.quoted(QStringLiteral("AskAtStart")),
                             db.quoted(kTable)))) {
        *error = db.lastError();
        return false;
    }
    // An empty table leaves the defaults: an empty hash and askAtStart false. Only the first row
    // returned is read.
    Passphrase::Stored stored;
    if (q.next()) {
        stored.hash = q.value(0).toString();
        // Only the text "1" turns the flag on, and only when a hash is stored, so the "2" that
        // write stores reads as false.
        stored.askAtStart = stored.isSet() && q.value(1).toString() == QLatin1String("1");
    }
    *out = stored;
    return true;
}

bool write(Database& db, const QString& expectedHash, const QString& hash, bool askAtStart, QString* error)
{
    // The row is changed only as it was read: a passphrase changed on another workstation
    // meanwhile is never overwritten unseen. A lost connection is made again and the
    // change tried once more; a commit whose answer was lost is looked for first.
    auto body = [&] {
        Passphrase::Stored now;
        QString why;
        if (!readRow(db, &now, &why))
            return false;
        // An empty expectedHash means the caller expects no passphrase to be stored.
        if (now.hash != expectedHash) {
            db.noteFailure(Database::Failure::Changed,
                           QStringLiteral("گذرواژه در این فاصله در ایستگاه کاری دیگری تغییر کرده است."));
            return false;
        }
        QSqlQuery q(db.connection());
        auto refused = [&] {
            db.noteRefused(q.lastError());
            return false;
        };
        // Every row is deleted, so the table holds at most one row afterwards. With an empty hash
        // it is left empty, which reads as no passphrase.
        if (!q.exec(QStringLiteral("DELETE FROM %1").arg(db.quoted(kTable))))
            return refused();
        if (!hash.isEmpty()) {
            q.prepare(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
                          .arg(db.quoted(kTable), db.quoted(QStringLiteral("Passphrase")),
                               db.quoted(QStringLiteral("AskAtStart"))));
            q.addBindValue(hash);
            // These are the two values readRow tells apart; it tests only for "1".
            q.addBindValue(askAtStart ? QStringLiteral("1") : QStringLiteral("2"));
            if (!q.exec())
                return refused();
        }
        q.finish();
        return true;
    };
    auto stored = [&] {
        Passphrase::Stored now;
        QString why;
        // This mirrors readRow's rule that the flag reads false without a hash. For example,
        // clearing the passphrase with askAtStart true expects the flag to read back false.
        return readRow(db, &now, &why) && now.hash == hash && now.askAtStart == (!hash.isEmpty() && askAtStart);
    };
    if (db.runTransaction(body, stored))
        return true;
    *error = db.lastError();
    return false;
}

} // namespace

bool Passphrase::read(Database& db, Stored* out, QString* error)
{
    return readRow(db, out, error);
}

QString Passphrase::makeHash(const QString& text)
{
    if (!sodiumReady())
        return {};
    const QByteArray bytes = bytesOf(text);
    // crypto_pwhash_str writes a NUL-terminated ASCII string into this buffer, and fromLatin1
    // reads it up to that NUL.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), quint64(bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool Passphrase::verify(const QString& hash, const QString& text)
{
    // An empty hash, meaning no passphrase, never matches any text.
    if (hash.isEmpty() || !sodiumReady())
        return false;
    const QByteArray stored = hash.toLatin1();
    const QByteArray bytes = bytesOf(text);
    return crypto_pwhash_str_verify(stored.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}

bool Passphrase::store(Database& db, const QString& expectedHash, const QString& newText, bool askAtStart,
                       QString* error)
{
    QString hash;
    // An empty newText leaves hash empty, so write removes the passphrase.
    if (!newText.isEmpty()) {
        hash = makeHash(newText);
        if (hash.isEmpty()) {
            *error = QStringLiteral("the passphrase could not be hashed (not enough memory)");
            return false;
        }
    }
    return write(db, expectedHash, hash, askAtStart, error);
}

bool Passphrase::storeAskAtStart(Database& db, const QString& expectedHash, bool askAtStart, QString* error)
{
    if (expectedHash.isEmpty()) {
        *error = QStringLiteral("no passphrase is set");
        return false;
    }
    // The current hash is passed as the new one, so the passphrase stays and only the flag is
    // rewritten, under the same unchanged-row check.
    return write(db, expectedHash, expectedHash, askAtStart, error);
}
