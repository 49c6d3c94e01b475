#pragma once

#include <QAbstractTableModel>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <QVector>

class Database;

// The rows of one table for a grid, read from the server a page at a time in the order of
// the table's key (keyset pages: each page starts after the last key of the one before),
// so that a table of any length opens, filters and refreshes as fast as a short one. Only
// for tables with a one-column key; read-only.
class PagedTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    PagedTableModel(Database& db, const QString& table, const QSqlRecord& columns, const QString& keyColumn,
                    QObject* parent = nullptr);

    static constexpr int kPageRows = 200;

    // The rows that the condition (SQL text, quoted; empty for every row) keeps, from the
    // first page on. False when the rows cannot be read (lastError()).
    bool setCondition(const QString& condition);
    // Reads again as many rows as are shown now (at least one page), from the first.
    bool reload();
    QString lastError() const { return m_lastError; }
    QSqlError sqlError() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;

private:
    // Reads up to limit rows after the key given (all from the first when after is null).
    bool readRows(const QVariant& after, int limit, QVector<QVector<QVariant>>* rows);

    Database& m_db;
    QString m_table;
    QSqlRecord m_columns;
    int m_key;
    QString m_condition;
    QVector<QVector<QVariant>> m_rows;
    QVector<QVariant> m_headers;
    bool m_atEnd = true;
    QString m_lastError;
    QString m_lastErrorCode;
};
