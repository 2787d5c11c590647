#include "e4200steaminstance.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/elementconversions.h>

#include <QtCore/QThread>

#include <algorithm>
#include <cmath>

namespace jvl {

Q_LOGGING_CATEGORY(lcE4200Steam, "jorv.plugin.e4200steam")

namespace {

E4200Kind SteamKind()
{
    E4200Kind kind = {
        "MOXA E4200 Steam plugin: ",
        3,
        "actuator system type, this is a steam blow box actuator",
        "number of actuator planes / nozzels per actuator zone",
        "number of actuator zones, each actuator zone then has some planes / nozzles",
        "System: number of planes / nozzles: %1",
        4,
        32,
        6,
        2000,
        30000,
        "192.168.199.254",
    };
    // The banks are the zones divided by the planes, and the planes take turns.
    kind.planesMinimum = 1;
    return kind;
}

const E4200Kind kSteam = SteamKind();

const int kLeastDelay = 10;  // ms
const int kMostDelay = 500;  // ms

double Rounded(double x)
{
    return std::floor(x * 1000.0 + 0.5) / 1000.0;
}

} // namespace

E4200SteamInstance::E4200SteamInstance(PluginInterface *plugin, const QString &name)
    : E4200Instance(plugin, name, kSteam, &lcE4200Steam)
{
    Start();
}

E4200SteamInstance::~E4200SteamInstance()
{
    // No steam is left flowing.
    if (Running()) {
        CloseAllValves();
        Racks()->flush();
    }
}

double E4200SteamInstance::Current(double setpoint)
{
    return Rounded(std::max(0.0, std::min(setpoint, 100.0)) * 16.0 / 100.0 + 4.0);
}

int E4200SteamInstance::TagUnitCount(int unit) const
{
    return unit == BankUnit ? NbrBanks() : E4200Instance::TagUnitCount(unit);
}

moxa::MoxaAddress E4200SteamInstance::ValveAddress(int zone) const
{
    return Addresses().value((NbrPlanes() + 1) * (zone / NbrPlanes()) + zone % NbrPlanes() + 1);
}

bool E4200SteamInstance::Disabled(int zone) const
{
    JorvVArray value;
    if (!m_zoneDisableTag || m_zoneDisableTag->RequestData(value, zone, 1) < 0)
        return false;
    return value.value(0).toBool();
}

bool E4200SteamInstance::AddressFits(int element, const moxa::MoxaAddress &a) const
{
    return element % (NbrPlanes() + 1) == 0 ? Racks()->isAO(a.rack(), a.slot()) : Racks()->isDO(a.rack(), a.slot());
}

int E4200SteamInstance::ZoneOfElement(int element) const
{
    const int bank = element / (NbrPlanes() + 1);
    const int column = element % (NbrPlanes() + 1);
    return bank * NbrPlanes() + std::max(0, column - 1);
}

QString E4200SteamInstance::ValidAddressLine(int element, const moxa::MoxaAddress &a) const
{
    const int bank = element / (NbrPlanes() + 1) + 1;
    const int column = element % (NbrPlanes() + 1);
    if (column == 0)
        return QStringLiteral("Zone #%1 analog output valid address triple: <%2>").arg(bank).arg(a.toString());
    return QStringLiteral("Zone #%1 digital output plane #%2 valid address triple: <%3>")
        .arg(bank)
        .arg(column)
        .arg(a.toString());
}

void E4200SteamInstance::FillAddresses(JorvVArray &table) const
{
    const int planes = NbrPlanes();
    const auto put = [&table](int element, const moxa::MoxaAddress &a) {
        if (element >= 0 && element < table.size())
            table[element] = a.toString();
    };
    int zone = 0;
    int bank = 0;
    for (int r = 0; r < NbrRacks(); ++r) {
        for (int s = 1; s < Racks()->nbrSlots(r); ++s) {
            for (int c = 0; c < Racks()->nbrChannels(r, s); ++c) {
                if (Racks()->isDO(r, s) && zone < NbrZones()) {
                    put((planes + 1) * (zone / planes) + zone % planes + 1, moxa::MoxaAddress(r, s, c));
                    ++zone;
                } else if (Racks()->isAO(r, s) && bank < NbrBanks()) {
                    put((planes + 1) * bank++, moxa::MoxaAddress(r, s, c));
                }
            }
        }
    }
}

void E4200SteamInstance::CacheValve(int zone, bool open)
{
    const moxa::MoxaAddress a = ValveAddress(zone);
    if (!Racks()->cacheDO(a, open ? 1 : 0, 1))
        Log(1, QStringLiteral("*** FAILED to cache DO channel at <%1> ***").arg(a.toString()));
}

void E4200SteamInstance::CloseAllValves()
{
    for (int z = 0; z < NbrZones(); ++z)
        CacheValve(z, false);
}

void E4200SteamInstance::StartUp()
{
    Log(1, QStringLiteral("Resetting digital outputs to 0, e.g. closing valves.."));
    CloseAllValves();
    Racks()->flush();
    QThread::currentThread()->setPriority(QThread::HighestPriority);
}

void E4200SteamInstance::LimitDelay(BridgePublication *tag, const char *logText)
{
    QVariant value;
    if (!tag || tag->RequestData(value, 0) < 0)
        return;
    int v = 0;
    if (!elements::ToInt(value, &v))
        return;
    const int limited = std::max(kLeastDelay, std::min(v, kMostDelay));
    if (limited == v)
        return;
    JorvVArray values{limited};
    tag->Update(values, 0, QStringLiteral("publisher"));
    Log(1, QString::fromLatin1(logText).arg(limited));
}

bool E4200SteamInstance::processActuatorIO()
{
    const int planes = NbrPlanes();
    const int zones = NbrZones();
    m_polled = Racks()->poll();
    if (m_polled)
        LogCycle(2, QStringLiteral("Polling all MOXA I/O succeeded.."));
    bool readBack = true;
    // The plane that ends: its valves close, its converters are read back.
    if (m_plane > 0) {
        for (int bank = 0; bank < NbrBanks(); ++bank) {
            const int z = planes * bank + m_plane - 1;
            if (z >= zones)
                continue;
            CacheValve(z, false);
            const moxa::MoxaAddress a = ConverterAddress(bank);
            double value = 0.0;
            if (!a.isValid()) {
                m_setpointsStatus[z] = int(moxa::MoxaStatus::InvalidAddressStatus);
                readBack = false;
            } else if (Racks()->dataAIO(a, &value, 1)) {
                m_setpointsStatus[z] = 0;
                m_feedbacks[z] = Rounded((value - 4.0) * 100.0 * 0.0625);
            } else {
                m_setpointsStatus[z] = int(Racks()->linkOK(a.rack()) ? moxa::MoxaStatus::ErrorStatus
                                                                     : moxa::MoxaStatus::DisconnectedStatus);
                readBack = false;
            }
        }
        if (m_plane == planes)
            m_allReadBack = true;
    }
    Racks()->flush();
    LimitDelay(m_breakDelayTag, "System: break delay time: %1 [ms]");

    m_plane = m_plane % planes + 1;
    if (m_setpointsTag)
        m_setpointsTag->RequestData(m_setpoints, 0, zones);
    // The converters take the new plane's setpoints; a disabled zone is passed over.
    QVector<int> served;
    for (int bank = 0; bank < NbrBanks(); ++bank) {
        const int z = planes * bank + m_plane - 1;
        if (z >= zones)
            continue;
        if (Disabled(z)) {
            Log(2, QStringLiteral("Actuator zone #%1 disabled, valve kept closed").arg(z + 1));
            continue;
        }
        double setpoint = 0.0;
        if (!Number(m_setpoints.value(z), setpoint))
            continue;
        const moxa::MoxaAddress a = ConverterAddress(bank);
        const double current = Current(setpoint);
        if (!Racks()->cacheAO(a, &current, 1)) {
            Log(1, QStringLiteral("*** FAILED to cache AO channel at <%1> ***").arg(a.toString()));
            continue;
        }
        served.append(z);
    }
    Racks()->flush();
    LimitDelay(m_makeDelayTag, "System: make delay time: %1 [ms]");

    for (int z : qAsConst(served))
        CacheValve(z, true);
    Racks()->flush();

    PublishLinkStatus();
    Publish(Tag(QStringLiteral(".Actuator.SetpointsStatus")), m_setpointsStatus);
    if (m_allReadBack)
        Publish(Tag(QStringLiteral(".Actuator.Feedbacks")), m_feedbacks);
    return readBack;
}

void E4200SteamInstance::timeoutPollCycleTimer()
{
    LogCycle(1, QStringLiteral("Poll cycle timer [%1ms]..").arg(PollCycleTime()));
    processActuatorIO();
    if (m_allReadBack)
        CountHeartBeat(m_polled);
    for (int r = 0; r < NbrRacks(); ++r) {
        const int s = Racks()->status(r);
        if (s == moxa::MoxaStatus::ErrorStatus)
            Racks()->disconnect(r);
        else if (s == moxa::MoxaStatus::DisconnectedStatus)
            Racks()->connect(r);
    }
    AdoptRacksBuiltLate();
}

} // namespace jvl
