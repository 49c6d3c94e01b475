#pragma once

#include <QString>

class Database;

// The operator's passphrase: optional, one for the whole database (so every workstation
// of a server shares it), kept in the table Operator as the Argon2id string of
// libsodium's crypto_pwhash_str, never as the text. With none stored the program asks
// for nothing.
namespace Passphrase {

struct Stored
{
    QString hash;            // empty: no passphrase
    bool askAtStart = false; // ask for it before the main window shows
    bool isSet() const { return !hash.isEmpty(); }
};

// What the database holds; false with the reason when it cannot be read.
bool read(Database& db, Stored* out, QString* error);

// The Argon2id string of a passphrase (empty when it could not be made: no memory).
QString makeHash(const QString& text);
// Whether text is the passphrase whose string hash is.
bool verify(const QString& hash, const QString& text);

// Stores a new passphrase (an empty text: none) and the ask-at-start choice, in one
// transaction, only while the stored one is still expectedHash, the one the operator
// just proved: a change made meanwhile on another workstation is never overwritten.
bool store(Database& db, const QString& expectedHash, const QString& newText, bool askAtStart, QString* error);
// Stores only the ask-at-start choice, under the same condition.
bool storeAskAtStart(Database& db, const QString& expectedHash, bool askAtStart, QString* error);

} // namespace Passphrase
