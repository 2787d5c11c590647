// The change-only update forms of jvl::BridgePublication that every driver publishes with.
#include <jorvlib/bridgepublication.h>

#include <jorvcore/plugininterface.h>

namespace jvl {

namespace {

// How an element of each array type becomes a value of the tag.
QVariant AsVariant(const QVariant &v) { return v; }
QVariant AsVariant(const QString &v) { return QVariant(v); }
QVariant AsVariant(bool v) { return QVariant(v); }
QVariant AsVariant(int v) { return QVariant(v); }
QVariant AsVariant(unsigned int v) { return QVariant(v); }
QVariant AsVariant(double v) { return QVariant(v); }

QVariant Sender(PluginInterface *plugin, const QVariant &userData)
{
    if (userData.isNull() && plugin)
        return QVariant(plugin->GetLocalPluginName());
    return userData;
}

} // namespace

template <typename Array>
int BridgePublication::updateChanged(const Array &values, int index, int count, QVariant userData,
                                     int mode)
{
    userData = Sender(m_plugin, userData);
    int n = count > 0 ? count : values.size();
    n = qMin(n, int(values.size()));
    if (m_valueAction != vtype3::DBS_Exchange::ValueDiscard)
        n = qMin(n, getCount() - index);
    if (n <= 0 || index < 0)
        return 0;

    JorvVArray current;
    const int read = RequestData(current, index, n);
    int sent = 0;
    JorvVArray run;
    int runStart = -1;
    int first = -1;
    int last = -1;
    for (int k = 0; k < n; ++k) {
        const QVariant value = AsVariant(values[k]);
        const bool changed = k >= read || current.at(k) != value;
        if (mode == 3) {
            if (changed) {
                if (runStart < 0)
                    runStart = index + k;
                run.append(value);
            } else if (runStart >= 0) {
                sent += Update(run, runStart, userData);
                run.clear();
                runStart = -1;
            }
        } else if (changed) {
            if (first < 0)
                first = k;
            last = k;
        }
    }
    if (mode == 3) {
        if (runStart >= 0)
            sent += Update(run, runStart, userData);
        return sent;
    }
    if (first < 0)
        return 0;
    JorvVArray span;
    span.reserve(last - first + 1);
    for (int k = first; k <= last; ++k)
        span.append(AsVariant(values[k]));
    return Update(span, index + first, userData);
}

int BridgePublication::UpdateChanged(const JorvVArray &values, int index, int count,
                                     QVariant userData, int mode)
{
    return updateChanged(values, index, count, userData, mode);
}

int BridgePublication::UpdateChanged(const JorvStringArray &values, int index, int count,
                                     QVariant userData, int mode)
{
    return updateChanged(values, index, count, userData, mode);
}

int BridgePublication::UpdateChanged(const JorvBoolArray &values, int index, int count,
                                     QVariant userData, int mode)
{
    return updateChanged(values, index, count, userData, mode);
}

int BridgePublication::UpdateChanged(const JorvIntArray &values, int index, int count,
                                     QVariant userData, int mode)
{
    return updateChanged(values, index, count, userData, mode);
}

int BridgePublication::UpdateChanged(const JorvUIntArray &values, int index, int count,
                                     QVariant userData, int mode)
{
    return updateChanged(values, index, count, userData, mode);
}

int BridgePublication::UpdateChanged(const JorvDoubleArray &values, int index, int count,
                                     QVariant userData, int mode)
{
    return updateChanged(values, index, count, userData, mode);
}

int BridgePublication::updateValue(const QVariant &value, int index, QVariant userData)
{
    userData = Sender(m_plugin, userData);
    QVariant current;
    if (RequestData(current, index) != 1 || current == value)
        return 0;
    return Update(value, index, userData);
}

int BridgePublication::UpdateValue(int value, int index, QVariant userData)
{
    return updateValue(QVariant(value), index, userData);
}

int BridgePublication::UpdateValue(unsigned int value, int index, QVariant userData)
{
    return updateValue(QVariant(value), index, userData);
}

int BridgePublication::UpdateValue(bool value, int index, QVariant userData)
{
    return updateValue(QVariant(value), index, userData);
}

} // namespace jvl
