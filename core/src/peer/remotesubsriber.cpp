/*
 * Turns a write on the shadow into a signal carrying its handle; a direct request to the master
 * and the auto-update hook both end in that one emit.
 */
#include <jorvcore/peer/remotesubsriber.h>

#include <jorvcore/base/corelogging.h>
#include <jorvcore/base/logtext.h>

#include <QtCore/QDebug>

namespace jvl {
namespace UCON {

remoteSubsriber::remoteSubsriber(int handle, PluginInterface *plugin, QString name,
                                 UserDataProperty property, QObject *parent)
    : Publication(plugin, name, property, parent), m_handle(handle)
{
}

remoteSubsriber::~remoteSubsriber()
{
    qCDebug(lcPeer).noquote() << "Peer Shadow Publisher going down " + LogSafeText(getName());
}

bool remoteSubsriber::UserRequestAutoUpdate(JorvVArray &values, int index, QVariant userData)
{
    emit SignalUserRequestAutoUpdate(m_handle, values, index, userData);
    return false;
}

int remoteSubsriber::RequestUpdate(JorvVArray &values, int index, QVariant userData)
{
    // When another publication is master of the name, the base class handles the request.
    if (!amiTheMasterPublisher())
        return Publication::RequestUpdate(values, index, userData);
    post_update(values, index, userData);
    // The false result is dropped, as the base class's handling is bypassed here.
    UserRequestAutoUpdate(values, index, userData);
    // Returned whatever the serving host later decides.
    return 0;
}

} // namespace UCON
} // namespace jvl
