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
    // The text as an identifier in the quoting of the database's driver: between backquotes
    // for MySQL and MariaDB, as AddQuotes for every other driver. The quote character inside
    // the text is doubled either way.
    static QString QuoteIdentifier(QString text, const QSqlDatabase &database);
};

} // namespace jvl

#endif // JORV_JORVGLOBALSQL_H
