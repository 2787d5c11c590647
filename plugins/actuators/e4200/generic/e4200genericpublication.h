#ifndef JVL_E4200GENERICPUBLICATION_H
#define JVL_E4200GENERICPUBLICATION_H

#include <jorvlib/bridgepublication.h>

#include <QtCore/QPointer>

namespace jvl {

class E4200GenericInstance;

// The tag of one module slot of one rack. A client's write to it is always rejected: the
// values of an output module are handed to the instance, which caches them in its thread;
// the next flush writes them and the poll after it shows them.
class E4200GenericPublication : public BridgePublication
{
public:
    E4200GenericPublication(PluginInterface *plugin, vtype3::JorvDBThread3 *database, const QString &name,
                            UserDataProperty property, JorvVArray &values, const QString &prefix,
                            E4200GenericInstance *instance, int rack, int slot);
    ~E4200GenericPublication() override;

    int Rack() const { return m_rack; }
    int Slot() const { return m_slot; }

    bool UserRequestAutoUpdate(JorvVArray &values, int index, QVariant userData) override;

private:
    QPointer<E4200GenericInstance> m_instance;
    int m_rack;
    int m_slot;
};

} // namespace jvl

#endif // JVL_E4200GENERICPUBLICATION_H
