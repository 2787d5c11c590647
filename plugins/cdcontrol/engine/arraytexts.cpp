#include "arraytexts.h"
#include "finitenumbers.h"

#include <QString>
#include <QVariant>

namespace cdcontrol {

namespace {

template <typename Array>
QByteArray arrayText(const Array &values, int index, int verbose, int level, int topLevel)
{
    if (index < 0 || verbose < level)
        return QByteArray();
    const int n = values.size();
    int shown = n;
    if (verbose == level)
        shown = std::min(n, 4);
    else if (verbose == level + 1 && level + 1 < topLevel)
        shown = std::min(n, 10);

    QString text;
    if (shown >= 2) {
        text = QStringLiteral("[%1-%2]: (").arg(index).arg(index + shown - 1);
        for (int i = 0; i < shown; ++i)
            text += QVariant::fromValue(values[i]).toString() + QStringLiteral(", ");
        if (shown < n) {
            text += QStringLiteral("...)");
        } else {
            text.chop(2);
            text += QLatin1Char(')');
        }
    } else if (shown == 1) {
        text = QStringLiteral("[%1]: ").arg(index) + QVariant::fromValue(values[0]).toString();
    } else {
        text = QStringLiteral("[???]: ");
    }
    return text.toLocal8Bit();
}

template <typename T>
QByteArray valueText(const T &value, int index, int verbose, int level)
{
    if (verbose < level)
        return QByteArray();
    return QStringLiteral("[%1]: %2").arg(index).arg(QVariant::fromValue(value).toString()).toLocal8Bit();
}

} // namespace

QByteArray DoubleArray2Local8(const DoubleArray &values, int index, int verbose, int level, int topLevel)
{
    return arrayText(values, index, verbose, level, topLevel);
}

QByteArray IntArray2Local8(const IntArray &values, int index, int verbose, int level, int topLevel)
{
    return arrayText(values, index, verbose, level, topLevel);
}

QByteArray BoolArray2Local8(const BoolArray &values, int index, int verbose, int level, int topLevel)
{
    return arrayText(values, index, verbose, level, topLevel);
}

QByteArray DateTimeArray2Local8(const DateTimeArray &values, int index, int verbose, int level,
                                int topLevel)
{
    return arrayText(values, index, verbose, level, topLevel);
}

QByteArray Double2Local8(double value, int index, int verbose, int level)
{
    return valueText(value, index, verbose, level);
}

QByteArray Int2Local8(int value, int index, int verbose, int level)
{
    return valueText(value, index, verbose, level);
}

QByteArray Bool2Local8(bool value, int index, int verbose, int level)
{
    return valueText(value, index, verbose, level);
}

void DoubleArray2JorvVArray(const DoubleArray &values, JorvVArray &out)
{
    out.resize(values.size());
    for (int i = 0; i < values.size(); ++i)
        out[i] = QVariant(values[i]);
}

void JorvVArray2DoubleArray(const JorvVArray &values, DoubleArray &out)
{
    out.resize(values.size());
    for (int i = 0; i < values.size(); ++i) {
        double d = 0.0;
        out[i] = FiniteDouble(values.at(i), d) ? d : 0.0;
    }
}

void JorvVArray2DateTimeArray(const JorvVArray &values, DateTimeArray &out)
{
    out.resize(values.size());
    for (int i = 0; i < values.size(); ++i)
        out[i] = values.at(i).toDateTime();
}

} // namespace cdcontrol
