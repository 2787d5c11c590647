/*
 * Sets up one connection point on top of the core's, as a daemon that listens or as a client that
 * connects. The constructor parses the destination, gives a client its run flag and then has the
 * base load, which must not connect yet. From then on a client connects through slot_timeout(),
 * which asks mayConnect() first, while SlotRemoteEvent() starts and stops the ticks as the flag
 * changes. Scrambling is read from the instance's own settings file, the rest from the host's
 * settings.
 */
#include "multipeerpluginspur.h"

#include "multipeerarguments.h"
#include "multipeerlogging.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/cloud/veventn.h>
#include <jorvcore/peer/peerremote.h>
#include <jorvcore/plugins/plugininterface.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvlib/smath.h>

#include <QtCore/QDebug>
#include <QtCore/QSettings>
#include <QtCore/QTimer>

namespace jvl {

namespace {
const char kGroup[] = "peer";
const char kKeyScramble[] = "peerscram";
const char kKeyUsing[] = "peerscram.using.scram";

// A stored "null" in any case counts as missing, so ReadSettings() replaces it with the default.
bool absentOrNull(const QSettings &settings, const QString &key)
{
    return !settings.contains(key)
           || settings.value(key).toString().compare(QLatin1String("null"), Qt::CaseInsensitive) == 0;
}
} // namespace

void MultiPeerSpur::LogLine(const QString &text)
{
    qCDebug(lcMultiPeer).noquote() << "multipeer:" << LogSafeText(text);
}

MultiPeerSpur::MultiPeerSpur(PluginInterface *owner, UNIQUID uniquid, QString instanceName, QStringList arguments,
                             QString destination)
    : UCON::MultiPeerSpur(*owner), m_instanceName(instanceName)
{
    LogLine(QStringLiteral("constructing plugin instance <%1>, peer line: '%2'").arg(instanceName, destination));
    QString host;
    quint16 port = DefaultPort;
    // Fills in host and port and returns true for a daemon; the port keeps its default when the
    // destination names none.
    const bool daemon = ParsePeerArgument(destination, &host, &port);
    if (daemon) {
        LogLine(QStringLiteral("daemon mode.."));
    } else {
        LogLine(QStringLiteral("remote mode, ipAddress:port %1:%2").arg(host).arg(port));
        const QString remoteName = QStringLiteral("Remote %1:%2").arg(host).arg(port);
        // Without "EVENTFLAG=" the flag is named after the remote, for example "Remote
        // peerhost:4801".
        const QString flagName =
            algo::smath::DefaultValue(QStringLiteral("EVENTFLAG"), arguments, remoteName, true).toString();
        const bool run = multipeer::IsTrue(algo::smath::DefaultValue(QStringLiteral("RUN"), arguments, true, true));
        // The flag lives in the cloud under its name, so other code can switch this client by
        // setting the flag of that name. A daemon has none, and m_runFlag stays null.
        m_runFlag = owner->getJorvCloud()->getEventFlag(flagName, QVariant(run));
        connect(m_runFlag, &VEventN::SignalEvent, this, &MultiPeerSpur::SlotRemoteEvent);
    }
    // Every connection attempt goes through a tick; the first comes 100 ms after this.
    m_constructing = true;
    // Called from this constructor and not from the base's, so the overrides of this class already
    // apply. They read m_instanceName and m_runFlag, which must be set by now.
    Load(uniquid, instanceName, destination);
    m_constructing = false;
    // A busy port is only logged; the object stays and can be unloaded like any other.
    if (daemon && !isListening())
        LogLine(QStringLiteral("multipeer spur port '%1' busy..").arg(port));
    // With this object as context, the shot is dropped if the object is deleted before it fires.
    if (!daemon)
        QTimer::singleShot(ScaledInterval(100), this, &MultiPeerSpur::slot_timeout);
}

MultiPeerSpur::~MultiPeerSpur()
{
    LogLine(QStringLiteral("destructing plugin instance <%1>").arg(m_instanceName));
    // Only the connections to this object are cut; the flag came from the cloud and is not deleted
    // here.
    if (m_runFlag)
        disconnect(m_runFlag, nullptr, this, nullptr);
}

UCON::PeerSettings MultiPeerSpur::ReadSettings()
{
    // Where to listen and whom to accept stay the host's settings.
    UCON::PeerSettings settings = UCON::PeerSettings::Read();
    JorvSettings file(m_instanceName + QStringLiteral(".plugins.peer"));
    QSettings *ini = file.scfg();
    ini->beginGroup(QLatin1String(kGroup));
    // Defaults are written back and not just assumed, so the file shows both keys to whoever wants
    // to edit them.
    if (absentOrNull(*ini, QLatin1String(kKeyScramble)))
        ini->setValue(QLatin1String(kKeyScramble), UCON::PeerSettings::DefaultScrambleKey());
    if (absentOrNull(*ini, QLatin1String(kKeyUsing)))
        ini->setValue(QLatin1String(kKeyUsing), QStringLiteral("false"));
    settings.scrambleKey = ini->value(QLatin1String(kKeyScramble)).toString();
    // Stricter than multipeer::IsTrue(): only "true", in any case, switches scrambling on; "1" or
    // "yes" leave it off.
    settings.scramble = ini->value(QLatin1String(kKeyUsing)).toString().compare(QLatin1String("true"),
                                                                             Qt::CaseInsensitive) == 0;
    ini->endGroup();
    // The host's [PeerLink] scramble keys serve the built-in peer link only; someone who set
    // them for this plug-in learns which file rules, and what it says (never the key).
    JorvSettings host(QString{});
    if (host.scfg()->contains(QStringLiteral("PeerLink/Scramble"))
        || host.scfg()->contains(QStringLiteral("PeerLink/ScrambleKey")))
        qCWarning(lcMultiPeer()).noquote()
            << QStringLiteral("multipeer: %1: Scramble and ScrambleKey of [PeerLink] in the host's ini file do not "
                              "apply to this plug-in; its scrambling is %2, as %3 (group [%4]) says")
                   .arg(LogSafeText(m_instanceName), settings.scramble ? QStringLiteral("on") : QStringLiteral("off"),
                        ini->fileName(), QLatin1String(kGroup));
    return settings;
}

QString MultiPeerSpur::shadowSubscriberText() const
{
    return QStringLiteral("peer MultiPeerDaemon");
}

bool MultiPeerSpur::mayConnect()
{
    if (m_constructing)
        return false;
    // Without a run flag, as in a daemon, nothing holds a connection back. The flag is read afresh
    // on each call.
    return !m_runFlag || multipeer::IsTrue(m_runFlag->value());
}

void MultiPeerSpur::slot_NewConnection(QVariant socket)
{
    LogLine(QStringLiteral("daemon mode: new client connection.."));
    UCON::MultiPeerSpur::slot_NewConnection(socket);
}

void MultiPeerSpur::slot_DeadConnection(int socket)
{
    // For a client a dead connection is not handled here; only a daemon has client connections to
    // drop.
    if (!isDaemon())
        return;
    LogLine(QStringLiteral("daemon mode: dead client connection.."));
    UCON::MultiPeerSpur::slot_DeadConnection(socket);
}

void MultiPeerSpur::slot_timeout()
{
    if (!link()) {
        LogLine(QStringLiteral("no remote peer.."));
        return;
    }
    // A tick while the flag is false ends here, before the log line and the base's attempt.
    if (!mayConnect())
        return;
    LogLine(QStringLiteral("connecting to ipAddress:port %1:%2").arg(address()).arg(port()));
    UCON::MultiPeerSpur::slot_timeout();
}

void MultiPeerSpur::SlotRemoteEvent(QString, QVariant flagCondition)
{
    if (!link())
        return;
    // Stopped in both cases: a true flag starts the ticks afresh, and after a false one no tick
    // may reopen the link closed below.
    stopTimer();
    if (multipeer::IsTrue(flagCondition)) {
        startTimer();
    } else {
        // Closed rather than left connected but unread: the serving host would keep
        // queueing updates for a link nobody reads.
        link()->transport()->disconnectFromHost();
    }
}

} // namespace jvl
