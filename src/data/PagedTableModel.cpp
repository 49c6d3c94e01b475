/*
 * Shows one table in a grid by keyset paging. readRows builds a SELECT of every column ordered by
 * the key column, joins the stored condition and a "key greater than the last key" test with AND,
 * limits it to one page, and may retry once after a connection recovery. setCondition and reload
 * replace the held rows in one model reset, while fetchMore appends the page after the last held
 * key. m_atEnd is set when a page comes back short or a read fails, and it stops the view asking
 * for more.
 */
#include "PagedTableModel.h"

#include "Database.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

// m_headers starts with one invalid QVariant per column, so headerData shows the field name until
// setHeaderData gives that column a caption.
PagedTableModel::PagedTableModel(Database& db, const QString& table, const QSqlRecord& columns,
                                 const QString& keyColumn, QObject* parent)
    : QAbstractTableModel(parent), m_db(db), m_table(table), m_columns(columns), m_key(columns.indexOf(keyColumn)),
      m_headers(columns.count())
{
}

QSqlError PagedTableModel::sqlError() const
{
    // An empty m_lastError gives a default QSqlError, meaning no error; otherwise a statement
    // error is rebuilt from the kept text and native code, and that code is empty when
    // ensureConnected itself failed.
    return m_lastError.isEmpty() ? QSqlError()
                                 : QSqlError(QString(), m_lastError, QSqlError::StatementError, m_lastErrorCode);
}

bool PagedTableModel::readRows(const QVariant& after, int limit, QVector<QVector<QVariant>>* rows)
{
    QSqlDatabase c = m_db.connection();
    QSqlDriver* driver = c.driver();
    QStringList names;
    for (int i = 0; i < m_columns.count(); ++i)
        names << driver->escapeIdentifier(m_columns.fieldName(i), QSqlDriver::FieldName);
    const QString key = names.value(m_key);
    QStringList where;
    if (!m_condition.isEmpty())
        where << u'(' + m_condition + u')';
    if (!after.isNull()) {
        // The last key is passed as a text field, so formatValue renders it as a quoted literal
        // for the driver rather than splicing it in raw.
        QSqlField last(m_columns.fieldName(m_key), QMetaType(QMetaType::QString));
        last.setValue(after);
        where << key + QStringLiteral(" > ") + driver->formatValue(last);
    }
    // With condition "age > 30", after K7 and limit 200, this reads all columns FROM the table
    // WHERE (age > 30) AND key > 'K7' ORDER BY key LIMIT 200.
    const QString sql = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT %5")
                            .arg(names.join(u','), m_db.quoted(m_table),
                                 where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")),
                                 key)
                            .arg(limit);
    // The loop runs at most twice: ensureConnected is checked only before the first try, and a
    // second try happens only when recover accepts the first error.
    for (int attempt = 0;; ++attempt) {
        QSqlQuery q(c);
        q.setForwardOnly(true);
        if (attempt == 0 && !m_db.ensureConnected()) {
            m_lastError = m_db.lastError();
            m_lastErrorCode.clear();
            return false;
        }
        if (q.exec(sql)) {
            const int n = m_columns.count();
            while (q.next()) {
                QVector<QVariant> row(n);
                for (int i = 0; i < n; ++i)
                    row[i] = q.value(i);
                rows->append(row);
            }
            m_lastError.clear();
            return true;
        }
        // A read is safe to run again on a new connection.
        const QSqlError error = q.lastError();
        // Retried only once, and only when no transaction is open.
        if (attempt == 0 && !m_db.inTransaction() && m_db.recover(error))
            continue;
        m_lastError = error.text();
        m_lastErrorCode = error.nativeErrorCode();
        return false;
    }
}

bool PagedTableModel::setCondition(const QString& condition)
{
    m_condition = condition;
    QVector<QVector<QVariant>> rows;
    // The rows are read before beginResetModel, so the view keeps its old rows until the new ones
    // are in hand; on failure it is left empty and marked at its end.
    const bool ok = readRows({}, kPageRows, &rows);
    beginResetModel();
    m_rows = rows;
    m_atEnd = !ok || rows.size() < kPageRows;
    endResetModel();
    return ok;
}

bool PagedTableModel::reload()
{
    // With 450 rows shown, this rereads 450 from the first row; with 50 shown, it rereads a full
    // page of 200.
    const int shown = qMax(int(m_rows.size()), kPageRows);
    QVector<QVector<QVariant>> rows;
    const bool ok = readRows({}, shown, &rows);
    beginResetModel();
    m_rows = rows;
    m_atEnd = !ok || rows.size() < shown;
    endResetModel();
    return ok;
}

int PagedTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PagedTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns.count();
}

QVariant PagedTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_rows[index.row()][index.column()];
}

QVariant PagedTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < m_columns.count() &&
        (role == Qt::DisplayRole || role == Qt::EditRole))
        return m_headers[section].isValid() ? m_headers[section] : QVariant(m_columns.fieldName(section));
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool PagedTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.count() ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    m_headers[section] = value;
    emit headerDataChanged(orientation, section, section);
    return true;
}

bool PagedTableModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_atEnd;
}

void PagedTableModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || m_atEnd)
        return;
    QVector<QVector<QVariant>> rows;
    // A null key makes readRows start from the first row.
    const QVariant after = m_rows.isEmpty() ? QVariant() : m_rows.last()[m_key];
    if (!readRows(after, kPageRows, &rows)) {
        m_atEnd = true; // told by the next reading; the grid shows what it has
        return;
    }
    m_atEnd = rows.size() < kPageRows;
    // An empty page has nothing to insert, and beginInsertRows would get a last row before its
    // first.
    if (rows.isEmpty())
        return;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
    m_rows += rows;
    endInsertRows();
}
