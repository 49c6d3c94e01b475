#include "View.h"

#include "Database.h"
#include "SubjectCode.h"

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
        QStringList sets, where;
        QVariantList binds;
        for (int i = 0; i < values.count(); ++i) {
            if (!values.isGenerated(i))
                continue;
            sets << name(values.fieldName(i)) + QStringLiteral(" = ?");
            binds << values.value(i);
        }
        if (sets.isEmpty())
            return true;
        for (int i = 0; i < before.count(); ++i) {
            if (before.isNull(i)) {
                where << name(before.fieldName(i)) + QStringLiteral(" IS NULL");
            } else {
                where << name(before.fieldName(i)) + QStringLiteral(" = ?");
                binds << before.value(i);
            }
        }
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                      .arg(driver->escapeIdentifier(tableName(), QSqlDriver::TableName), sets.join(QStringLiteral(", ")),
                           where.join(QStringLiteral(" AND "))));
        for (const QVariant& v : std::as_const(binds))
            q.addBindValue(v);
        if (!q.exec()) {
            setLastError(q.lastError());
            return false;
        }
        if (q.numRowsAffected() != 1) {
            conflict = true;
            setLastError(QSqlError(View::conflictMessage(), QString(), QSqlError::TransactionError));
            return false;
        }
        return true;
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
}

View::~View() = default;

bool View::fail(const QString& error, Database::Failure kind)
{
    m_lastError = error;
    m_lastFailure = kind;
    return false;
}

int View::section(const QString& column) const
{
    return m_model->record().indexOf(column); // column names match without regard to case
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
        const_cast<View*>(this)->select();
}

QSqlTableModel* View::model() const
{
    if (m_eagerHolders == 0)
        holdEager(true); // a grid or report keeps the model for good
    return m_model;
}

bool View::select()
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
    return ok ? true : fail(Database::errorText(m_model->lastError(), m_model->database()));
}

bool View::open()
{
    m_filter.clear();
    m_newRowsOnly = false;
    if (m_eagerHolders > 0)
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
    if (!q.exec(sql + QStringLiteral(" LIMIT 1")))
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
    if (!q.exec(sql) || !q.next())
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
    QSqlField field(m_model->record().fieldName(s), QMetaType(QMetaType::QString));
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
        return fail(Database::errorText(m_model->lastError(), m_model->database()));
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
        return fail(Database::errorText(m_model->lastError(), m_model->database()));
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

bool View::commit()
{
    ensureRead();
    m_lastError.clear();
    m_lastFailure = Database::Failure::None;
    flushEditors();
    const int row = m_current;
    auto* model = static_cast<LockingTableModel*>(m_model);
    model->conflict = false;
    if (!m_model->submitAll()) {
        const QSqlError sqlError = m_model->lastError();
        const QString error = Database::errorText(sqlError, m_model->database());
        const Database::Failure kind = Database::failureOf(sqlError);
        if (model->conflict)
            rebaseOnStoredRows();
        return fail(error.isEmpty() ? QStringLiteral("the row was not stored") : error,
                    kind == Database::Failure::None ? Database::Failure::Other : kind);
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
    if (!m_model->removeRow(m_current)) {
        m_model->revertAll();
        return fail(Database::errorText(m_model->lastError(), m_model->database()));
    }
    if (!m_model->submitAll()) {
        const QString error = Database::errorText(m_model->lastError(), m_model->database());
        m_model->revertAll();
        return fail(error.isEmpty() ? QStringLiteral("the row was not deleted") : error);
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
