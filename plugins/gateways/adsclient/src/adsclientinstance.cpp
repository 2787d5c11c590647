/*
 * Runs one ADS client instance: it declares the tags, opens two router ports, settles the server
 * address and tears the link down again. The setup tags are created first, because their handlers
 * fill the members that SetUpLink() reads. SetUpLink() starts the heartbeat and, unless
 * simulating, arms the reconnect timer that triggers the connection attempt. The link state is bit
 * 0 of an atomic that any thread may change through SetConnected(), while publishing is left to
 * the instance's own thread. The destructor detaches the callbacks first and deletes the tags
 * last.
 */
#include "adsclientinstance.h"

#include "adsaddress.h"
#include "adscallbacks.h"
#include "adsclientpublication.h"

#include <jorvcore/base/timescale.h>
#include <jorvlib/conversions.h>
#include <jorvlib/modbuslinksettings.h>

#include <QtCore/QDateTime>
#include <QtCore/QThread>

namespace jvl {

Q_LOGGING_CATEGORY(lcAdsClient, "jorv.plugin.ads-client")

namespace {

enum TagUnit { ItemPatterns = 1 };

const char kDefaultLinkSettings[] = "192.168.1.1.1.1:851";
const char kDefaultPattern[] = ".CDCONTROL_*";
// This is the wait before the first attempt, whatever .Link.Timeout says, unless a change of that
// tag rearms the timer in the meantime.
const int kFirstAttemptMs = 10000;

} // namespace

#define SETUP "Beckhoff ADS client setup data: "

// The instance's fourteen tags and the start steps of those read only at set-up.
struct AdsClientTags
{
    using Spec = TagSpecFor<AdsClientInstance>;

    static QVariant itemPrefix(const AdsClientInstance &t) { return t.m_id + QStringLiteral(".PLC"); }
    static JorvVArray itemPatterns(const AdsClientInstance &) { return JorvVArray{QString::fromLatin1(kDefaultPattern)}; }
    static JorvVArray setupItems(const AdsClientInstance &t) { return t.TagNames(); }

    static void takeLinkSettings(AdsClientInstance &t, const TagUpdate &u)
    {
        // A missing or empty setting becomes the default. The result is written back to the tag,
        // so the tag shows the settings actually in use.
        t.m_linkSettings = u.values.isEmpty() ? QString() : u.values.at(0).toString();
        if (t.m_linkSettings.isEmpty())
            t.m_linkSettings = QString::fromLatin1(kDefaultLinkSettings);
        t.Log(1, QStringLiteral("ADS Client: link settings: %1").arg(t.m_linkSettings));
        if (BridgePublication *tag = t.Tag(QStringLiteral(".Link.Settings")))
            tag->UpdateChanged(t.m_linkSettings, 0, QVariant());
    }
    static void updateLinkTimeout(AdsClientInstance &t, const TagUpdate &u)
    {
        t.TakeScalar(u, t.m_linkTimeout);
        // Before SetUpLink() has armed the link, a new timeout is only stored. Afterwards it
        // restarts the wait at once, and 0 stops the timer.
        if (t.m_linkArmed)
            t.ArmReconnect(t.m_linkTimeout);
    }
    static void updateSimulation(AdsClientInstance &t, const TagUpdate &u) { TakeSwitch(u, t.m_simulation); }
    static void takeIgnoreUpdates(AdsClientInstance &t, const TagUpdate &u)
    {
        // A missing value counts as true, the same as the tag's default.
        t.m_ignoreOwnUpdates = u.values.isEmpty() || u.values.at(0).toBool();
    }
    static void takeItemPrefix(AdsClientInstance &t, const TagUpdate &u)
    {
        t.m_itemPrefix = u.values.isEmpty() ? QString() : u.values.at(0).toString();
        // A prefix with a leading '.' is relative to the instance: ".PLC" in an instance "X"
        // becomes "X.PLC". Other text is taken as it stands.
        if (t.m_itemPrefix.startsWith(QLatin1Char('.')))
            t.m_itemPrefix.prepend(t.m_id);
    }
    static void takePatternMatching(AdsClientInstance &t, const TagUpdate &u)
    {
        t.m_patternMatching = u.values.isEmpty() || u.values.at(0).toBool();
    }
    static void takePatternCount(AdsClientInstance &t, const TagUpdate &u)
    {
        bool ok = false;
        // ok stays false when there is no value or the value is no number, and the current pattern
        // count is then kept.
        const int stored = u.values.isEmpty() ? 0 : u.values.at(0).toInt(&ok);
        if (!ok)
            return;
        // A stored 0 becomes 1 and 5000 becomes 1000. A corrected count is published, so the tag
        // agrees with the number of columns in use.
        t.m_itemPatternCount = qBound(1, stored, 1000);
        if (t.m_itemPatternCount != stored)
            t.PublishValue(".Setup.NbrItemPatterns", t.m_itemPatternCount);
    }
    static void takeItemPatterns(AdsClientInstance &t, const TagUpdate &u)
    {
        for (int i = 0; i < u.values.size(); ++i) {
            // Empty slots are skipped but keep their place in the numbering: with slot 2 empty,
            // the pattern in slot 3 is still logged as #3.
            const QString text = u.values.at(i).toString();
            if (text.isEmpty())
                continue;
            t.Log(1, QStringLiteral("ADS item pattern #%1: %2").arg(i + 1).arg(text));
            const AdsItemPattern pattern = AdsItemPattern::Parse(text, t.m_patternMatching);
            // The patterns are filed under their parsed text, not under their slot number.
            t.m_itemPatterns.insert(pattern.text, pattern);
        }
    }

    static const Spec setup[];
    static const Spec status[];
};

// Keep .Setup.PatternMatching and .Setup.NbrItemPatterns ahead of .Setup.ItemPatterns: the pattern
// handler reads m_patternMatching, and the number of columns comes from m_itemPatternCount.
const AdsClientTags::Spec AdsClientTags::setup[] = {
    Spec(".VerboseLevel", TagKind::StoredConfiguration, QMetaType::Int, 1,
         "Beckhoff ADS client: verbose level for debug messages: 0 quiet, 1 normal, 2 detailed, 3 extensive")
        .range(0, 4, 1)
        .handler(&DriverInstance::UpdateVerboseLevel, TagSignal::WriteRequest, kHandlerLogs),
    Spec(".Link.Settings", TagKind::StoredConfiguration, QMetaType::QString, QString::fromLatin1(kDefaultLinkSettings),
         "Beckhoff ADS client: link settings of Beckhoff ADS client link, e.g. 192.168.1.1.1.1:851 for a TwinCAT 3 "
         "PLC connection, for a local only this could be just ':851' (default) or even left completely blank")
        .created(&AdsClientTags::takeLinkSettings),
    Spec(".Link.Timeout", TagKind::StoredConfiguration, QMetaType::Int, 30000,
         "Beckhoff ADS client: link timeout [30000ms], determines receive timeout checking when waiting for a "
         "reply from the ADS server")
        .range(0, 60000, 30000)
        .handler(&AdsClientTags::updateLinkTimeout),
    Spec(".Setup.SimulationMode", TagKind::StoredConfiguration, QMetaType::Bool, false,
         SETUP "simulation mode for ADS communication [false]")
        .handler(&AdsClientTags::updateSimulation),
    Spec(".Setup.IgnoreUpdates", TagKind::StoredConfiguration, QMetaType::Bool, true,
         SETUP "ADS ignore our own Jorv updates being returned from ADS [true]")
        .created(&AdsClientTags::takeIgnoreUpdates),
    Spec(".Setup.ItemPrefix", TagKind::StoredConfiguration, QMetaType::QString, QString(),
         SETUP "ADS item name prefix for publications [plugin prefix + '.PLC']")
        .initialFrom(&AdsClientTags::itemPrefix)
        .created(&AdsClientTags::takeItemPrefix),
    Spec(".Setup.PatternMatching", TagKind::StoredConfiguration, QMetaType::Bool, true,
         SETUP "ADS pattern matching enabled [true]")
        .created(&AdsClientTags::takePatternMatching),
    Spec(".Setup.NbrItemPatterns", TagKind::StoredConfiguration, QMetaType::Int, 20,
         SETUP "ADS number of item patterns [20]")
        .created(&AdsClientTags::takePatternCount),
    Spec(".Setup.ItemPatterns", TagKind::StoredConfiguration, QMetaType::QString, QString(),
         SETUP "list of ADS item patterns ['.CDCONTROL_*']. It is possible to add access rights by a colon ':' "
               "followed by 'NO' (NO access), 'RO' (Read Only access), 'WO' (Write Only access) and 'RW' (Read "
               "Write access), which is default")
        .columns(1, ItemPatterns)
        .initialValues(&AdsClientTags::itemPatterns)
        .created(&AdsClientTags::takeItemPatterns),
    Spec(".Setup.Items", TagKind::Listing, QMetaType::QString, QString(),
         "Beckhoff ADS client: setup items required for this plugin")
        .columns(9)
        .initialValues(&AdsClientTags::setupItems),
};

// These rows have no handlers, as they only report state and nothing in the instance is set from
// them.
const AdsClientTags::Spec AdsClientTags::status[] = {
    Spec(".Link.Connected", TagKind::Volatile, QMetaType::Int, 0,
         "Beckhoff ADS client: link status of Beckhoff ADS client link, each group uses one bit in ascending order"),
    Spec(".Link.HeartBeat", TagKind::Volatile, QMetaType::Int, 0,
         "Beckhoff ADS client: link heartbeat, increments every second and wraps around after 1 hour at 3600"),
    Spec(".ItemsBrowsed", TagKind::Volatile, QMetaType::QString, QString(),
         "Beckhoff ADS client data: ADS server items browsed []"),
    Spec(".ItemsSelected", TagKind::Volatile, QMetaType::QString, QString(),
         "Beckhoff ADS client data: ADS server items selected []"),
};

#undef SETUP

AdsClientInstance::AdsClientInstance(PluginInterface *plugin, const QString &id)
    : DriverInstance(plugin, id + QStringLiteral(".AdsClient"), &lcAdsClient), m_id(id)
{
    // The timer fires once per arming, so a further attempt needs another call to ArmReconnect().
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &AdsClientInstance::LinkReconnectTriggered);
    connect(&m_heartBeatTimer, &QTimer::timeout, this, &AdsClientInstance::LinkHeartBeatTriggered);
    if (!OpenDatabase(id))
        return;   // the loader refuses the instance
    CreateTags(MakeTagTable(AdsClientTags::setup));
    CreateTags(MakeTagTable(AdsClientTags::status));
    SetUpLink();
}

int AdsClientInstance::TagUnitCount(int unit) const
{
    // A count of 20 gives .Setup.ItemPatterns 20 columns. Other units are left to the base class.
    return unit == ItemPatterns ? m_itemPatternCount : DriverInstance::TagUnitCount(unit);
}

void AdsClientInstance::SetUpLink()
{
    // The mutex keeps the router's callbacks out while the ports and the server address are being
    // settled.
    QMutexLocker lock(&AdsCallbacks::Mutex());
    const int32_t version = AdsGetDllVersion();
    // The version is packed into one number: version in the lowest byte, revision in the next,
    // build in the upper 16 bits. 0x00100B02 reads as version 2, revision 11, build 16.
    Log(1, QStringLiteral("ADS dll version: %1, revision: %2, build: %3")
               .arg(version & 0xFF)
               .arg((version >> 8) & 0xFF)
               .arg((version >> 16) & 0xFFFF));
    m_transmitPort = AdsPortOpenEx();
    m_receivePort = AdsPortOpenEx();
    // A port of 0 means that opening failed. The instance carries on with its tags, but no address
    // is read and no connection attempt is armed.
    if (m_transmitPort && m_receivePort) {
        Log(1, QStringLiteral("opened ADS transmit port: %1, receive port: %2").arg(m_transmitPort).arg(m_receivePort));
    } else {
        qCWarning(lcAdsClient).noquote() << LogPrefix() << "opening ADS transmit and/or receive port failed !!!";
    }

    bool unfitPort = false;
    // Complete settings fill m_server here and skip the whole block. It is entered for settings
    // without a usable address, such as ":852", which lead to the local router's address with port
    // 852.
    if (m_transmitPort && m_receivePort && !ParseAmsAddress(m_linkSettings, m_server)) {
        // A port part that spells no number keeps 851; a number beyond 1..65535 names no PLC
        // port at all, and 851 does not stand in for it.
        quint16 port = 851;
        QString unfit;
        const QString portPart = m_linkSettings.section(QLatin1Char(':'), 1, 1);
        if (m_linkSettings.contains(QLatin1Char(':')) && !ReadTcpPortPart(portPart, &port, &unfit)) {
            Log(1, QStringLiteral("*** link settings '%1': port %2 does not fit an AMS port (1..65535): no link ***")
                       .arg(m_linkSettings, portPart.trimmed()));
            // The flag keeps the timer below from being armed, and m_server is left as it was.
            unfitPort = true;
        } else {
            // Settings that name a Net ID but no whole address are not taken for another PLC.
            if (!m_linkSettings.section(QLatin1Char(':'), 0, 0).trimmed().isEmpty())
                Log(1, QStringLiteral("*** link settings '%1' name no AMS address (six Net ID numbers 0..255, ':' "
                                      "and a port 0..65535): the local router's address is taken ***")
                           .arg(m_linkSettings));
            AmsAddr local{};
            if (const int32_t e = AdsGetLocalAddressEx(m_transmitPort, &local)) {
                Log(1, QStringLiteral("AdsGetLocalAddressEx(): %1").arg(AdsErrorText(e)));
            } else {
                // The local address brings its own port, so the port from the settings has to be
                // set after the copy.
                m_server = local;
                m_server.port = port;
            }
        }
    }
    Log(2, QStringLiteral("ADS server address:port '%1'").arg(AddressText()));

    // The heartbeat timer runs even without a link; its handler does nothing until the instance is
    // connected.
    m_heartBeatTimer.start(ScaledInterval(1000));
    // Simulation reports the link as connected and returns before the timer is armed, so no
    // attempt is made to reach a PLC.
    if (m_simulation) {
        SetConnected(true);
        return;
    }
    if (m_transmitPort && m_receivePort && !m_linkSettings.isEmpty() && !unfitPort) {
        // The flag is what lets a later change of .Link.Timeout restart the timer.
        m_linkArmed = true;
        ArmReconnect(kFirstAttemptMs);
    }
}

AdsClientInstance::~AdsClientInstance()
{
    {
        // The lock covers the whole shutdown of the link, and its scope ends before the tags are
        // deleted.
        QMutexLocker lock(&AdsCallbacks::Mutex());
        // Detaching comes first, so a notification still waiting for the mutex finds no target
        // once it gets in.
        AdsCallbacks::DetachAll(this);
        m_reconnectTimer.stop();
        m_heartBeatTimer.stop();
        m_linkArmed = false;
        m_heartBeat = 0;
        PublishValue(".Link.HeartBeat", 0);
        // The symbols are released while both ports are still open, since the requests to the
        // server go through them.
        if (m_transmitPort && m_receivePort)
            ReleaseSymbols();
        // Each port is checked on its own, because one may have been opened when the other failed.
        if (m_transmitPort) {
            if (const int32_t e = AdsPortCloseEx(m_transmitPort))
                Log(1, QStringLiteral("AdsPortCloseEx() - ADS transmit port: %1").arg(AdsErrorText(e)));
        }
        if (m_receivePort) {
            if (const int32_t e = AdsPortCloseEx(m_receivePort))
                Log(1, QStringLiteral("AdsPortCloseEx() - ADS receive port: %1").arg(AdsErrorText(e)));
        }
        m_transmitPort = m_receivePort = 0;
        // The bit is cleared and published directly. SetConnected() might only queue the
        // publishing, which would be too late for an object being destroyed.
        m_linkStatus.fetch_and(~1);
        PublishLinkStatus();
    }
    // The tags go only now, because the final heartbeat and link status above are still published
    // through them.
    DeleteTags();
    CloseDatabase();
}

// Ends the notifications and releases the handles in handle order. After the first failure
// nothing more is asked of the server, but every publication still goes, so none is left
// behind in the cloud without a PLC behind it.
void AdsClientInstance::ReleaseSymbols()
{
    bool failed = false;
    for (auto it = m_publications.constBegin(); it != m_publications.constEnd(); ++it) {
        AdsClientPublication *pub = it.value();
        // The symbol is copied, so the requests below work on values that do not depend on the
        // publication.
        const AdsClientPublication::Symbol s = pub->symbol();
        if (!failed) {
            if (const int32_t e = AdsSyncDelDeviceNotificationReqEx(m_receivePort, &m_server, s.notification)) {
                Log(1, QStringLiteral("AdsSyncDelDeviceNotificationReqEx(): %1").arg(AdsErrorText(e)));
                failed = true;
            } else if (s.handle != 0) {
                // Releasing a handle is an ordinary ADS write: the four bytes of the handle go to
                // the release index group at offset 0.
                const int32_t e = AdsSyncWriteReqEx(m_receivePort, &m_server, ADSIGRP_SYM_RELEASEHND, 0, 4, &s.handle);
                if (e) {
                    Log(1, QStringLiteral("AdsSyncWriteReqEx() - ADSIGRP_SYM_RELEASEHND: %1").arg(AdsErrorText(e)));
                    failed = true;
                }
            }
        }
        // The container holds dangling pointers from here until clear(), so nothing in this loop
        // may look at an earlier publication again.
        delete pub;
    }
    m_publications.clear();
    m_symbolHandles.clear();
    if (!failed && m_versionNotification) {
        // The symbol version notification is ended on the transmit port, whereas the value
        // notifications above use the receive port.
        if (const int32_t e = AdsSyncDelDeviceNotificationReqEx(m_transmitPort, &m_server, m_versionNotification))
            Log(1, QStringLiteral("AdsSyncDelDeviceNotificationReqEx() - SymbolNotification: %1").arg(AdsErrorText(e)));
    }
    // Zero stands for no notification, so it is reset even after a failure and a second call will
    // not try to end it again.
    m_versionNotification = 0;
}

void AdsClientInstance::ArmReconnect(int milliseconds)
{
    // Starting a running timer begins its wait anew, so each call counts from now. Zero or less
    // switches the attempts off.
    if (milliseconds > 0)
        m_reconnectTimer.start(ScaledInterval(milliseconds));
    else
        m_reconnectTimer.stop();
}

void AdsClientInstance::LinkHeartBeatTriggered()
{
    if (!IsConnected())
        return;
    // The count runs from 0 to 3599: the step to 3600 is turned into 0 before publishing. While
    // disconnected it keeps its last value and resumes from there.
    if (++m_heartBeat > 3599)
        m_heartBeat = 0;
    PublishValue(".Link.HeartBeat", m_heartBeat);
}

void AdsClientInstance::SetConnected(bool connected)
{
    // fetch_or() and fetch_and() return the previous value, so setting the bit and noticing a
    // change are one atomic step. If two threads report a loss together, only one sees the bit
    // still set and publishes. The other bits are left alone.
    const int before = connected ? m_linkStatus.fetch_or(1) : m_linkStatus.fetch_and(~1);
    if (((before & 1) != 0) == connected)
        return;
    if (QThread::currentThread() == thread())
        PublishLinkStatus();
    else
        QMetaObject::invokeMethod(this, [this] { PublishLinkStatus(); }, Qt::QueuedConnection);
}

void AdsClientInstance::PublishLinkStatus()
{
    PublishValue(".Link.Connected", m_linkStatus.load());
}

void AdsClientInstance::LinkWriteFailed(int code)
{
    // A failed write counts as a lost link. The bit is cleared, but the reconnect timer is not
    // armed here.
    Log(1, QStringLiteral("ERROR: AdsSyncWriteReqEx(): %1").arg(AdsErrorText(code)));
    SetConnected(false);
}

QString AdsClientInstance::AddressText() const
{
    return AmsAddressText(m_server);
}

QString AdsClientInstance::TimeStampText(qint64 fileTime)
{
    return Conversions::LargeTime2QDateTime(fileTime).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

} // namespace jvl
