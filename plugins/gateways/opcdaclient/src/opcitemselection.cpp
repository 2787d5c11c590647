#include "opcitemselection.h"

#include <QtCore/QSet>

namespace opcdaclient {

bool IsItemAttribute(const QString &part)
{
    if (!part.startsWith(QLatin1Char(':')))
        return false;
    bool ok = false;
    const int number = part.mid(1).toInt(&ok);
    if (ok && number > 0)
        return true;
    const QString upper = part.toUpper();
    if (upper.startsWith(QLatin1String(":ARRAY")))
        return true;
    static const QSet<QString> access = {":RW", ":RO", ":ROF", ":RF", ":WO", ":WOF", ":WF"};
    if (access.contains(upper))
        return true;
    return part.startsWith(QLatin1String(":+")) || part.startsWith(QLatin1String(":-"))
        || part.startsWith(QLatin1String(":*"));
}

QString StripItemAttributes(const QString &pattern)
{
    QString rest = pattern;
    for (;;) {
        const int colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon < 0 || !IsItemAttribute(rest.mid(colon)))
            return rest;
        rest.truncate(colon);
    }
}

OpcItemAttributes ReadItemAttributes(const QString &key, const std::function<void(const QString &)> &note)
{
    OpcItemAttributes a;
    QString rest = key;
    auto say = [&note](const QString &text) {
        if (note)
            note(text);
    };
    for (;;) {
        const int colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            break;
        const QString part = rest.mid(colon);
        if (!IsItemAttribute(part))
            break;
        rest.truncate(colon);
        const QString upper = part.toUpper();
        bool ok = false;
        if (part.startsWith(QLatin1String(":+")) || part.startsWith(QLatin1String(":-"))) {
            // An offset, never a size, also when its number is an integer.
            const double offset = part.mid(1).toDouble(&ok);
            if (ok && part.size() > 2) {
                a.offset = offset;
                say(QStringLiteral("item: '%1' offset: %2").arg(rest).arg(offset));
            }
        } else if (part.startsWith(QLatin1String(":*"))) {
            const double slope = part.mid(2).toDouble(&ok);
            if (ok && part.size() > 2) {
                a.slope = slope;
                say(QStringLiteral("item: '%1' slope: %2").arg(rest).arg(slope));
            }
        } else if (upper.startsWith(QLatin1String(":ARRAY"))) {
            a.array = part;
            say(QStringLiteral("array item: '%1' of array type: %2").arg(rest, part));
        } else if (upper == QLatin1String(":RW")) {
            a.access = 3;
        } else if (upper == QLatin1String(":RO")) {
            a.access = 1;
            say(QStringLiteral("item read only access: '%1'").arg(rest));
        } else if (upper == QLatin1String(":ROF") || upper == QLatin1String(":RF")) {
            a.access = 5;
            say(QStringLiteral("item read only forced access: '%1'").arg(rest));
        } else if (upper == QLatin1String(":WO")) {
            a.access = 2;
            say(QStringLiteral("item write only access: '%1'").arg(rest));
        } else if (upper == QLatin1String(":WOF") || upper == QLatin1String(":WF")) {
            a.access = 6;
            say(QStringLiteral("item write only forced access: '%1'").arg(rest));
        } else {
            const int size = part.mid(1).toInt(&ok);
            if (ok) {
                a.maximumSize = size;
                say(QStringLiteral("maximum size %1 of item: '%2'").arg(size).arg(rest));
            }
        }
    }
    a.itemName = rest;
    return a;
}

bool ArrayBounds(const QString &pattern, int &lower, int &upper)
{
    const int array = pattern.indexOf(QLatin1String(":ARRAY"));
    if (array < 0)
        return false;
    const QString tail = pattern.mid(array);
    const int open = tail.indexOf(QLatin1Char('['));
    const int dash = tail.indexOf(QLatin1Char('-'));
    const int close = tail.indexOf(QLatin1Char(']'));
    if (open < 0 || dash < open || close < dash)
        return false;
    bool lowerOk = false, upperOk = false;
    const int l = tail.mid(open + 1, dash - open - 1).simplified().toInt(&lowerOk, 10);
    const int u = tail.mid(dash + 1, close - dash - 1).simplified().toInt(&upperOk, 10);
    if (!lowerOk || !upperOk || u < l)
        return false;
    lower = l;
    upper = u;
    return true;
}

QMap<QString, QRegExp> BuildPatternMap(const QStringList &patterns, int count, bool matching,
                                       const QString &instance, bool *browse)
{
    QMap<QString, QRegExp> map;
    bool wildcard = false;
    for (int i = 0; i < patterns.size() && i < count; ++i) {
        QString key = patterns.at(i);
        if (key.isEmpty())
            continue;
        if (key.startsWith(QLatin1Char('.')))
            key.prepend(instance);
        if (!matching) {
            map.insert(key, QRegExp());
            continue;
        }
        const QString expression = StripItemAttributes(key);
        const QRegExp regExp(expression, Qt::CaseSensitive, QRegExp::Wildcard);
        if (!regExp.isValid())
            continue;
        if (expression.contains(QLatin1Char('*')) || expression.contains(QLatin1Char('?')))
            wildcard = true;
        map.insert(key, regExp);
    }
    if (browse)
        *browse = matching && wildcard;
    return map;
}

QString ElementDigits(const QString &name)
{
    int start = name.size();
    while (start > 0 && name.at(start - 1) >= QLatin1Char('0') && name.at(start - 1) <= QLatin1Char('9'))
        --start;
    return name.mid(start);
}

int ElementNumber(const QString &name)
{
    const QString digits = ElementDigits(name);
    bool ok = false;
    const int number = digits.toInt(&ok, 10);
    return ok ? number : -1;
}

QStringList SelectBrowsedItems(const QMap<QString, QRegExp> &patterns, const QStringList &browsed,
                               const std::function<void(const QString &)> &note)
{
    QStringList selected;
    for (const QString &name : browsed) {
        for (auto it = patterns.constBegin(); it != patterns.constEnd(); ++it) {
            if (!it.value().exactMatch(name))
                continue;
            const QString &key = it.key();
            if (key.contains(QLatin1String(":ARRAY"))) {
                int lower = 0, upper = 0;
                const int element = ElementNumber(name);
                if (element < 0 || !ArrayBounds(key, lower, upper) || element < lower || element > upper)
                    break;
                if (note)
                    note(QStringLiteral("ARRAY item: selected: %1 index: %2 lower: %3 upper: %4")
                             .arg(1).arg(element).arg(lower).arg(upper));
            }
            QString attributes = key;
            attributes.remove(it.value().pattern(), Qt::CaseSensitive);
            selected.append(name + attributes);
            break;
        }
    }
    selected.sort();
    selected.removeDuplicates();
    return selected;
}

} // namespace opcdaclient
