/*
 * Turns the instance's item patterns into the set of item names to publish. The constructor does
 * all the work: it reads the pattern texts, builds the pattern map, and takes either the pattern
 * keys themselves or, when a browse is needed, the server's names that SelectBrowsedItems picks.
 * The selected names start with null wrappers, which are filled in later through SelectedItems().
 * The destructor deletes the tags through the server object, which must therefore still exist.
 */
#include "opcitemmaps.h"

#include "opcitemselection.h"
#include "opcserver.h"

#include <jorvcore/base/logtext.h>
#include <jorvlib/bridgepublication.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMutexLocker>

namespace opcdaclient {

namespace {
JorvVArray texts(const QStringList &list)
{
    JorvVArray values;
    for (const QString &text : list)
        values.append(text);
    return values;
}

// VOpcItemMaps is not a QObject and has no tr() of its own; the context string keeps its texts
// filed under the class name.
QString tr(const char *text)
{
    return QCoreApplication::translate("opcdaclient::VOpcItemMaps", text);
}
} // namespace

VOpcItemMaps::VOpcItemMaps(jvl::PluginInterface *plugin, jvl::vtype3::JorvDBThread3 *database,
                           VOpcServer *server, int patternCount, bool patternMatching,
                           jvl::BridgePublication *patterns)
    : m_server(server)
{
    QMutexLocker lock(&PluginLock());
    const QString instance = server->InstanceName();
    server->Log(1, QStringLiteral("number of item patterns: %1").arg(patternCount));

    QStringList patternTexts;
    if (patterns && patternCount > 0) {
        JorvVArray values;
        patterns->RequestData(values, 0, patternCount);
        for (const QVariant &value : qAsConst(values))
            patternTexts.append(value.toString());
    }
    bool browse = false;
    m_patterns = BuildPatternMap(patternTexts, patternCount, patternMatching, instance, &browse);
    if (patternMatching) {
        int position = 0;
        for (const QString &text : qAsConst(patternTexts)) {
            // Counts every text, including those missing from the map, so the logged number is the
            // place in the tag: if the second of three was not kept, #1 and #3 appear.
            ++position;
            QString key = text;
            // A leading dot stands for the instance: in L1, ".Temp" is looked up as "L1.Temp".
            if (key.startsWith(QLatin1Char('.')))
                key.prepend(instance);
            if (m_patterns.contains(key))
                server->Log(1, QStringLiteral("OPC item pattern #%1: %2").arg(position).arg(jvl::LogSafeText(key)));
        }
    }

    if (!browse) {
        // With no browse needed, the pattern keys already are the item names.
        for (auto it = m_patterns.constBegin(); it != m_patterns.constEnd(); ++it)
            m_selected.insert(it.key(), nullptr);
    } else {
        QStringList browsed;
        COPCServer *com = server->Server();
        if (!com || !com->BrowseItemIds(browsed)) {
            server->Log(1, QStringLiteral("FAILED to browse server for item names.."));
            return;
        }
        server->Log(1, QStringLiteral("browsing server, number of items found: %1").arg(browsed.size()));
        const auto note = [server](const QString &text) { server->Log(2, jvl::LogSafeText(text)); };
        for (const QString &key : SelectBrowsedItems(m_patterns, browsed, note))
            m_selected.insert(key, nullptr);
        for (int i = 0; i < browsed.size(); ++i)
            server->Log(1, QStringLiteral("OPC item browsed #%1: %2").arg(i + 1).arg(jvl::LogSafeText(browsed.at(i))));
        JorvVArray listed = texts(browsed);
        m_browsed = CreateOpcTag(plugin, database, instance, ".OpcItemsBrowsed", false,
                                 tr("Jorv OPC client plugin: OPC number of items browsed on server"), listed);
    }

    if (!m_selected.isEmpty()) {
        // One key list serves tag and log, so the item logged as #1 is the tag's value 0; QMap
        // gives the keys in ascending order.
        const QStringList keys = m_selected.keys();
        JorvVArray values = texts(keys);
        m_selectedTag = CreateOpcTag(plugin, database, instance, ".OpcItemsSelected", false,
                                     tr("Jorv OPC client plugin: OPC items selected from server"), values);
        for (int i = 0; i < keys.size(); ++i)
            server->Log(1, QStringLiteral("OPC item selected #%1: %2").arg(i + 1).arg(jvl::LogSafeText(keys.at(i))));
    }
}

VOpcItemMaps::~VOpcItemMaps()
{
    QMutexLocker lock(&PluginLock());
    DeleteOpcTag(*m_server, m_browsed, "deleting OPC items browsed publication..");
    DeleteOpcTag(*m_server, m_selectedTag, "deleting OPC items selected publication..");
    m_patterns.clear();
    // Drops the wrapper pointers without deleting the objects, which this class does not own.
    m_selected.clear();
}

bool VOpcItemMaps::ArrayBounds(const QString &pattern, int &lower, int &upper)
{
    // The namespace qualifier is needed: the bare name would find this member and call itself
    // without end.
    return opcdaclient::ArrayBounds(pattern, lower, upper);
}

} // namespace opcdaclient
