#include <jorvlib/jorvglobalsql.h>

namespace jvl {

QString JorvGlobalSql::AddQuotes(QString text)
{
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString JorvGlobalSql::QuoteIdentifier(QString text, const QSqlDatabase &database)
{
    const QString driver = database.driverName();
    if (driver != QLatin1String("QMYSQL") && driver != QLatin1String("QMARIADB"))
        return AddQuotes(text);
    text.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + text + QLatin1Char('`');
}

} // namespace jvl
