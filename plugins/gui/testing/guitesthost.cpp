/*
 * Makes a main window the parent of the cloud instance and finds the form windows of loaded GUI
 * plug-ins by object name.
 */
#include "guitesthost.h"

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/settings/jorvsettings.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTabWidget>

namespace guitest {

TestHostWindow::TestHostWindow() : m_tabs(new QTabWidget(this))
{
    setObjectName(QStringLiteral("TestHostWindow"));
    m_tabs->setObjectName(QStringLiteral("tabWidgetJorv"));
    for (const char *page : {"html docs", "logging", "plugins"})
        m_tabs->addTab(new QLabel(QString::fromLatin1(page)), QString::fromLatin1(page));
    setCentralWidget(m_tabs);
    resize(900, 700);

    // The storage path goes in ahead of the PropagateCloudInstance call, so a cloud created there
    // already finds the temporary directory.
    jvl::SetConfigurePath(m_storage.path());
    jvl::CloudInstance *cloud = jvl::PropagateCloudInstance(this);
    if (cloud->parent() != this)
        cloud->setParent(this);
    cloud->setGuiType(jvl::CloudInstance::Gui);
}

TestHostWindow::~TestHostWindow()
{
    jvl::CloudInstance *cloud = jvl::PropagateCloudInstance();
    if (cloud->parent() == this)
        cloud->setParent(nullptr);
}

QWidget *GuiPluginInstance::widget() const
{
    const QString name = QStringLiteral("GenericWidget_%1_%2")
                             .arg(jvl::PluginLoader::PluginNameFromFilename(pluginFile()))
                             .arg(id());
    // allWidgets() spans every window, so the form is found under whatever parent it has; null
    // means no widget bears the name now.
    for (QWidget *w : QApplication::allWidgets()) {
        if (w->objectName() == name)
            return w;
    }
    return nullptr;
}

} // namespace guitest
