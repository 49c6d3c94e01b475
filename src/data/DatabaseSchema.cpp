#include "DatabaseSchema.h"

#include "Database.h"
#include "Scales.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringDecoder>
#include <QUuid>

namespace {

// A resource that cannot be opened gives an empty string, and so no statements at all for the
// callers that split it.
QString resourceText(const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Splits SQL text into statements at semicolons that end a line outside quotes.
QStringList statements(const QString& sql)
{
    // A semicolon in the middle of a line does not split. "SELECT 1; SELECT 2;" on one line stays
    // one statement, while "INSERT INTO t VALUES ('a;');" ends at its final semicolon because that
    // semicolon lies outside the quotes.
    QStringList out;
    QString current;
    bool inSingle = false, inDouble = false;
    const QStringList lines = sql.split(u'\n');
    for (const QString& line : lines) {
        // A line that starts with -- is dropped only outside quotes, so such a line inside a
        // multi-line string literal is kept.
        if (!inSingle && !inDouble && line.trimmed().startsWith(QLatin1String("--")))
            continue;
        // Each quote character flips the state, so an escaped '' flips it twice and leaves it as
        // it was.
        for (QChar c : line) {
            if (c == u'\'' && !inDouble)
                inSingle = !inSingle;
            else if (c == u'"' && !inSingle)
                inDouble = !inDouble;
        }
        current += line + u'\n';
        if (!inSingle && !inDouble && line.trimmed().endsWith(u';')) {
            out << current.trimmed();
            current.clear();
        }
    }
    // Text after the last semicolon that ends a line still becomes a final statement.
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

// The UUID keeps each temporary connection's name apart from the program's own connection and from
// any other temporary one. name is declared before db, so it is already set when addDatabase uses
// it.
struct Connection
{
    QString name = QStringLiteral("schema-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db;
    ~Connection()
    {
        db.close();
        // The handle is dropped before removeDatabase, so this object no longer holds a copy of
        // the connection being removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
};

bool isServer(const QSqlDatabase& db)
{
    // Only the QPSQL driver counts as the server. Every other driver is treated as the file.
    return db.driverName() == QLatin1String("QPSQL");
}

QString quote(const QSqlDatabase& db, const QString& name)
{
    return db.driver()->escapeIdentifier(name, QSqlDriver::TableName);
}

// The columns of a table as the engine reports them; empty when there is no such table.
// The server folds names that are not quoted to lower case, so it is asked with quotes.
QSqlRecord recordOf(const QSqlDatabase& db, const QString& table)
{
    // SQLite matches table names without regard to case, so the file is asked with the bare name.
    return db.record(isServer(db) ? quote(db, table) : table);
}

// The upgrade steps, in order: step n brings a database of version n - 1 to version n.
// Each is SQL that both engines take as it stands. A step only adds to what is there,
// so that rows written by an older program keep their meaning.
const QList<QStringList>& steps()
{
    // Step n sits at index n - 1, so runSteps may only be asked for versions up to the size of
    // this list. Version 1 has no statements of its own and only gets stamped.
    static const QList<QStringList> list = {
        // 1: the tables as first installed; only the version is recorded.
        {},
    };
    return list;
}

// The server keeps the version in a table of its own; the file in its header.
const QString kVersionTable = QStringLiteral("SchemaVersion");

// On the server the version table is emptied and refilled inside the caller's transaction, so
// readers see either the old version or the new one. On the file the version is written into the
// header. error must not be null.
bool stamp(QSqlDatabase& db, int version, QString* error)
{
    QSqlQuery q(db);
    QStringList sql;
    if (isServer(db)) {
        const QString table = quote(db, kVersionTable);
        sql << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"Version\" INTEGER NOT NULL)").arg(table)
            << QStringLiteral("DELETE FROM %1").arg(table)
            << QStringLiteral("INSERT INTO %1 (\"Version\") VALUES (%2)").arg(table).arg(version);
    } else {
        sql << QStringLiteral("PRAGMA user_version = %1").arg(version);
    }
    for (const QString& statement : std::as_const(sql)) {
        if (!q.exec(statement)) {
            *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

// Runs the steps after from up to and including to, and records to; inside the caller's
// transaction.
bool runSteps(QSqlDatabase& db, int from, int to, QString* error)
{
    // With from 0 and to 1, the loop runs the empty step at index 0 and then stamps 1. With from
    // equal to to, no step runs but the version is still stamped.
    QSqlQuery q(db);
    for (int n = from + 1; n <= to; ++n) {
        for (const QString& statement : steps().at(n - 1)) {
            if (!q.exec(statement)) {
                *error = QStringLiteral("upgrade to version %1: %2").arg(n).arg(q.lastError().text());
                return false;
            }
        }
    }
    // A target of 0 records nothing and succeeds.
    return to == 0 || stamp(db, to, error);
}

// Runs the schema and, with withRows, the seed inside the caller's transaction, then the
// upgrade steps up to the version asked for.
bool runSchema(QSqlDatabase& db, bool withRows, QString* error, int atVersion = DatabaseSchema::kVersion)
{
    // The seed is joined with a newline, so the last schema line and the first seed line never
    // merge into one statement.
    QString sql = resourceText(QStringLiteral(":/database/schema.sql"));
    if (withRows)
        sql += u'\n' + resourceText(QStringLiteral(":/database/seed.sql"));
    QSqlQuery q(db);
    for (const QString& statement : statements(sql)) {
        if (!q.exec(statement)) {
            *error = q.lastError().text() + QStringLiteral(": ") + statement.left(80);
            return false;
        }
    }
    // A fresh schema always starts from version 0, so every step up to atVersion runs.
    return runSteps(db, 0, atVersion, error);
}

} // namespace

// A table that is absent is reported by its name alone, and an absent column as Table.Column.
// Column names match without regard to case on both engines, and table names only on the file.
QStringList DatabaseSchema::missingColumns(const QSqlDatabase& db)
{
    // ("F", 1, 8) gives F1 to F8, and an empty prefix gives the bare numbers, so a scale of 3
    // items needs Code, 1, 2 and 3.
    auto numbered = [](const QString& prefix, int first, int last) {
        QStringList names;
        for (int i = first; i <= last; ++i)
            names << prefix + QString::number(i);
        return names;
    };
    QList<QPair<QString, QStringList>> wanted;
    wanted.append({Tables::IDE, QStringList{QStringLiteral("Code")} + numbered(QStringLiteral("F"), 1, 8) +
                                    QStringList{QStringLiteral("AAS"), QStringLiteral("APS"), QStringLiteral("MACR")}});
    for (const ScaleInfo& s : kScales)
        wanted.append({QLatin1String(s.answerTable), QStringList{QStringLiteral("Code")} + numbered({}, 1, s.items)});
    for (const ScaleInfo& s : kScales)
        wanted.append({QLatin1String(s.itemTable), QStringList{QStringLiteral("Code"), QStringLiteral("1")}});
    wanted.append({Tables::Settings, numbered(QStringLiteral("F"), 1, 9) +
                                         QStringList{QStringLiteral("Code"), QStringLiteral("T3")}});
    wanted.append({Tables::Theme, QStringList{QStringLiteral("TH"), QStringLiteral("Name"), QStringLiteral("Adress")}});

    QStringList missing;
    const QStringList tables = db.tables(QSql::Tables);
    // The server keeps the case of quoted names: there, "ide" is not the table IDE.
    const Qt::CaseSensitivity tableCase = isServer(db) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (const auto& [table, columns] : std::as_const(wanted)) {
        QString stored;
        // On the file, if several stored names match without regard to case, the last one is used.
        for (const QString& t : tables)
            if (t.compare(table, tableCase) == 0)
                stored = t;
        if (stored.isEmpty()) {
            missing << table;
            continue;
        }
        const QSqlRecord record = recordOf(db, stored);
        QStringList have;
        for (int i = 0; i < record.count(); ++i)
            have << record.fieldName(i);
        for (const QString& column : columns)
            if (!have.contains(column, Qt::CaseInsensitive))
                missing << table + u'.' + column;
    }
    return missing;
}

// The primary key must be exactly one column named Code. A composite key or no key at all reports
// the table. Settings and Theme are not checked here.
QStringList DatabaseSchema::missingKeys(const QSqlDatabase& db)
{
    QStringList keyed{Tables::IDE};
    for (const ScaleInfo& s : kScales)
        keyed << QLatin1String(s.answerTable);
    for (const ScaleInfo& s : kScales)
        keyed << QLatin1String(s.itemTable);
    QStringList missing;
    for (const QString& table : std::as_const(keyed)) {
        const QSqlIndex key = db.primaryIndex(isServer(db) ? quote(db, table) : table);
        if (key.count() != 1 || key.fieldName(0).compare(QLatin1String("Code"), Qt::CaseInsensitive) != 0)
            missing << table;
    }
    return missing;
}

// A query that fails, for instance on a table that does not exist, reports that table and stops at
// once, so Theme is not looked at when Settings fails.
QStringList DatabaseSchema::tablesWithoutTheirRow(const QSqlDatabase& db, QSqlError* error)
{
    QStringList empty;
    for (const QString& table : {Tables::Settings, Tables::Theme}) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quote(db, table)))) {
            if (error)
                *error = q.lastError();
            return empty << table;
        }
        if (!q.next())
            empty << table;
    }
    return empty;
}

// Only the seed's INSERT statements that begin with exactly INSERT INTO "Table" are run, so the
// seed must quote table names in that form with the same case. The closing quote keeps one table's
// name from matching a longer one. The statements run in the caller's transaction, if it has one.
bool DatabaseSchema::addInstalledRows(const QSqlDatabase& db, const QStringList& tables, QString* error)
{
    // The rows as the seed installs them: one definition of the defaults.
    QSqlDatabase target = db;
    QSqlQuery q(target);
    for (const QString& statement : statements(resourceText(QStringLiteral(":/database/seed.sql")))) {
        for (const QString& table : tables) {
            if (!statement.startsWith(QStringLiteral("INSERT INTO \"%1\"").arg(table)))
                continue;
            if (!q.exec(statement)) {
                *error = q.lastError().text();
                return false;
            }
        }
    }
    return true;
}

bool DatabaseSchema::createFile(const QString& path, QString* error, bool withRows, int atVersion)
{
    // An existing file is never overwritten, even an empty one.
    if (QFileInfo::exists(path)) {
        *error = QStringLiteral("%1 already exists").arg(path);
        return false;
    }
    bool ok = true;
    {
        Connection c;
        c.db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), c.name);
        c.db.setDatabaseName(path);
        if (!c.db.open()) {
            *error = c.db.lastError().text();
            return false;
        }
        QSqlQuery(c.db).exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        c.db.transaction();
        ok = runSchema(c.db, withRows, error, atVersion);
        if (ok && !c.db.commit()) {
            *error = c.db.lastError().text();
            ok = false;
        }
        if (!ok)
            c.db.rollback();
    }
    // On any failure after the open, the half-made file is deleted, so no partial database is left
    // at the path.
    if (!ok)
        QFile::remove(path);
    return ok;
}

// An empty record means the table does not exist, since a table always has at least one column.
int DatabaseSchema::ourTablesIn(const QSqlDatabase& db)
{
    int n = 0;
    for (const QString& t : Tables::all())
        if (!recordOf(db, t).isEmpty())
            ++n;
    return n;
}

// Refuses a server that holds even one of the program's tables. The schema runs on the same
// connection inside Database's own begin and commit, so the Database object knows a transaction is
// open.
bool DatabaseSchema::createOnServer(Database& db, QString* error, int atVersion)
{
    QSqlDatabase c = db.connection();
    if (ourTablesIn(c) > 0) {
        *error = QStringLiteral("%1 already holds tables of this program; they are never overwritten")
                     .arg(db.displayName());
        return false;
    }
    if (!db.begin()) {
        *error = db.lastError();
        return false;
    }
    if (!runSchema(c, true, error, atVersion)) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        *error = db.lastError();
        return false;
    }
    return true;
}

int DatabaseSchema::upgradeSteps()
{
    return int(steps().size());
}

// Returns -1 on a read error. A SchemaVersion table with no rows gives max() as NULL, which reads
// as 0, the same as a server with no such table. A new SQLite file also reads 0.
int DatabaseSchema::version(const QSqlDatabase& db, QString* error)
{
    QSqlQuery q(db);
    if (isServer(db)) {
        // A server made before versions were kept has no table for it: version 0.
        if (recordOf(db, kVersionTable).isEmpty())
            return 0;
        if (!q.exec(QStringLiteral("SELECT max(\"Version\") FROM %1").arg(quote(db, kVersionTable))) || !q.next()) {
            if (error)
                *error = q.lastError().text();
            return -1;
        }
        return q.value(0).toInt();
    }
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        if (error)
            *error = q.lastError().text();
        return -1;
    }
    return q.value(0).toInt();
}

// The isFile test runs before the open, so a missing path or a folder is reported as "file not
// found", and the read-only open never tries to create anything.
int DatabaseSchema::fileVersion(const QString& path, QString* error)
{
    Connection c;
    c.db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), c.name);
    c.db.setDatabaseName(path);
    c.db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!QFileInfo(path).isFile() || !c.db.open()) {
        if (error)
            *error = QFileInfo(path).isFile() ? c.db.lastError().text() : QStringLiteral("file not found");
        return -1;
    }
    return version(c.db, error);
}

// The first read lets a database already at kVersion skip the transaction. The version is read
// again inside the transaction and the steps start from that second reading.
bool DatabaseSchema::upgrade(Database& db, QString* error)
{
    QSqlDatabase c = db.connection();
    int from = version(c, error);
    if (from < 0)
        return false;
    if (from == kVersion)
        return true;
    if (!db.begin()) {
        *error = db.lastError();
        return false;
    }
    // Read again inside the transaction, which holds off another upgrade of the same
    // database (the file's write lock; a lock of the transaction on the server).
    if (db.isServer())
        QSqlQuery(c).exec(QStringLiteral("SELECT pg_advisory_xact_lock(7301)"));
    from = version(c, error);
    bool ok = from >= 0;
    // Suppose the program is at version 1 and the database reads 3. That is refused, and the
    // rollback leaves the database untouched.
    if (ok && from > kVersion) {
        *error = QStringLiteral("the database is of version %1, newer than this program's version %2")
                     .arg(from).arg(kVersion);
        ok = false;
    }
    ok = ok && runSteps(c, from, kVersion, error);
    if (!ok) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        *error = db.lastError();
        return false;
    }
    return true;
}

bool DatabaseSchema::upgradeFile(const QString& path, QString* error)
{
    // The unique name keeps this connection apart from the program's main one, which may be open
    // at the same time.
    Database db(QStringLiteral("upgrade-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!db.open(path)) {
        *error = db.lastError();
        return false;
    }
    return upgrade(db, error);
}

const QHash<QString, QStringList>& DatabaseSchema::columns()
{
    // Read from the schema made in memory, so that the columns have one definition.
    static const QHash<QString, QStringList> byTable = [] {
        QHash<QString, QStringList> out;
        Connection c;
        c.db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), c.name);
        c.db.setDatabaseName(QStringLiteral(":memory:"));
        QString error;
        if (c.db.open() && runSchema(c.db, false, &error)) {
            for (const QString& t : Tables::all()) {
                const QSqlRecord r = c.db.record(t);
                QStringList names;
                for (int i = 0; i < r.count(); ++i)
                    names << r.fieldName(i);
                out.insert(t, names);
            }
        }
        return out;
    }();
    return byTable;
}

// For each table in Tables::all(), copies only the columns present in both tables, in the target's
// order. Target columns missing from the source take their defaults. Rows are written as multi-row
// INSERTs of up to 100 rows each, so 250 rows make batches of 100, 100 and 50. There is no
// transaction here, so any grouping comes from the caller.
bool DatabaseSchema::copyRows(const QSqlDatabase& from, const QSqlDatabase& to,
                              const std::function<bool()>& beforeBatch, QString* error)
{
    constexpr int kRowsPerStatement = 100;
    QSqlDriver* out = to.driver();
    for (const QString& table : Tables::all()) {
        const QSqlRecord source = recordOf(from, table);
        const QSqlRecord target = recordOf(to, table);
        if (source.isEmpty() || target.isEmpty()) {
            *error = QStringLiteral("table %1 missing").arg(table);
            return false;
        }
        QStringList read, written;
        for (int i = 0; i < target.count(); ++i) {
            const int s = source.indexOf(target.fieldName(i));
            if (s < 0)
                continue;
            read << quote(from, source.fieldName(s));
            written << quote(to, target.fieldName(i));
        }
        QSqlQuery select(from);
        select.setForwardOnly(true);
        if (!select.exec(QStringLiteral("SELECT %1 FROM %2").arg(read.join(u','), quote(from, table)))) {
            *error = select.lastError().text();
            return false;
        }
        const QString head =
            QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(quote(to, table), written.join(u','));
        QSqlQuery insert(to);
        QStringList rows;
        auto flush = [&] {
            if (rows.isEmpty())
                return true;
            // beforeBatch is asked before every batch, never for a table without rows, and a false
            // answer stops the copy with an error.
            if (beforeBatch && !beforeBatch()) {
                *error = QStringLiteral("The copy was stopped");
                return false;
            }
            // The values are written out by the receiving engine's own quoting.
            if (!insert.exec(head + rows.join(u','))) {
                *error = insert.lastError().text();
                return false;
            }
            rows.clear();
            return true;
        };
        // The field is typed as text, so every value, numbers included, is written as a string
        // literal quoted by the receiving driver. A null value keeps the text type and is written
        // as NULL.
        QSqlField field(QStringLiteral("v"), QMetaType(QMetaType::QString));
        while (select.next()) {
            QStringList values;
            for (int i = 0; i < read.size(); ++i) {
                const QVariant v = select.value(i);
                field.setValue(v.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(v.toString()));
                values << out->formatValue(field);
            }
            rows << u'(' + values.join(u',') + u')';
            if (rows.size() >= kRowsPerStatement && !flush())
                return false;
        }
        // A read error ends next() early, and this check keeps a cut-off read from passing as the
        // end of the table.
        if (select.lastError().isValid()) {
            *error = select.lastError().text();
            return false;
        }
        if (!flush())
            return false;
    }
    return true;
}

bool DatabaseSchema::loadStatements(const QString& dbPath, const QString& tsvPath, QString* error)
{
    QString why;
    // Only the structure is checked here, not the integrity of the whole file.
    if (Database::checkFile(dbPath, false, &why) != Database::FileCheck::Ok) {
        // The statements file is read first, so that its faults are named before the database's.
        QFile probe(tsvPath);
        if (!probe.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: %2").arg(tsvPath, probe.errorString());
            return false;
        }
        *error = QStringLiteral("%1 is not a whole database of this program%2")
                     .arg(dbPath, why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
        return false;
    }
    Database db(QStringLiteral("statements-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!db.open(dbPath)) {
        *error = db.lastError();
        return false;
    }
    return loadStatements(db, tsvPath, error);
}

// The whole file is checked before anything is written. Each line must be valid UTF-8 with three
// tab-separated columns: a scale named by its item table or its name, an item number from 1 to the
// scale's count, and a text that is not empty. Each scale must be either absent or complete. All
// items are then written in one transaction.
bool DatabaseSchema::loadStatements(Database& db, const QString& tsvPath, QString* error)
{
    QFile file(tsvPath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(tsvPath, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    const QList<QByteArray> rawLines = bytes.split('\n');

    struct Item
    {
        const ScaleInfo* scale;
        int number;
        QString text;
    };
    QList<Item> items;
    QHash<int, QHash<int, int>> seen; // scale -> item number -> line
    QHash<int, int> lastLine;
    for (qsizetype i = 0; i < rawLines.size(); ++i) {
        const int lineNo = int(i) + 1;
        QByteArray raw = rawLines[i];
        if (raw.endsWith('\r'))
            raw.chop(1);
        // These are the UTF-8 byte order mark, removed from the first line only.
        if (lineNo == 1 && raw.startsWith("\xEF\xBB\xBF"))
            raw.remove(0, 3);
        // A fresh stateless decoder for each line means hasError reports on this line alone, and a
        // bad byte never affects the next line.
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = decode(raw);
        if (decode.hasError()) {
            *error = QStringLiteral("line %1: not valid UTF-8 text").arg(lineNo);
            return false;
        }
        if (line.trimmed().isEmpty())
            continue;
        const QStringList cols = line.split(u'\t');
        // A statement that itself contains a tab splits into more than three columns and is
        // refused.
        if (cols.size() != 3) {
            *error = QStringLiteral("line %1: expected three tab-separated columns (scale, item, statement)").arg(lineNo);
            return false;
        }
        // The name is upper-cased before the comparison, so it matches only scale names stored in
        // upper case. If two scales match, the last one wins.
        const QString scaleName = cols[0].trimmed().toUpper();
        const ScaleInfo* scale = nullptr;
        for (const ScaleInfo& s : kScales)
            if (scaleName == QLatin1String(s.itemTable) || scaleName == QLatin1String(s.name))
                scale = &s;
        if (!scale) {
            *error = QStringLiteral("line %1: unknown scale \"%2\"").arg(lineNo).arg(cols[0]);
            return false;
        }
        bool ok = false;
        const int number = cols[1].trimmed().toInt(&ok);
        if (!ok || number < 1 || number > scale->items) {
            *error = QStringLiteral("line %1: unknown item number \"%2\" for %3 (1 to %4)")
                         .arg(lineNo).arg(cols[1], QLatin1String(scale->name)).arg(scale->items);
            return false;
        }
        if (seen[scale->number].contains(number)) {
            *error = QStringLiteral("line %1: item %2 of %3 is given twice (first on line %4)")
                         .arg(lineNo).arg(number).arg(QLatin1String(scale->name)).arg(seen[scale->number][number]);
            return false;
        }
        if (cols[2].trimmed().isEmpty()) {
            *error = QStringLiteral("line %1: empty statement").arg(lineNo);
            return false;
        }
        seen[scale->number][number] = lineNo;
        lastLine[scale->number] = lineNo;
        items.push_back({scale, number, cols[2].trimmed()});
    }
    if (items.isEmpty()) {
        *error = QStringLiteral("%1 holds no statements").arg(tsvPath);
        return false;
    }
    for (const ScaleInfo& s : kScales) {
        const auto count = seen.value(s.number).size();
        // Suppose a scale has 10 items and the file gives 7 of them: that is refused, naming the
        // scale's last line. A scale the file never names keeps its stored texts.
        if (count != 0 && count != s.items) {
            *error = QStringLiteral("line %1: %2 has %3 statements, it needs %4")
                         .arg(lastLine[s.number]).arg(QLatin1String(s.name)).arg(count).arg(s.items);
            return false;
        }
    }

    if (!db.begin()) {
        *error = db.lastError();
        return false;
    }
    QSqlQuery q(db.connection());
    for (const Item& item : std::as_const(items)) {
        const QString table = db.quoted(QLatin1String(item.scale->itemTable));
        // An existing item row takes the new text; a missing one is added.
        q.prepare(QStringLiteral("UPDATE %1 SET \"1\" = ? WHERE \"Code\" = ?").arg(table));
        q.addBindValue(item.text);
        q.addBindValue(QString::number(item.number));
        bool ok = q.exec();
        // An UPDATE that found no row with that Code reports 0 rows, so the item is inserted
        // instead. This makes the load add missing rows and overwrite existing ones.
        if (ok && q.numRowsAffected() == 0) {
            q.prepare(QStringLiteral("INSERT INTO %1 (\"Code\", \"1\") VALUES (?, ?)").arg(table));
            q.addBindValue(QString::number(item.number));
            q.addBindValue(item.text);
            ok = q.exec();
        }
        if (!ok) {
            *error = q.lastError().text();
            // The query is finished before the rollback, so no statement is still active on the
            // connection when the transaction ends.
            q.finish();
            db.rollback();
            return false;
        }
    }
    q.finish();
    if (!db.commit()) {
        *error = db.lastError();
        return false;
    }
    return true;
}
