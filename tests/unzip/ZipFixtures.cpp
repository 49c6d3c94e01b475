/*
 * Builds, reads and alters ZIP archives and folders for the unzip tests. makeZip writes each
 * ZipEntry through libzip, and makeZipRefusing calls it again until every wrong password fails on
 * every encrypted entry. damage and setAllMethods both go through rewrite, which reads the whole
 * file, lets a callback edit the bytes in memory and writes them back only when that edit reports
 * success. treeOf and readAll let a test compare an extraction folder with what it expects, and
 * binaryData gives repeatable, seeded content.
 */
#include "ZipFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtGlobal>

#include <functional>

bool makeZip(const QString& path, const QList<ZipEntry>& entries, const QString& comment)
{
    int error = 0;
    // ZIP_TRUNCATE empties any file already at path, so a test that writes the same path twice
    // gets only the second set of entries.
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) {
        qWarning("zip_open failed: %d", error);
        return false;
    }
    // Every failure after the archive is open ends here: the libzip message is logged and
    // zip_discard drops the archive in memory, so nothing from this run is written to path.
    auto fail = [&](const char* what) {
        qWarning("%s: %s", what, zip_strerror(zip));
        zip_discard(zip);
        return false;
    };
    for (const ZipEntry& e : entries) {
        const QByteArray name = e.name.toUtf8();
        zip_int64_t index;
        if (e.directory) {
            index = zip_dir_add(zip, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // The source points into e.data without taking ownership (freep 0); libzip reads it at
            // zip_close, so the entries must stay alive until then, as the caller's list does.
            zip_source_t* source = zip_source_buffer(zip, e.data.constData(), zip_uint64_t(e.data.size()), 0);
            if (!source)
                return fail("zip_source_buffer");
            // ZIP_FL_OVERWRITE lets a later entry of the same name replace an earlier one instead
            // of failing the add.
            index = zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0) {
                // A source that zip_file_add did not accept is still owned here and must be freed;
                // after a successful add libzip owns it.
                zip_source_free(source);
                return fail("zip_file_add");
            }
            // e.method is used as given, so ZIP_CM_STORE keeps an entry's bytes verbatim in the
            // archive, which damage relies on to find them.
            if (zip_set_file_compression(zip, zip_uint64_t(index), zip_int32_t(e.method), 0) != 0)
                return fail("zip_set_file_compression");
            if (e.encryption != ZIP_EM_NONE &&
                zip_file_set_encryption(zip, zip_uint64_t(index), e.encryption, e.password.constData()) != 0)
                return fail("zip_file_set_encryption");
        }
        // Only a failed zip_dir_add can still be negative here, since a failed file add has
        // already returned above.
        if (index < 0)
            return fail("zip_dir_add");
        // An invalid modified leaves libzip's own time of writing.
        if (e.modified.isValid() &&
            zip_file_set_mtime(zip, zip_uint64_t(index), time_t(e.modified.toSecsSinceEpoch()), 0) != 0)
            return fail("zip_file_set_mtime");
        // The Unix mode goes in the high 16 bits of the external attributes, so 0755 is passed as
        // 0755 << 16; zero skips the call.
        if (e.unixMode &&
            zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, e.unixMode << 16) != 0)
            return fail("zip_file_set_external_attributes");
    }
    if (!comment.isEmpty()) {
        const QByteArray text = comment.toUtf8();
        // The length passed is the UTF-8 byte count, not the character count.
        if (zip_set_archive_comment(zip, text.constData(), zip_uint16_t(text.size())) != 0)
            return fail("zip_set_archive_comment");
    }
    // The file is written here, reading every source; on failure fail still discards the archive.
    if (zip_close(zip) != 0)
        return fail("zip_close");
    return true;
}

bool makeZipRefusing(const QString& path, const QList<ZipEntry>& entries, const QList<QByteArray>& wrongPasswords)
{
    // Reopens the written archive read-only and tries each wrong password on each encrypted entry
    // by its index; one entry opening under any wrong password makes the archive unusable for the
    // test.
    auto refusesAll = [&] {
        zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
        if (!zip)
            return false;
        bool all = true;
        // Entry i of the list is taken to be archive index i, and the loop stops at the first
        // entry that let a password through.
        for (qsizetype i = 0; i < entries.size() && all; ++i) {
            if (entries[i].encryption == ZIP_EM_NONE)
                continue;
            for (const QByteArray& wrong : wrongPasswords) {
                zip_file_t* file = zip_fopen_index_encrypted(zip, zip_uint64_t(i), 0, wrong.constData());
                if (file) {
                    zip_fclose(file);
                    all = false;
                    break;
                }
            }
        }
        // Opened read-only, so discarding writes nothing.
        zip_discard(zip);
        return all;
    };
    // Each new write of the archive draws new encryption headers, so every attempt is a fresh
    // chance; after 100 archives that each let a wrong password through, the function gives up
    // with false.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!makeZip(path, entries))
            return false;
        if (refusesAll())
            return true;
    }
    return false;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool writeFile(const QString& path, const QByteArray& data, const QDateTime& modified)
{
    // The parent folder is made first, so a test can place out/a.txt before any extraction has
    // created out.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return false;
    // Written out first: a later flush would set the time anew.
    if (!file.flush())
        return false;
    if (modified.isValid() && !file.setFileTime(modified, QFileDevice::FileModificationTime))
        return false;
    return true;
}

namespace {

bool rewrite(const QString& path, const std::function<bool(QByteArray&)>& change)
{
    QByteArray bytes = readAll(path);
    // An empty or unreadable file counts as failure, and so does a callback returning false; in
    // both cases the file stays as it was.
    if (bytes.isEmpty() || !change(bytes))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

bool damage(const QString& path, const QByteArray& needle)
{
    return rewrite(path, [&](QByteArray& bytes) {
        const qsizetype at = bytes.indexOf(needle);
        if (at < 0)
            return false;
        // The middle byte of the first match is XORed with 0x55, which always changes it: a
        // 20-byte needle found at offset 500 changes byte 510.
        bytes[at + needle.size() / 2] = char(bytes[at + needle.size() / 2] ^ 0x55);
        return true;
    });
}

bool setAllMethods(const QString& path, zip_uint16_t method)
{
    return rewrite(path, [&](QByteArray& bytes) {
        int changed = 0;
        // Writes method as 16-bit little-endian at offset from each occurrence of signature,
        // resuming the search four bytes past each match.
        auto patch = [&](const QByteArray& signature, qsizetype offset) {
            for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
                qToLittleEndian<quint16>(method, bytes.data() + at + offset);
                ++changed;
            }
        };
        // Local file header: after the signature, version needed and flags, the method sits at
        // byte 8.
        patch(QByteArray("PK\x03\x04", 4), 8);
        // Central directory header: one more 2-byte field before the flags puts the method at byte
        // 10.
        patch(QByteArray("PK\x01\x02", 4), 10);
        // False when neither signature was found, so rewrite leaves the file alone.
        return changed > 0;
    });
}

QStringList treeOf(const QString& root)
{
    QStringList found;
    // Hidden and system entries are listed too, so nothing extracted is missed; only dot and
    // dot-dot are left out.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Folders get a trailing slash, so an empty folder shows as "empty/" and is told apart
        // from a file named "empty".
        found << base.relativeFilePath(info.filePath()) + (info.isDir() ? QStringLiteral("/") : QString());
    }
    // Sorting makes the list independent of the order the iterator visits entries in.
    found.sort();
    return found;
}

QByteArray binaryData(int size, quint32 seed)
{
    // The same seed gives the same bytes on every run.
    QRandomGenerator random(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(random.bounded(256));
    // The middle byte is forced to NUL so the data holds at least one.
    data[size / 2] = '\0';
    return data;
}
