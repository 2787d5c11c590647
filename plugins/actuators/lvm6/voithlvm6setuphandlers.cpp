// The handlers of the setup-data tags: each takes an accepted write into the instance's
// settings or per-zone arrays, where the sequencer and the block builder find them. None
// sends anything. A value refused or corrected is published back as the value in force, so
// that no tag shows what the instance does not use.
#include "voithlvm6setupvalues.h"
#include "voithlvm6tags.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/handlersteps.h>

#include <QtCore/QPair>

#include <cmath>

namespace jvl {
namespace voithlvm6 {

namespace {

constexpr double kSlopeFallback = 100.0;
constexpr double kMotorCurrentFallback = 100.0;

// A correcting integer setting: a written value outside the valid set is refused, and a
// held one outside it becomes the default; the value in force is published back.
void Clamped(VoithLVM6Instance &t, const TagUpdate &u, int &held, int minimum, int maximum, int fallback)
{
    if (VoithLVM6Tags::ScalarRequest(t, u))
        t.TakeInRange(TagRange{double(minimum), double(maximum), fallback, Refusal::KeepAndRepublish}, u.tag,
                      u.values, held);
}

} // namespace

bool VoithLVM6Tags::ScalarRequest(VoithLVM6Instance &t, const TagUpdate &u)
{
    if (u.index != 0 || u.values.isEmpty())
        return false;
    t.LogUpdateRequest(1, u.tag, u.values, 0);
    return true;
}

bool VoithLVM6Tags::ZoneRequest(VoithLVM6Instance &t, const TagUpdate &u)
{
    if (u.index < 0 || u.values.isEmpty())
        return false;
    // The set-points come from the CD control at every scan: routine, written from level 2
    // (a value limited to the positions still gets its level-1 line).
    t.LogUpdateRequest(u.spec.positionLimited ? 2 : 1, u.tag, u.values, 0);
    return true;
}

bool VoithLVM6Tags::Convert(const QVariant &value, bool &out)
{
    out = value.toBool();
    return true;
}

bool VoithLVM6Tags::Convert(const QVariant &value, QString &out)
{
    out = value.toString();
    return true;
}

bool VoithLVM6Tags::Convert(const QVariant &value, int &out)
{
    return elements::ToInt(value, &out);
}

bool VoithLVM6Tags::Convert(const QVariant &value, double &out)
{
    return elements::ToDouble(value, &out);
}

bool VoithLVM6Tags::TakeBlockValues(VoithLVM6Instance &t, const TagUpdate &u, JorvDoubleArray &array, bool scaled,
                                    const QString &what)
{
    if (!ZoneRequest(t, u))
        return false;
    const qint64 end = qMin<qint64>(qint64(u.index) + u.values.size(), qMin<qint64>(t.nbrZones, array.size()));
    // A text that is no number never reaches a block: its zone keeps its value and the others
    // are taken. A number whose block would carry another value than the one written keeps
    // the whole write out.
    QVector<QPair<int, double>> taken;
    QVector<int> left;
    for (qint64 i = u.index; i < end; ++i) {
        const QVariant &written = u.values.at(int(i - u.index));
        if (!elements::IsNumber(written)) {
            left.append(int(i));
            continue;
        }
        double x = 0.0;
        qint32 value = 0;
        if (!Convert(written, x) || !(scaled ? t.m_frames.ScaledSetpoint(x, &value) : BlockValue(x, &value))) {
            LogUnfitElement(t, u.tag->getName(), int(i), written, BlockValueField(), what);
            Republish(u, array);
            return false;
        }
        taken.append({int(i), x});
    }
    for (const auto &zone : qAsConst(taken))
        array[zone.first] = zone.second;
    for (int i : qAsConst(left))
        t.Log(1, elements::NoNumberLine(u.tag->getName(), i, u.values.at(i - u.index)));
    Republish(u, array);
    return true;
}

void VoithLVM6Tags::updateSetpoints(VoithLVM6Instance &t, const TagUpdate &u)
{
    TakeBlockValues(t, u, t.setpoints, true,
                    QStringLiteral("the value of a position block, scaled by the position slope and offset"));
}

void VoithLVM6Tags::updateWritePositions(VoithLVM6Instance &t, const TagUpdate &u)
{
    TakeBlockValues(t, u, t.writePositions, true,
                    QStringLiteral("the value of a position block, scaled by the position slope and offset"));
}

void VoithLVM6Tags::updateTemperatureLimit(VoithLVM6Instance &t, const TagUpdate &u)
{
    TakeBlockValues(t, u, t.m_zones.temperatureLimit, false, QStringLiteral("the value of a temperature limit block"));
}

void VoithLVM6Tags::updateAddressTable(VoithLVM6Instance &t, const TagUpdate &u)
{
    if (!ZoneRequest(t, u))
        return;
    // A number from 1 to the zone count names the zone's actuator; anything else is ignored.
    const qint64 end = qMin<qint64>(qint64(u.index) + u.values.size(),
                                    qMin(t.nbrZones, qMin(int(t.addressTable.size()), int(t.zoneTable.size()))));
    for (qint64 i = u.index; i < end; ++i) {
        int actuator = 0;
        if (!Convert(u.values.at(int(i - u.index)), actuator) || actuator < 1 || actuator > t.nbrZones)
            continue;
        t.addressTable[int(i)] = actuator;
        t.zoneTable[actuator - 1] = int(i) + 1;
    }
    Republish(u, t.addressTable);
}

void VoithLVM6Tags::updatePositionSlope(VoithLVM6Instance &t, const TagUpdate &u)
{
    if (!ScalarRequest(t, u))
        return;
    Convert(u.values.at(0), t.positionSlope);
    // Positions are divided by the slope.
    if (std::fabs(t.positionSlope) < 0.001) {
        t.Log(1, QStringLiteral("position slope %1 too small, %2 taken").arg(t.positionSlope).arg(kSlopeFallback));
        t.positionSlope = kSlopeFallback;
        u.tag->Update(QVariant(kSlopeFallback), 0, QStringLiteral("publisher"));
        return;
    }
    u.tag->UpdateChanged(t.positionSlope, 0, QVariant());
}

void VoithLVM6Tags::updateFirmwareFileName(VoithLVM6Instance &t, const TagUpdate &u)
{
    if (!ScalarRequest(t, u))
        return;
    const QString name = u.values.at(0).toString();
    if (name != t.m_settings.firmwareFileName)
        t.m_settings.firmwareFileName = name;
}

void VoithLVM6Tags::updateProductionCodeList(VoithLVM6Instance &t, const TagUpdate &u)
{
    if (!ScalarRequest(t, u))
        return;
    const QString list = u.values.at(0).toString();
    if (list == t.m_settings.productionCodeList)
        return;
    RecodeProductionCodes(t.m_zones.productionCode, t.m_settings.productionCodeList, list);
    t.m_settings.productionCodeList = list;
    t.PublishChanged(".Act.ProductionCode", t.m_zones.productionCode);
}

void VoithLVM6Tags::updateSpeedCycles(VoithLVM6Instance &t, const TagUpdate &u)
{
    if (!ZoneRequest(t, u))
        return;
    JorvIntArray &speed = t.m_zones.speed;
    const qint64 end = qMin<qint64>(qint64(u.index) + u.values.size(), qMin<qint64>(t.nbrZones, speed.size()));
    const bool cycles = t.actuatorSystem == 11 || t.actuatorSystem == 12;
    // The values the boxes cannot take: replaced, not rounded, by the setting in force.
    QStringList replaced;
    for (qint64 i = u.index; i < end; ++i) {
        const QVariant &value = u.values.at(int(i - u.index));
        int &zone = speed[int(i)];
        if (cycles) {
            int written = zone;
            const bool converted = Convert(value, written);
            zone = PowerCycles(written, t.m_settings.supplyFrequency);
            if (converted && zone != written)
                replaced << QStringLiteral("[%1] %2").arg(i).arg(value.toString());
            continue;
        }
        double hz = 0.0;
        if (Convert(value, hz)) {
            zone = SpeedInHz(hz);
            if (!SpeedInRange(hz))
                replaced << QStringLiteral("[%1] %2").arg(i).arg(value.toString());
        } else if (zone < 100 || zone > 500) {
            zone = 200;  // the default speed
        }
    }
    if (!replaced.isEmpty())
        t.Warn(QStringLiteral("'%1': %2 outside %3, taken as %4: %5")
                   .arg(u.tag->getName(), cycles ? QStringLiteral("power cycles") : QStringLiteral("speed(s)"),
                        cycles ? QStringLiteral("50 to 255") : QStringLiteral("100 to 500 Hz"),
                        cycles ? QString::number(MaxPowerCycles(t.m_settings.supplyFrequency)) : QStringLiteral("200"),
                        replaced.join(QStringLiteral(", "))));
    if (cycles && !speed.isEmpty())
        t.Log(2, QStringLiteral("number of power cycles: %1").arg(speed[0]));
    Republish(u, speed);
}

void VoithLVM6Tags::updateCalibrationSpeed(VoithLVM6Instance &t, const TagUpdate &u)
{
    if (!ZoneRequest(t, u))
        return;
    JorvIntArray &speed = t.m_zones.initSpeed;
    const qint64 end = qMin<qint64>(qint64(u.index) + u.values.size(), qMin<qint64>(t.nbrZones, speed.size()));
    for (qint64 i = u.index; i < end; ++i) {
        double hz = speed[int(i)];
        Convert(u.values.at(int(i - u.index)), hz);
        speed[int(i)] = SpeedInHz(hz);
    }
    Republish(u, speed);
}

void VoithLVM6Tags::updateMotorCurrent(VoithLVM6Instance &t, const TagUpdate &u)
{
    if (!ZoneRequest(t, u))
        return;
    JorvDoubleArray &current = t.m_zones.motorCurrent;
    StoreWindow(t, u, current);
    QStringList corrected;
    for (int i = 0; i < current.size(); ++i) {
        double &c = current[i];
        if (c >= 0.0 && c <= 100.0)
            continue;
        // The line names the zones of the write that were corrected.
        if (i >= u.index && i - u.index < u.values.size())
            corrected << QStringLiteral("[%1] %2").arg(i).arg(c);
        c = kMotorCurrentFallback;
    }
    if (!corrected.isEmpty())
        t.Warn(QStringLiteral("'%1': motor current(s) outside 0 to 100 %, %2 taken: %3")
                   .arg(u.tag->getName()).arg(kMotorCurrentFallback).arg(corrected.join(QStringLiteral(", "))));
    Republish(u, current);
}

void VoithLVM6Tags::updateOperationMode(VoithLVM6Instance &t, const TagUpdate &u)
{
    Clamped(t, u, t.m_settings.operationMode, 1, 2, 1);
}

void VoithLVM6Tags::updateCurrentSenseCycles(VoithLVM6Instance &t, const TagUpdate &u)
{
    Clamped(t, u, t.m_settings.currentSenseCycles, 0, 100, 10);
}

void VoithLVM6Tags::updateHeatingUpTime(VoithLVM6Instance &t, const TagUpdate &u)
{
    Clamped(t, u, t.m_settings.heatingUpTime, 0, 100, 10);
}

void VoithLVM6Tags::updateTimeConstant(VoithLVM6Instance &t, const TagUpdate &u)
{
    Clamped(t, u, t.m_settings.timeConstant, 0, 3600, 600);
}

void VoithLVM6Tags::updateSupplyFrequency(VoithLVM6Instance &t, const TagUpdate &u)
{
    if (!ScalarRequest(t, u))
        return;
    int &frequency = t.m_settings.supplyFrequency;
    const int before = frequency;
    int written = 0;
    frequency = Convert(u.values.at(0), written) && (written == 50 || written == 60) ? written : 50;
    u.tag->UpdateValue(frequency, 0, QVariant());
    if (frequency == before)
        return;
    // The power cycles follow the frequency.
    ResetArray(t.m_zones.speed, t.m_zones.speed.size(), MaxPowerCycles(frequency));
    t.PublishChanged(".Setup.NbrPowerCycles", t.m_zones.speed);
}

void VoithLVM6Instance::ReportModeUpdates()
{
    const int n = qMin(nbrZones, qMin(int(disableFlags.size()), int(m_zones.lastDisable.size())));
    for (int i = 0; i < n; ++i) {
        if (disableFlags[i] == m_zones.lastDisable[i])
            continue;
        Log(2, QStringLiteral("received mode update for actuator #%1: %2")
                   .arg(i + 1)
                   .arg(disableFlags[i] ? "disable" : "enable"));
        m_zones.lastDisable[i] = disableFlags[i];
    }
    PublishChanged(".Mode.ActuatorDisable", disableFlags);
    PublishChanged(".Set.Position", setpoints);
    PublishChanged(".Set.Command", commands);
    PublishChanged(".Set.MotorCurrent", m_zones.motorCurrent);
    PublishChanged(".Set.TemperatureLimit", m_zones.temperatureLimit);
}

void VoithLVM6Tags::prepareSupplyFrequency(VoithLVM6Instance &t, const TagUpdate &u)
{
    // A stored frequency is in force before its handler checks it.
    int stored = 0;
    if (!u.values.isEmpty() && Convert(u.values.at(0), stored))
        t.m_settings.supplyFrequency = stored;
    const QVariant empty{QString()};
    updateSupplyFrequency(t, TagUpdate{u.spec, u.tag, 0, 0, u.values, 0, u.values.size(), empty});
}

} // namespace voithlvm6
} // namespace jvl
