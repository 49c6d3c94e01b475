#include "View.h"

#include "Database.h"
#include "PagedTableModel.h"
#include "SubjectCode.h"
#include "TextNumber.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>

#include <algorithm>

namespace {

// Every value that reaches the table through the model, typed into a bound field or set
// by the program, loses its control characters on the way in.
class StoringModel : public QSqlTableModel
{
public:
    using QSqlTableModel::QSqlTableModel;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role == Qt::EditRole && value.typeId() == QMetaType::QString) {
            const QString text = value.toString();
            const QString clean = View::storable(text);
            if (clean.size() != text.size())
                return QSqlTableModel::setData(index, clean, role);
        }
        return QSqlTableModel::setData(index, value, role);
    }
};

// A table model whose updates are optimistic: a row is stored only while it is still as
// the view read it. Another connection (a second workstation, or another window) that
// changed or deleted the row since then makes the update touch nothing, and the view
// reports it instead of writing over the other's change.
class LockingTableModel : public StoringModel
{
public:
    using StoringModel::StoringModel;
    bool conflict = false;

    // The row as the model read it from the database, whatever was edited since.
    QSqlRecord storedRecord(int row) const
    {
        QSqlQuery read = query();
        return read.seek(row) ? read.record() : QSqlRecord();
    }

protected:
    bool updateRowInTable(int row, const QSqlRecord& values) override
    {
        QSqlDatabase db = database();
        QSqlDriver* driver = db.driver();
        auto name = [driver](const QString& n) { return driver->escapeIdentifier(n, QSqlDriver::FieldName); };
        // The row as read, not as edited.
        const QSqlRecord before = storedRecord(row);
        if (before.isEmpty()) {
            setLastError(QSqlError(QStringLiteral("the row as read is not known"), QString(), QSqlError::UnknownError));
            return false;
        }
        // Values written into the statement by the driver's own quoting, and the statement
        // run at once: never prepared on the server, where a statement prepared on a
        // connection that was lost is gone from the new one.
        auto literal = [driver](const QSqlField& field) { return driver->formatValue(field); };
        QStringList sets, where;
        for (int i = 0; i < values.count(); ++i) {
            if (!values.isGenerated(i))
                continue;
            sets << name(values.fieldName(i)) + QStringLiteral(" = ") + literal(values.field(i));
        }
        if (sets.isEmpty())
            return true;
        for (int i = 0; i < before.count(); ++i) {
            if (before.isNull(i))
                where << name(before.fieldName(i)) + QStringLiteral(" IS NULL");
            else
                where << name(before.fieldName(i)) + QStringLiteral(" = ") + literal(before.field(i));
        }
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                        .arg(driver->escapeIdentifier(tableName(), QSqlDriver::TableName), sets.join(QStringLiteral(", ")),
                             where.join(QStringLiteral(" AND "))))) {
            setLastError(q.lastError());
            return false;
        }
        if (q.numRowsAffected() != 1) {
            // Already as this view wants it (an update whose answer was lost with the
            // connection and that went through): stored, and not stored again.
            QSqlRecord wanted = before;
            for (int i = 0; i < values.count(); ++i)
                if (values.isGenerated(i))
                    wanted.setValue(values.fieldName(i), values.value(i));
            if (rowExists(wanted, false))
                return true;
            conflict = true;
            // Only a row with a key can be told gone rather than changed.
            removed = !primaryKey().isEmpty() && !rowExists(before, true);
            setLastError(QSqlError(View::conflictMessage(), QString(), QSqlError::TransactionError));
            return false;
        }
        return true;
    }

    // Statements made afresh each time and never prepared on the server: a statement
    // prepared on a connection that was lost would not exist on the new one.
    bool insertRowIntoTable(const QSqlRecord& values) override
    {
        QSqlDatabase db = database();
        const QString sql = db.driver()->sqlStatement(QSqlDriver::InsertStatement, tableName(), values, false);
        if (sql.isEmpty())
            return true;
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            setLastError(q.lastError());
            return false;
        }
        return true;
    }

    bool deleteRowFromTable(int row) override
    {
        const QSqlRecord before = storedRecord(row);
        if (before.isEmpty()) {
            setLastError(QSqlError(QStringLiteral("the row as read is not known"), QString(), QSqlError::UnknownError));
            return false;
        }
        QSqlDatabase db = database();
        QSqlDriver* driver = db.driver();
        QSqlRecord key = primaryKeyOf(before);
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("DELETE FROM %1 %2")
                        .arg(driver->escapeIdentifier(tableName(), QSqlDriver::TableName),
                             driver->sqlStatement(QSqlDriver::WhereStatement, tableName(), key, false)))) {
            setLastError(q.lastError());
            return false;
        }
        return true;
    }

public:
    bool removed = false;

    // The key columns of a row as read (the whole row when the table has no key).
    QSqlRecord primaryKeyOf(const QSqlRecord& row) const
    {
        const QSqlIndex index = primaryKey();
        if (index.isEmpty())
            return row;
        QSqlRecord key;
        for (int k = 0; k < index.count(); ++k)
            key.append(row.field(index.fieldName(k)));
        return key;
    }

    // Whether a row with these values (only its key, with keyOnly) is stored now.
    bool rowExists(const QSqlRecord& row, bool keyOnly) const
    {
        QSqlDatabase db = database();
        QSqlDriver* driver = db.driver();
        const QSqlRecord match = keyOnly ? primaryKeyOf(row) : row;
        QSqlQuery q(db);
        const QString sql = QStringLiteral("SELECT 1 FROM %1 %2")
                                .arg(driver->escapeIdentifier(tableName(), QSqlDriver::TableName),
                                     driver->sqlStatement(QSqlDriver::WhereStatement, tableName(), match, false));
        // When the answer cannot be had, the row is taken as there (the safe side).
        return !q.exec(sql) || q.next();
    }
};

} // namespace

QString View::storable(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.category() != QChar::Other_Control)
            out += c;
    return out;
}

QString View::conflictMessage()
{
    return QStringLiteral("این اطلاعات پس از خوانده شدن، در جای دیگری (ایستگاه کاری یا پنجره‌ای دیگر) تغییر کرده یا "
                          "حذف شده است؛ تغییر شما ذخیره نشد تا تغییر آن‌جا از دست نرود.\nمقادیر شما در پنجره مانده و "
                          "بقیه از نو خوانده شد؛ برای ثبت، دوباره ذخیره کنید.");
}

View::View(Database& db, const QString& table, QObject* parent)
    : QObject(parent), m_db(db), m_table(table), m_model(new LockingTableModel(this, db.connection()))
{
    m_model->setTable(db.modelTableName(table));
    m_model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    m_columns = m_model->record();
}

View::~View() = default;

bool View::fail(const QString& error, Database::Failure kind)
{
    // The message names the cause; the engine's own text follows on a line of its own.
    m_lastDetail = error;
    m_lastError = kind == Database::Failure::Changed ? conflictMessage() : m_db.describe(kind, error);
    m_lastFailure = kind;
    m_db.noteFailure(kind, m_lastError);
    return false;
}

bool View::failWith(const QSqlError& error, const QString& fallback)
{
    Database::Failure kind = m_db.classify(error);
    if (kind == Database::Failure::None)
        kind = Database::Failure::Other;
    const QString text = error.text().trimmed();
    if (!m_db.isServer()) {
        // A cause of the file that the data layer can name (damaged, in use, a full disk...).
        const QString named = Database::errorText(error, m_db.connection());
        if (named != error.text()) {
            m_lastDetail = text;
            m_lastError = named;
            m_lastFailure = kind;
            m_db.noteFailure(kind, named);
            return false;
        }
    }
    return fail(text.isEmpty() ? fallback : text, kind);
}

int View::section(const QString& column) const
{
    // Column names match without regard to case. The columns as the table had them when
    // the view was made: the model forgets them for a while when a reading fails.
    return m_columns.indexOf(column);
}

void View::flushEditors() const
{
    emit const_cast<View*>(this)->aboutToUse();
}

void View::setCurrent(int row)
{
    m_current = row >= 0 && row < m_model->rowCount() ? row : -1;
    emit currentRowChanged();
}

void View::holdEager(bool hold) const
{
    m_eagerHolders += hold ? 1 : -1;
    // Letting go reads nothing: the fields of a closing panel let go one by one.
    if (hold && m_eagerHolders > 0)
        ensureRead();
}

void View::ensureRead() const
{
    if (m_unread)
        const_cast<View*>(this)->readOwnRows();
}

QAbstractItemModel* View::gridModel()
{
    if (m_pages)
        return m_pages;
    const QSqlIndex key = m_model->primaryKey();
    if (!m_db.isServer() || key.count() != 1)
        return model();
    m_pages = new PagedTableModel(m_db, m_table, m_columns, key.fieldName(0), this);
    m_pages->setCondition(m_filter);
    return m_pages;
}

QSqlTableModel* View::model() const
{
    if (m_eagerHolders == 0)
        holdEager(true); // a grid or report keeps the model for good
    return m_model;
}

bool View::select()
{
    if (m_pages) {
        // The grid reads its first page; the view's own rows wait until they are used.
        m_unread = true;
        const bool ok = m_pages->setCondition(m_filter);
        setCurrent(0);
        return ok ? true : failWith(m_pages->sqlError(), QStringLiteral("the rows were not read"));
    }
    return readOwnRows();
}

bool View::readOwnRows()
{
    if (!m_db.ensureConnected())
        return fail(m_db.lastError(), m_db.lastFailure());
    if (selectOnce())
        return true;
    const QSqlError error = m_model->lastError();
    // A read is always safe to run again on a new connection.
    if (!m_db.inTransaction() && m_db.recover(error)) {
        restoreModel();
        if (selectOnce())
            return true;
    }
    return failWith(error, QStringLiteral("the rows were not read"));
}

void View::restoreModel()
{
    // A table model whose reading failed forgets the table's columns (it asks the
    // connection for them at that moment); on the new connection it learns them again,
    // with its sort, its headings and the view's filter.
    if (!m_model->record().isEmpty())
        return;
    QList<QVariant> headings;
    for (int c = 0; c < m_columns.count(); ++c)
        headings << m_model->headerData(c, Qt::Horizontal, Qt::EditRole);
    m_model->setTable(m_db.modelTableName(m_table));
    m_model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    if (m_sortColumn >= 0)
        m_model->setSort(m_sortColumn, Qt::AscendingOrder);
    for (int c = 0; c < headings.size(); ++c)
        if (headings[c].isValid() && headings[c].toString() != m_columns.fieldName(c))
            m_model->setHeaderData(c, Qt::Horizontal, headings[c]);
}

bool View::selectOnce()
{
    m_unread = false;
    m_newRowsOnly = false;
    m_lastError.clear();
    m_lastFailure = Database::Failure::None;
    bool ok;
    // The model reads itself again whenever its filter changes while it holds rows; the
    // filter is handed over here, when the rows are really wanted, and read only once.
    if (m_model->filter() != m_filter && m_model->query().isActive()) {
        m_model->setFilter(m_filter);
        ok = !m_model->lastError().isValid();
    } else {
        if (m_model->filter() != m_filter)
            m_model->setFilter(m_filter);
        ok = m_model->select();
    }
    setCurrent(0);
    return ok;
}

bool View::open()
{
    m_filter.clear();
    m_newRowsOnly = false;
    if (m_eagerHolders > 0 || m_pages)
        return select();
    m_current = 0;
    m_unread = true;
    return true;
}

bool View::isEmpty() const
{
    if (!m_unread && (m_model->rowCount() > 0 || !m_model->canFetchMore()))
        return m_model->rowCount() == 0;
    QSqlQuery q(m_db.connection());
    QString sql = QStringLiteral("SELECT 1 FROM %1")
                      .arg(m_db.connection().driver()->escapeIdentifier(m_table, QSqlDriver::TableName));
    if (!m_filter.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_filter;
    if (!q.exec(sql + QStringLiteral(" LIMIT 1")) &&
        (m_db.inTransaction() || !m_db.recover(q.lastError()) || !q.exec(sql + QStringLiteral(" LIMIT 1"))))
        return rowCount() == 0;
    return !q.next();
}

int View::rowsInFile() const
{
    QSqlQuery q(m_db.connection());
    QString sql = QStringLiteral("SELECT COUNT(*) FROM %1")
                      .arg(m_db.connection().driver()->escapeIdentifier(m_table, QSqlDriver::TableName));
    if (!m_filter.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_filter;
    if (!q.exec(sql) && (m_db.inTransaction() || !m_db.recover(q.lastError()) || !q.exec(sql)))
        return -1;
    if (!q.next())
        return -1;
    return q.value(0).toInt();
}

int View::rowCount() const
{
    ensureRead();
    // Without more rows to fetch the model knows its count; otherwise the file is asked,
    // so that a large table is never read whole just to be counted.
    if (!m_newRowsOnly && !m_model->canFetchMore())
        return m_model->rowCount();
    const int stored = rowsInFile();
    if (stored < 0)
        return m_model->rowCount();
    int pendingInserts = 0;
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (m_model->headerData(r, Qt::Vertical).toString() == QLatin1String("*"))
            ++pendingInserts;
    return stored + pendingInserts;
}

bool View::hasCurrent() const
{
    ensureRead();
    return m_current >= 0 && m_current < m_model->rowCount();
}

int View::currentRow() const
{
    ensureRead();
    return hasCurrent() ? m_current : -1;
}

bool View::setCurrentRow(int row)
{
    ensureRead();
    if (row < 0 || row >= m_model->rowCount())
        return false;
    flushEditors();
    setCurrent(row);
    return true;
}

bool View::filter(const QString& column, const QString& value)
{
    const int s = section(column);
    if (s < 0)
        return fail(QStringLiteral("no column %1 in %2").arg(column, m_table));
    flushEditors();
    QSqlDriver* driver = m_db.connection().driver();
    QSqlField field(m_columns.fieldName(s), QMetaType(QMetaType::QString));
    // Stored values hold no control characters; a filter value is cleaned the same way,
    // so a pasted value finds what was stored from it, and the driver quotes it.
    field.setValue(storable(value));
    const QString name = driver->escapeIdentifier(field.name(), QSqlDriver::FieldName);
    // An empty value and no value are the same thing on screen.
    m_filter = storable(value).isEmpty() ? QStringLiteral("(%1 = '' OR %1 IS NULL)").arg(name)
                               : QStringLiteral("%1 = %2").arg(name, driver->formatValue(field));
    return select();
}

QString View::storedCode(const QString& code) const
{
    if (!m_db.ensureConnected())
        return {};
    return SubjectCode::storedCode(m_db, m_table, code, SubjectCode::Search::Thorough);
}

bool View::filterCode(const QString& code)
{
    const QString stored = storedCode(code);
    return filter(QStringLiteral("Code"), stored.isEmpty() ? code : stored);
}

bool View::sort(const QString& column)
{
    const int s = section(column);
    if (s < 0)
        return fail(QStringLiteral("no column %1 in %2").arg(column, m_table));
    m_sortColumn = s;
    m_model->setSort(s, Qt::AscendingOrder);
    return select();
}

bool View::addRow()
{
    if (m_unread && m_eagerHolders == 0) {
        // A filter that matches nothing: the model holds the new row alone.
        m_unread = false;
        m_newRowsOnly = true;
        const bool active = m_model->query().isActive();
        m_model->setFilter(QStringLiteral("0 = 1"));
        if (!active)
            m_model->select();
    } else {
        ensureRead();
    }
    flushEditors();
    const int row = m_model->rowCount();
    if (!m_model->insertRow(row))
        return failWith(m_model->lastError(), QStringLiteral("no row was added"));
    setCurrent(row);
    return true;
}

bool View::setColumn(const QString& column, const QVariant& value)
{
    const int s = section(column);
    if (s < 0)
        return fail(QStringLiteral("no column %1 in %2").arg(column, m_table));
    ensureRead();
    if (!hasCurrent())
        return fail(QStringLiteral("no current row in %1").arg(m_table));
    flushEditors();
    if (!m_model->setData(m_model->index(m_current, s), value))
        return failWith(m_model->lastError(), QStringLiteral("the value was not set"));
    emit currentRowChanged();
    return true;
}

QVariant View::value(const QString& column) const
{
    ensureRead();
    const int s = section(column);
    if (s < 0 || !hasCurrent())
        return {};
    flushEditors();
    return m_model->data(m_model->index(m_current, s), Qt::EditRole);
}

QString View::text(const QString& column) const
{
    return value(column).toString();
}

bool View::hasPendingChanges() const
{
    ensureRead();
    return m_model->isDirty();
}

int View::pendingChangeCount() const
{
    if (m_unread)
        return 0;
    int count = 0;
    for (int r = 0; r < m_model->rowCount(); ++r)
        for (int c = 0; c < m_model->columnCount(); ++c)
            if (m_model->isDirty(m_model->index(r, c)))
                ++count;
    return count;
}

bool View::commit()
{
    ensureRead();
    m_lastError.clear();
    m_lastDetail.clear();
    m_lastFailure = Database::Failure::None;
    flushEditors();
    const int row = m_current;
    auto* model = static_cast<LockingTableModel*>(m_model);
    // Nothing changed: nothing to store, and nothing to ask of the database.
    if (!m_model->isDirty() && !m_newRowsOnly)
        return true;
    if (!m_db.ensureConnected())
        return fail(m_db.lastError(), m_db.lastFailure());
    for (int attempt = 0;; ++attempt) {
        model->conflict = false;
        model->removed = false;
        if (m_model->submitAll())
            break;
        const QSqlError sqlError = m_model->lastError();
        if (model->conflict) {
            rebaseOnStoredRows();
            return fail(QString(), model->removed ? Database::Failure::Removed : Database::Failure::Changed);
        }
        // A lost connection outside a transaction: the changes are still in the view, so
        // they are stored on the new connection; an update whose answer was lost is
        // found already stored, and an added row already there is the duplicate it is.
        if (attempt == 0 && !m_db.inTransaction() && m_db.recover(sqlError))
            continue;
        return failWith(sqlError, QStringLiteral("the row was not stored"));
    }
    if (m_newRowsOnly) {
        // The model read nothing back; the view is read on its next use.
        m_newRowsOnly = false;
        m_unread = true;
        m_current = 0;
        return true;
    }
    // A successful submit reads the table again; the same row stays current.
    setCurrent(row >= 0 && row < m_model->rowCount() ? row : 0);
    return true;
}

void View::rebaseOnStoredRows()
{
    // What this view changed is kept and laid over the rows as they are stored now, so
    // that the window keeps the operator's values and a second commit stores them over
    // what the other side wrote, knowingly.
    struct Edited
    {
        QSqlRecord key;
        int row;
        QList<QPair<int, QVariant>> cells;
    };
    QList<Edited> edited;
    const QSqlIndex primary = m_model->primaryKey();
    const int columns = m_model->columnCount();
    for (int r = 0; r < m_model->rowCount(); ++r) {
        Edited e{{}, r, {}};
        for (int c = 0; c < columns; ++c) {
            const QModelIndex index = m_model->index(r, c);
            if (m_model->isDirty(index))
                e.cells.append({c, m_model->data(index, Qt::EditRole)});
        }
        if (e.cells.isEmpty() || m_model->headerData(r, Qt::Vertical).toString() == QLatin1String("*"))
            continue;
        const QSqlRecord read = static_cast<LockingTableModel*>(m_model)->storedRecord(r);
        for (int k = 0; k < primary.count(); ++k)
            e.key.append(read.field(primary.fieldName(k)));
        edited.append(e);
    }
    const int current = m_current;
    m_model->select();
    int newCurrent = -1;
    for (const Edited& e : std::as_const(edited)) {
        int at = e.key.isEmpty() ? e.row : -1;
        for (int r = 0; at < 0 && r < m_model->rowCount(); ++r) {
            const QSqlRecord read = m_model->record(r);
            bool same = true;
            for (int k = 0; k < e.key.count() && same; ++k)
                same = read.value(e.key.fieldName(k)) == e.key.value(k);
            if (same)
                at = r;
        }
        if (at < 0 || at >= m_model->rowCount())
            continue; // deleted on the other side: nothing to lay the changes over
        for (const auto& cell : e.cells)
            m_model->setData(m_model->index(at, cell.first), cell.second);
        if (e.row == current)
            newCurrent = at;
    }
    setCurrent(newCurrent >= 0 ? newCurrent : (current < m_model->rowCount() ? current : 0));
}

bool View::deleteRow()
{
    ensureRead();
    if (!hasCurrent())
        return fail(QStringLiteral("no current row in %1").arg(m_table));
    flushEditors();
    if (!m_db.ensureConnected())
        return fail(m_db.lastError(), m_db.lastFailure());
    if (!m_model->removeRow(m_current)) {
        const QSqlError error = m_model->lastError();
        m_model->revertAll();
        return failWith(error, QStringLiteral("the row was not deleted"));
    }
    for (int attempt = 0;; ++attempt) {
        if (m_model->submitAll())
            break;
        const QSqlError error = m_model->lastError();
        // Deleting a row again that is already gone deletes nothing: safe to repeat.
        if (attempt == 0 && !m_db.inTransaction() && m_db.recover(error))
            continue;
        m_model->revertAll();
        return failWith(error, QStringLiteral("the row was not deleted"));
    }
    setCurrent(0);
    return true;
}

bool View::refresh()
{
    if (!m_unread)
        m_model->revertAll();
    return open();
}
