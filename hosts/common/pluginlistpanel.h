#ifndef JORV_PLUGINLISTPANEL_H
#define JORV_PLUGINLISTPANEL_H

#include <QtCore/QString>

#include <functional>

QT_BEGIN_NAMESPACE
class QLineEdit;
class QWidget;
class QListWidget;
class QListWidgetItem;
QT_END_NAMESPACE
class PluginQListWidgetItem;

namespace jvl {

// The plug-in manager part that the window hosts share: the list of loaded plug-in
// instances (newest at the top) and the fields that show the pressed one. The widgets
// belong to the host's form. GUI thread only.
class PluginListPanel
{
public:
    enum ItemType { PluginItem = 100001, PeerItem = 100002 };

    struct Widgets
    {
        QListWidget *plugins = nullptr;
        QListWidget *parameters = nullptr;
        QLineEdit *filePath = nullptr;
        QLineEdit *uniqueId = nullptr;
        QLineEdit *instance = nullptr;
        QLineEdit *description = nullptr;
    };

    explicit PluginListPanel(const Widgets &widgets);

    // An instance id typed by the user names the instance's database and settings files:
    // one that fails the file-name check is refused with a log line (component is the
    // host's short name) and a warning box. True when the id may be used.
    static bool AcceptInstanceId(QWidget *parent, const QString &instance, const char *component);

    void insertTop(PluginQListWidgetItem *item);
    // Remembers a pressed plug-in item and shows its file, unique id, instance, arguments
    // and, when it holds a plug-in of the system, its description.
    void show(QListWidgetItem *item);
    // The pressed item when it is a regular plug-in (peer plug-ins go only with the
    // window), else null.
    PluginQListWidgetItem *selectedRegular() const;
    // Ends and deletes the selected regular plug-in; clears the fields. False when none.
    bool unloadSelected();
    // Ends every item from the top down, side by side (StopTogether): every one has stopped
    // on return; beforeEach runs before each one.
    void unloadAll(const std::function<void()> &beforeEach = {});
    // Forgets the pressed item and empties the fields and the list's selection.
    void clearSelection();
    // Writes the regular items into the plug-in list group of the host's ini file.
    void save(const QString &group) const;
    int count() const;

private:
    Widgets m_widgets;
    PluginQListWidgetItem *m_selected = nullptr;
};

} // namespace jvl

#endif // JORV_PLUGINLISTPANEL_H
