// Construction and destruction of a Tasowheel instance: database, base tags, timers,
// heartbeat and the accessors the other parts use.
#include "tasowheelinstance.h"

#include <jorvcore/cloudinstance.h>
#include <jorvcore/plugininterface.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/conversions.h>
#include <jorvlib/jorvdbthread3.h>
#include <jorvlib/transportmodbus.h>

#include <QtCore/QDateTime>
#include <QtCore/QDebug>

namespace jvl {

using vtype3::DBS_Exchange;
using vtype3::JorvDBThread3;

TasoWheelInstance::TasoWheelInstance(PluginInterface *plugin, QString name, QStringList arguments)
    : QObject(nullptr), m_plugin(plugin), m_instanceName(name)
{
    m_logPrefix = plugin->GetLocalPluginName().toLocal8Bit() + ':';
    m_random.seed(quint32(QDateTime::currentSecsSinceEpoch()));

    QString folder = plugin->getJorvCloud()->GetStorageLocation();
    if (folder.isEmpty()) {
        const QString file = plugin->GetLocalPluginFileName();
        folder = file.left(file.lastIndexOf(QLatin1Char('/')));
    }
    // A name that could reach outside the folder is refused (and logged) there.
    const QString file = JorvDBThread3::InstanceDatabaseFile(folder, name, plugin->GetLocalPluginName());
    if (file.isEmpty()) {
        log(0, QStringLiteral("*** instance name '%1' refused, no tags published").arg(name));
        return;
    }
    // Instance databases are opened without credentials.
    m_database = new JorvDBThread3(file, QString(), QStringLiteral("localhost"), QStringLiteral("root"),
                                   QStringLiteral("QSQLITE"));
    log(0, QStringLiteral("opened SQL database: '%1'").arg(m_database->getDatabaseName()));

    const TasoWheelParameters parameters = TasoWheelParameters::FromArguments(arguments);
    m_instanceName = name + QLatin1Char('.') + parameters.prefixWord;
    m_nbrLinks = parameters.linkSettings.size();
    connectLinks();
    createBaseTags(parameters);
    startTimers();
}

TasoWheelInstance::~TasoWheelInstance()
{
    m_poll.stop();
    disconnect(&m_poll, nullptr, this, nullptr);
    if (m_simulation) {
        m_links.setAllConnected(false);
        if (m_tagLinkConnected)
            m_tagLinkConnected->UpdateChanged(m_links.connectedStates(), 0, 0, QVariant(QString()), 2);
    } else {
        for (int i = 0; i < m_links.count(); ++i) {
            if (!m_links.transport(i)->address().isEmpty())
                m_links.release(i);
        }
    }
    m_links.stopHeartBeat();
    m_links.stopReconnect();
    disconnect(&m_links, nullptr, this, nullptr);
    m_links.setAllConnected(false);
    if (m_tagLinkConnected)
        m_tagLinkConnected->UpdateChanged(m_links.connectedStates(), 0, 0, QVariant(QString()), 2);
    m_links.resetHeartBeat();
    if (m_tagLinkHeartBeat)
        m_tagLinkHeartBeat->Update(QVariant(0), 0, QStringLiteral("publisher"));

    for (PSAbstract *tag : m_ownedTags) {
        // Every tag of the instance is a bridge publication.
        if (tag->type() == PSAbstract::Publisher)
            delete static_cast<BridgePublication *>(tag);
        else
            delete tag;
    }
    m_ownedTags.clear();
    if (m_database) {
        log(0, QStringLiteral("closing SQL database: '%1'").arg(m_database->getDatabaseName()));
        delete m_database;
        m_database = nullptr;
    }
}

PluginInterface *TasoWheelInstance::GetPlugin()
{
    return m_plugin;
}

vtype3::JorvDBThread3 *TasoWheelInstance::GetDatabase()
{
    return m_database;
}

QString TasoWheelInstance::GetInstanceName()
{
    return m_instanceName;
}

int TasoWheelInstance::GetVerboseLevel()
{
    return m_verboseLevel;
}

const char *TasoWheelInstance::GetLogPrefix()
{
    return m_logPrefix.constData();
}

jvmodbus_t *TasoWheelInstance::GetLinkContext(int link)
{
    const ModbusTransport *transport = m_transports.value(link);
    return transport ? transport->context() : nullptr;
}

void TasoWheelInstance::log(int level, const QString &text)
{
    if (m_verboseLevel >= level)
        qDebug().noquote() << m_logPrefix.constData() << text;
}

void TasoWheelInstance::logUpdate(PSAbstract *tag, const JorvVArray &values, int index, int level)
{
    if (level < 0)
        level = m_verboseLevel;
    if (level < 1 || !tag)
        return;
    qDebug().noquote() << m_logPrefix.constData()
                       << QStringLiteral("update request to '%1' %2")
                              .arg(tag->getName(),
                                   QString::fromLocal8Bit(Conversions::JorvVArray2Local8(values, index, level, 1, 3)));
}

BridgePublication *TasoWheelInstance::createTag(const char *suffix, JorvVArray &values,
                                                const QString &description, TagClass tagClass, int rows)
{
    static const struct {
        bool autoTrack;
        DBS_Exchange::PropertyAction property;
        DBS_Exchange::ValueAction value;
    } kClasses[] = {
        {true, DBS_Exchange::PropertyKeep, DBS_Exchange::ValueKeep},                // Configuration
        {true, DBS_Exchange::PropertyKeepRenewValues, DBS_Exchange::ValueKeep},     // Address
        {false, DBS_Exchange::PropertyKeepRenewValues, DBS_Exchange::ValueDiscard}, // State
        {false, DBS_Exchange::PropertyKeepRenewValues, DBS_Exchange::ValueKeep},    // RestoredOnly
    };
    const auto &c = kClasses[tagClass];
    rows = qMax(rows, 1);
    const UserDataProperty property(description, values.size() / rows, rows,
                                    values.isEmpty() ? 0 : values.at(0).userType(), true);
    auto *tag = new BridgePublication(m_plugin, m_database, QString::fromLatin1(suffix), property, values,
                                      true, c.autoTrack, m_instanceName, c.property, c.value, nullptr);
    m_ownedTags.append(tag);
    return tag;
}

void TasoWheelInstance::connectHandler(BridgePublication *tag, const JorvVArray &values,
                                       void (TasoWheelInstance::*handler)(JorvVArray, int, QVariant),
                                       bool firstCall)
{
    connect(tag, &Publication::RequestedUpdateCompleted, this,
            [this, handler](const JorvVArray &v, int index, const QVariant &userData) {
                (this->*handler)(v, index, userData);
            });
    if (firstCall)
        (this->*handler)(values, 0, QVariant(QString(QLatin1String(""))));
}

void TasoWheelInstance::createBaseTags(const TasoWheelParameters &parameters)
{
    JorvVArray v{QVariant(1)};
    m_tagVerboseLevel = createTag(".VerboseLevel", v,
                                  tr("TasoWheel actuator link: verbose level for debug messages: 0 quiet, "
                                     "1 normal, 2 detailed, 3 extensive"),
                                  Configuration);
    connectHandler(m_tagVerboseLevel, v, &TasoWheelInstance::UpdateVerboseLevel, true);

    v = JorvVArray{QVariant(false)};
    m_tagSimulationMode = createTag(".SimulationMode", v,
                                    QStringLiteral("TasoWheel actuator link: simulation mode for actuator "
                                                   "communication [false]"),
                                    Configuration);
    connectHandler(m_tagSimulationMode, v, &TasoWheelInstance::UpdateSimulationMode, true);
    if (!v.isEmpty())
        v[0] = QVariant(m_simulation);
    m_tagSimulationMode->UpdateChanged(v, 0, 0, QVariant(QString()), 2);

    v.clear();
    for (const QString &settings : parameters.linkSettings)
        v.append(QVariant(settings));
    m_tagLinkSettings = createTag(".Link.Settings", v,
                                  QStringLiteral("TasoWheel actuator link: link settings of Modbus link "
                                                 "[COM4,19200,N,8,1]"),
                                  State);
    QStringList settings;
    for (int i = 0; i < m_nbrLinks; ++i)
        settings << v.value(i).toString().trimmed();
    createLinks(settings);

    v = JorvVArray{QVariant(0)};
    m_tagLinkPollCycle = createTag(".Link.PollCycle", v,
                                   QStringLiteral("TasoWheel actuator link: polling cycle time [5s], "
                                                  "determines the global actuator polling"),
                                   Configuration);
    connectHandler(m_tagLinkPollCycle, v, &TasoWheelInstance::UpdateLinkPollCycle, true);

    m_linkTimeout = 2 * m_pollCycle;
    m_links.setRetryInterval(m_linkTimeout);
    v = JorvVArray{QVariant(10000)};
    m_tagLinkTimeout = createTag(".Link.Timeout", v,
                                 QStringLiteral("TasoWheel actuator link: link timeout [10000ms], determines "
                                                "receive timeout checking when waiting for a reply from the "
                                                "actuators"),
                                 Configuration);
    connectHandler(m_tagLinkTimeout, v, &TasoWheelInstance::UpdateLinkTimeout, true);

    v = JorvVArray{QVariant(3)};
    m_tagLinkNbrRetries = createTag(".Link.NbrRetries", v,
                                    QStringLiteral("TasoWheel actuator link: maximum number of Modbus link "
                                                   "retries [3]"),
                                    Configuration);
    connectHandler(m_tagLinkNbrRetries, v, &TasoWheelInstance::UpdateLinkNbrRetries, true);

    // The counts and the system type come from the creation parameters; what a client
    // wrote to these tags is published over at every start.
    m_actuatorSystem = parameters.actuatorSystem;
    v = JorvVArray{QVariant(50)};
    m_tagSetupActuatorSystem = createTag(".Setup.ActuatorSystem", v,
                                         QStringLiteral("TasoWheel actuator setup data: actuator system type "
                                                        "[50=TasoWheel ModCom Modbus/RTU based dilution "
                                                        "actuators]"),
                                         Configuration);
    m_tagSetupActuatorSystem->UpdateValue(m_actuatorSystem, 0, QVariant(QString()));

    NbrZones = parameters.nbrZones;
    v = JorvVArray{QVariant(1)};
    m_tagSetupNbrZones = createTag(".Setup.NbrZones", v,
                                   QStringLiteral("TasoWheel actuator setup data: number of actuator zones [1]"),
                                   Configuration);
    m_tagSetupNbrZones->UpdateValue(NbrZones, 0, QVariant(QString()));

    NbrSensors = parameters.nbrSensors;
    v = JorvVArray{QVariant(0)};
    m_tagSetupNbrSensors = createTag(".Setup.NbrSensors", v,
                                     QStringLiteral("TasoWheel actuator setup data: number of purge air "
                                                    "pressure sensors [0]"),
                                     Configuration);
    m_tagSetupNbrSensors->UpdateValue(NbrSensors, 0, QVariant(QString()));

    const int units = NbrZones + NbrSensors;
    unitResponding.resize(units);
    unitReadSetup.resize(units);
    for (int u = 0; u < units; ++u) {
        unitResponding[u] = false;
        unitReadSetup[u] = true;
    }
    zoneStarted.resize(NbrZones);
    zonePositioning.resize(NbrZones);
    for (int z = 0; z < NbrZones; ++z)
        zoneStarted[z] = zonePositioning[z] = false;
    linkScanSlave.resize(m_nbrLinks);
    linkAvailableSlaves.resize(m_nbrLinks);
    for (int i = 0; i < m_nbrLinks; ++i) {
        linkScanSlave[i] = 0;
        linkAvailableSlaves[i].clear();
    }
    SetNbrZones(NbrZones);
    createSetupTags();

    // The names of every tag created so far; refuses writes.
    v.clear();
    for (PSAbstract *tag : m_ownedTags)
        v.append(QVariant(tag->getName()));
    const UserDataProperty items(QStringLiteral("TasoWheel actuator actual data: setup items required for "
                                                "this plugin"),
                                 v.size(), 1, QMetaType::QString, true);
    m_tagSetupItems = new BridgePublication(m_plugin, m_database, QStringLiteral(".Setup.Items"), items, v,
                                            false, false, m_instanceName,
                                            DBS_Exchange::PropertyKeepRenewValues, DBS_Exchange::ValueDiscard);
    m_ownedTags.append(m_tagSetupItems);
    m_tagSetupItems->Update(v, 0, QStringLiteral("publisher"));

    v.clear();
    for (int i = 0; i < m_links.count(); ++i)
        v.append(QVariant(false));
    m_tagLinkConnected = createTag(".Link.Connected", v,
                                   QStringLiteral("TasoWheel actuator link: link status of Modbus link"), State);
    v = JorvVArray{QVariant(0)};
    m_tagLinkHeartBeat = createTag(".Link.HeartBeat", v,
                                   QStringLiteral("TasoWheel actuator link: link heartbeat, increments every "
                                                  "second and wraps around at 100"),
                                   State);
    v = JorvVArray{QVariant(0u)};
    m_tagLinkStatusBits = createTag(".Link.StatusBits", v,
                                    QStringLiteral("TasoWheel actuator link: link status bits. Please see the "
                                                   "appropriate documentation"),
                                    State);
    v.clear();
    for (int i = 0; i < 600; ++i)
        v.append(QVariant(0));
    m_tagAlarmData = createTag(".AlarmData", v,
                               QStringLiteral("TasoWheel actual data: alarm data with fixed assignments for all "
                                              "actuator alarms, 0 = general alarms, 1-500 = zone alarms, "
                                              "501-564 = controller alarms, 565-599 = spare alarms"),
                               State);
    createActualTags();
}

void TasoWheelInstance::connectLinks()
{
    m_links.setLog([this](int level, const QString &text) { log(level, text); });
    // The heartbeat stands still while no unit answers.
    m_links.setHeartBeatGate([this] { return ActNbrUnits > 0; });
    connect(&m_links, &LinkSupervisor::linksUp, this, &TasoWheelInstance::linksUp);
    connect(&m_links, &LinkSupervisor::linkReleased, this, [this](int link) {
        markUnitsOfLink(link, false);
        publishZoneStates();
    });
    connect(&m_links, &LinkSupervisor::stateChanged, this, &TasoWheelInstance::publishLinkState);
    connect(&m_links, &LinkSupervisor::heartBeatChanged, this, [this](int value) {
        m_tagLinkHeartBeat->Update(QVariant(value), 0, QStringLiteral("publisher"));
    });
    connect(&m_poll, &PollScheduler::stepDue, this, &TasoWheelInstance::pollStep);
    connect(&m_poll, &PollScheduler::cycleEnded, this, &TasoWheelInstance::endOfCycle);
}

void TasoWheelInstance::startTimers()
{
    m_links.startHeartBeat(1000, 3599);
    m_poll.setUnitCount(NbrUnits());
    m_poll.setPeriod(m_pollCycle);

    if (m_simulation) {
        log(1, QStringLiteral("starting link polling in simulation mode with %1 ms cycle time...").arg(3000));
        m_links.stopReconnect();
        m_poll.start(6000);
        m_links.setAllConnected(true);
        m_tagLinkConnected->UpdateChanged(m_links.connectedStates(), 0, 0, QVariant(QString()), 2);
    } else {
        m_links.startReconnect(3000);
    }
}

void TasoWheelInstance::LinkHeartBeatTriggered()
{
    m_links.heartBeat();
}

} // namespace jvl
