/*
 * Holds the module-wide state that one extraction writes into, and runs the unzip library with it.
 * VBUnzip resets s_state, copies its option arguments into a DCL record, fills the callback table
 * with the functions below, and calls the entry point set by setLibrary, or Wiz_SingleEntryUnzip
 * when none is set. During that call the library reaches back through the callbacks. Printed text
 * and listing lines pile up in s_state. The overwrite and password questions go to the dialogs
 * given to setDialogs, and get the refusing answer when none are set. Each callback catches its
 * own exceptions and then returns its default answer.
 */
#include "CodeModule.h"

#include "UnzipError.h"
#include "UnzipLibrary.h"
#include "UpdaterDialogs.h"

#include <QCoreApplication>

#include <cstring>
#include <new>

namespace CodeModule {

namespace {

// Reset to a fresh State at the start of each VBUnzip, so state() and lastMessage() describe the
// latest run only.
State s_state;
UpdaterDialogs* s_dialogs = nullptr;
Library s_library = nullptr;

// The longest text the print callback takes at once.
constexpr unsigned long printLimit = 32801;
// The longest file name the replace callback reads.
constexpr size_t nameLimit = 256;
// The password buffer holds at most this many bytes, NUL included.
constexpr int passwordLimit = 257;

// Length of text up to its first NUL, looking at no more than limit bytes. "abc" followed by a NUL
// gives 3 for any limit of 3 or more, and text with no NUL among its first 10 bytes gives 10 for a
// limit of 10.
size_t boundedLength(const char* text, size_t limit)
{
    const void* nul = std::memchr(text, 0, limit);
    return nul ? size_t(static_cast<const char*>(nul) - text) : limit;
}

// Fills a fixed text field of the version record with blanks and a closing NUL.
template <size_t N> void blankField(char (&field)[N], size_t blanks)
{
    // All NULs first, then at most N - 1 blanks, so the last byte is always a NUL. A 10-byte field
    // asked for 9 blanks holds nine spaces and a NUL; asked for 20, it still holds nine.
    std::memset(field, 0, N);
    std::memset(field, ' ', std::min(blanks, N - 1));
}

} // namespace

void setDialogs(UpdaterDialogs* dialogs)
{
    s_dialogs = dialogs;
}

void setLibrary(Library library)
{
    s_library = library;
}

const State& state()
{
    return s_state;
}

QString lastMessage()
{
    return s_state.printAccumulation;
}

qint32 VBUnzip(const QString& zipFileName, const QString& extractDir, qint16 extractNewer, qint16 spaceToUnderScore,
               qint16 promptOverwrite, qint16 messageLevel, qint16 writeToStdOut, qint16 testZip, qint16 extractList,
               qint16 extractOnlyNewer, qint16 displayComment, qint16 honorDirectories, qint16 overWriteFiles,
               qint16 convertCRtoCRLF, qint16 verbose, qint16 caseSensitive, qint16 privilege)
{
    try {
        // Cleared before anything else, so printed text, the entry count or a declined password
        // from an earlier run never carries into this one.
        s_state = State{};

        // The DCL record gets raw pointers into these two arrays. They stay alive until the
        // library call at the end of this block has returned.
        const QByteArray zip8 = zipFileName.toLocal8Bit();
        const QByteArray dir8 = extractDir.toLocal8Bit();
        DCL options{};
        options.extractOnlyNewer = extractOnlyNewer;
        options.spaceToUnderscore = spaceToUnderScore;
        options.promptToOverwrite = promptOverwrite;
        options.quietLevel = messageLevel;
        options.toStdOut = writeToStdOut;
        options.testOnly = testZip;
        options.listContents = extractList;
        options.freshen = extractNewer;
        options.displayComment = displayComment;
        options.honourDirectories = honorDirectories;
        options.overwrite = overWriteFiles;
        options.convertLineEnds = convertCRtoCRLF;
        options.verboseListing = verbose;
        // The library's flag says the opposite of the property: true there is matching
        // regardless of case.
        options.caseInsensitive = caseSensitive ? 0 : 1;
        options.privilege = privilege;
        options.zipFileName = zip8.constData();
        options.extractDir = dir8.constData();

        USERFUNCTIONS callbacks{};
        callbacks.print = printCallback;
        callbacks.sound = nullptr;
        callbacks.replace = replaceCallback;
        callbacks.password = passwordCallback;
        callbacks.sendMessage = messageCallback;
        callbacks.service = serviceCallback;

        // The fixed text fields are blank-filled and NUL-ended before the record is handed over,
        // and the record's length field is set to 64.
        UzpVersionRecord version{};
        version.structLength = 64;
        blankField(version.betaLevel, 9);
        blankField(version.buildDate, 19);
        blankField(version.compressionLib, 9);
        UzpVersion2(&version);

        // Zero counts and null lists: no include or exclude names are passed, only the options and
        // callbacks.
        return (s_library ? s_library : &Wiz_SingleEntryUnzip)(0, nullptr, 0, nullptr, &options, &callbacks);
    } catch (const UnzipError& error) {
        // An UnzipError from below is rethrown through raisedBy with this function's name.
        // Allocation failures and other standard exceptions become OutOfMemory or InternalError
        // errors that also name this function.
        throw error.raisedBy(QStringLiteral("CodeModule::VBUnzip"));
    } catch (const std::bad_alloc&) {
        throw UnzipError(UnzipError::OutOfMemory, QStringLiteral("Out of memory"),
                         QStringLiteral("CodeModule::VBUnzip"));
    } catch (const std::exception& error) {
        throw UnzipError(UnzipError::InternalError, QString::fromLocal8Bit(error.what()),
                         QStringLiteral("CodeModule::VBUnzip"));
    }
}

int printCallback(char* text, unsigned long length)
{
    // Every path returns 0. The catch-all keeps any exception from unwinding back into the library
    // that called this.
    try {
        if (!text)
            return 0;
        // The length is capped at printLimit and cut at the first NUL. A claimed length of 40000
        // reads at most 32801 bytes.
        const size_t n = boundedLength(text, std::min(length, printLimit));
        QString piece = QString::fromLocal8Bit(text, qsizetype(n));
        if (piece.startsWith(u'\n'))
            piece = QStringLiteral("\r\n");
        s_state.printAccumulation += piece;
    } catch (...) {
    }
    return 0;
}

int replaceCallback(char* fileName)
{
    // Starts as UZ_REPLACE_NO, which is also the answer when there are no dialogs or the dialog
    // throws.
    int answer = UZ_REPLACE_NO;
    try {
        const QString name =
            fileName ? QString::fromLocal8Bit(fileName, qsizetype(boundedLength(fileName, nameLimit))) : QString();
        if (!s_dialogs)
            return answer;
        switch (s_dialogs->message(QStringLiteral("VBUnZip32 - File Already Exists!"),
                                   QStringLiteral("Overwrite ") + name + QStringLiteral("?"),
                                   UpdaterDialogs::Icon::Warning, UpdaterDialogs::Buttons::YesNoCancel)) {
        case UpdaterDialogs::Answer::Yes:
            answer = UZ_REPLACE_YES;
            break;
        case UpdaterDialogs::Answer::No:
            answer = UZ_REPLACE_NO;
            break;
        // Cancel, or any answer other than Yes or No, is UZ_REPLACE_NONE. ZipRun::mayReplace takes
        // that as no for this file and for every later one in the run.
        default:
            answer = UZ_REPLACE_NONE;
            break;
        }
    } catch (...) {
    }
    return answer;
}

int passwordCallback(char* buffer, int size, const char* /*prompt*/, const char* /*entryName*/)
{
    int answer = UZ_PASSWORD_NONE;
    try {
        // Once an empty password has been given, the user is not asked again until the next
        // VBUnzip resets the state.
        if (s_state.passwordDeclined || !s_dialogs)
            return answer;
        const QString password =
            s_dialogs->input(QCoreApplication::applicationName(), QStringLiteral("Please Enter The Password!"));
        if (password.isEmpty()) {
            s_state.passwordDeclined = 1;
            return answer;
        }
        // room is the buffer size clamped to 0..257. A size of 300 still gets at most 256 password
        // bytes and the NUL after them; a size of 0 or below gets nothing written.
        const int room = std::clamp(size, 0, passwordLimit);
        if (!buffer || room == 0)
            return answer;
        std::memset(buffer, 0, size_t(room));
        const QByteArray bytes = password.toLocal8Bit().left(room - 1);
        std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
        buffer[bytes.size()] = '\0';
        answer = UZ_PASSWORD_ENTERED;
    } catch (...) {
    }
    return answer;
}

void messageCallback(std::uint64_t size, std::uint64_t compressedSize, unsigned ratioPercent, unsigned month,
                     unsigned day, unsigned year, unsigned hour, unsigned minute, char /*sizeFlag*/,
                     const char* entryName, const char* method, unsigned long crc, char encrypted)
{
    try {
        // One fixed-width line per entry. The sizes take 9 columns and the ratio 3. The method is
        // left-aligned in 9. Date and time fields are zero-padded to two digits, with the year
        // taken modulo 100. The CRC is 8 hex digits, and '*' marks an encrypted entry.
        s_state.listing += QStringLiteral("%1 %2 %3% %4 %5/%6/%7 %8:%9 ")
                               .arg(size, 9)
                               .arg(compressedSize, 9)
                               .arg(ratioPercent, 3)
                               .arg(QString::fromLocal8Bit(method ? method : ""), -9)
                               .arg(month, 2, 10, QChar(u'0'))
                               .arg(day, 2, 10, QChar(u'0'))
                               .arg(year % 100, 2, 10, QChar(u'0'))
                               .arg(hour, 2, 10, QChar(u'0'))
                               .arg(minute, 2, 10, QChar(u'0')) +
                           QStringLiteral("%1 %2%3\r\n")
                               .arg(crc, 8, 16, QChar(u'0'))
                               .arg(encrypted == 'E' ? QStringLiteral("*") : QString())
                               .arg(QString::fromLocal8Bit(entryName ? entryName : ""));
        // Counts up to 32767 and stays there, so it never wraps to a negative qint16.
        if (s_state.entryCounter < std::numeric_limits<qint16>::max())
            ++s_state.entryCounter;
    } catch (...) {
    }
}

int serviceCallback(const char* entryName, std::uint64_t /*size*/)
{
    // Always answers 0. ZipRun::run, for one, stops the run at a nonzero answer, so this lets
    // every entry through.
    try {
        const QString name = QString::fromLocal8Bit(entryName ? entryName : "");
        Q_UNUSED(name);
    } catch (...) {
    }
    return 0;
}

} // namespace CodeModule
