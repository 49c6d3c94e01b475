#pragma once

#include "TestEnvironment.h"
#include "data/Scales.h"

#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <algorithm>
#include <functional>
#include <vector>

// Timings of one measured step, in milliseconds.
struct Figures
{
    std::vector<double> ms;
    double median()
    {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0 : ms[ms.size() / 2];
    }
    double max() { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

inline double elapsedMs(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Registers n subjects straight into the database, in one transaction: an IDE row whose
// fields come from field(i, k) (k = 1..8) and an empty answer row in each answer table,
// codes 100000 upwards. Rows go in batches, so that a server is not asked once per row.
inline void fillSubjects(TestEnvironment& env, int n, const std::function<QString(int i, int k)>& field)
{
    QSqlDatabase c = env.db.connection();
    QSqlDriver* driver = c.driver();
    QSqlField value(QStringLiteral("v"), QMetaType(QMetaType::QString));
    auto literal = [&](const QString& text) {
        value.setValue(text);
        return driver->formatValue(value);
    };
    const int batch = 500;
    env.db.begin();
    for (int from = 0; from < n; from += batch) {
        QStringList ide, codes;
        for (int i = from; i < qMin(n, from + batch); ++i) {
            const QString code = literal(QString::number(100000 + i));
            QStringList row{code};
            for (int k = 1; k <= 8; ++k)
                row << literal(field(i, k));
            ide << u'(' + row.join(u',') + u')';
            codes << u'(' + code + u')';
        }
        QSqlQuery q(c);
        q.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                   .arg(env.db.quoted(QStringLiteral("IDE")),
                        QStringLiteral("\"Code\",\"F1\",\"F2\",\"F3\",\"F4\",\"F5\",\"F6\",\"F7\",\"F8\""),
                        ide.join(u',')));
        for (const ScaleInfo& s : kScales)
            q.exec(QStringLiteral("INSERT INTO %1 (\"Code\") VALUES %2")
                       .arg(env.db.quoted(QLatin1String(s.answerTable)), codes.join(u',')));
    }
    env.db.commit();
}
