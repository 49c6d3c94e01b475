// pelimora-export FILE: writes every subject of the database of the program folder this
// command stands in, with its scores and answers, to FILE; the format follows the
// extension (.csv, .xlsx or .sav). The database is opened for reading only, so the
// command may run while the program does. When the folder's Pelimora1/server.ini names a
// server, as for the program, the subjects are read from there, in one consistent
// snapshot.
//
// Exit status: 0 written; 1 the export failed (nothing is left at FILE, an earlier FILE
// is unchanged); 2 wrong arguments or an unknown extension; 3 no readable database of
// the program in the folder.

#include "data/DataFolder.h"
#include "data/Database.h"
#include "data/DatabaseSchema.h"
#include "data/Exporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <csignal>

namespace {

int exportFromServer(const QString& ini, const QString& target, QTextStream& err)
{
    ServerSettings server;
    QString error;
    if (!ServerSettings::read(ini, &server, &error)) {
        err << "pelimora-export: " << QDir::toNativeSeparators(ini) << ": " << error << "\n";
        return 3;
    }
    Database db(QStringLiteral("export"));
    if (!db.openServer(server)) {
        err << "pelimora-export: cannot connect to " << server.displayName() << ": " << db.lastError().trimmed() << "\n";
        return 3;
    }
    const QStringList missing = DatabaseSchema::missingColumns(db.connection());
    if (!missing.isEmpty()) {
        err << "pelimora-export: " << server.displayName() << " is not a database of Pelimora (missing: "
            << missing.join(QStringLiteral(", ")) << ")\n";
        return 3;
    }
    // Every page of the export reads the same snapshot, whatever the workstations store
    // meanwhile.
    QSqlQuery snapshot(db.connection());
    if (!snapshot.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"))) {
        err << "pelimora-export: cannot read " << server.displayName() << ": " << snapshot.lastError().text() << "\n";
        return 3;
    }
    Exporter exporter(db);
    const bool written = exporter.write(target);
    snapshot.exec(QStringLiteral("ROLLBACK"));
    if (!written) {
        err << "pelimora-export: " << exporter.lastError() << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A write past the file-size limit fails (and is reported, leaving no partial file)
    // instead of ending the command.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1 || args[0].isEmpty() || args[0].startsWith(u'-')) {
        err << "usage: pelimora-export FILE.csv|FILE.xlsx|FILE.sav\n";
        return 2;
    }
    const QString target = args[0];
    if (Exporter::formatFor(target) == Exporter::Format::Unknown) {
        err << "pelimora-export: " << target << ": unknown file type; the name must end in .csv, .xlsx or .sav\n";
        return 2;
    }

    // The data folder of this command's folder: the folder itself, or the installed one.
    const QString folder = DataFolder::of(QCoreApplication::applicationDirPath());
    if (QFileInfo::exists(ServerSettings::filePathIn(folder)))
        return exportFromServer(ServerSettings::filePathIn(folder), target, err);

    const QString path = QDir::toNativeSeparators(Database::filePathIn(folder));
    // The columns are read on the export's own connection, which waits for a write of the
    // program in progress; only when they are not all there is the file looked at closer,
    // to tell a file that is not the program's from one that cannot be read.
    Database db(QStringLiteral("export"));
    QStringList missing;
    if (db.openReadOnly(path))
        missing = DatabaseSchema::missingColumns(db.connection());
    if (!db.isOpen() || !missing.isEmpty()) {
        db.close();
        QString detail;
        const Database::FileCheck check = Database::checkFile(path, false, &detail);
        if (detail.isEmpty() && !missing.isEmpty())
            detail = QStringLiteral("missing: ") + missing.join(QStringLiteral(", "));
        switch (check) {
        case Database::FileCheck::Missing:
            err << "pelimora-export: no database at " << path << "\n";
            break;
        case Database::FileCheck::NotOurs:
            err << "pelimora-export: " << path << " is not a database of Pelimora"
                << (detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail)) << "\n";
            break;
        case Database::FileCheck::Newer:
            err << "pelimora-export: " << path << " was made by a newer version of Pelimora ("
                << detail << ")\n";
            break;
        case Database::FileCheck::Ok:
        case Database::FileCheck::Unreadable:
        case Database::FileCheck::Unwritable:
            err << "pelimora-export: cannot read " << path
                << (detail.isEmpty() ? QString() : QStringLiteral(": %1").arg(detail)) << "\n";
            break;
        }
        return 3;
    }
    Exporter exporter(db);
    if (!exporter.write(target)) {
        err << "pelimora-export: " << exporter.lastError() << "\n";
        return 1;
    }
    return 0;
}
