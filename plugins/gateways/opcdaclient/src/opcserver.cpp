/*
 * Chooses an OPC server on the host, connects it and watches its state. The constructor splits the
 * pattern text, picks a server from the host's list or by class id, connects and starts a timer.
 * Each tick runs ServerStateTriggered, which has RefreshServerState fill m_status and then judges
 * the heartbeat by the time found there. m_failed is set but not cleared again, so a failed entry
 * has to be replaced by a new one. When no server is chosen the constructor ends early and no
 * polling starts.
 */
#include "opcserver.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>
#include <jorvcore/plugins/plugininterface.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/conversions.h>

#include <QtCore/QRegExp>
#include <QtCore/QUuid>

namespace opcdaclient {

namespace {

constexpr int kStatePeriodMs = 1000;
constexpr int kStateRunning = 1;
constexpr int kStateFailed = 2;
const char kPublisher[] = "publisher";

// A free function, as its result is needed for the base class before any member exists.
QByteArray pluginNameOf(jvl::PluginInterface *plugin)
{
    return plugin ? plugin->GetLocalPluginName().toLocal8Bit() : QByteArray("opcdaclient");
}

// A null tag gives an empty text, which selects no server by name and offers no class id.
QString patternText(jvl::BridgePublication *tag)
{
    QVariant value;
    if (tag)
        tag->RequestData(value, 0);
    return value.toString();
}

// "{" + the class-id part as a class id in its text form; empty when it is none.
QString parseClassId(const QString &part)
{
    // The constructor's split at " {" swallows the opening brace, so it is put back here. QUuid
    // turns a text it cannot parse into the null id.
    const QUuid id(QStringLiteral("{") + part);
    return id.isNull() ? QString() : id.toString().toUpper();
}

QString timeText(const FILETIME &time)
{
    return jvl::Conversions::FileTime2QDateTime(time).toString(Qt::ISODate);
}

} // namespace

VOpcServer::VOpcServer(jvl::PluginInterface *plugin, jvl::vtype3::JorvDBThread3 *database,
                       const QString &instanceName, jvl::BridgePublication *hostName,
                       jvl::BridgePublication *serverPattern, int verboseLevel, QObject *parent)
    : QObject(parent), VOpcHost(instanceName, pluginNameOf(plugin), hostName, verboseLevel)
{
    Log(1, QStringLiteral("trying to create OPC server entry.."));
    // "Vendor.Server* {id}" splits into "Vendor.Server*" and "id}". Without a class id there is no
    // second part, and value(1) gives an empty text.
    const QStringList parts = patternText(serverPattern).split(QStringLiteral(" {"), Qt::SkipEmptyParts);
    const QString namePattern = parts.value(0);
    const QString classIdPart = parts.value(1);
    Log(1, QStringLiteral("OPC server pattern: '%1'").arg(jvl::LogSafeText(namePattern)));
    // A text without a name pattern selects no server by name.
    const QRegExp pattern(namePattern, Qt::CaseSensitive, QRegExp::Wildcard);
    const bool byName = !namePattern.isEmpty() && pattern.isValid();

    QStringList progIds, classIds;
    // Without a host both lists stay empty, which leads to the class id branch below.
    if (Host())
        Host()->ListServers(CATID_OPCDAServer20, progIds, classIds);
    QString classId;
    if (!progIds.isEmpty()) {
        for (int i = 0; i < progIds.size(); ++i) {
            // The first match wins; the loop runs on just to log the rest. The whole ProgID must
            // match: "Abc*" takes "Abc.Server.1" but not "My.Abc".
            if (m_selected.isEmpty() && byName && pattern.exactMatch(progIds.at(i))) {
                m_selected = progIds.at(i);
                classId = classIds.value(i);
            }
            Log(2, QStringLiteral("OPC server #%1: '%2' class ID: '%3'")
                       .arg(i + 1)
                       .arg(jvl::LogSafeText(progIds.at(i)), jvl::LogSafeText(classIds.value(i))));
        }
        JorvVArray values;
        for (const QString &progId : qAsConst(progIds))
            values.append(progId);
        // Published whether or not a server matched the pattern.
        m_serverList = CreateOpcTag(plugin, database, instanceName, ".OpcServerList", false,
                                    tr("Jorv OPC client plugin: OPC server list at host"), values);
    } else if (!classIdPart.isEmpty()) {
        // With nothing listed there is nothing to match, so the pattern text becomes the server
        // name as it stands, wildcards included.
        classId = parseClassId(classIdPart);
        if (classId.isEmpty())
            Log(1, QStringLiteral("FAILED to get CLSID from class ID string.."));
        else
            m_selected = namePattern;
    } else {
        Log(1, QStringLiteral("FAILED to get server list from host and also no fallback via CLSID !!!"));
    }
    // From here on nothing is set up without a choice: no state tag, no timer, and Server() stays
    // null.
    if (m_selected.isEmpty())
        return;

    JorvVArray selected{m_selected};
    m_serverSelected = CreateOpcTag(plugin, database, instanceName, ".OpcServerSelected", false,
                                    tr("Jorv OPC client plugin: OPC server name selected to connect to"),
                                    selected);
    Log(1, QStringLiteral("connecting to OPC server: '%1'").arg(jvl::LogSafeText(m_selected)));
    if (!classIdPart.isEmpty()) {
        // A class id in the pattern takes precedence over the one listed for the matched name. If
        // it cannot be parsed, the listed one remains in use.
        const QString explicitId = parseClassId(classIdPart);
        if (explicitId.isEmpty()) {
            Log(1, QStringLiteral("FAILED to get CLSID from class ID string.."));
        } else {
            classId = explicitId;
            Log(1, QStringLiteral("connecting via explicit class ID: '%1'").arg(classId));
        }
    }
    // A failed connect does not end the constructor: the tag and timer are still made, and the
    // first tick reports state 2 and sets the failure flag.
    if (Host())
        m_server = Host()->ConnectServer(classId, m_selected);

    JorvVArray state;
    // Ten places, one for each text that RefreshServerState publishes.
    for (int i = 0; i < 10; ++i)
        state.append(QString());
    m_serverState = CreateOpcTag(plugin, database, instanceName, ".OpcServerState", false,
                                 tr("Jorv OPC client plugin: OPC server state:\n1=OPC_STATUS_RUNNING\n"
                                    "2=OPC_STATUS_FAILED\n3=OPC_STATUS_NOCONFIG\n4=OPC_STATUS_SUSPENDED\n"
                                    "5=OPC_STATUS_TEST\n6=OPC_STATUS_COMM_FAULT"),
                                 state);
    connect(&m_stateTimer, &QTimer::timeout, this, &VOpcServer::ServerStateTriggered);
    // The ticks come through the event loop, so none arrives before the constructor has finished
    // making the heartbeat tag.
    m_stateTimer.start(jvl::ScaledInterval(kStatePeriodMs));
    JorvVArray heartBeat{m_heartBeatCount};
    m_heartBeat = CreateOpcTag(plugin, database, instanceName, ".OpcServerHeartBeat", false,
                               tr("Jorv OPC client plugin: OPC server heartbeat free running counter "
                                  "updating once per second only if server current time changes.."),
                               heartBeat);
}

VOpcServer::~VOpcServer()
{
    // Stopped and disconnected first, so that no tick can reach a tag deleted below.
    m_stateTimer.stop();
    disconnect(&m_stateTimer, nullptr, this, nullptr);
    DeleteOpcTag(*this, m_serverList, "deleting OPC server list publication..");
    DeleteOpcTag(*this, m_serverSelected, "deleting OPC server selected publication..");
    DeleteOpcTag(*this, m_serverState, "deleting OPC server state publication");
    DeleteOpcTag(*this, m_heartBeat, "deleting OPC server heartbeat publication..");
    // Deleted in the body because the host belongs to the base class, which is torn down only
    // afterwards.
    if (m_server) {
        Log(1, QStringLiteral("deleting OPC server entry.."));
        delete m_server;
        m_server = nullptr;
    }
}

// Returns the server's own state on a good poll. A state of 4 is returned as 4 once and sets the
// flag; later calls no longer query the server and return 2.
int VOpcServer::RefreshServerState(bool publish)
{
    if (m_server && !m_failed && m_server->QueryStatus(m_status)) {
        if (publish && m_serverState) {
            // The order is the layout of the tag: the state sits at index 3, where the failure
            // branch below overwrites it.
            JorvVArray texts{timeText(m_status.startTime),
                             timeText(m_status.currentTime),
                             timeText(m_status.lastUpdateTime),
                             QString::number(m_status.serverState),
                             QString::number(m_status.groupCount),
                             QString::number(m_status.bandWidth),
                             QString::number(m_status.majorVersion),
                             QString::number(m_status.minorVersion),
                             QString::number(m_status.buildNumber),
                             m_status.vendor};
            m_serverState->Update(texts, 0, QString::fromLatin1(kPublisher));
        }
        if (int(m_status.serverState) != kStateRunning)
            m_failed = true;
        return int(m_status.serverState);
    }
    // Written once, on the poll that first fails, and even when publish is false. The other fields
    // keep their last values.
    if (!m_failed && m_serverState)
        m_serverState->Update(QVariant(QString::number(kStateFailed)), 3, QString::fromLatin1(kPublisher));
    m_failed = true;
    return kStateFailed;
}

QDateTime VOpcServer::ServerCurrentTime() const
{
    return jvl::Conversions::FileTime2QDateTime(m_status.currentTime);
}

void VOpcServer::ServerStateTriggered()
{
    // Has to come first, as it fills the status from which the server time is taken.
    RefreshServerState(true);
    if (m_failed)
        return;
    const QDateTime now = ServerCurrentTime();
    // Server times 10:00:00, 10:00:00 and 10:00:01 on three ticks give the counts 1, 1 and 2. A
    // clock set back holds the heartbeat still until it passes the last time seen.
    if (now.isValid() && (!m_lastServerTime.isValid() || now > m_lastServerTime)) {
        m_lastServerTime = now;
        if (m_heartBeat) {
            ++m_heartBeatCount;
            m_heartBeat->Update(QVariant(m_heartBeatCount), 0, QString::fromLatin1(kPublisher));
        }
    }
}

} // namespace opcdaclient
