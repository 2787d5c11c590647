#include "genericgui.h"

#include "genericwidget.h"
#include "guilogging.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/cloud/cloudinstance.h>

#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

namespace jvl {

namespace {

const char *const HostTabWidgetName = "tabWidgetJorv";
// The host's own pages (help documents, logging, plug-in list) stay last.
const int HostOwnPages = 3;

QTabWidget *hostTabWidget(QObject *hostWindow)
{
    return hostWindow ? hostWindow->findChild<QTabWidget *>(QLatin1String(HostTabWidgetName)) : nullptr;
}

// The tab title: the first argument holding "-t", less its first three characters
// ("-t=Line 1" gives "Line 1", "-t" an empty title); without one "<plug-in> <<instance>>".
QString tabTitle(const QStringList &arguments, const QString &pluginName, const QString &instance)
{
    for (const QString &argument : arguments) {
        if (argument.contains(QLatin1String("-t")))
            return argument.mid(3);
    }
    return pluginName + QStringLiteral(" <") + instance + QLatin1Char('>');
}

} // namespace

GenericGui::GenericGui() : PluginInterface(true, nullptr)
{
}

GenericGui::~GenericGui() = default;

const QString GenericGui::RequestLocalPluginDesc()
{
    return tr("Generic GUI Manager");
}

bool GenericGui::MainThreadLoad(UNIQUID id, QString instance, QStringList arguments)
{
    m_debugPrefix = GetLocalPluginName().toLocal8Bit() + ':';
    qCDebug(lcGui()).noquote() << debugMsgPrefix()
                               << QStringLiteral("loading main thread of GUI plugin instance <%2>").arg(LogSafeText(instance));

    CloudInstance *cloud = getJorvCloud();
    if (cloud->getGuiType() != CloudInstance::Gui)
        return true;

    auto *widget = new GenericWidget(this, id, instance, nullptr);
    const bool standalone = arguments.contains(QLatin1String("-s")) || arguments.contains(QLatin1String("--standalone"));
    if (standalone) {
        widget->setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                               | Qt::WindowContextHelpButtonHint);
    } else if (QTabWidget *tabs = hostTabWidget(cloud->parent())) {
        const QString name = GetLocalPluginName() + instance + QString::number(id);
        auto *page = new QWidget(nullptr);
        page->setObjectName(QStringLiteral("tab") + name);
        auto *layout = new QVBoxLayout(page);
        layout->setObjectName(QStringLiteral("verticalLayout") + name);
        layout->addWidget(widget);

        const QString title = tabTitle(arguments, GetLocalPluginName(), instance);
        const int index = tabs->count() - HostOwnPages;
        if (index < 0)
            tabs->addTab(page, title);
        else
            tabs->insertTab(index, page, title);
    }
    widget->show();
    m_widgets.insert(id, widget);
    return true;
}

bool GenericGui::MainThreadUnload(UNIQUID id)
{
    GenericWidget *widget = m_widgets.value(id);
    if (!widget) {
        m_widgets.remove(id);
        return true;
    }
    qCDebug(lcGui()).noquote() << debugMsgPrefix()
                               << QStringLiteral("unloading main thread of GUI plugin instance <%1>")
                                      .arg(LogSafeText(widget->instanceName()));

    QObject *hostWindow = getJorvCloud()->parent();
    QTabWidget *tabs = hostTabWidget(hostWindow);
    QWidget *page = hostWindow ? hostWindow->findChild<QWidget *>(
                        QStringLiteral("tab") + GetLocalPluginName() + widget->instanceName() + QString::number(id))
                               : nullptr;
    if (tabs && page) {
        tabs->removeTab(tabs->indexOf(page));
        delete page;  // the widget is the page's child
    } else {
        delete widget;
    }
    m_widgets.remove(id);
    return true;
}

void GenericGui::ReleaseAllWidgets()
{
    qCDebug(lcGui()).noquote() << debugMsgPrefix() << QStringLiteral("releasing GUI plugin...");
    for (const QPointer<GenericWidget> &widget : qAsConst(m_widgets))
        delete widget.data();
    m_widgets.clear();
}

const char *GenericGui::debugMsgPrefix()
{
    return m_debugPrefix.constData();
}

void GenericGui::setHelpHyperLinkSlot(QString helpHyperLink)
{
    if (helpHyperLink.isEmpty())
        return;
    qCDebug(lcGui()).noquote() << debugMsgPrefix() << QStringLiteral("F1 w/o modifiers pressed for help, hyper link:")
                               << helpHyperLink;
    emit signal_setHelpHyperLink(helpHyperLink);
}

} // namespace jvl
