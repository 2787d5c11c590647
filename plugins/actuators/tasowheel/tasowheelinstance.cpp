// Construction and destruction of a Tasowheel instance: database, tags, timers, heartbeat
// and the accessors the other parts use.
#include "tasowheelinstance.h"

#include "tasowheeltags.h"

#include <jorvcore/plugins/plugininterface.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/conversions.h>
#include <jorvlib/transportmodbus.h>

#include <QtCore/QDateTime>

namespace jvl {

Q_LOGGING_CATEGORY(lcTasoWheel, "jorv.plugin.tasowheel")

TasoWheelInstance::TasoWheelInstance(PluginInterface *plugin, QString name, QStringList arguments)
    : DriverInstance(plugin, name, &lcTasoWheel)
{
    m_random.seed(quint32(QDateTime::currentSecsSinceEpoch()));

    // A database that does not open refuses the start (the loader logs why).
    if (!OpenDatabase(name, 0))
        return;

    QStringList argumentLines;
    m_parameters = TasoWheelParameters::FromArguments(arguments, &argumentLines);
    for (const QString &line : qAsConst(argumentLines))
        Warn(line);
    SetInstanceName(name + QLatin1Char('.') + m_parameters.prefixWord);
    m_nbrLinks = m_parameters.linkSettings.size();
    connectLinks();
    createTags();
    startTimers();
}

TasoWheelInstance::~TasoWheelInstance()
{
    m_poll.stop();
    disconnect(&m_poll, nullptr, this, nullptr);
    if (m_simulation) {
        m_links.setAllConnected(false);
        PublishChanged(".Link.Connected", m_links.connectedStates());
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
    PublishChanged(".Link.Connected", m_links.connectedStates());
    m_links.resetHeartBeat();
    if (BridgePublication *heartBeat = tag(".Link.HeartBeat"))
        heartBeat->Update(QVariant(0), 0, QStringLiteral("publisher"));

    DeleteTags();
    CloseDatabase(0);
}

PluginInterface *TasoWheelInstance::GetPlugin()
{
    return Plugin();
}

vtype3::JorvDBThread3 *TasoWheelInstance::GetDatabase()
{
    return DatabaseThread();
}

QString TasoWheelInstance::GetInstanceName()
{
    return InstanceName();
}

int TasoWheelInstance::GetVerboseLevel()
{
    return VerboseLevel();
}

const char *TasoWheelInstance::GetLogPrefix()
{
    return LogPrefix();
}

jvmodbus_t *TasoWheelInstance::GetLinkContext(int link)
{
    const ModbusTransport *transport = m_transports.value(link);
    return transport ? transport->context() : nullptr;
}

BridgePublication *TasoWheelInstance::tag(const char *suffix) const
{
    return Tag(QLatin1String(suffix));
}

int TasoWheelInstance::TagUnitCount(int unit) const
{
    switch (unit) {
    case TasoWheelTags::Zones:
        return NbrZones;
    case TasoWheelTags::Units:
        return NbrUnits();
    case TasoWheelTags::Links:
        return m_nbrLinks;
    case TasoWheelTags::SensorsAtLeastOne:
        return qMax(NbrSensors, 1);
    case TasoWheelTags::ListedTags:
        return Tags().size();
    }
    return 1;
}

void TasoWheelInstance::log(int level, const QString &text) const
{
    Log(level, text);
}

void TasoWheelInstance::logUpdate(PSAbstract *tag, const JorvVArray &values, int index, int level)
{
    if (level < 0)
        level = m_verboseLevel;
    if (level < 1 || !tag)
        return;
    qCDebug(lcTasoWheel).noquote()
        << LogPrefix()
        << QStringLiteral("update request to '%1' %2")
               .arg(tag->getName(),
                    QString::fromLocal8Bit(Conversions::JorvVArray2Local8(values, index, level, 1, 3)));
}

void TasoWheelInstance::connectLinks()
{
    m_links.setLog([this](int level, const QString &text) { log(level, text); });
    // The heartbeat counts the units' answers (pollStep); a simulated link has its units.
    m_links.setHeartBeatGate([this] { return ActNbrUnits > 0; });
    connect(&m_links, &LinkSupervisor::linksUp, this, &TasoWheelInstance::linksUp);
    connect(&m_links, &LinkSupervisor::linkReleased, this, [this](int link) {
        markUnitsOfLink(link, false);
        publishZoneStates();
    });
    connect(&m_links, &LinkSupervisor::stateChanged, this, &TasoWheelInstance::publishLinkState);
    connect(&m_links, &LinkSupervisor::heartBeatChanged, this, [this](int value) {
        tag(".Link.HeartBeat")->Update(QVariant(value), 0, QStringLiteral("publisher"));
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
        PublishChanged(".Link.Connected", m_links.connectedStates());
    } else {
        m_links.startReconnect(3000);
    }
}

void TasoWheelInstance::LinkHeartBeatTriggered()
{
    m_links.heartBeat();
}

} // namespace jvl
