#ifndef JORV_JORVGLOBALSQL_H
#define JORV_JORVGLOBALSQL_H

#include <jorvlib/jorv3lib_global.h>

#include <QtSql/QSqlDatabase>

namespace jvl {

// A database connection handle with the quoting the instance databases use.
class JORV3LIB_EXPORT JorvGlobalSql : public QSqlDatabase
{
public:
    JorvGlobalSql() = default;
    JorvGlobalSql(const QSqlDatabase &other) : QSqlDatabase(other) {}
    JorvGlobalSql(const JorvGlobalSql &other) = default;
    JorvGlobalSql(JorvGlobalSql &&other) = default;
    JorvGlobalSql &operator=(const JorvGlobalSql &other) = default;
    JorvGlobalSql &operator=(JorvGlobalSql &&other) = default;

    // The text as a double-quoted SQL identifier: "name". A double quote inside it is
    // doubled, so a tag name can never end the identifier early and inject SQL.
    static QString AddQuotes(QString text);
};

} // namespace jvl

#endif // JORV_JORVGLOBALSQL_H
