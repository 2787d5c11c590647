/*
 * Keeps one window for each instance id and ties it to the load and unload calls. A load creates
 * the widget, lets PlaceInstanceWindow dock or free it, shows it and records it in the map. An
 * unload finds it by id and has RemoveInstanceWindow delete it. Help links take a separate path,
 * from slot to signal, and touch no widget.
 */
#include "genericgui.h"

#include "genericwidget.h"
#include "guilogging.h"
#include "hostdock.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/cloud/cloudinstance.h>

namespace jvl {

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
    // Returns success with no map entry, so the later unload of this id finds null and succeeds as
    // well.
    if (cloud->getGuiType() != CloudInstance::Gui)
        return true;

    auto *widget = new GenericWidget(this, id, instance, nullptr);
    // Placed before show(), because setting window flags on a visible widget would hide it again.
    PlaceInstanceWindow(widget, this, id, instance, arguments);
    widget->show();
    m_widgets.insert(id, widget);
    return true;
}

bool GenericGui::MainThreadUnload(UNIQUID id)
{
    // Gives null both for an unknown id and for a widget already deleted with its page.
    GenericWidget *widget = m_widgets.value(id);
    if (!widget) {
        m_widgets.remove(id);
        return true;
    }
    qCDebug(lcGui()).noquote() << debugMsgPrefix()
                               << QStringLiteral("unloading main thread of GUI plugin instance <%1>")
                                      .arg(LogSafeText(widget->instanceName()));

    RemoveInstanceWindow(widget, this, id, widget->instanceName());
    m_widgets.remove(id);
    return true;
}

void GenericGui::ReleaseAllWidgets()
{
    qCDebug(lcGui()).noquote() << debugMsgPrefix() << QStringLiteral("releasing GUI plugin...");
    // Deleting a null pointer does nothing, so entries whose widget is gone need no test.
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
