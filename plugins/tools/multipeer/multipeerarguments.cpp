/*
 * Reads the multi-peer plug-in's arguments: picks the destination out of the word list and turns a
 * flag's value into true or false.
 */
#include "multipeerarguments.h"

namespace jvl {
namespace multipeer {

QString Destination(const QStringList &arguments)
{
    QString destination = QStringLiteral("null");
    // No early exit, so a later match overwrites an earlier one: "DEST=a:1", "b:2" gives "b:2".
    for (const QString &argument : arguments) {
        const QString word = argument.simplified().toLower();
        if (word.startsWith(QLatin1String("dest=")))
            destination = word.mid(word.indexOf(QLatin1Char('=')) + 1);
        else if (word.startsWith(QLatin1String("null:")) || !word.contains(QLatin1Char('=')))
            destination = word;
    }
    return destination;
}

bool IsTrue(const QVariant &value)
{
    if (value.type() == QVariant::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed();
    return !(text.isEmpty() || text == QLatin1String("0")
             || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

} // namespace multipeer
} // namespace jvl
