#include "modbusserver.h"

#include "modbusserverinstance.h"
#include "modbusservertags.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/cloud/cloudinstance.h>

#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

namespace jvl {

namespace {

// The host's own pages (help documents, logging, plug-in list) stay last.
const int kHostOwnPages = 3;

QTabWidget *HostTabWidget(QObject *hostWindow)
{
    return hostWindow ? hostWindow->findChild<QTabWidget *>(QStringLiteral("tabWidgetJorv")) : nullptr;
}

QString TabTitle(const QStringList &arguments, const QString &pluginName, const QString &instance)
{
    for (const QString &argument : arguments) {
        if (argument.contains(QLatin1String("-t")))
            return argument.mid(3);
    }
    return pluginName + QStringLiteral(" <") + instance + QLatin1Char('>');
}

} // namespace

ModbusServer::ModbusServer() : PluginInterface(true, nullptr)
{
    qCDebug(lcModbusServer).noquote() << "modbus-server: constructing plugin..";
}

ModbusServer::~ModbusServer()
{
    qCDebug(lcModbusServer).noquote() << "modbus-server: destructing plugin..";
}

const QString ModbusServer::RequestLocalPluginDesc()
{
    return tr("ModbusServer / Actuator Communication");
}

QString ModbusServer::LogPrefix()
{
    return GetLocalPluginName() + QLatin1Char(':');
}

bool ModbusServer::Load(UNIQUID id, QString instance, QStringList arguments)
{
    qCDebug(lcModbusServer).noquote() << LogPrefix()
                                      << QStringLiteral("loading plugin instance <%1>").arg(LogSafeText(instance));
    return PluginInterface::Load(id, instance, arguments);
}

bool ModbusServer::Unload(UNIQUID id)
{
    QMutexLocker lock(&m_mutex);
    if (ModbusServerInstance *window = m_windows.value(id)) {
        qCDebug(lcModbusServer).noquote()
            << LogPrefix()
            << QStringLiteral("unloading plugin instance <%1>").arg(LogSafeText(window->GetInstanceName()));
    }
    return PluginInterface::Unload(id);
}

bool ModbusServer::MainThreadLoad(UNIQUID id, QString instance, QStringList arguments)
{
    qCDebug(lcModbusServer).noquote() << LogPrefix()
                                      << QStringLiteral("loading plugin instance <%1>").arg(LogSafeText(instance));
    QMutexLocker lock(&m_mutex);
    CloudInstance *cloud = getJorvCloud();
    if (cloud->getGuiType() != CloudInstance::Gui)
        return PluginInterface::MainThreadLoad(id, instance, arguments);

    auto *window = new ModbusServerInstance(this, instance);
    if (!window->IsValid()) {
        qCWarning(lcModbusServer).noquote()
            << LogPrefix() << QStringLiteral("instance <%1> refused: no database").arg(LogSafeText(instance));
        delete window;
        return PluginInterface::MainThreadLoad(id, instance, arguments);
    }
    const bool standalone = arguments.contains(QLatin1String("-s")) || arguments.contains(QLatin1String("--standalone"));
    if (standalone) {
        window->setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                               | Qt::WindowContextHelpButtonHint);
    } else if (QTabWidget *tabs = HostTabWidget(cloud->parent())) {
        const QString name = GetLocalPluginName() + instance + QString::number(id);
        auto *page = new QWidget(nullptr);
        page->setObjectName(QStringLiteral("tab") + name);
        auto *layout = new QVBoxLayout(page);
        layout->setObjectName(QStringLiteral("verticalLayout") + name);
        layout->addWidget(window);
        const QString title = TabTitle(arguments, GetLocalPluginName(), instance);
        const int index = tabs->count() - kHostOwnPages;
        if (index < 0)
            tabs->addTab(page, title);
        else
            tabs->insertTab(index, page, title);
    }
    window->show();
    m_windows.insert(id, window);
    return PluginInterface::MainThreadLoad(id, instance, arguments);
}

// The window goes, and with it the tab page that was made for it.
bool ModbusServer::MainThreadUnload(UNIQUID id)
{
    QMutexLocker lock(&m_mutex);
    ModbusServerInstance *window = m_windows.take(id);
    if (!window)
        return true;
    qCDebug(lcModbusServer).noquote()
        << LogPrefix()
        << QStringLiteral("unloading plugin instance <%1>").arg(LogSafeText(window->GetInstanceName()));
    QWidget *page = window->parentWidget();
    QTabWidget *tabs = HostTabWidget(getJorvCloud()->parent());
    if (tabs && page && tabs->indexOf(page) >= 0) {
        tabs->removeTab(tabs->indexOf(page));
        delete page;  // the window is the page's child
    } else {
        delete window;
    }
    return true;
}

} // namespace jvl
