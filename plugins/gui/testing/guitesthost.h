#ifndef JORV_GUITESTHOST_H
#define JORV_GUITESTHOST_H

// A stand-in for the window host in GUI plug-in tests, and GUI instances loaded through the
// real plug-in loader (<jorvtestsupport/plugininstance.h>).

#include <jorvtestsupport/plugininstance.h>

#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QMainWindow>

QT_BEGIN_NAMESPACE
class QTabWidget;
QT_END_NAMESPACE

namespace guitest {

// A main window with the host's tab widget "tabWidgetJorv" and its three own pages ("html
// docs", "logging", "plugins"), made the cloud's parent object with the GUI type of a
// window host; the storage directory (widget-properties files) is a temporary one. Create
// it in initTestCase before anything touches the cloud, and keep it for the whole test.
class TestHostWindow : public QMainWindow
{
    Q_OBJECT
public:
    TestHostWindow();
    // The cloud is handed back to no parent first, so that it outlives the window.
    ~TestHostWindow() override;

    QTabWidget *tabs() const { return m_tabs; }
    QString storagePath() const { return m_storage.path(); }

private:
    QTemporaryDir m_storage;
    QTabWidget *m_tabs;
};

// One GUI instance loaded from a plug-in file of build/plugins ("jorv3genericgui"), begun
// at construction and ended at destruction.
class GuiPluginInstance : public jvl::test::PluginInstance
{
public:
    using PluginInstance::PluginInstance;

    // The instance's form window, "GenericWidget_<plug-in>_<id>", wherever it lives.
    QWidget *widget() const;
};

} // namespace guitest

#endif // JORV_GUITESTHOST_H
