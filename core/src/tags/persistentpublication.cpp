/*
 * Ties a publication to the retained-value store, looked up by the publication's name.
 * Construction writes or reads the store before the first Update, so restored values are what gets
 * published first.
 */
#include <jorvcore/tags/persistentpublication.h>

#include <jorvcore/tags/retain.h>
#include <jorvcore/tags/tagservices_p.h>

namespace jvl {

PersistentPublication::PersistentPublication(PluginInterface *plugin, QString name,
                                             UserDataProperty property, JorvVArray initialValues,
                                             bool storeInitial, bool persist, QObject *parent)
    : Publication(plugin, name, property, parent), m_persist(persist)
{
    if (Retain *store = Internal::TagRegistry::Get().WarmStorage()) {
        if (storeInitial)
            store->WriteValues(name, initialValues);
        else
            store->ReadValues(name, initialValues);
    }
    Update(initialValues, 0, QVariant(QStringLiteral("publisher")));
}

PersistentPublication::~PersistentPublication() = default;

void PersistentPublication::UserUpdateComplete(JorvVArray &, int, QVariant)
{
    if (!m_persist)
        return;
    // Looked up for each update and not kept from construction, so the store may be absent at
    // either time.
    Retain *store = Internal::TagRegistry::Get().WarmStorage();
    if (!store)
        return;
    // The update may cover only part of the array, so the whole of it is fetched for the store.
    JorvVArray all;
    RequestData(all, 0, 0);
    store->WriteValues(getName(), all);
}

} // namespace jvl
