#ifndef JORV_PLUGINQLISTWIDGETITEM_H
#define JORV_PLUGINQLISTWIDGETITEM_H

#include <jorvwidgets/jorv3widgets_global.h>

#include <jorvcore/base/jorvids.h>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QListWidgetItem>

namespace jvl {
class PluginLoader;
}

// A loaded plug-in instance in a host's plug-in list. The text is the plug-in file; a
// plug-in of the system shows black on green (PluginItem) or on yellow (PeerItem) with
// its description as tool tip; a file without a plug-in of the system shows red on black.
// The item keeps its loader without owning it; DeleteWidgetItem ends and deletes both.
// GUI thread only.
class JORV3WIDGETS_EXPORT PluginQListWidgetItem : public QListWidgetItem
{
public:
    enum ItemType {
        PluginItem = 100001, // a plug-in of the list or one loaded by hand
        PeerItem = 100002    // a peer plug-in started from a "DEST=" argument
    };

    PluginQListWidgetItem(jvl::PluginLoader *loader, int type);
    PluginQListWidgetItem(const PluginQListWidgetItem &other);
    PluginQListWidgetItem &operator=(const PluginQListWidgetItem &other);
    ~PluginQListWidgetItem() override;

    jvl::PluginLoader *getLoader() const { return m_loader; }
    QString getFileName() const;
    QStringList getArguments() const;
    QString getInstanceID() const;
    QString getPluginName() const;   // the file's plug-in name (no "jorv3", no suffix)
    UNIQUID getUniqueId() const;

    // Ends the item's instance, deletes its loader, then the item (which leaves its list).
    static void DeleteWidgetItem(PluginQListWidgetItem *item);

private:
    jvl::PluginLoader *m_loader;
};

#endif // JORV_PLUGINQLISTWIDGETITEM_H
