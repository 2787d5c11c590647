#include "e4200aoaiinstance.h"

#include <jorvlib/bridgepublication.h>

#include <algorithm>
#include <cmath>

namespace jvl {

Q_LOGGING_CATEGORY(lcE4200AOAI, "jorv.plugin.e4200aoai")

namespace {

const E4200Kind kAOAI = {
    "MOXA E4200 AOAI plugin: ",
    0,
    "actuator system type, this is an analog dilution or electric IR actuator",
    "actuator feedback per zone, 0 = w/o feedback, 1 = with feedback",
    "number of zones, this only exists once, even if there are multiple actuator planes",
    "System: acuator feedback per zone: %1",
    2,
    3,
    8,
    5000,
    30000,
    "192.168.199.254",
};

const double kSetpointChange = 0.000001;  // %
const int kRackRunning = 1;

double Rounded(double x)
{
    return std::floor(x * 1000.0 + 0.5) / 1000.0;
}

} // namespace

E4200AOAIInstance::E4200AOAIInstance(PluginInterface *plugin, const QString &name)
    : E4200Instance(plugin, name, kAOAI, &lcE4200AOAI)
{
    Start();
}

double E4200AOAIInstance::Current(double setpoint)
{
    return Rounded(setpoint * 16.0 / 100.0 + 4.0);
}

double E4200AOAIInstance::Percent(double current)
{
    return Rounded((current - 4.0) * 100.0 * 0.0625);
}

moxa::MoxaAddress E4200AOAIInstance::OutputAddress(int zone) const
{
    return Addresses().value(zone * (NbrPlanes() + 1));
}

bool E4200AOAIInstance::AddressFits(int element, const moxa::MoxaAddress &a) const
{
    return element % (NbrPlanes() + 1) == 0 ? Racks()->isAO(a.rack(), a.slot()) : Racks()->isAI(a.rack(), a.slot());
}

int E4200AOAIInstance::ZoneOfElement(int element) const
{
    return element / (NbrPlanes() + 1);
}

QString E4200AOAIInstance::ValidAddressLine(int element, const moxa::MoxaAddress &a) const
{
    const int column = element % (NbrPlanes() + 1);
    if (column == 0)
        return QStringLiteral("Zone #%1 analog output plane valid address triple: <%2>")
            .arg(ZoneOfElement(element) + 1)
            .arg(a.toString());
    return QStringLiteral("Zone #%1 analog input plane #%2 valid address triple: <%3>")
        .arg(ZoneOfElement(element) + 1)
        .arg(column)
        .arg(a.toString());
}

void E4200AOAIInstance::FillAddresses(JorvVArray &table) const
{
    const int zones = NbrZones();
    const int planes = NbrPlanes();
    const auto put = [&table](int element, const moxa::MoxaAddress &a) {
        if (element >= 0 && element < table.size())
            table[element] = a.toString();
    };
    int outputs = -1;
    int inputs = -1;
    for (int r = 0; r < NbrRacks(); ++r) {
        const int slotCount = Racks()->nbrSlots(r);
        for (int s = 1; s < slotCount; ++s) {
            const int channels = Racks()->nbrChannels(r, s);
            if (Racks()->isAI(r, s)) {
                // Every plane starts on a module of its own.
                for (int c = 0; c < channels && inputs + 1 < zones * planes; ++c) {
                    const int u = ++inputs;
                    put((u % zones) * (planes + 1) + 1 + u / zones, moxa::MoxaAddress(r, s, c));
                    if ((u + 1) % zones == 0)
                        break;
                }
            } else if (Racks()->isAO(r, s)) {
                for (int c = 0; c < channels && outputs + 1 < zones; ++c)
                    put(++outputs * (planes + 1), moxa::MoxaAddress(r, s, c));
            }
        }
    }
}

void E4200AOAIInstance::StartUp()
{
    Racks()->poll();
    StatusReadBack();
    for (int z = 0; z < NbrZones() && z < m_setpoints.size(); ++z) {
        double setpoint = 0.0;
        // A stored setpoint outside 0-100 % is taken at its bound.
        if (Number(m_setpoints.at(z), setpoint) && (setpoint < 0.0 || setpoint > 100.0))
            m_setpoints[z] = std::max(0.0, std::min(setpoint, 100.0));
        const moxa::MoxaAddress a = OutputAddress(z);
        unsigned short w1 = 0, w2 = 0;
        double raw = 0.0;
        if (!a.isValid() || !Racks()->readStatus(a.rack(), w1, w2) || w1 != kRackRunning
            || m_setpointsStatus.value(z).toInt() != 0 || !Number(m_setpointsRaw.value(z), raw))
            continue;
        // The plug-in adopts the current the module outputs.
        m_setpoints[z] = std::max(0.0, std::min(Percent(raw), 100.0));
        m_heldCurrent[z] = raw;
    }
    Publish(m_setpointsTag, m_setpoints);
}

void E4200AOAIInstance::ConnectHandlers()
{
    if (m_setpointsTag)
        AddHandler(connect(m_setpointsTag, &Publication::NotifyUpdatePluginsSignal, this,
                           &E4200AOAIInstance::ActuatorSetpointsUpdated));
    if (m_zoneDisableTag)
        AddHandler(connect(m_zoneDisableTag, &Publication::NotifyUpdatePluginsSignal, this,
                           &E4200AOAIInstance::ZoneDisableUpdated));
}

bool E4200AOAIInstance::CacheCurrent(int zone, double current)
{
    const moxa::MoxaAddress a = OutputAddress(zone);
    if (!Racks()->cacheAO(a, &current, 1)) {
        Log(1, QStringLiteral("*** FAILED to cache AO channel at <%1> ***").arg(a.toString()));
        return false;
    }
    m_heldCurrent[zone] = current;
    return true;
}

bool E4200AOAIInstance::CacheZone(int zone)
{
    double setpoint = 0.0;
    if (!Number(m_setpoints.value(zone), setpoint))
        return false;
    setpoint = std::max(0.0, std::min(setpoint, 100.0));
    const double current = Current(setpoint);
    // Every write of the CD control: a routine line, with the cycle's.
    LogCycle(1, QStringLiteral("Actuator setpoint zone #%1 at <%2>: %3% = %4mA")
               .arg(zone + 1)
               .arg(OutputAddress(zone).toString(), General(setpoint), General(current)));
    return CacheCurrent(zone, current);
}

void E4200AOAIInstance::ActuatorSetpointsUpdated(PLUGINID, JORVID, JorvVArray data, int index, int count, QVariant)
{
    if (index < 0 || count <= 0)
        return;
    bool corrected = false;
    const int end = std::min(index + count, std::min(NbrZones(), m_setpoints.size()));
    for (int i = index; i < end; ++i) {
        double held = 0.0;
        double received = 0.0;
        if (!Number(m_setpoints.at(i), held) || !Number(data.value(i - index), received))
            continue;
        if (std::fabs(held - received) <= kSetpointChange)
            continue;
        const double taken = std::max(0.0, std::min(received, 100.0));
        m_setpoints[i] = taken;
        if (taken != received) {
            Log(1, QStringLiteral("*** setpoint %1% of zone #%2 outside 0..100%, %3% taken ***")
                       .arg(General(received))
                       .arg(i + 1)
                       .arg(General(taken)));
            corrected = true;
        }
        if (Disabled(i)) {
            Log(1, QStringLiteral("Actuator zone #%1 disabled, setpoint %2% held back").arg(i + 1).arg(General(taken)));
            continue;
        }
        CacheZone(i);
    }
    Racks()->flush();
    if (corrected)
        Publish(m_setpointsTag, m_setpoints);
}

void E4200AOAIInstance::ZoneDisableUpdated(PLUGINID, JORVID, JorvVArray data, int index, int count, QVariant)
{
    bool cached = false;
    TakeZoneDisable(m_zoneDisable, data, index, count, QStringLiteral("disabled"), [&](int zone, bool disabled) {
        // An enabled zone moves to its setpoint.
        if (!disabled)
            cached = CacheZone(zone) || cached;
    });
    if (cached)
        Racks()->flush();
}

void E4200AOAIInstance::WriteAllOutputs()
{
    for (int z = 0; z < NbrZones(); ++z) {
        if (!Disabled(z))
            CacheZone(z);
        else if (std::isfinite(m_heldCurrent.value(z, qQNaN())))
            CacheCurrent(z, m_heldCurrent.at(z));
    }
}

void E4200AOAIInstance::ReadBackZones()
{
    const int zones = NbrZones();
    const int planes = NbrPlanes();
    const auto failed = [this](const moxa::MoxaAddress &a) {
        return Racks()->linkOK(a.rack()) ? moxa::MoxaStatus::ErrorStatus : moxa::MoxaStatus::DisconnectedStatus;
    };
    for (int z = 0; z < zones && z < m_setpointsRaw.size(); ++z) {
        const moxa::MoxaAddress a = OutputAddress(z);
        double value = 0.0;
        if (!a.isValid())
            m_setpointsStatus[z] = int(moxa::MoxaStatus::InvalidAddressStatus);
        else if (Racks()->dataAIO(a, &value, 1)) {
            m_setpointsRaw[z] = Rounded(value);
            m_setpointsStatus[z] = 0;
        } else {
            m_setpointsStatus[z] = int(failed(a));
        }
    }
    const int readings = std::max(1, planes) * zones;
    for (int j = 0; j < readings && j < m_feedbacksRaw.size(); ++j) {
        const int p = j / zones;
        const int z = j % zones;
        const moxa::MoxaAddress a = Addresses().value(planes >= 1 ? z * (planes + 1) + p + 1 : z * (planes + 1));
        double value = 0.0;
        if (!a.isValid()) {
            m_feedbacksStatus[j] = int(moxa::MoxaStatus::InvalidAddressStatus);
        } else if (Racks()->dataAIO(a, &value, 1)) {
            m_feedbacksRaw[j] = Rounded(value);
            if (Racks()->isOpen(a)) {
                m_feedbacksStatus[j] = int(moxa::MoxaStatus::OpenInputStatus);
            } else {
                m_feedbacks[j] = Percent(value);
                m_feedbacksStatus[j] = 0;
            }
        } else {
            m_feedbacksStatus[j] = int(failed(a));
        }
    }
}

void E4200AOAIInstance::PublishZones()
{
    Publish(Tag(QStringLiteral(".Actuator.SetpointsRaw")), m_setpointsRaw);
    Publish(Tag(QStringLiteral(".Actuator.SetpointsStatus")), m_setpointsStatus);
    Publish(Tag(QStringLiteral(".Actuator.Feedbacks")), m_feedbacks);
    Publish(Tag(QStringLiteral(".Actuator.FeedbacksRaw")), m_feedbacksRaw);
    Publish(Tag(QStringLiteral(".Actuator.FeedbacksStatus")), m_feedbacksStatus);
}

} // namespace jvl
