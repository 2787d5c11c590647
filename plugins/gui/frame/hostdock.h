#ifndef JORV_HOSTDOCK_H
#define JORV_HOSTDOCK_H

#include <jorvcore/base/jorvids.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace jvl {

class PluginInterface;

// Where the window of one plug-in instance lives, for every plug-in with a window (the GUI
// frame, the tool windows). Host main thread only.
//
// Arguments "-s" or "--standalone" (whole words) make a window of its own with title bar,
// minimise, maximise and context-help buttons. Otherwise the window docks as a page
// "tab<N>" (layout "verticalLayout<N>", N = plug-in name, instance and id) of the host
// window's "tabWidgetJorv", before the host's three own pages, titled by the first argument
// holding "-t" less its first three characters ("-t=Line 1" gives "Line 1"), or
// "<plug-in> <<instance>>". Without that tab widget it stays a plain top-level window.
void PlaceInstanceWindow(QWidget *window, PluginInterface *plugin, UNIQUID id, const QString &instance,
                         const QStringList &arguments);

// Deletes the window, with its page when it is docked on one that is still there.
void RemoveInstanceWindow(QWidget *window, PluginInterface *plugin, UNIQUID id, const QString &instance);

} // namespace jvl

#endif // JORV_HOSTDOCK_H
