/*
 * Drives the host's list and fields around one shared pointer, m_selected, the item shown last.
 * show() sets it, selectedRegular() and unloadSelected() go through it, and clearSelection()
 * resets it together with the fields. It is a plain pointer that does not notice a deletion, so
 * code that deletes items must call clearSelection() afterwards, as both unload methods do.
 */
#include "pluginlistpanel.h"

#include "hostcommonlogging.h"

#include <jorvcore/base/stoptogether.h>
#include <jorvcore/plugins/plugininterface.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvlib/setupconfiguration.h>
#include <jorvwidgets/pluginqlistwidgetitem.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>

namespace jvl {

PluginListPanel::PluginListPanel(const Widgets &widgets) : m_widgets(widgets)
{
}

// An empty fault text means the id passed. The log line carries the exact fault, the box a general
// text with the id.
bool PluginListPanel::AcceptInstanceId(QWidget *parent, const QString &instance, const char *component)
{
    const QString fault = FileNamePartFault(instance);
    if (fault.isEmpty())
        return true;
    // The host's line form: its marker, then the text quoted (escaped by the stream).
    qCWarning(lcHostCommon) << component << QStringLiteral("instance id '%1' refused: %2").arg(instance, fault);
    // Both window hosts' windows are jvl::JorvMainWindow: their translations hold these texts.
    QMessageBox::warning(parent, QCoreApplication::translate("jvl::JorvMainWindow", "Plugin Instance:"),
                         QCoreApplication::translate("jvl::JorvMainWindow",
                                                     "The instance id '%1' cannot be used: it must not be empty nor "
                                                     "hold a path separator, '..' or a control character.")
                             .arg(instance),
                         QMessageBox::Ok);
    return false;
}

void PluginListPanel::insertTop(PluginQListWidgetItem *item)
{
    m_widgets.plugins->insertItem(0, item);
}

void PluginListPanel::show(QListWidgetItem *item)
{
    // The type check guards the cast below, since a list can hold items of other classes. A null
    // or foreign item leaves the earlier selection and its fields as they are.
    if (!item || (item->type() != PluginItem && item->type() != PeerItem))
        return;
    m_selected = static_cast<PluginQListWidgetItem *>(item);
    PluginLoader *loader = m_selected->getLoader();
    m_widgets.filePath->setText(loader->GetFileName());
    m_widgets.uniqueId->setText(QStringLiteral("Unique Id %1").arg(loader->GetUniqueID()));
    m_widgets.instance->setText(loader->GetInstanceID());
    m_widgets.parameters->clear();
    m_widgets.parameters->addItems(loader->GetArguments());
    if (PluginInterface *plugin = loader->pluginInterface())
        m_widgets.description->setText(plugin->RequestLocalPluginDesc());
    else
        m_widgets.description->clear();
}

PluginQListWidgetItem *PluginListPanel::selectedRegular() const
{
    return m_selected && m_selected->type() == PluginItem ? m_selected : nullptr;
}

// With a peer item selected this returns false and leaves the selection and the fields alone.
bool PluginListPanel::unloadSelected()
{
    PluginQListWidgetItem *item = selectedRegular();
    if (!item)
        return false;
    PluginQListWidgetItem::DeleteWidgetItem(item);
    clearSelection();
    return true;
}

void PluginListPanel::unloadAll(const std::function<void()> &beforeEach)
{
    // The instances end side by side; every one has stopped, its database closed, on return.
    StopTogether together;
    // Takes row 0 each time and relies on the deletion to remove that row; otherwise the loop
    // would not end. The cast needs every row to be a PluginQListWidgetItem, which is what
    // insertTop() accepts. Peer items go here too.
    while (m_widgets.plugins->count() > 0) {
        if (beforeEach)
            beforeEach();
        PluginQListWidgetItem::DeleteWidgetItem(static_cast<PluginQListWidgetItem *>(m_widgets.plugins->item(0)));
    }
    clearSelection();
}

void PluginListPanel::clearSelection()
{
    m_selected = nullptr;
    m_widgets.filePath->clear();
    m_widgets.uniqueId->clear();
    m_widgets.instance->clear();
    m_widgets.description->clear();
    m_widgets.parameters->clear();
    m_widgets.plugins->clearSelection();
}

void PluginListPanel::save(const QString &group) const
{
    SetupConfiguration configuration(QStringLiteral("Cloudinstance"));
    configuration.ChangeCloudInstance(group);
    configuration.clearSave();
    // Rows are added from the top down, so the newest instance comes first in the saved order.
    // Peer items are left out, and a list without regular items adds nothing after the clearing.
    for (int row = 0; row < m_widgets.plugins->count(); ++row) {
        QListWidgetItem *item = m_widgets.plugins->item(row);
        if (item->type() != PluginItem)
            continue;
        auto *plugin = static_cast<PluginQListWidgetItem *>(item);
        configuration.AddPlugin(plugin->getInstanceID(), plugin->getFileName(), plugin->getArguments());
    }
}

int PluginListPanel::count() const
{
    return m_widgets.plugins->count();
}

} // namespace jvl
