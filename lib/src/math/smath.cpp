#include <jorvlib/smath.h>

namespace jvl {
namespace algo {

namespace {

QString withoutBlanks(QString text)
{
    return text.remove(QLatin1Char(' '));
}

// Blanks out; "=" appended unless the first "=" is already the last character.
QString normalisedKey(const QString &key)
{
    QString k = withoutBlanks(key);
    const int eq = k.indexOf(QLatin1Char('='));
    if (eq < 0 || eq != k.size() - 1)
        k.append(QLatin1Char('='));
    return k;
}

// The text after the key in one entry, or a null QString when the entry lacks the key.
// The key is already normalised and, with ignoreCase, upper-cased.
bool valueAfterKey(const QString &normKey, const QVariant &entry, bool ignoreCase, QString *value)
{
    const QString text = withoutBlanks(entry.toString());
    const int at = (ignoreCase ? text.toUpper() : text).indexOf(normKey);
    if (at < 0)
        return false;
    // The value is cut from the entry's own text, so it keeps its case. Positions agree
    // because upper-casing keeps the length of every text but a few special letters (ß).
    *value = text.mid(at + normKey.size());
    return true;
}

template <typename List>
QVariant defaultValueOf(const QString &key, const List &list, const QVariant &defaultValue, bool ignoreCase)
{
    QString k = normalisedKey(key);
    if (ignoreCase)
        k = k.toUpper();
    for (const auto &element : list) {
        QString value;
        if (valueAfterKey(k, QVariant(element), ignoreCase, &value))
            return QVariant(value);
    }
    return defaultValue;
}

template <typename List>
bool containsIn(const QString &text, const List &list, bool ignoreCase)
{
    for (const auto &element : list) {
        if (smath::Contains(text, QVariant(element), ignoreCase))
            return true;
    }
    return false;
}

} // namespace

bool smath::Contains(QString text, QVariant value, bool ignoreCase)
{
    if (text.isEmpty())
        return false;
    QString valueText = value.toString();
    if (valueText.isEmpty())
        return false;
    if (ignoreCase) {
        text = text.toUpper();
        valueText = valueText.toUpper();
    }
    return valueText.contains(text);
}

bool smath::Contains(QString text, QStringList list, bool ignoreCase)
{
    return containsIn(text, list, ignoreCase);
}

bool smath::Contains(QString text, QList<QVariant> list, bool ignoreCase)
{
    return containsIn(text, list, ignoreCase);
}

QVariant smath::DefaultValue(QString key, QStringList list, QVariant defaultValue, bool ignoreCase)
{
    return defaultValueOf(key, list, defaultValue, ignoreCase);
}

QVariant smath::DefaultValue(QString key, QList<QVariant> list, QVariant defaultValue, bool ignoreCase)
{
    return defaultValueOf(key, list, defaultValue, ignoreCase);
}

QVariant smath::DefaultValue(QString key, JorvVArray list, QVariant defaultValue, bool ignoreCase)
{
    return defaultValueOf(key, list, defaultValue, ignoreCase);
}

QVariant smath::DefaultValue(QString key, QVariant value, QVariant defaultValue, bool ignoreCase)
{
    return defaultValueOf(key, QList<QVariant>{value}, defaultValue, ignoreCase);
}

QStringList smath::DefaultValueList(QString key, QStringList list, bool ignoreCase)
{
    QString k = normalisedKey(key);
    if (ignoreCase)
        k = k.toUpper();
    QStringList values;
    for (const QString &element : list) {
        QString value;
        if (valueAfterKey(k, QVariant(element), ignoreCase, &value))
            values.append(value);
    }
    return values;
}

} // namespace algo
} // namespace jvl
