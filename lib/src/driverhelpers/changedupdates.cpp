// The change-only update forms of jvl::BridgePublication that the actuator drivers publish
// with: the kit's change-only family under the bridge's own names.
#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>

namespace jvl {

int BridgePublication::UpdateChanged(const JorvVArray &values, int index, int count,
                                     QVariant userData, int mode)
{
    return UpdateChangedValues(this, values, index, count, userData, mode);
}

int BridgePublication::UpdateChanged(const JorvStringArray &values, int index, int count,
                                     QVariant userData, int mode)
{
    return UpdateChangedValues(this, values, index, count, userData, mode);
}

int BridgePublication::UpdateChanged(const JorvBoolArray &values, int index, int count,
                                     QVariant userData, int mode)
{
    return UpdateChangedValues(this, values, index, count, userData, mode);
}

int BridgePublication::UpdateChanged(const JorvIntArray &values, int index, int count,
                                     QVariant userData, int mode)
{
    return UpdateChangedValues(this, values, index, count, userData, mode);
}

int BridgePublication::UpdateChanged(const JorvUIntArray &values, int index, int count,
                                     QVariant userData, int mode)
{
    return UpdateChangedValues(this, values, index, count, userData, mode);
}

int BridgePublication::UpdateChanged(const JorvDoubleArray &values, int index, int count,
                                     QVariant userData, int mode)
{
    return UpdateChangedValues(this, values, index, count, userData, mode);
}

int BridgePublication::UpdateChanged(const JorvWordArray &values, int index, int count,
                                     QVariant userData, int mode)
{
    return UpdateChangedValues(this, values, index, count, userData, mode);
}

int BridgePublication::UpdateValue(int value, int index, QVariant userData)
{
    return jvl::UpdateValue(this, QVariant(value), index, userData);
}

int BridgePublication::UpdateValue(unsigned int value, int index, QVariant userData)
{
    return jvl::UpdateValue(this, QVariant(value), index, userData);
}

int BridgePublication::UpdateValue(bool value, int index, QVariant userData)
{
    return jvl::UpdateValue(this, QVariant(value), index, userData);
}

int BridgePublication::UpdateChanged(int value, int index, QVariant userData)
{
    return UpdateValue(value, index, userData);
}

int BridgePublication::UpdateChanged(bool value, int index, QVariant userData)
{
    return UpdateValue(value, index, userData);
}

int BridgePublication::UpdateChanged(unsigned int value, int index, QVariant userData)
{
    return UpdateValue(value, index, userData);
}

int BridgePublication::UpdateChanged(double value, int index, QVariant userData)
{
    return jvl::UpdateValue(this, QVariant(value), index, userData);
}

int BridgePublication::UpdateChanged(const QString &value, int index, QVariant userData)
{
    return jvl::UpdateValue(this, QVariant(value), index, userData);
}

int BridgePublication::UpdateChanged(const char *value, int index, QVariant userData)
{
    return jvl::UpdateValue(this, QVariant(QString::fromUtf8(value)), index, userData);
}

int BridgePublication::UpdateChanged(quint16 value, int index, QVariant userData)
{
    return jvl::UpdateValue(this, QVariant(int(value)), index, userData);
}

} // namespace jvl
