/*
 * Shows a plug-in loader as a list row whose text, colours and tool tip are set once, at
 * construction. The getters ask the loader anew on each call, so they need it alive, while the
 * row's look does not follow later changes. Copies share the loader pointer, and DeleteWidgetItem
 * ends it for all of them.
 */
#include <jorvwidgets/pluginqlistwidgetitem.h>

#include <jorvcore/plugins/plugininterface.h>
#include <jorvcore/plugins/pluginloader.h>

#include <QtGui/QBrush>

// The loader must not be null, as it is used at once. The item starts outside any list; the caller
// inserts it.
PluginQListWidgetItem::PluginQListWidgetItem(jvl::PluginLoader *loader, int type)
    : QListWidgetItem(nullptr, type), m_loader(loader)
{
    setText(m_loader->GetFileName());
    if (jvl::PluginInterface *plugin = m_loader->pluginInterface()) {
        setToolTip(plugin->RequestLocalPluginDesc());
        setForeground(QBrush(Qt::black));
        setBackground(QBrush(type == PeerItem ? Qt::yellow : Qt::green));
    } else {
        setForeground(QBrush(Qt::red));
        setBackground(QBrush(Qt::black));
    }
}

// QListWidgetItem's own copy drops the item type: it is given again, the data assigned.
PluginQListWidgetItem::PluginQListWidgetItem(const PluginQListWidgetItem &other)
    : QListWidgetItem(nullptr, other.type()), m_loader(other.m_loader)
{
    QListWidgetItem::operator=(other);
}

// The item type is fixed at construction and stays: a PluginItem assigned from a PeerItem turns
// yellow but still reports 100001.
PluginQListWidgetItem &PluginQListWidgetItem::operator=(const PluginQListWidgetItem &other)
{
    QListWidgetItem::operator=(other);
    m_loader = other.m_loader;
    return *this;
}

PluginQListWidgetItem::~PluginQListWidgetItem() = default;

QString PluginQListWidgetItem::getFileName() const
{
    return m_loader->GetFileName();
}

QStringList PluginQListWidgetItem::getArguments() const
{
    return m_loader->GetArguments();
}

QString PluginQListWidgetItem::getInstanceID() const
{
    return m_loader->GetInstanceID();
}

QString PluginQListWidgetItem::getPluginName() const
{
    return jvl::PluginLoader::PluginNameFromFilename(m_loader->GetFileName());
}

UNIQUID PluginQListWidgetItem::getUniqueId() const
{
    return m_loader->GetUniqueID();
}

void PluginQListWidgetItem::DeleteWidgetItem(PluginQListWidgetItem *item)
{
    if (!item)
        return;
    // The order matters: the loader is reached through the item and must unload before it is
    // deleted, so the item goes last.
    item->m_loader->Unload();
    delete item->m_loader;
    delete item;
}
