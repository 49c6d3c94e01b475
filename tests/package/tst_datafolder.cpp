// Where the clinic's data lives: the program folder's own for a portable folder, the
// installed data folder for the installed layout; the start-up, the backup window and the
// updater follow the same rule.
#include "PackageInstall.h"
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"
#include "backup/Frmbackup.h"
#include "data/DataFolder.h"
#include "data/DatabaseSchema.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

class TstDataFolder : public QObject
{
    Q_OBJECT

    // An installed layout below a temporary root: the program folder, and the data
    // folder with or without its database.
    struct Root
    {
        QTemporaryDir dir;
        QString programs() const { return dir.filePath(QStringLiteral("usr/lib/pelimora")); }
        QString data() const { return dir.filePath(QStringLiteral("var/lib/pelimora")); }
        QString database() const { return data() + QStringLiteral("/Pelimora1/Pelimora1.mdb"); }
        Root() { QDir().mkpath(programs()); }
        bool makeDatabase(const QString& path)
        {
            QString error;
            QDir().mkpath(QFileInfo(path).absolutePath());
            return DatabaseSchema::createFile(path, &error);
        }
    };

    // The start-up of the program folder; the event loop ends as soon as it runs.
    int start(const QString& programFolder, ScriptedDialogs& dialogs)
    {
        QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
        return Startup::runProgram(programFolder, dialogs);
    }

private Q_SLOTS:
    void rule_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("installed");
        QTest::newRow("installed") << "/usr/lib/pelimora" << "/var/lib/pelimora" << true;
        QTest::newRow("installed, trailing slash") << "/usr/lib/pelimora/" << "/var/lib/pelimora" << true;
        QTest::newRow("unpacked into a root") << "/tmp/r/usr/lib/pelimora" << "/tmp/r/var/lib/pelimora" << true;
        QTest::newRow("portable") << "/home/clinic/build/program" << "/home/clinic/build/program" << false;
        QTest::newRow("portable named alike") << "/opt/usr/lib/pelimora2" << "/opt/usr/lib/pelimora2" << false;
        QTest::newRow("portable below the installed name")
            << "/usr/lib/pelimora/copy" << "/usr/lib/pelimora/copy" << false;
    }
    void rule()
    {
        QFETCH(QString, program);
        QFETCH(QString, data);
        QFETCH(bool, installed);
        QCOMPARE(DataFolder::isInstalled(program), installed);
        QCOMPARE(DataFolder::of(program), data);
        // The updater tells the installed layout by the same rule.
        QCOMPARE(PackageInstall::isInstalledLayout(program), installed);
    }

    // The installed program opens the data folder's database, never one beside it.
    void installedStartUsesTheDataFolder()
    {
        Root root;
        QVERIFY(root.makeDatabase(root.database()));
        ScriptedDialogs dialogs;
        QCOMPARE(start(root.programs(), dialogs), 0);
        QVERIFY2(dialogs.calls.isEmpty(), qPrintable(dialogs.calls.value(0).text));
        // New files in the shared folder are the group's to write.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QCOMPARE(mask & S_IRWXG, mode_t(0));
    }
    void installedStartWithoutTheData()
    {
        Root root;
        // A database in the program folder does not count for the installed layout.
        QVERIFY(root.makeDatabase(root.programs() + QStringLiteral("/Pelimora1/Pelimora1.mdb")));
        QDir().mkpath(root.data());
        ScriptedDialogs dialogs;
        QCOMPARE(start(root.programs(), dialogs), 1);
        QCOMPARE(dialogs.calls.size(), 1);
        QVERIFY2(dialogs.calls[0].text.contains(root.database()), qPrintable(dialogs.calls[0].text));
    }
    // One running copy per data folder; its lock is kept in the data folder itself.
    void installedSingleCopy()
    {
        Root root;
        QVERIFY(root.makeDatabase(root.database()));
        QLockFile other(DataFolder::lockFile(root.data()));
        QVERIFY(other.tryLock(0));
        ScriptedDialogs dialogs;
        QCOMPARE(start(root.programs(), dialogs), 0);
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(dialogs.calls[0].text, QStringLiteral("برنامه در حال اجراست"));
    }
    // A data folder the account may not write (not in the group): the lock cannot be made,
    // and the message says what to do.
    void installedDataFolderNotWritable()
    {
        if (::geteuid() == 0)
            QSKIP("root writes everywhere");
        Root root;
        QVERIFY(root.makeDatabase(root.database()));
        QVERIFY(QFile::setPermissions(root.data(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        ScriptedDialogs dialogs;
        QCOMPARE(start(root.programs(), dialogs), 1);
        QCOMPARE(dialogs.calls.size(), 1);
        QVERIFY(dialogs.calls[0].text.contains(QStringLiteral("pelimora")));
        QFile::setPermissions(root.data(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // The backup window suggests the data folder's Back folder, not the program folder's.
    void backupWindowUsesTheDataFolder()
    {
        TestEnvironment env;
        QTemporaryDir programs;
        env.context.programFolder = programs.path();
        auto* w = env.windows->show<Frmbackup>();
        w->findChild<QPushButton*>(QStringLiteral("b1"))->click();
        QCOMPARE(env.dialogs.calls.size(), 1);
        QCOMPARE(env.dialogs.calls[0].folder, QDir(env.folder()).filePath(QStringLiteral("Back")));
    }
};

QTEST_MAIN(TstDataFolder)
#include "tst_datafolder.moc"
