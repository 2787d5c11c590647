#ifndef JORV_PEERREMOTE_H
#define JORV_PEERREMOTE_H

#include <jorvcore/base/remotesper.h>
#include <jorvcore/base/userdataproperty.h>
#include <jorvcore/peer/peerclient.h>

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QPair>
#include <QtCore/QSet>

namespace jvl {

class CloudInstance;

namespace UCON {

class remoteSubsriber;

// Connecting end of a peer link, one per manager in client role, kept across
// reconnections. Files the names the serving host offers as remote names of the local
// cloud, attaches to those that local subscribers want and keeps one shadow publication
// per attached name. It files at most MaxOfferedNames names, and takes a publish only of a
// name it attached to: any other is refused from its header and dropped unread. When the link goes (or this object does), every shadow publication
// goes down and every offered name is withdrawn; they return after the reconnection.
class JORV3CORE_EXPORT PeerRemote : public PeerClient
{
    Q_OBJECT
public:
    PeerRemote(MultiPeerSpur *manager, int socketDescriptor, QObject *parent = nullptr);
    ~PeerRemote() override;

    void ReceiveStream(QByteArray &body) override;
    void connectionLost() override;
    void UserRequestAutoUpdate(int handle, JorvVArray values, int index, QVariant userData) override;
    void NameAdded(QString name) override;
    void PeerDown() override;

    void AllRemoteComingOffLine();
    void getRemotePublicationNameInfo(const QString &peer, QList<RemoteSper> &list);

    // For tests: the shadow publication of a name, or null.
    remoteSubsriber *shadowOf(const QString &name) const { return m_shadowsByName.value(name); }

protected:
    // A publish that no subscription here asked for is refused from its handle, before
    // its values are kept or decoded.
    PeerFrameCutter::Verdict judgeHead(const char *body, int size, int whole) override;

private:
    typedef QPair<int, UserDataProperty> Offer;
    typedef QPair<QString, UserDataProperty> Named;

    void forgetAll();
    // Asks the serving host for a name's values; only an asked name's publish is taken.
    void attach(int handle);
    // Whether one more name may be filed; a refusal is logged (1st, 10th, 100th...).
    bool roomForName(const QString &name);
    // bytes: the body's, dropped unread (-1: it was read).
    void refuseUnasked(const QString &name, int bytes);

    QMap<QString, Offer> m_offeredByName;
    QMap<int, Named> m_offeredByHandle;
    // Looked up for every update that arrives.
    QHash<int, remoteSubsriber *> m_shadowsByHandle;
    QMap<QString, remoteSubsriber *> m_shadowsByName;
    CloudInstance *m_cloud;
    // Handles attached to and not yet published.
    QSet<int> m_asked;
    quint64 m_namesRefused = 0;
    quint64 m_publishesRefused = 0;
};

} // namespace UCON
} // namespace jvl

#endif // JORV_PEERREMOTE_H
