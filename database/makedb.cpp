// makedb: makes the installed database file, or the tables of a clinic's server, and
// loads a clinic's licensed item statements into either.
//
//   makedb [--if-missing] DATABASE                 create DATABASE from the schema and seed
//   makedb DATABASE --statements FILE.tsv          load statements (scale<TAB>item<TAB>text)
//   makedb --server SERVER.ini [--if-missing]      create the tables on the server the file names
//   makedb --server SERVER.ini --statements FILE.tsv
//   makedb --upgrade DATABASE                      bring an older database file up to this version
//   makedb --server SERVER.ini --upgrade           the same for the server's tables

#include "data/Database.h"
#include "data/DatabaseSchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Removes the first occurrence of the option and the argument after it from args, storing that
// argument in value; for example ["a.mdb", "--statements", "s.tsv"] leaves value "s.tsv" and args
// ["a.mdb"]. Returns true with value untouched when the option is absent, and false, after
// reporting, when it is the last argument.
bool takeOption(QStringList& args, const QString& name, QString* value, QTextStream& err)
{
    const qsizetype at = args.indexOf(name);
    if (at < 0)
        return true;
    if (at + 1 >= args.size()) {
        err << "makedb: " << name << " needs a file\n";
        return false;
    }
    *value = args[at + 1];
    // Both entries go, so that main counts only what is left as the database operands; a repeated
    // option stays behind and makes that count wrong.
    args.remove(at, 2);
    return true;
}

// Brings the open database, checked to be ours, up to the program's version, and says so.
int upgrade(Database& db, QTextStream& err)
{
    QString error;
    // A negative version means it could not be read, with the cause in error.
    const int from = DatabaseSchema::version(db.connection(), &error);
    if (from < 0) {
        err << "makedb: cannot read the version of " << db.displayName() << ": " << error << "\n";
        return 1;
    }
    // A database newer than the program is refused before DatabaseSchema::upgrade runs, so nothing
    // in it changes.
    if (from > DatabaseSchema::kVersion) {
        err << "makedb: " << db.displayName() << " is of version " << from << ", newer than this program's "
            << DatabaseSchema::kVersion << "; it is left as it is\n";
        return 1;
    }
    // This also runs when the version is already current; only the message below depends on from.
    if (!DatabaseSchema::upgrade(db, &error)) {
        err << "makedb: " << db.displayName() << " was not upgraded (nothing changed): " << error << "\n";
        return 1;
    }
    QTextStream out(stdout);
    if (from == DatabaseSchema::kVersion)
        out << db.displayName() << ": already at version " << from << "\n";
    else
        out << db.displayName() << ": upgraded from version " << from << " to " << DatabaseSchema::kVersion << "\n";
    return 0;
}

// Every --server form ends here: the settings file is read, a connection named "makedb" is opened,
// and the tables are then checked, upgraded, loaded with statements or created.
int onServer(const QString& ini, bool ifMissing, const QString& statements, bool upgradeTables, QTextStream& err)
{
    ServerSettings server;
    QString error;
    if (!ServerSettings::read(ini, &server, &error)) {
        err << "makedb: " << ini << ": " << error << "\n";
        return 1;
    }
    Database db(QStringLiteral("makedb"));
    if (!db.openServer(server)) {
        err << "makedb: cannot connect to " << server.displayName() << ": " << db.lastError() << "\n";
        return 1;
    }
    // Loading and upgrading both need every column of the program already on the server; creation,
    // below, needs none of its tables there.
    if (!statements.isEmpty() || upgradeTables) {
        const QStringList missing = DatabaseSchema::missingColumns(db.connection());
        if (!missing.isEmpty()) {
            err << "makedb: " << server.displayName() << " is not a database of this program (missing: "
                << missing.join(QStringLiteral(", ")) << ")\n";
            return 1;
        }
        // When both --upgrade and --statements are given with --server, only the upgrade runs:
        // main checks that pair only for a database file.
        if (upgradeTables)
            return upgrade(db, err);
        if (!DatabaseSchema::loadStatements(db, statements, &error)) {
            err << "makedb: " << statements << ": " << error << "\n";
            return 1;
        }
        return 0;
    }
    // A single table of ours is enough to stop creation; --if-missing turns that case into success
    // (0) instead of an error (1).
    if (DatabaseSchema::ourTablesIn(db.connection()) > 0) {
        if (ifMissing)
            return 0;
        err << "makedb: " << server.displayName() << " already holds the tables; they are never overwritten\n";
        return 1;
    }
    if (!DatabaseSchema::createOnServer(db, &error)) {
        err << "makedb: " << error << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    // The flags are removed wherever they stand, so their position among the other arguments does
    // not matter.
    const bool ifMissing = args.removeAll(QStringLiteral("--if-missing")) > 0;
    const bool upgradeTables = args.removeAll(QStringLiteral("--upgrade")) > 0;
    QString statements, server;
    // A missing value for either option exits with 2, the same status as a usage error.
    if (!takeOption(args, QStringLiteral("--statements"), &statements, err) ||
        !takeOption(args, QStringLiteral("--server"), &server, err))
        return 2;
    // --server with no other operand goes to the server; --server together with a DATABASE falls
    // through to the usage test below.
    if (!server.isEmpty() && args.isEmpty())
        return onServer(server, ifMissing, statements, upgradeTables, err);
    // For a file exactly one operand must be left, and --upgrade may not be joined with
    // --if-missing or --statements.
    if (args.size() != 1 || !server.isEmpty() || (upgradeTables && (ifMissing || !statements.isEmpty()))) {
        err << "usage: makedb [--if-missing] DATABASE\n"
               "       makedb DATABASE --statements FILE.tsv\n"
               "       makedb --server SERVER.ini [--if-missing]\n"
               "       makedb --server SERVER.ini --statements FILE.tsv\n"
               "       makedb --upgrade DATABASE\n"
               "       makedb --server SERVER.ini --upgrade\n";
        return 2;
    }
    const QString db = args[0];
    QString error;
    if (upgradeTables) {
        QString detail;
        const Database::FileCheck check = Database::checkFile(db, false, &detail);
        // A Newer file is let through so that upgrade() reads its version and reports it, rather
        // than this generic message.
        if (check != Database::FileCheck::Ok && check != Database::FileCheck::Newer) {
            err << "makedb: " << db << " is not a database of this program that can be read"
                << (detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail)) << "\n";
            return 1;
        }
        Database file(QStringLiteral("makedb"));
        if (!file.open(db)) {
            err << "makedb: cannot open " << db << ": " << file.lastError() << "\n";
            return 1;
        }
        return upgrade(file, err);
    }
    if (!statements.isEmpty()) {
        if (!DatabaseSchema::loadStatements(db, statements, &error)) {
            err << "makedb: " << statements << ": " << error << "\n";
            return 1;
        }
        return 0;
    }
    // An existing file, whatever it holds, is never replaced; with --if-missing the command exits
    // 0 without opening it.
    if (QFileInfo::exists(db)) {
        if (ifMissing)
            return 0;
        err << "makedb: " << db << " already exists; it is never overwritten\n";
        return 1;
    }
    // The result of mkpath is not checked here; if the folder could not be made, createFile
    // reports the failure.
    QDir().mkpath(QFileInfo(db).absolutePath());
    if (!DatabaseSchema::createFile(db, &error)) {
        err << "makedb: " << error << "\n";
        return 1;
    }
    return 0;
}
