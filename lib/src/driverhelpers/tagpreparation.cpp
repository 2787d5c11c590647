#include <jorvlib/tagpreparation.h>

#include <QtCore/QRegExp>

namespace jvl {

namespace {

template <typename T>
void Fill(JorvVArray &values, int n, const T &value)
{
    values.resize(qMax(n, 0));
    const QVariant v(value);
    for (QVariant &element : values)
        element = v;
}

template <typename T>
void Prepare(JorvVArray &values, const T &initial, UserDataProperty &property,
             const QString &description, int rows, int columns, bool global, int type)
{
    property.columns = columns;
    property.rows = rows;
    property.description = description;
    property.global = global;
    property.type = type;
    if (rows * columns < 1)
        return;
    Fill(values, rows * columns, initial);
    if (type == 0)
        property.type = values.at(0).userType();
}

} // namespace

QVariant GetParameterValue(const QList<QVariant> &parameters, const QVariant &key)
{
    const QRegExp pattern(key.toString(), Qt::CaseSensitive, QRegExp::Wildcard);
    for (const QVariant &parameter : parameters) {
        const QString entry = parameter.toString();
        if (pattern.indexIn(entry) < 0)
            continue;
        const int equals = entry.lastIndexOf(QLatin1Char('='));
        return QVariant(equals < 0 ? QStringLiteral("") : entry.mid(equals + 1));
    }
    return QVariant();
}

QVariant GetParameterValue(const QStringList &parameters, const QVariant &key)
{
    QList<QVariant> words;
    words.reserve(parameters.size());
    for (const QString &p : parameters)
        words.append(QVariant(p));
    return GetParameterValue(words, key);
}

QString GetParameterText(const QStringList &arguments, const QString &key)
{
    return GetParameterValue(arguments, QVariant(key)).toString();
}

bool GetParameterFlag(const QStringList &arguments, const QString &key)
{
    const QString text = GetParameterText(arguments, key).trimmed();
    return !text.isEmpty() && text != QLatin1String("0")
        && text.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

void InitTagProperty(JorvVArray &values, int initial, UserDataProperty &property,
                     QString description, int rows, int columns, bool global, int type)
{
    Prepare(values, initial, property, description, rows, columns, global, type);
}

void InitTagProperty(JorvVArray &values, bool initial, UserDataProperty &property,
                     QString description, int rows, int columns, bool global, int type)
{
    Prepare(values, initial, property, description, rows, columns, global, type);
}

void InitTagProperty(JorvVArray &values, double initial, UserDataProperty &property,
                     QString description, int rows, int columns, bool global, int type)
{
    Prepare(values, initial, property, description, rows, columns, global, type);
}

void InitTagProperty(JorvVArray &values, const QString &initial, UserDataProperty &property,
                     QString description, int rows, int columns, bool global, int type)
{
    Prepare(values, initial, property, description, rows, columns, global, type);
}

void InitTagProperty(JorvVArray &values, const char *initial, UserDataProperty &property,
                     QString description, int rows, int columns, bool global, int type)
{
    Prepare(values, QString::fromUtf8(initial), property, description, rows, columns, global, type);
}

void InitTagValues(JorvVArray &values, const QVariant &initial, UserDataProperty &property,
                   QString description, int rows, int columns, bool global, int type)
{
    Prepare(values, initial, property, description, rows, columns, global, type);
}

void InitPublicationValue(JorvVArray &values, double initial, UserDataProperty &property,
                          QString description, int rows, int columns, bool global, int type)
{
    Prepare(values, initial, property, description, rows, columns, global, type);
}

void InitPublicationValue(JorvVArray &values, bool initial, UserDataProperty &property,
                          QString description, int rows, int columns, bool global, int type)
{
    Prepare(values, initial, property, description, rows, columns, global, type);
}

void InitPublicationValue(JorvVArray &values, const QString &initial, UserDataProperty &property,
                          QString description, int rows, int columns, bool global, int type)
{
    Prepare(values, initial, property, description, rows, columns, global, type);
}

void FillArray(JorvVArray &values, int n, int value)
{
    Fill(values, n, value);
}

void FillArray(JorvVArray &values, int n, unsigned int value)
{
    Fill(values, n, value);
}

void FillArray(JorvVArray &values, int n, quint16 value)
{
    Fill(values, n, int(value));
}

void FillArray(JorvVArray &values, int n, double value)
{
    Fill(values, n, value);
}

void FillArray(JorvVArray &values, int n, bool value)
{
    Fill(values, n, value);
}

void FillArray(JorvVArray &values, int n, const QString &text)
{
    Fill(values, n, text);
}

void FillArray(JorvVArray &values, int n, const char *text)
{
    Fill(values, n, QString::fromUtf8(text));
}

void FillArray(JorvIntArray &values, int n, int value)
{
    values.resize(qMax(n, 0));
    for (int &element : values)
        element = value;
}

void FillVArray(JorvVArray &values, int n, const QString &text)
{
    Fill(values, n, text);
}

void FillStringArray(JorvStringArray &values, int n, const QString &text)
{
    values.resize(qMax(n, 0));
    for (QString &element : values)
        element = text;
}

QByteArray UIntArrayLogText(const JorvUIntArray &values, int start, int level, int first,
                            int second)
{
    if (start < 0 || level < first)
        return QByteArray();
    int shown = values.size();
    if (level == first)
        shown = qMin(shown, 4);
    else if (level == first + 1 && first + 1 < second)
        shown = qMin(shown, 10);
    if (shown == 0)
        return QByteArrayLiteral("[???]:)");
    if (values.size() == 1)
        return QStringLiteral("[%1]: %2").arg(start).arg(values.at(0)).toLocal8Bit();
    QString text = QStringLiteral("[%1-%2]: (").arg(start).arg(start + shown - 1);
    for (int i = 0; i < shown; ++i)
        text += QString::number(values.at(i)) + QStringLiteral(", ");
    if (shown < values.size()) {
        text += QStringLiteral("...)");
    } else {
        text.chop(2);
        text += QLatin1Char(')');
    }
    return text.toLocal8Bit();
}

} // namespace jvl
