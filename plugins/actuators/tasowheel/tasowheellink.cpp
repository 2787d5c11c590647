// The Modbus links of a Tasowheel instance: set-up and release, register transfers, and the
// handlers of the link tags.
#include "tasowheelinstance.h"

#include <jorvcore/timescale.h>
#include <jorvlib/bridgepublication.h>

namespace jvl {

namespace {

const int kDefaultTcpPort = 4001;

} // namespace

void TasoWheelInstance::setLinkStatusBit(int bit, bool set)
{
    // Eight links, four sensors: bits beyond the word are not kept.
    if (bit < 0 || bit > 31)
        return;
    if (set)
        linkStatusBits |= 1u << bit;
    else
        linkStatusBits &= ~(1u << bit);
}

bool TasoWheelInstance::anyLinkConnected() const
{
    for (bool connected : linkConnected) {
        if (connected)
            return true;
    }
    return false;
}

bool TasoWheelInstance::anyLinkReleased() const
{
    for (bool connected : linkConnected) {
        if (!connected)
            return true;
    }
    return false;
}

void TasoWheelInstance::armReconnect()
{
    if (!m_simulation && m_linkTimeout > 0 && !m_reconnectTimer.isActive())
        m_reconnectTimer.start(ScaledInterval(m_linkTimeout));
}

void TasoWheelInstance::publishLinkState()
{
    if (m_tagLinkConnected)
        m_tagLinkConnected->UpdateChanged(linkConnected, 0, 0, QVariant(QString()), 2);
    if (m_tagLinkStatusBits)
        m_tagLinkStatusBits->UpdateValue(linkStatusBits, 0, QVariant(QString()));
}

void TasoWheelInstance::publishZoneStates()
{
    if (m_tagActStatus)
        m_tagActStatus->UpdateChanged(ActStatus, 0, 0, QVariant(QString()), 2);
    if (m_tagActStatusBits)
        m_tagActStatusBits->UpdateChanged(ActStatusBits, 0, 0, QVariant(QString()), 2);
}

// The units of a link that comes up (connected) or goes down: their state starts over.
void TasoWheelInstance::markUnitsOfLink(int link, bool connected)
{
    for (int u = 0; u < NbrUnits(); ++u) {
        int l = -1;
        int slave = 0;
        if (!parseAddress(u, l, slave, false) || l != link)
            continue;
        unitResponding[u] = false;
        unitReadSetup[u] = connected;
        if (u < NbrZones) {
            zoneStarted[u] = false;
            zonePositioning[u] = false;
            ActStatus[u] = 9;
            ActStatusBits[u] |= 2;
        }
    }
}

void TasoWheelInstance::LinkReconnectTriggered()
{
    if (m_simulation)
        return;
    QVarLengthArray<int, 8> connectedNow;
    for (int i = 0; i < m_nbrLinks; ++i) {
        if (linkConnected[i] && linkContext[i])
            continue;
        const QString settings = linkSettings[i];
        const QStringList fields = settings.split(QLatin1Char(','));
        jvmodbus_t *context = nullptr;
        if (fields.size() == 5) {
            log(1, QStringLiteral("setting up serial Modbus RTU link #%1 to: %2").arg(i + 1).arg(settings));
            bool baudOk = false;
            bool dataOk = false;
            bool stopOk = false;
            const int baud = fields[1].trimmed().toInt(&baudOk);
            const int dataBits = fields[3].trimmed().toInt(&dataOk);
            const int stopBits = fields[4].trimmed().toInt(&stopOk);
            const QString parity = fields[2].trimmed();
            if (baudOk && dataOk && stopOk) {
                context = jvmodbus_new_rtu(fields[0].trimmed().toLatin1().constData(), baud,
                                           parity.isEmpty() ? '\0' : parity.at(0).toLatin1(), dataBits, stopBits);
            }
        } else {
            const QStringList parts = settings.split(QLatin1Char(':'));
            bool portOk = false;
            int port = parts.size() > 1 ? parts[1].toInt(&portOk, 10) : kDefaultTcpPort;
            if (parts.size() > 1 && !portOk)
                port = kDefaultTcpPort;
            log(1, QStringLiteral("setting up Modbus RTU TCP link #%1 to: %2").arg(i + 1).arg(settings));
            context = modbus_new_rtu_tcp(parts[0].toLatin1().constData(), port);
        }
        linkContext[i] = context;
        if (jvmodbus_connect(context) == -1) {
            log(1, QStringLiteral("setting up Modbus link #%1 FAILED: could not connect to device!").arg(i + 1));
            release(i);
        } else {
            linkConnected[i] = true;
            connectedNow.append(i);
        }
        setLinkStatusBit(i, !linkConnected[i]);
    }
    publishLinkState();

    if (!connectedNow.isEmpty()) {
        currentUnit = 0;
        // Only the units of the links that came up start over: units of links that stayed
        // up keep their setpoints and positioning state.
        for (int link : connectedNow)
            markUnitsOfLink(link, true);
        publishZoneStates();
        m_pollTimer.start(ScaledInterval(m_pollCycle));
        // A link that failed beside working ones is tried again.
        if (anyLinkReleased())
            armReconnect();
    } else if (m_linkTimeout > 0) {
        m_reconnectTimer.start(ScaledInterval(m_linkTimeout));
    }
}

void TasoWheelInstance::release(int link)
{
    if (link < 0 || link >= linkContext.size() || !linkContext[link])
        return;
    log(1, QStringLiteral("releasing Modbus link #%1 to: %2").arg(link + 1).arg(linkSettings.value(link)));
    jvmodbus_close(linkContext[link]);
    jvmodbus_free(linkContext[link]);
    linkContext[link] = nullptr;
    linkConnected[link] = false;
    setLinkStatusBit(link, true);
    markUnitsOfLink(link, false);
    publishZoneStates();
    publishLinkState();
}

bool TasoWheelInstance::read(int link, int unit, uint16_t *words, int retries, int address, int count)
{
    return transfer(true, link, unit, words, retries, address, count);
}

bool TasoWheelInstance::write(int link, int unit, uint16_t *words, int retries, int address, int count)
{
    return transfer(false, link, unit, words, retries, address, count);
}

bool TasoWheelInstance::transfer(bool reading, int link, int unit, uint16_t *words, int retries, int address,
                                 int count)
{
    if (unit < 0 || unit >= NbrUnits())
        return false;
    if (reading) {
        for (int i = 0; i < count; ++i)
            words[i] = 0;
    }
    int attempt = -1;
    bool ok = false;
    jvmodbus_t *context = link >= 0 && link < linkContext.size() ? linkContext[link] : nullptr;
    if (context && linkConnected[link]) {
        for (attempt = 0; attempt <= retries; ++attempt) {
            const int rc = reading ? jvmodbus_read_registers(context, address, count, words)
                                   : jvmodbus_write_registers(context, address, count, words);
            if (rc != -1) {
                ok = true;
                break;
            }
        }
    }
    const QString what = reading ? QStringLiteral("reading data from") : QStringLiteral("writing data to");
    const bool running = unit < NbrZones && zonePositioning[unit];
    if (!ok) {
        log(1, QStringLiteral("Modbus FAILED %1 unit: %2 slave: %3 base: %4 size: %5 retries: %6 running: %7")
                   .arg(what).arg(unit + 1).arg(AddressTable.value(unit)).arg(address).arg(count)
                   .arg(attempt - 1).arg(running ? QStringLiteral("true") : QStringLiteral("false")));
        return false;
    }
    log(2, QStringLiteral("Modbus SUCCESS %1 unit: %2 slave: %3 base: %4 size: %5 retries: %6 running: %7")
               .arg(what).arg(unit + 1).arg(AddressTable.value(unit)).arg(address).arg(count).arg(attempt)
               .arg(running ? QStringLiteral("true") : QStringLiteral("false")));
    if (m_verboseLevel >= 3) {
        for (int i = 0; i < count; i += 16) {
            QString line;
            for (int k = i; k < count && k < i + 16; ++k)
                line += QStringLiteral("%1,").arg(words[k], 4, 16, QLatin1Char('0')).toUpper();
            log(3, QStringLiteral("hex: %1").arg(line));
        }
    }
    return true;
}

bool TasoWheelInstance::applyLinkValue(BridgePublication *tag, const JorvVArray &values, int index, int low,
                                       int high, int fallback, int &target)
{
    if (index < 0)
        return false;
    logUpdate(tag, values, index);
    if (index != 0 || values.size() != 1)
        return false;
    bool ok = false;
    const int value = values.at(0).toInt(&ok);
    if (ok)
        target = value;
    if (target < low || target > high) {
        target = fallback;
        tag->Update(QVariant(fallback), 0, QStringLiteral("publisher"));
    }
    return true;
}

void TasoWheelInstance::UpdateLinkNbrRetries(JorvVArray varray, int index, QVariant)
{
    applyLinkValue(m_tagLinkNbrRetries, varray, index, 0, 30, 3, m_retries);
}

void TasoWheelInstance::UpdateLinkPollCycle(JorvVArray varray, int index, QVariant)
{
    if (applyLinkValue(m_tagLinkPollCycle, varray, index, 0, 1000, 0, m_pollCycle))
        m_pollTimer.setInterval(ScaledInterval(m_pollCycle));
}

void TasoWheelInstance::UpdateLinkTimeout(JorvVArray varray, int index, QVariant)
{
    if (!applyLinkValue(m_tagLinkTimeout, varray, index, 0, 60000, 10000, m_linkTimeout))
        return;
    // Released links are retried while some are down, also when other links' units answer.
    if (m_linkTimeout < 1 || m_simulation || (ActNbrUnits != 0 && !anyLinkReleased()))
        m_reconnectTimer.stop();
    else
        m_reconnectTimer.start(ScaledInterval(m_linkTimeout));
}

void TasoWheelInstance::UpdateSimulationMode(JorvVArray varray, int index, QVariant)
{
    if (index != 0 || varray.isEmpty())
        return;
    logUpdate(m_tagSimulationMode, varray, index);
    m_simulation = varray.at(0).toBool();
}

void TasoWheelInstance::UpdateVerboseLevel(JorvVArray varray, int index, QVariant)
{
    if (index < 0)
        return;
    bool ok = false;
    const int requested = varray.isEmpty() ? 0 : varray.at(0).toInt(&ok);
    // The request is logged at the level it asks for.
    if (requested >= 1)
        logUpdate(m_tagVerboseLevel, varray, index, requested);
    if (index != 0 || varray.size() != 1)
        return;
    if (ok && requested >= 0 && requested <= 4)
        m_verboseLevel = requested;
    m_tagVerboseLevel->UpdateValue(m_verboseLevel, 0, QVariant(QString()));
}

} // namespace jvl
