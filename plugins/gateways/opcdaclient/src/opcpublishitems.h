#ifndef JORV_OPCDACLIENT_OPCPUBLISHITEMS_H
#define JORV_OPCDACLIENT_OPCPUBLISHITEMS_H

// Publishing the selected items of one connect: each is added to the group, its properties
// read (description, and the shape the system's own OPC server states), its value read once
// for its size, and its tag made. Numbered scalar items under an array attribute become one
// tag, their elements taken in number order (X3 before X20); an element outside the bounds
// is logged and left out without counting as a failure. Afterwards the timed reads of the
// group read every published item. The error count tells whether everything was published.

#include "opcgroup.h"

#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/base/userdataproperty.h>

#include <QtCore/QMap>
#include <QtCore/QString>

namespace opcdaclient {

class VOpcItemMaps;
class VOpcPublication;
class VOpcServer;
struct OpcItemAttributes;

class VOpcPublishItems : public IOpcSyncRefresh
{
public:
    VOpcPublishItems(jvl::PluginInterface *plugin, jvl::vtype3::JorvDBThread3 *database,
                     VOpcServer *server, VOpcGroup *group, VOpcItemMaps *maps);
    ~VOpcPublishItems() override;
    VOpcPublishItems(const VOpcPublishItems &) = delete;
    VOpcPublishItems &operator=(const VOpcPublishItems &) = delete;

    int ErrorCount() const { return m_errors; }
    // False when it could not start for want of its server, group or item maps.
    bool IsValid() const { return m_valid; }
    bool SyncRefresh() override;

private:
    struct Read;
    // The item added to the group and read once; false (counted) when it could not be read.
    COPCItem *AddAndRead(const QString &key, const OpcItemAttributes &attributes, UserDataProperty &property,
                         Read &read);
    void ReadProperties(COPCItem *item, const QString &name, UserDataProperty &property);
    void PublishPlain(const QString &key, const OpcItemAttributes &attributes);
    // One array: its elements' keys by element number.
    void PublishArray(const QString &array, const QMap<int, QString> &elements);
    VOpcPublication *MakePublication(const QString &name, const UserDataProperty &property,
                                     JorvVArray &values, COPCItem *item, quint16 quality,
                                     const OpcItemAttributes &attributes);

    int m_errors = 0;
    bool m_valid = false;
    jvl::PluginInterface *m_plugin = nullptr;         // not owned
    jvl::vtype3::JorvDBThread3 *m_database = nullptr; // not owned
    VOpcServer *m_server = nullptr;                   // not owned
    VOpcGroup *m_group = nullptr;                     // not owned
    VOpcItemMaps *m_maps = nullptr;                   // not owned
    QString m_namePrefix;
    bool m_readProperties = true;
    QList<VOpcPublication *> m_publications;          // owned
    jvl::BridgePublication *m_namePrefixTag = nullptr;
    jvl::BridgePublication *m_readPropertiesTag = nullptr;
};

} // namespace opcdaclient

#endif // JORV_OPCDACLIENT_OPCPUBLISHITEMS_H
