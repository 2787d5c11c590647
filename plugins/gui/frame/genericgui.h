#ifndef JORV_GENERICGUI_H
#define JORV_GENERICGUI_H

#include <jorvcore/plugins/plugininterface.h>

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QPointer>

namespace jvl {

class GenericWidget;

// The root object of every GUI plug-in (all declare this class; the host tells them apart
// by file name). For each GUI instance it builds one GenericWidget holding the plug-in's
// form (guiform.h), bound to the tags of the instance that bears the GUI instance's name.
//
// Arguments of an instance: "-s" or "--standalone" (whole words) show the form in a window
// of its own; otherwise it docks as a page of the host window's "tabWidgetJorv", before the
// host's three own pages, titled by the first argument holding "-t" less its first three
// characters ("-t=Line 1" gives "Line 1"), or "<plug-in> <<instance>>". Without that tab
// widget the form shows as a plain top-level window; a host without GUI builds nothing.
//
// All widget work runs in the host's main thread (MainThreadLoad, MainThreadUnload); the
// root object's own thread only passes help links on.
class GenericGui : public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvPlugin.PluginInterface.GenericGui/3.1")
    Q_INTERFACES(jvl::PluginInterface)

public:
    GenericGui();
    // Releases the map only: widgets go with MainThreadUnload or ReleaseAllWidgets.
    ~GenericGui() override;

    const QString RequestLocalPluginDesc() override;
    bool MainThreadLoad(UNIQUID id, QString instance, QStringList arguments) override;
    bool MainThreadUnload(UNIQUID id) override;

    // Deletes every instance widget (tab pages stay, empty) and empties the map.
    virtual void ReleaseAllWidgets();
    // The plug-in name and ":"; empty before the first MainThreadLoad.
    virtual const char *debugMsgPrefix();

signals:
    void signal_setHelpHyperLink(QString helpHyperLink);

public slots:
    // F1 on a bound widget: passes a non-empty link on to the host.
    void setHelpHyperLinkSlot(QString helpHyperLink);

private:
    // By instance id; deleted by MainThreadUnload. Guarded: a host window that goes first
    // takes its pages and their widgets with it.
    QMap<UNIQUID, QPointer<GenericWidget>> m_widgets;
    QByteArray m_debugPrefix;
};

} // namespace jvl

#endif // JORV_GENERICGUI_H
