#ifndef JORV_SQLPROXY_P_H
#define JORV_SQLPROXY_P_H

// Log helpers shared by the database classes. Every line begins with "SQLPROXY:" and stays
// one line: the names and statements it quotes can come from a file or a writer.

#include <jorvcore/base/logtext.h>
#include <jorvlib/liblogging.h>

#include <QtCore/QDebug>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

namespace jvl {
namespace vtype3 {
namespace Internal {

inline void LogProxy(const QString &text)
{
    qCDebug(lcDb).noquote() << "SQLPROXY:" << LogSafeText(text);
}

inline void LogQueryFailed(const QString &statement, const QSqlError &error)
{
    qCDebug(lcDb).noquote() << "SQLPROXY:" << "SQL query FAILED:" << LogSafeText(statement) << "--"
                            << LogSafeText(error.text());
}

// Runs a statement with its values bound in order; logs and returns false on failure.
inline bool ExecBound(const QSqlDatabase &db, const QString &statement,
                      const QVariantList &values = QVariantList())
{
    QSqlQuery query(db);
    if (!query.prepare(statement)) {
        LogQueryFailed(statement, query.lastError());
        return false;
    }
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec()) {
        LogQueryFailed(statement, query.lastError());
        return false;
    }
    return true;
}

} // namespace Internal
} // namespace vtype3
} // namespace jvl

#endif // JORV_SQLPROXY_P_H
