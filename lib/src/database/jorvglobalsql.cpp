/*
 * Quotes SQL identifiers: a"b becomes "a""b", and an empty text becomes "".
 */
#include <jorvlib/jorvglobalsql.h>

namespace jvl {

QString JorvGlobalSql::AddQuotes(QString text)
{
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace jvl
