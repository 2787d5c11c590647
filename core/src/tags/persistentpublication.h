#ifndef JORV_PERSISTENTPUBLICATION_H
#define JORV_PERSISTENTPUBLICATION_H

#include <jorvcore/tags/publication.h>

namespace jvl {

// A publication whose values outlive the process: at construction it restores them from
// the cloud's retained-value store (or, with storeInitial, overwrites the stored ones
// with the initial values), publishes them, and with persist set stores the whole array
// again after every update, synchronously in the updating thread. Without an installed
// store it is a plain publication.
class JORV3CORE_EXPORT PersistentPublication : public Publication
{
    Q_OBJECT
public:
    PersistentPublication(PluginInterface *plugin, QString name, UserDataProperty property,
                          JorvVArray initialValues, bool storeInitial, bool persist,
                          QObject *parent = nullptr);
    ~PersistentPublication() override;

    void UserUpdateComplete(JorvVArray &values, int index, QVariant userData) override;

private:
    bool m_persist;
};

} // namespace jvl

#endif // JORV_PERSISTENTPUBLICATION_H
