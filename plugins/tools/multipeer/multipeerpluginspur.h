#ifndef JORV_MULTIPEERPLUGINSPUR_H
#define JORV_MULTIPEERPLUGINSPUR_H

#include <jorvcore/base/jorvids.h>
#include <jorvcore/peer/multipeerspur.h>

#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace jvl {

class VEventN;

// One connection point of the multi-peer plug-in: the core's peer connection point,
// configured by its constructor from the destination and the instance's arguments.
//   - The scramble key and switch come from <configuration path>/<instance>.plugins.peer.ini,
//     group "peer" ("peerscram", "peerscram.using.scram"), written with their defaults when
//     missing; the listen address and the allowed peers stay the host's "PeerLink" settings.
//   - A client keeps reconnecting while its run flag (an event flag named by "EVENTFLAG=",
//     else by the remote name, started from "RUN=", else true) reads true; setting the
//     flag false closes the link, setting it true restarts the 5 s ticks.
// Created, used and deleted in the plug-in's thread.
class MultiPeerSpur : public UCON::MultiPeerSpur
{
    Q_OBJECT
public:
    MultiPeerSpur(PluginInterface *owner, UNIQUID uniquid, QString instanceName, QStringList arguments,
                  QString destination);
    ~MultiPeerSpur() override;

    QString getInstanceName() const { return m_instanceName; }

    // A line of this plug-in's log: "multipeer:" and the text.
    static void LogLine(const QString &text);

public slots:
    void slot_NewConnection(QVariant socket) override;
    void slot_DeadConnection(int socket) override;
    void slot_timeout() override;
    void SlotRemoteEvent(QString flagName, QVariant flagCondition);

protected:
    UCON::PeerSettings ReadSettings() override;
    QString shadowSubscriberText() const override;
    bool mayConnect() override;

private:
    QString m_instanceName;
    VEventN *m_runFlag = nullptr;
    bool m_constructing = false;
};

} // namespace jvl

#endif // JORV_MULTIPEERPLUGINSPUR_H
