/*
 * Decides where an instance's window lives and undoes that decision later. Nothing is stored
 * between the two calls: PlaceInstanceWindow names the page after plug-in, instance and id, and
 * RemoveInstanceWindow builds the same name again to find it. Both must therefore get the same id
 * and instance.
 */
#include "hostdock.h"

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/plugininterface.h>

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

QString pageName(PluginInterface *plugin, UNIQUID id, const QString &instance)
{
    // The id keeps two instances of one name apart: "genericgui", "CD1" and id 7 give
    // "genericguiCD17".
    return plugin->GetLocalPluginName() + instance + QString::number(id);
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

void PlaceInstanceWindow(QWidget *window, PluginInterface *plugin, UNIQUID id, const QString &instance,
                         const QStringList &arguments)
{
    const bool standalone = arguments.contains(QLatin1String("-s")) || arguments.contains(QLatin1String("--standalone"));
    if (standalone) {
        // Replaces all flags and leaves the window hidden, so the caller shows it afterwards.
        window->setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                               | Qt::WindowContextHelpButtonHint);
        return;
    }
    QTabWidget *tabs = hostTabWidget(plugin->getJorvCloud()->parent());
    if (!tabs)
        return;
    const QString name = pageName(plugin, id, instance);
    auto *page = new QWidget(nullptr);
    page->setObjectName(QStringLiteral("tab") + name);
    auto *layout = new QVBoxLayout(page);
    layout->setObjectName(QStringLiteral("verticalLayout") + name);
    // Makes the page the window's parent, so deleting the page deletes the window.
    layout->addWidget(window);

    const QString title = tabTitle(arguments, plugin->GetLocalPluginName(), instance);
    // Counted before the insertion: 4 tabs give index 1, behind the plug-in page already there; 2
    // tabs give -1 and the page is appended.
    const int index = tabs->count() - HostOwnPages;
    if (index < 0)
        tabs->addTab(page, title);
    else
        tabs->insertTab(index, page, title);
}

void RemoveInstanceWindow(QWidget *window, PluginInterface *plugin, UNIQUID id, const QString &instance)
{
    QObject *hostWindow = plugin->getJorvCloud()->parent();
    QTabWidget *tabs = hostTabWidget(hostWindow);
    QWidget *page = hostWindow ? hostWindow->findChild<QWidget *>(QStringLiteral("tab") + pageName(plugin, id, instance))
                               : nullptr;
    if (tabs && page) {
        // removeTab only takes the page out of the tab widget; it does not delete it.
        tabs->removeTab(tabs->indexOf(page));
        delete page;  // the window is the page's child
    } else {
        // Reached for standalone and plain top-level windows, and when the page no longer bears
        // its name.
        delete window;
    }
}

} // namespace jvl
