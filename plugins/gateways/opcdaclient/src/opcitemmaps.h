#ifndef JORV_OPCDACLIENT_OPCITEMMAPS_H
#define JORV_OPCDACLIENT_OPCITEMMAPS_H

// The items one connect publishes, from the instance's item patterns (see
// opcitemselection.h): the pattern map, the selected-item map whose keys are the item names
// with their pattern's attributes, and two tags that show the names the server listed and
// the names selected. Built under the plug-in lock; nothing is selected when a needed browse
// fails.

#include "opcstrings.h"

#include <QtCore/QMap>
#include <QtCore/QRegExp>
#include <QtCore/QString>

namespace opcdaclient {

class COPCItem;
class VOpcServer;

class VOpcItemMaps
{
public:
    // Reads up to patternCount values of the patterns tag.
    VOpcItemMaps(jvl::PluginInterface *plugin, jvl::vtype3::JorvDBThread3 *database,
                 VOpcServer *server, int patternCount, bool patternMatching,
                 jvl::BridgePublication *patterns);
    virtual ~VOpcItemMaps();
    VOpcItemMaps(const VOpcItemMaps &) = delete;
    VOpcItemMaps &operator=(const VOpcItemMaps &) = delete;

    static bool ArrayBounds(const QString &pattern, int &lower, int &upper);

    const QMap<QString, QRegExp> &PatternMap() const { return m_patterns; }
    // Filled with the items' wrappers by the item publisher.
    QMap<QString, COPCItem *> &SelectedItems() { return m_selected; }
    const QMap<QString, COPCItem *> &SelectedItems() const { return m_selected; }

private:
    VOpcServer *m_server = nullptr;   // not owned
    QMap<QString, QRegExp> m_patterns;
    QMap<QString, COPCItem *> m_selected;
    jvl::BridgePublication *m_browsed = nullptr;
    jvl::BridgePublication *m_selectedTag = nullptr;
};

} // namespace opcdaclient

#endif // JORV_OPCDACLIENT_OPCITEMMAPS_H
