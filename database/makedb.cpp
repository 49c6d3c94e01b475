// makedb: makes the installed database file, or the tables of a clinic's server, and
// loads a clinic's licensed item statements into either.
//
//   makedb [--if-missing] DATABASE                 create DATABASE from the schema and seed
//   makedb DATABASE --statements FILE.tsv          load statements (scale<TAB>item<TAB>text)
//   makedb --server SERVER.ini [--if-missing]      create the tables on the server the file names
//   makedb --server SERVER.ini --statements FILE.tsv

#include "data/Database.h"
#include "data/DatabaseSchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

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
    args.remove(at, 2);
    return true;
}

int onServer(const QString& ini, bool ifMissing, const QString& statements, QTextStream& err)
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
    if (!statements.isEmpty()) {
        const QStringList missing = DatabaseSchema::missingColumns(db.connection());
        if (!missing.isEmpty()) {
            err << "makedb: " << server.displayName() << " is not a database of this program (missing: "
                << missing.join(QStringLiteral(", ")) << ")\n";
            return 1;
        }
        if (!DatabaseSchema::loadStatements(db, statements, &error)) {
            err << "makedb: " << statements << ": " << error << "\n";
            return 1;
        }
        return 0;
    }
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
    const bool ifMissing = args.removeAll(QStringLiteral("--if-missing")) > 0;
    QString statements, server;
    if (!takeOption(args, QStringLiteral("--statements"), &statements, err) ||
        !takeOption(args, QStringLiteral("--server"), &server, err))
        return 2;
    if (!server.isEmpty() && args.isEmpty())
        return onServer(server, ifMissing, statements, err);
    if (args.size() != 1 || !server.isEmpty()) {
        err << "usage: makedb [--if-missing] DATABASE\n"
               "       makedb DATABASE --statements FILE.tsv\n"
               "       makedb --server SERVER.ini [--if-missing]\n"
               "       makedb --server SERVER.ini --statements FILE.tsv\n";
        return 2;
    }
    const QString db = args[0];
    QString error;
    if (!statements.isEmpty()) {
        if (!DatabaseSchema::loadStatements(db, statements, &error)) {
            err << "makedb: " << statements << ": " << error << "\n";
            return 1;
        }
        return 0;
    }
    if (QFileInfo::exists(db)) {
        if (ifMissing)
            return 0;
        err << "makedb: " << db << " already exists; it is never overwritten\n";
        return 1;
    }
    QDir().mkpath(QFileInfo(db).absolutePath());
    if (!DatabaseSchema::createFile(db, &error)) {
        err << "makedb: " << error << "\n";
        return 1;
    }
    return 0;
}
