#include "e4200genericpublication.h"

#include "e4200genericinstance.h"

namespace jvl {

E4200GenericPublication::E4200GenericPublication(PluginInterface *plugin, vtype3::JorvDBThread3 *database,
                                                 const QString &name, UserDataProperty property,
                                                 JorvVArray &values, const QString &prefix,
                                                 E4200GenericInstance *instance, int rack, int slot)
    : BridgePublication(plugin, database, name, property, values, true, false, prefix,
                        vtype3::DBS_Exchange::PropertyKeepRenewValues, vtype3::DBS_Exchange::ValueDiscard),
      m_instance(instance), m_rack(rack), m_slot(slot)
{
}

E4200GenericPublication::~E4200GenericPublication() = default;

bool E4200GenericPublication::UserRequestAutoUpdate(JorvVArray &values, int index, QVariant userData)
{
    // The rack array is not locked: the write runs in the instance's thread, whatever thread
    // the writer is in.
    QPointer<E4200GenericInstance> instance = m_instance;
    const QString name = getName();
    const int rack = m_rack;
    const int slot = m_slot;
    const JorvVArray written = values;
    const QString writer = userData.toString();
    if (instance)
        QMetaObject::invokeMethod(
            instance.data(),
            [instance, name, writer, rack, slot, written, index]() {
                if (instance)
                    instance->ClientWrite(name, writer, rack, slot, written, index);
            },
            Qt::QueuedConnection);
    return false;
}

} // namespace jvl
