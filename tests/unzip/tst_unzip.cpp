// The extraction wrapper: CGUnzipFiles's properties and Unzip, CodeModule's callbacks and
// module state, over real archives written in the test.

#include "CGUnzipFiles.h"
#include "CodeModule.h"
#include "FakeUpdaterDialogs.h"
#include "UnzipError.h"
#include "ZipFixtures.h"
#include "ZipRun.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <stdexcept>

using Answer = UpdaterDialogs::Answer;
// Lets Answer serve as a QTest data column and a QVariant, which addColumn and QFETCH need for
// both Answer and QList<Answer>.
Q_DECLARE_METATYPE(Answer)

class TestUnzip : public QObject
{
    Q_OBJECT

private:
    // One temporary folder for all tests, removed when the test object is destroyed.
    QTemporaryDir m_temp;
    // Counts folder() calls so each folder is unique, also across rows of a data-driven test: the
    // third call, named "plain", gives "3-plain".
    int m_case = 0;

    // A fresh folder for one test.
    QString folder(const QString& name)
    {
        const QString path = m_temp.filePath(QStringLiteral("%1-%2").arg(++m_case).arg(name));
        // Created at once so the folder exists even for a test that writes nothing into it.
        QDir().mkpath(path);
        return path;
    }

    // Copies up to the first NUL, for comparing with what readAll returns.
    static QByteArray text(const char* s) { return QByteArray(s); }

private Q_SLOTS:
    // Every test writes below m_temp, so the run stops here if it could not be made.
    void initTestCase() { QVERIFY(m_temp.isValid()); }

    void defaults_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        // These nine properties start false.
        const char* off[] = {"ExtractNewer",     "SpaceToUnderScore", "PromptOverwrite", "WriteToStdOut", "TestZip",
                             "ExtractOnlyNewer", "DisplayComment",    "ConvertCRtoCRLF", "Verbose"};
        for (const char* name : off)
            QTest::newRow(name) << QString::fromLatin1(name) << QVariant(false);
        // Three start true; with three integers and two strings below, that makes 17 rows.
        for (const char* name : {"HonorDirectories", "OverWriteFiles", "CaseSensitive"})
            QTest::newRow(name) << QString::fromLatin1(name) << QVariant(true);
        QTest::newRow("MessageLevel") << QStringLiteral("MessageLevel") << QVariant(qint32(2));
        QTest::newRow("ExtractList") << QStringLiteral("ExtractList") << QVariant(qint32(0));
        QTest::newRow("Privilege") << QStringLiteral("Privilege") << QVariant(qint32(0));
        QTest::newRow("ZipFileName") << QStringLiteral("ZipFileName") << QVariant(QString());
        QTest::newRow("ExtractDir") << QStringLiteral("ExtractDir") << QVariant(QString());
    }
    void defaults()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        FakeUpdaterDialogs dialogs;
        CGUnzipFiles unzip(dialogs);
        const QVariant actual = unzip.property(property.toLatin1().constData());
        QVERIFY2(actual.isValid(), "no such property");
        QCOMPARE(actual, value);
        // Counts only properties declared beyond QObject's own: 9 false, 3 true, 3 integer and 2
        // string ones make 17, so adding or removing a property needs a row here as well.
        QCOMPARE(unzip.metaObject()->propertyCount() - QObject::staticMetaObject.propertyCount(), 17);

        // Every property is writable and reads back what was written.
        QVariant other;
        // The value written differs from the default: a flipped bool, "x" for a string, and 70000
        // for an integer; 70000 needs more than 16 bits, yet it must read back unchanged, since
        // only Unzip refuses it (see overflow).
        if (value.typeId() == QMetaType::Bool)
            other = !value.toBool();
        else if (value.typeId() == QMetaType::QString)
            other = QStringLiteral("x");
        else
            other = qint32(70000);
        QVERIFY(unzip.setProperty(property.toLatin1().constData(), other));
        QCOMPARE(unzip.property(property.toLatin1().constData()), other);
    }

    // Empty texts use the properties; non-empty ones are stored into them first.
    void unzipUsesOrStoresTexts()
    {
        const QString base = folder(QStringLiteral("texts"));
        const QString first = base + QStringLiteral("/first.zip"), second = base + QStringLiteral("/second.zip");
        QVERIFY(makeZip(first, {ZipEntry::file(QStringLiteral("one.txt"), "1")}));
        QVERIFY(makeZip(second, {ZipEntry::file(QStringLiteral("two.txt"), "2")}));
        FakeUpdaterDialogs dialogs;
        CGUnzipFiles unzip(dialogs);

        unzip.setZipFileName(first);
        unzip.setExtractDir(base + QStringLiteral("/a"));
        // Both texts empty: the ZipFileName and ExtractDir set just above are used.
        QCOMPARE(unzip.Unzip(QString(), QString()), 0);
        QCOMPARE(readAll(base + QStringLiteral("/a/one.txt")), text("1"));

        QCOMPARE(unzip.Unzip(second, base + QStringLiteral("/b")), 0);
        QCOMPARE(readAll(base + QStringLiteral("/b/two.txt")), text("2"));
        // The non-empty texts were stored into the properties as well as used.
        QCOMPARE(unzip.ZipFileName(), second);
        QCOMPARE(unzip.ExtractDir(), base + QStringLiteral("/b"));

        // One text given, the other taken from its property.
        QCOMPARE(unzip.Unzip(first, QString()), 0);
        // first.zip lands in "b", the folder ExtractDir still holds from the call before.
        QCOMPARE(readAll(base + QStringLiteral("/b/one.txt")), text("1"));
        QCOMPARE(unzip.ZipFileName(), first);
        // Now the archive comes from ZipFileName, which the previous call set to first.
        QCOMPARE(unzip.Unzip(QString(), base + QStringLiteral("/c")), 0);
        QCOMPARE(readAll(base + QStringLiteral("/c/one.txt")), text("1"));
        // None of these runs needed a dialog.
        QCOMPARE(dialogs.calls.size(), 0);
    }

    void plainExtraction()
    {
        const QString base = folder(QStringLiteral("plain"));
        const QString zip = base + QStringLiteral("/setup.zip");
        const QString out = base + QStringLiteral("/out");
        // 200000 seeded random bytes stored without compression sit beside text that deflates
        // well, so both stored and deflated entries are extracted and compared.
        const QByteArray binary = binaryData(200000, 7);
        const QByteArray readme = QByteArray("Ornavex\nsetup notes\n").repeated(500);
        // "empty/" has no files, so its presence shows that folders are made from their own
        // entries, while "data/" and "data/sub/" come only from file paths.
        QVERIFY(makeZip(zip, {ZipEntry::file(QStringLiteral("readme.txt"), readme),
                              ZipEntry::folder(QStringLiteral("empty/")),
                              ZipEntry::file(QStringLiteral("data/bin.dat"), binary, ZIP_CM_STORE),
                              ZipEntry::file(QStringLiteral("data/sub/deep.txt"), "deep")}));
        FakeUpdaterDialogs dialogs;
        CGUnzipFiles unzip(dialogs);
        // Level 0 makes the run report each file, which the checks on said read.
        unzip.setMessageLevel(0);
        QCOMPARE(unzip.Unzip(zip, out), 0);

        QCOMPARE(treeOf(out),
                 (QStringList{"data/", "data/bin.dat", "data/sub/", "data/sub/deep.txt", "empty/", "readme.txt"}));
        QCOMPARE(readAll(out + QStringLiteral("/readme.txt")), readme);
        QCOMPARE(readAll(out + QStringLiteral("/data/bin.dat")), binary);
        QCOMPARE(readAll(out + QStringLiteral("/data/sub/deep.txt")), text("deep"));

        const QString said = unzip.GetLastMessage();
        QVERIFY2(said.contains(zip), qPrintable(said));
        for (const char* name : {"/readme.txt", "/data/bin.dat", "/data/sub/deep.txt", "/empty/"})
            QVERIFY2(said.contains(QDir::cleanPath(out + QLatin1String(name))), qPrintable(said));
        // The instance's last message and the module's must be the same text.
        QCOMPARE(said, CodeModule::lastMessage());

        // Quiet by default: a run that prints nothing leaves an empty last message, also
        // after a run that printed.
        unzip.setMessageLevel(2);
        QCOMPARE(unzip.Unzip(zip, out), 0);
        // A quiet run must clear the text the level-0 run left behind.
        QCOMPARE(unzip.GetLastMessage(), QString());
        QCOMPARE(dialogs.calls.size(), 0);
    }

    // Yes replaces; No keeps this file and asks about the next; Cancel (104) keeps this
    // and every further existing file without asking again.
    void existingFile_data()
    {
        // answers are queued in order for the fake dialogs; questions is how many must be asked.
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::newRow("yes") << QList<Answer>{Answer::Yes, Answer::Yes} << 2 << text("new a") << text("new b");
        QTest::newRow("no") << QList<Answer>{Answer::No, Answer::Yes} << 2 << text("old a") << text("new b");
        // Cancel is asked once, about a.txt; b.txt is then kept with no question.
        QTest::newRow("cancel") << QList<Answer>{Answer::Cancel} << 1 << text("old a") << text("old b");
    }
    void existingFile()
    {
        QFETCH(QList<Answer>, answers);
        QFETCH(int, questions);
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        const QString base = folder(QStringLiteral("existing"));
        const QString zip = base + QStringLiteral("/u.zip");
        const QString out = base + QStringLiteral("/out");
        // c.txt has no older copy, so every row writes it without asking.
        QVERIFY(makeZip(zip, {ZipEntry::file(QStringLiteral("a.txt"), "new a"),
                              ZipEntry::file(QStringLiteral("b.txt"), "new b"),
                              ZipEntry::file(QStringLiteral("c.txt"), "new c")}));
        QVERIFY(writeFile(out + QStringLiteral("/a.txt"), "old a"));
        QVERIFY(writeFile(out + QStringLiteral("/b.txt"), "old b"));

        FakeUpdaterDialogs dialogs;
        for (Answer answer : answers)
            dialogs.answers.append(answer);
        CGUnzipFiles unzip(dialogs);
        // Overwriting off with prompting on is the combination that asks about each existing file.
        unzip.setOverWriteFiles(false);
        unzip.setPromptOverwrite(true);
        QCOMPARE(unzip.Unzip(zip, out), 0);

        QCOMPARE(dialogs.calls.size(), questions);
        // No dialog was shown without a scripted answer.
        QCOMPARE(dialogs.unscripted, 0);
        // Every row asks at least once, so first() exists.
        const auto& first = dialogs.calls.first();
        QCOMPARE(first.kind, QStringLiteral("message"));
        QCOMPARE(first.title, QStringLiteral("VBUnZip32 - File Already Exists!"));
        // The question names the existing file by its cleaned full path.
        QCOMPARE(first.text,
                 QStringLiteral("Overwrite ") + QDir::cleanPath(out + QStringLiteral("/a.txt")) + QStringLiteral("?"));
        QCOMPARE(first.icon, UpdaterDialogs::Icon::Warning);
        QCOMPARE(first.buttons, UpdaterDialogs::Buttons::YesNoCancel);
        QCOMPARE(readAll(out + QStringLiteral("/a.txt")), a);
        QCOMPARE(readAll(out + QStringLiteral("/b.txt")), b);
        QCOMPARE(readAll(out + QStringLiteral("/c.txt")), text("new c"));
        QCOMPARE(treeOf(out), (QStringList{"a.txt", "b.txt", "c.txt"}));
    }

    // The replace callback's answers to the library, and the name cut at 256 bytes.
    void replaceCallbackAnswers_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("code");
        // Each code is what replaceCallback returns to the library for that button.
        QTest::newRow("yes") << Answer::Yes << 102;
        QTest::newRow("no") << Answer::No << 100;
        QTest::newRow("cancel") << Answer::Cancel << 104;
    }
    void replaceCallbackAnswers()
    {
        QFETCH(Answer, answer);
        QFETCH(int, code);
        FakeUpdaterDialogs dialogs;
        dialogs.answers.append(answer);
        // The callback is called directly, so the fake is handed to the module instead of through
        // a CGUnzipFiles.
        CodeModule::setDialogs(&dialogs);
        // 300 bytes make a name longer than the 256 shown in the question, so the cut is visible.
        QByteArray name = QByteArray(300, 'n');
        QCOMPARE(CodeModule::replaceCallback(name.data()), code);
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(dialogs.calls.first().text, QStringLiteral("Overwrite ") + QString(256, u'n') + QStringLiteral("?"));
        // Cleared so later code does not reach this fake once it goes out of scope.
        CodeModule::setDialogs(nullptr);
    }

    void encrypted_data()
    {
        QTest::addColumn<int>("method");
        // Traditional encryption and AES-256 go through the same prompts and checks.
        QTest::newRow("traditional") << int(ZIP_EM_TRAD_PKWARE);
        QTest::newRow("aes-256") << int(ZIP_EM_AES_256);
    }
    void encrypted()
    {
        QFETCH(int, method);
        const QString base = folder(QStringLiteral("encrypted"));
        const QString zip = base + QStringLiteral("/secret.zip");
        const QByteArray big = binaryData(100000, 3);
        // makeZipRefusing guarantees "wrong" fails on both entries, which the retry below counts
        // on for exactly two prompts.
        QVERIFY(makeZipRefusing(zip,
                                {ZipEntry::encrypted(QStringLiteral("a.txt"), "alpha", zip_uint16_t(method), "s3cret"),
                                 ZipEntry::encrypted(QStringLiteral("b.bin"), big, zip_uint16_t(method), "s3cret")},
                                {"wrong"}));
        FakeUpdaterDialogs dialogs;
        CGUnzipFiles unzip(dialogs);

        // The right password, asked once for both entries.
        dialogs.inputs.append(QStringLiteral("s3cret"));
        QCOMPARE(unzip.Unzip(zip, base + QStringLiteral("/right")), 0);
        // One prompt for two encrypted entries: the password entered serves the whole extraction.
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(dialogs.calls.first().kind, QStringLiteral("input"));
        QCOMPARE(dialogs.calls.first().text, QStringLiteral("Please Enter The Password!"));
        QCOMPARE(readAll(base + QStringLiteral("/right/a.txt")), text("alpha"));
        QCOMPARE(readAll(base + QStringLiteral("/right/b.bin")), big);

        // A wrong password is asked for again.
        dialogs.calls.clear();
        dialogs.inputs = {QStringLiteral("wrong"), QStringLiteral("s3cret")};
        QCOMPARE(unzip.Unzip(zip, base + QStringLiteral("/retry")), 0);
        // "wrong" is refused and asked for once more, then "s3cret" extracts.
        QCOMPARE(dialogs.calls.size(), 2);
        QCOMPARE(readAll(base + QStringLiteral("/retry/b.bin")), big);

        // An empty answer: no further prompt in this extraction, nothing written.
        dialogs.calls.clear();
        dialogs.inputs = {QString()};
        // An empty answer stops prompting: the result is 82, nothing lands in the folder, and
        // passwordDeclined is set in the module state.
        QCOMPARE(unzip.Unzip(zip, base + QStringLiteral("/declined")), 82);
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(treeOf(base + QStringLiteral("/declined")), QStringList());
        QVERIFY(CodeModule::state().passwordDeclined);

        // The next extraction asks again.
        dialogs.calls.clear();
        dialogs.inputs = {QStringLiteral("s3cret")};
        // The declined state does not carry over: the next run prompts again and extracts.
        QCOMPARE(unzip.Unzip(zip, base + QStringLiteral("/again")), 0);
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(readAll(base + QStringLiteral("/again/a.txt")), text("alpha"));
        // Every prompt across the four runs had a scripted answer.
        QCOMPARE(dialogs.unscripted, 0);
    }

    // The password buffer: zeroed over its size (at most 257), the answer cut so that the NUL fits.
    void passwordBuffer_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("answerLength");
        QTest::addColumn<int>("copied");
        // Size 80 with 6 letters: six 'p's, NULs through byte 79, then 'X' from byte 80.
        QTest::newRow("short answer") << 80 << 6 << 6;
        // Size 10 with 20 letters: only 9 are copied so the NUL fits in byte 9.
        QTest::newRow("cut to the buffer") << 10 << 20 << 9;
        // Size 300 counts as 257: 256 letters are copied, byte 256 is NUL and bytes from 257 on
        // keep their 'X'.
        QTest::newRow("never past 257 bytes") << 300 << 300 << 256;
    }
    void passwordBuffer()
    {
        QFETCH(int, size);
        QFETCH(int, answerLength);
        QFETCH(int, copied);
        FakeUpdaterDialogs dialogs;
        dialogs.inputs.append(QString(answerLength, u'p'));
        CodeModule::setDialogs(&dialogs);
        // 400 bytes of 'X', more than any size given, so a write past the cleared span would show.
        QByteArray buffer(400, 'X');
        QCOMPARE(CodeModule::passwordCallback(buffer.data(), size, "prompt", "entry"), 0);
        CodeModule::setDialogs(nullptr);
        QCOMPARE(buffer.left(copied), QByteArray(copied, 'p'));
        // For size 10, cleared is 10: byte 9 must be NUL and bytes 10 to 399 still 'X'.
        const int cleared = std::min(size, 257);
        QCOMPARE(buffer.mid(copied, cleared - copied), QByteArray(cleared - copied, '\0'));
        QCOMPARE(buffer.mid(cleared), QByteArray(400 - cleared, 'X'));
    }

    // The print callback: up to the length or the first NUL, at most 32801 bytes; a text that
    // starts with a line feed becomes CR LF.
    void printCallback_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("appended");
        // length is how many bytes the callback is told about; appended is the text it must add.
        QTest::newRow("whole") << text("inflating\n") << 10 << QStringLiteral("inflating\n");
        QTest::newRow("up to the length") << text("abcdef") << 3 << QStringLiteral("abc");
        QTest::newRow("up to a NUL") << QByteArray("ab\0cd", 5) << 5 << QStringLiteral("ab");
        // A text that starts with a line feed is appended as CR LF alone; "rest" does not appear.
        QTest::newRow("leading line feed") << text("\nrest") << 5 << QStringLiteral("\r\n");
        QTest::newRow("inner line feed kept") << text("a\nb") << 3 << QStringLiteral("a\nb");
        // 40000 bytes are cut to 32801.
        QTest::newRow("cap") << QByteArray(40000, 'x') << 40000 << QString(32801, u'x');
        // toLocal8Bit gives the letters in the local encoding; 6 is their byte count when that
        // encoding is UTF-8, two bytes per letter.
        QTest::newRow("non-ASCII") << QStringLiteral("خطا").toLocal8Bit() << 6 << QStringLiteral("خطا");
    }
    void printCallback()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, length);
        QFETCH(QString, appended);
        // The module's text grows across calls and tests, so only what this call appended is
        // compared.
        const QString before = CodeModule::lastMessage();
        QCOMPARE(CodeModule::printCallback(bytes.data(), static_cast<unsigned long>(length)), 0);
        QCOMPARE(CodeModule::lastMessage().mid(before.size()), appended);
    }

    void testMode()
    {
        const QString base = folder(QStringLiteral("test"));
        const QString zip = base + QStringLiteral("/t.zip");
        // A stored payload keeps its bytes verbatim in the archive, so damage can find them.
        const QByteArray payload = QByteArray("0123456789abcdefghij").repeated(50);
        QVERIFY(makeZip(zip, {ZipEntry::file(QStringLiteral("a.txt"), payload, ZIP_CM_STORE),
                              ZipEntry::file(QStringLiteral("b.txt"), "bee")}));
        FakeUpdaterDialogs dialogs;
        CGUnzipFiles unzip(dialogs);
        // Test mode checks every entry and writes nothing: out must not even be created.
        unzip.setTestZip(true);
        unzip.setMessageLevel(0);
        const QString out = base + QStringLiteral("/out");
        QCOMPARE(unzip.Unzip(zip, out), 0);
        QVERIFY(unzip.GetLastMessage().contains(QStringLiteral("No errors")));
        QVERIFY(!QFileInfo::exists(out));

        // The 20 bytes at offset 400 equal the payload's first 20, since it repeats every 20, so
        // the first match is at the start of a.txt's stored data and that entry's CRC fails.
        QVERIFY(damage(zip, payload.mid(400, 20)));
        // A CRC failure gives 2 and names the entry.
        QCOMPARE(unzip.Unzip(zip, out), 2);
        QVERIFY2(unzip.GetLastMessage().contains(QStringLiteral("a.txt: bad CRC")), qPrintable(unzip.GetLastMessage()));
        QVERIFY(!QFileInfo::exists(out));
    }

    // An entry that fails its CRC leaves no partial file, and an older file as it was.
    void damagedEntryWritesNothing()
    {
        const QString base = folder(QStringLiteral("damaged"));
        const QString zip = base + QStringLiteral("/d.zip");
        const QString out = base + QStringLiteral("/out");
        const QByteArray payload = QByteArray("the new program file ").repeated(200);
        // prog.bin comes first, so the first 60-byte match lies in its data and new.bin stays
        // intact.
        QVERIFY(makeZip(zip, {ZipEntry::file(QStringLiteral("prog.bin"), payload, ZIP_CM_STORE),
                              ZipEntry::file(QStringLiteral("new.bin"), payload, ZIP_CM_STORE),
                              ZipEntry::file(QStringLiteral("fine.txt"), "fine")}));
        // Damage the first copy only: both entries hold the same bytes.
        QVERIFY(damage(zip, payload.left(60)));
        QVERIFY(writeFile(out + QStringLiteral("/prog.bin"), "old program"));

        FakeUpdaterDialogs dialogs;
        CGUnzipFiles unzip(dialogs);
        // 2 for the failed entry, while the other entries are still written.
        QCOMPARE(unzip.Unzip(zip, out), 2);
        // The older file keeps its content instead of being replaced by part of the new one.
        QCOMPARE(readAll(out + QStringLiteral("/prog.bin")), text("old program"));
        QCOMPARE(readAll(out + QStringLiteral("/new.bin")), payload);
        QCOMPARE(readAll(out + QStringLiteral("/fine.txt")), text("fine"));
        // No partial or temporary file is left beside the three.
        QCOMPARE(treeOf(out), (QStringList{"fine.txt", "new.bin", "prog.bin"}));
        QVERIFY(unzip.GetLastMessage().contains(QStringLiteral("prog.bin")));
    }

    void missingArchive()
    {
        const QString base = folder(QStringLiteral("missing"));
        FakeUpdaterDialogs dialogs;
        CGUnzipFiles unzip(dialogs);
        const QString zip = base + QStringLiteral("/nothing.zip");
        // A missing archive gives 9, with its path in the message, and no extraction folder is
        // made.
        QCOMPARE(unzip.Unzip(zip, base + QStringLiteral("/out")), 9);
        QVERIFY(unzip.GetLastMessage().contains(zip));
        QVERIFY(!QFileInfo::exists(base + QStringLiteral("/out")));
    }

    // An entry whose path is absolute or climbs out of the folder is skipped and told about,
    // whatever the message level; the rest is extracted and the result is a warning.
    void pathOutsideFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("wouldLand"); // relative to the test's folder; empty: not checked
        // From out, "../evil.txt" would land one level up, in the test's own folder.
        QTest::newRow("parent") << QStringLiteral("../evil.txt") << QStringLiteral("evil.txt");
        // "a/.." cancels out, leaving the same one-level climb.
        QTest::newRow("deeper climb") << QStringLiteral("a/../../evil.txt") << QStringLiteral("evil.txt");
        // The backslash counts as a separator, so this is the same climb.
        QTest::newRow("backslashes") << QStringLiteral("..\\evil.txt") << QStringLiteral("evil.txt");
        QTest::newRow("absolute") << QStringLiteral("ABSOLUTE") << QStringLiteral("abs-evil.txt");
        QTest::newRow("drive letter") << QStringLiteral("C:/evil.txt") << QString();
    }
    void pathOutsideFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, wouldLand);
        const QString base = folder(QStringLiteral("outside"));
        // The absolute name is built at run time under this test's folder, so the check below can
        // look for it there.
        if (name == u"ABSOLUTE")
            name = base + QStringLiteral("/abs-evil.txt");
        const QString zip = base + QStringLiteral("/x.zip");
        const QString out = base + QStringLiteral("/out");
        // The bad entry comes first, so extraction must continue past a skipped entry.
        QVERIFY(makeZip(zip, {ZipEntry::file(name, "gotcha"), ZipEntry::file(QStringLiteral("good.txt"), "good")}));

        FakeUpdaterDialogs dialogs;
        CGUnzipFiles unzip(dialogs);
        // 1 with only good.txt written, for every row.
        QCOMPARE(unzip.Unzip(zip, out), 1);
        QCOMPARE(treeOf(out), QStringList{"good.txt"});
        if (!wouldLand.isEmpty())
            QVERIFY(!QFileInfo::exists(base + u'/' + wouldLand));
        const QString said = unzip.GetLastMessage();
        // The message quotes the entry name as it is stored.
        QVERIFY2(said.contains(QStringLiteral("skipped ") + name), qPrintable(said));
        QVERIFY(said.contains(QStringLiteral("outside the extraction folder")));
    }

    // The integer options go to the library as 16-bit values.
    void overflow_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<qint32>("value");
        QTest::addColumn<bool>("overflows");
        // 32767 and -32768 are the 16-bit bounds and pass; one past either is refused.
        QTest::newRow("MessageLevel 32768") << QStringLiteral("MessageLevel") << 32768 << true;
        QTest::newRow("MessageLevel -32769") << QStringLiteral("MessageLevel") << -32769 << true;
        QTest::newRow("MessageLevel 32767") << QStringLiteral("MessageLevel") << 32767 << false;
        QTest::newRow("MessageLevel -32768") << QStringLiteral("MessageLevel") << -32768 << false;
        QTest::newRow("ExtractList 100000") << QStringLiteral("ExtractList") << 100000 << true;
        QTest::newRow("Privilege -40000") << QStringLiteral("Privilege") << -40000 << true;
    }
    void overflow()
    {
        QFETCH(QString, property);
        QFETCH(qint32, value);
        QFETCH(bool, overflows);
        const QString base = folder(QStringLiteral("overflow"));
        const QString zip = base + QStringLiteral("/o.zip");
        QVERIFY(makeZip(zip, {ZipEntry::file(QStringLiteral("o.txt"), "o")}));
        FakeUpdaterDialogs dialogs;
        CGUnzipFiles unzip(dialogs);
        // setProperty accepts any qint32; the range is checked only when Unzip passes the value
        // on.
        unzip.setProperty(property.toLatin1().constData(), value);
        const QString out = base + QStringLiteral("/out");
        if (!overflows) {
            QCOMPARE(unzip.Unzip(zip, out), 0);
            return;
        }
        // An overflow is thrown as UnzipError rather than returned as a result code.
        try {
            unzip.Unzip(zip, out);
            QFAIL("no error raised");
        } catch (const UnzipError& error) {
            QCOMPARE(error.number(), 6);
            QCOMPARE(error.description(), QStringLiteral("Overflow"));
            QCOMPARE(error.source(), QStringLiteral("CGUnZipFiles::Unzip"));
        }
        // The error comes before anything is extracted.
        QVERIFY(!QFileInfo::exists(out));
    }

    // A run-time error met in VBUnzip (here the library cannot be loaded, as when it is
    // missing) comes out of VBUnzip under its own source, and out of Unzip under the
    // class's, with the same number and description; the module state is reset first.
    void errorsRaisedAgain_data()
    {
        QTest::addColumn<int>("thrown"); // 0: an UnzipError; 1: another exception
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        QTest::newRow("the library is missing") << 0 << 53 << QStringLiteral("File not found: unzip32");
        QTest::newRow("any other failure") << 1 << 51 << QStringLiteral("the library failed");
    }
    void errorsRaisedAgain()
    {
        QFETCH(int, thrown);
        QFETCH(int, number);
        QFETCH(QString, description);
        const QString base = folder(QStringLiteral("raised"));
        const QString zip = base + QStringLiteral("/r.zip");
        QVERIFY(makeZip(zip, {ZipEntry::file(QStringLiteral("r.txt"), "r")}));
        QByteArray said("left from before");
        // Leaves text in the module's message, so an empty last message after the failure shows
        // the reset happened first.
        CodeModule::printCallback(said.data(), static_cast<unsigned long>(said.size()));
        if (thrown == 0)
            CodeModule::setLibrary([](int, char**, int, char**, DCL*, USERFUNCTIONS*) -> int {
                throw UnzipError(53, QStringLiteral("File not found: unzip32"));
            });
        else
            CodeModule::setLibrary([](int, char**, int, char**, DCL*, USERFUNCTIONS*) -> int {
                // An exception other than UnzipError must come out as number 51, with its what()
                // text as description.
                throw std::runtime_error("the library failed");
            });
        // Puts the real library back on every way out, failed checks included.
        auto restore = qScopeGuard([] { CodeModule::setLibrary(nullptr); });
        FakeUpdaterDialogs dialogs;
        CGUnzipFiles unzip(dialogs);

        bool raised = false;
        try {
            unzip.Unzip(zip, base + QStringLiteral("/out"));
        } catch (const UnzipError& error) {
            raised = true;
            QCOMPARE(error.number(), number);
            QCOMPARE(error.description(), description);
            QCOMPARE(error.source(), QStringLiteral("CGUnZipFiles::Unzip"));
        }
        QVERIFY(raised);
        QCOMPARE(unzip.GetLastMessage(), QString()); // reset before the library was called

        raised = false;
        try {
            // The same failure reached through the module directly must carry VBUnzip's own
            // source.
            CodeModule::VBUnzip(zip, base + QStringLiteral("/out"), 0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0);
        } catch (const UnzipError& error) {
            raised = true;
            QCOMPARE(error.number(), number);
            QCOMPARE(error.description(), description);
            QCOMPARE(error.source(), QStringLiteral("CodeModule::VBUnzip"));
        }
        QVERIFY(raised);
        // Neither failed call created out.
        QVERIFY(!QFileInfo::exists(base + QStringLiteral("/out")));

        // With the library back, the same instance extracts again.
        restore.dismiss();
        CodeModule::setLibrary(nullptr);
        QCOMPARE(unzip.Unzip(zip, base + QStringLiteral("/out")), 0);
        QCOMPARE(readAll(base + QStringLiteral("/out/r.txt")), text("r"));
    }

    // CaseSensitive true is matching with case: the option record says so to the library,
    // whose include list is then matched that way.
    void caseFlag_data()
    {
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("tree");
        // With case, "readme.*" does not match "ReadMe.txt": nothing is extracted and the result
        // is 11.
        QTest::newRow("case-sensitive") << true << 11 << QStringList();
        // Without case it matches ReadMe.txt only; other.txt matches no pattern.
        QTest::newRow("regardless of case") << false << 0 << QStringList{QStringLiteral("ReadMe.txt")};
    }
    void caseFlag()
    {
        QFETCH(bool, caseSensitive);
        QFETCH(int, result);
        QFETCH(QStringList, tree);
        const QString base = folder(QStringLiteral("case"));
        const QString zip = base + QStringLiteral("/c.zip");
        QVERIFY(makeZip(zip, {ZipEntry::file(QStringLiteral("ReadMe.txt"), "r"),
                              ZipEntry::file(QStringLiteral("other.txt"), "o")}));
        // The library as VBUnzip calls it, with one include pattern added.
        CodeModule::setLibrary([](int, char**, int, char**, DCL* options, USERFUNCTIONS* callbacks) {
            // Writable arrays, since the include list is passed as char**.
            char pattern[] = "readme.*";
            char* include[] = {pattern};
            // The options record and callbacks built by VBUnzip go on unchanged, so the case flag
            // from CaseSensitive reaches the library.
            return Wiz_SingleEntryUnzip(1, include, 0, nullptr, options, callbacks);
        });
        auto restore = qScopeGuard([] { CodeModule::setLibrary(nullptr); });
        FakeUpdaterDialogs dialogs;
        CGUnzipFiles unzip(dialogs);
        unzip.setCaseSensitive(caseSensitive);
        QCOMPARE(unzip.Unzip(zip, base + QStringLiteral("/out")), result);
        QCOMPARE(treeOf(base + QStringLiteral("/out")), tree);
    }

    // A link already standing in the extraction folder's paths is never written through:
    // such entries are skipped and told about; nothing lands where the link points.
    void linkInThePath()
    {
        const QString base = folder(QStringLiteral("link"));
        const QString zip = base + QStringLiteral("/l.zip");
        const QString out = base + QStringLiteral("/out");
        const QString outside = base + QStringLiteral("/outside");
        QVERIFY(QDir().mkpath(outside + QStringLiteral("/deep")));
        QVERIFY(QDir().mkpath(out + QStringLiteral("/real")));
        // out/dirlink points at outside and out/real/inner at outside/deep: one link at the top of
        // the folder, one below a real folder.
        QVERIFY(QFile::link(outside, out + QStringLiteral("/dirlink")));
        QVERIFY(QFile::link(outside + QStringLiteral("/deep"), out + QStringLiteral("/real/inner")));
        // Files under either link, a folder under a link, and one ordinary file.
        QVERIFY(makeZip(zip, {ZipEntry::file(QStringLiteral("dirlink/evil.txt"), "gotcha"),
                              ZipEntry::file(QStringLiteral("dirlink/sub/evil.txt"), "gotcha"),
                              ZipEntry::folder(QStringLiteral("dirlink/made/")),
                              ZipEntry::file(QStringLiteral("real/inner/evil.txt"), "gotcha"),
                              ZipEntry::file(QStringLiteral("real/good.txt"), "good")}));
        FakeUpdaterDialogs dialogs;
        CGUnzipFiles unzip(dialogs);
        // 1: four entries skipped, good.txt written.
        QCOMPARE(unzip.Unzip(zip, out), 1);
        // outside holds only deep/, made above, so no file or folder was written through either
        // link.
        QCOMPARE(treeOf(outside), QStringList{QStringLiteral("deep/")});
        QCOMPARE(readAll(out + QStringLiteral("/real/good.txt")), text("good"));
        const QString said = unzip.GetLastMessage();
        for (const char* name : {"dirlink/evil.txt", "dirlink/sub/evil.txt", "dirlink/made/", "real/inner/evil.txt"})
            QVERIFY2(said.contains(QStringLiteral("skipped %1: a link stands in its path").arg(QLatin1String(name))),
                     qPrintable(said));
    }

    // An archive that would unpack to too much is refused whole before anything is written:
    // too large together, or one entry compressed beyond 1000 to 1.
    void tooMuchToUnpack_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("said");
        QTest::newRow("too large together")
            << QStringLiteral("large") << 3 << QStringLiteral("would unpack to more than 1048576 bytes");
        QTest::newRow("compressed beyond 1000:1")
            << QStringLiteral("bomb") << 3 << QStringLiteral("bomb.bin in %1 is compressed more than 1000 to 1");
        QTest::newRow("ordinary text, well within") << QStringLiteral("text") << 0 << QString();
        // Entries that compress (as real files do) count at what they unpack to.
        QTest::newRow("many packed entries, too large unpacked")
            << QStringLiteral("many") << 3 << QStringLiteral("would unpack to more than 1048576 bytes");
        // Each entry just under the size from which its own ratio counts, all of zeros: about
        // 950 to 1 together.
        QTest::newRow("many entries of zeros, each within")
            << QStringLiteral("zeros") << 3 << QStringLiteral("more than 500 to 1; it is refused");
    }
    void tooMuchToUnpack()
    {
        QFETCH(QString, kind);
        QFETCH(int, result);
        QFETCH(QString, said);
        const QString base = folder(QStringLiteral("bomb"));
        const QString zip = base + QStringLiteral("/b.zip");
        const QString out = base + QStringLiteral("/out");
        // The limits are shared state; they are saved and put back on every way out so later tests
        // see the defaults.
        const ZipRun::Limits before = ZipRun::limits();
        auto restore = qScopeGuard([&] { ZipRun::limits() = before; });
        // first.txt is the first entry, so an empty tree after a refusal shows the check ran
        // before anything was written.
        QList<ZipEntry> entries{ZipEntry::file(QStringLiteral("first.txt"), "written first")};
        if (kind == u"large") {
            // Two entries of 600000 random bytes make 1200000, over 1048576 although nothing
            // compresses.
            ZipRun::limits().totalSize = 1024 * 1024; // the bound is the same check at any size
            entries << ZipEntry::file(QStringLiteral("a.bin"), binaryData(600000, 1))
                    << ZipEntry::file(QStringLiteral("b.bin"), binaryData(600000, 2));
        } else if (kind == u"many") {
            ZipRun::limits().totalSize = 1024 * 1024;
            // 30 entries of 25000 random bytes and 25000 zeros make 1500000 bytes unpacked, over
            // 1048576, though the archive holds about half of that.
            for (int i = 0; i < 30; ++i) // 1.5 MB unpacked, about half of it packed
                entries << ZipEntry::file(QStringLiteral("part%1.bin").arg(i),
                                          binaryData(25000, quint32(i)) + QByteArray(25000, '\0'));
        } else if (kind == u"zeros") {
            // 200 entries each one byte below kRatioFloor, so no single entry is judged by its own
            // ratio; the refusal must come from the ratio of the archive as a whole.
            for (int i = 0; i < 200; ++i)
                entries << ZipEntry::file(QStringLiteral("z%1.bin").arg(i),
                                          QByteArray(int(ZipRun::kRatioFloor) - 1, '\0'));
        } else if (kind == u"bomb") {
            // 16 MiB of zeros in one entry deflate to well beyond 1000 to 1.
            entries << ZipEntry::file(QStringLiteral("bomb.bin"), QByteArray(16 * 1024 * 1024, '\0'));
        } else {
            // 47 bytes repeated 60000 times make 2820000 bytes of repetitive text, expected to
            // pass under the default limits.
            entries << ZipEntry::file(QStringLiteral("text.txt"),
                                      QByteArray("A clinic's notes, line after line, much alike.\n").repeated(60000));
        }
        QVERIFY(makeZip(zip, entries));
        FakeUpdaterDialogs dialogs;
        CGUnzipFiles unzip(dialogs);
        QCOMPARE(unzip.Unzip(zip, out), result);
        if (result == 0) {
            QCOMPARE(treeOf(out), (QStringList{QStringLiteral("first.txt"), QStringLiteral("text.txt")}));
            return;
        }
        // A refused archive leaves the folder empty, without even first.txt.
        QCOMPARE(treeOf(out), QStringList());
        // The bomb row's message names the archive path through %1.
        QVERIFY2(unzip.GetLastMessage().contains(said.contains(u'%') ? said.arg(zip) : said),
                 qPrintable(unzip.GetLastMessage()));
    }

    // A name with control characters is no name to write: the entry is skipped and named
    // with its characters shown; the rest of the archive is written.
    void controlCharactersInNames()
    {
        const QString base = folder(QStringLiteral("control"));
        const QString zip = base + QStringLiteral("/c.zip");
        const QString out = base + QStringLiteral("/out");
        // libzip will not write such names: they are written with stand-ins of the same
        // length, then put in place in the local and central headers.
        const QList<QPair<QByteArray, QByteArray>> bad{
            {"bell_.txt", "bell\a.txt"},  {"two_lines.txt", "two\nlines.txt"},
            {"tab_.txt", "tab\t.txt"},    {"del_.txt", "del\x7f.txt"},
            {"next__line.txt", "next\xc2\x85line.txt"}, {"dir_/inner.txt", "dir\x1b/inner.txt"}};
        // good.txt comes first and must be the only file written.
        QList<ZipEntry> entries{ZipEntry::file(QStringLiteral("good.txt"), "good")};
        for (const auto& name : bad)
            entries << ZipEntry::file(QString::fromLatin1(name.first), "bad");
        QVERIFY(makeZip(zip, entries));
        QByteArray bytes = readAll(zip);
        for (const auto& name : bad) {
            // Each name appears once in the local header and once in the central header; a
            // replacement of the same length keeps every offset and length field valid.
            QCOMPARE(bytes.count(name.first), 2);
            bytes.replace(name.first, name.second);
        }
        QVERIFY(writeFile(zip, bytes));
        FakeUpdaterDialogs dialogs;
        CGUnzipFiles unzip(dialogs);
        // 1: six entries skipped, good.txt written.
        QCOMPARE(unzip.Unzip(zip, out), 1);
        const QString said = unzip.GetLastMessage();
        // On failure both the tree and the message are printed.
        QVERIFY2(treeOf(out) == QStringList{QStringLiteral("good.txt")}, qPrintable(treeOf(out).join(u'|') + said));
        // Each control character is shown as <U+XXXX>; the two bytes C2 85 show as the single
        // character U+0085, and an ESC in a folder name skips the file below it.
        for (const char* shown : {"bell<U+0007>.txt", "two<U+000A>lines.txt", "tab<U+0009>.txt", "del<U+007F>.txt",
                                  "next<U+0085>line.txt", "dir<U+001B>/inner.txt"})
            QVERIFY2(said.contains(QStringLiteral("skipped %1: its name holds control characters").arg(QLatin1String(shown))),
                     qPrintable(said));
    }

    // The listing goes to the message callback only: nothing written, nothing printed.
    void listing()
    {
        const QString base = folder(QStringLiteral("list"));
        const QString zip = base + QStringLiteral("/l.zip");
        QVERIFY(makeZip(
            zip, {ZipEntry::file(QStringLiteral("a.txt"), "alpha"), ZipEntry::file(QStringLiteral("b.txt"), "beta")}));
        FakeUpdaterDialogs dialogs;
        CGUnzipFiles unzip(dialogs);
        // ExtractList 1 asks the library for a listing in place of extraction.
        unzip.setExtractList(1);
        QCOMPARE(unzip.Unzip(zip, base + QStringLiteral("/out")), 0);
        QVERIFY(!QFileInfo::exists(base + QStringLiteral("/out")));
        // Two entries were counted and the listing holds their names, yet the last message stays
        // empty and out is never created.
        QCOMPARE(CodeModule::state().entryCounter, qint16(2));
        QVERIFY(CodeModule::state().listing.contains(QStringLiteral("b.txt")));
        QCOMPARE(unzip.GetLastMessage(), QString());
    }
};

// Creates the application object and runs each private slot of TestUnzip in declaration order.
QTEST_MAIN(TestUnzip)
#include "tst_unzip.moc"
