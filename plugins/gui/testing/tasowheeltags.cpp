/*
 * Plays the driver's part behind a form under test. One half builds the tag list from a shape,
 * through small helpers that set each tag's columns and rows and fill it with one start value; the
 * address table alone gets computed entries. The other half listens for writes, picks the rule by
 * the tag's suffix and publishes a corrected value where one is due. Give both the same shape: the
 * link count sets the default addresses and the repaired ones.
 */
#include "tasowheeltags.h"

#include <jorvguitest/cdcontroltags.h>

#include <cmath>

namespace guitest {
namespace tasowheel {

namespace {

using cd::filled;

FakeTag one(const char *suffix, const QVariant &value)
{
    return FakeTag{QString::fromLatin1(suffix), JorvVArray{value}, 1, 1};
}

FakeTag row(const char *suffix, int n, const QVariant &value)
{
    return FakeTag{QString::fromLatin1(suffix), filled(n, value), n, 1};
}

FakeTag matrix(const char *suffix, int columns, int rows, const QVariant &value)
{
    return FakeTag{QString::fromLatin1(suffix), filled(columns * rows, value), columns, rows};
}

// Numbers the units from 1 and deals them out over the links in turn: 2 zones and 1 sensor on 2
// links give "1:1", "2:2" and "3:1". The link count is a divisor, so it must not be 0 once there
// is a unit.
JorvVArray defaultAddresses(const Shape &shape)
{
    JorvVArray entries;
    for (int i = 0; i < shape.zones + shape.sensors; ++i)
        entries.append(QVariant(QStringLiteral("%1:%2").arg(i + 1).arg(i % shape.links + 1)));
    return entries;
}

} // namespace

QList<FakeTag> tags(const Shape &shape)
{
    const int z = shape.zones;
    const int u = shape.zones + shape.sensors;
    const int l = shape.links;
    // The variant's type matters as much as its zero: int, double and bool tags each need their
    // own.
    const QVariant i0(0);
    const QVariant d0(0.0);
    const QVariant off(false);
    // Braces, since round brackets would declare a function here.
    const QVariant noText{QString()};
    const JorvVArray addresses = defaultAddresses(shape);
    // The pressures keep one value even without sensors. With 3 zones and 2 sensors the unit rows
    // hold 5 values and the pressures 2.
    return {
        one(".VerboseLevel", 1),
        one(".SimulationMode", off),
        row(".Link.Settings", l, QStringLiteral("COM4,19200,N,8,1")),
        one(".Link.PollCycle", i0),
        one(".Link.Timeout", 10000),
        one(".Link.NbrRetries", 3),
        one(".Setup.ActuatorSystem", 50),
        one(".Setup.NbrZones", z),
        one(".Setup.NbrSensors", shape.sensors),
        row(".Link.Connected", l, off),
        one(".Link.HeartBeat", i0),
        one(".Link.StatusBits", QVariant(0u)),
        one(".Act.NbrUnits", i0),
        row(".Act.AvailableSlaves", l, noText),
        row(".Act.Pressure", qMax(shape.sensors, 1), d0),
        FakeTag{QStringLiteral(".Setup.AddressTable"), addresses, 1, int(addresses.size())},
        one(".Setup.AutoAddressingMode", 1),
        one(".Setup.PositionSlope", 655.35),
        one(".Setup.PositionOffset", d0),
        one(".Setup.PositionMinimum", 4.0),
        one(".Setup.PositionMaximum", 96.0),
        one(".Setup.PositionNbrMoves", 3),
        one(".Setup.PressureSlope", 26207.0),
        one(".Setup.PressureOffset", 0.6107),
        one(".Setup.PressureMinimum", 0.1),
        one(".Setup.PressureMaximum", 1.0),
        row(".Mode.ZoneDisabled", z, off),
        row(".Set.Position", z, d0),
        row(".Set.Command", z, 10),
        row(".Set.TemperatureOffset", z, i0),
        row(".Set.MotorOnCurrent", z, d0),
        row(".Set.MotorOffCurrent", z, d0),
        row(".Set.MotorSpeed", z, 2.0),
        row(".Set.MotorStepMode", z, i0),
        row(".Set.DigitalIOPins", z, i0),
        row(".Set.ResetSpeedHigh", z, i0),
        row(".Set.BusAddress", u, 247),
        row(".Set.FirmwareVersion", u, 4.05),
        row(".Set.BaudRate", u, 19),
        row(".Set.LocateMaxMoves", z, i0),
        row(".Set.ParameterBits", z, i0),
        matrix(".Set.LinearizationData", 21, z, i0),
        row(".Set.ADConverterScale", z, 65535),
        row(".Set.ADConverterOffset", z, i0),
        row(".Set.GearRatio", z, 1875),
        row(".Set.LocateStepSize", z, 30),
        row(".Set.PositionDeadBand", z, 0.25),
        row(".Set.LocateSensorDelay", z, 50),
        row(".Set.SmallStepArea", z, i0),
        row(".Set.MotorSpeedSlow", z, i0),
        row(".Set.GearBacklash", z, i0),
        row(".Set.ListZeroOffset", z, i0),
        row(".Set.LowPulsRatio", z, i0),
        row(".Set.LongMoveLimit", z, i0),
        row(".Set.DriftingLimit", z, i0),
        row(".Set.RegisterLock", u, i0),
        row(".Calibration.SelectZones", z, off),
        one(".Calibration.SelectAll", off),
        row(".Calibration.PositionOffset", z, d0),
        one(".Calibration.ZeroPosition", off),
        row(".Act.Position", z, d0),
        row(".Act.Status", z, i0),
        row(".Act.StatusBits", z, i0),
        row(".Act.NbrMoves", z, i0),
        row(".Act.VoltageInt", u, 5.0),
        row(".Act.VoltageExt", u, 24.0),
        row(".Act.Temperature", u, 35.0),
        row(".Act.FeedbackMeas", u, d0),
        row(".Act.ExternalMeas", u, d0),
        row(".Act.StepDifference", z, i0),
        row(".Act.HomeRunLeft", z, i0),
        row(".Act.LastMeasurement", z, d0),
        row(".Act.OverrunErrors", u, i0),
        row(".Act.TimeoutErrors", u, i0),
        row(".Act.MessageCounter", u, i0),
        row(".Act.ModbusCRCErrors", u, i0),
        row(".Act.LocateMoves", z, i0),
        row(".Act.StatusFlags", z, i0),
        matrix(".Act.CalibrationData", 11, z, 65535),
        row(".Act.BoardIDString", u, noText),
    };
}

QMetaObject::Connection playDriverCorrections(FakePublisher &publisher, const Shape &shape)
{
    FakePublisher *p = &publisher;
    // The shape is copied into the handler, as the caller's may be gone when a write arrives. The
    // handler ignores the values sent along and reads the publisher's current ones.
    return QObject::connect(p, &FakePublisher::writeRequested, p,
                            [p, shape](const QString &name, const JorvVArray &, int) {
        // Cuts by length alone, so the name is taken to begin with the prefix.
        const QString suffix = name.mid(p->prefix().size());
        // Despite the name, a value outside the inclusive bounds goes to the fallback, not to the
        // nearest bound: a time-out of 70000 becomes 10000, not 60000. A value within them is left
        // as written.
        auto clampInt = [p, &suffix](int low, int high, int fallback) {
            bool ok = false;
            const int v = p->value(suffix).toInt(&ok);
            if (!ok || v < low || v > high)
                p->update(suffix, JorvVArray{QVariant(fallback)});
        };
        // Only the magnitude counts: a slope of -5 stays, while 0.0005 or text that is no number
        // brings the default back.
        auto slope = [p, &suffix](double fallback) {
            bool ok = false;
            const double v = p->value(suffix).toDouble(&ok);
            if (!ok || std::fabs(v) < 0.001)
                p->update(suffix, JorvVArray{QVariant(fallback)});
        };
        if (suffix == QLatin1String(".Link.PollCycle")) {
            clampInt(0, 1000, 0);
        } else if (suffix == QLatin1String(".Link.Timeout")) {
            clampInt(0, 60000, 10000);
        } else if (suffix == QLatin1String(".Link.NbrRetries")) {
            clampInt(0, 30, 3);
        } else if (suffix == QLatin1String(".Setup.AutoAddressingMode")) {
            clampInt(0, 2, 1);
        } else if (suffix == QLatin1String(".Setup.PositionSlope")) {
            slope(655.35);
        } else if (suffix == QLatin1String(".Setup.PressureSlope")) {
            slope(26207.0);
        } else if (suffix == QLatin1String(".Setup.AddressTable")) {
            JorvVArray entries = p->values(suffix);
            for (int i = 0; i < entries.size(); ++i) {
                const QString entry = entries.at(i).toString().trimmed();
                // An entry with a colon stays as written, spaces included. One without is trimmed
                // and gets a link by the rule of the default addresses: " 7 " in the third row
                // with 2 links becomes "7:1".
                if (!entry.contains(QLatin1Char(':')))
                    entries[i] = QVariant(entry + QLatin1Char(':') + QString::number(i % shape.links + 1));
            }
            p->update(suffix, entries);
        } else if (suffix == QLatin1String(".Calibration.SelectAll")) {
            const bool select = p->value(suffix).toBool();
            JorvVArray zones = p->values(QStringLiteral(".Calibration.SelectZones"));
            int selected = 0;
            for (const QVariant &zone : zones)
                selected += zone.toBool() ? 1 : 0;
            const int half = int(zones.size()) / 2;
            // With 4 zones the half is 2: selecting acts while at most 2 are selected, clearing
            // only from 3 on; otherwise the zones stay as they are. With a single zone the half is
            // 0, so both directions work.
            if ((select && selected <= half) || (!select && selected > half)) {
                for (QVariant &zone : zones)
                    zone = QVariant(select);
                p->update(QStringLiteral(".Calibration.SelectZones"), zones);
            }
        } else if (suffix == QLatin1String(".Calibration.ZeroPosition") && p->value(suffix).toBool()) {
            JorvVArray zones = p->values(QStringLiteral(".Calibration.SelectZones"));
            JorvVArray offsets = p->values(QStringLiteral(".Calibration.PositionOffset"));
            const JorvVArray feedbacks = p->values(QStringLiteral(".Act.FeedbackMeas"));
            // Zones come first among the units, so feedback i belongs to zone i and the sensors'
            // feedbacks behind them are not reached. The shortest list ends the loop.
            for (int i = 0; i < zones.size() && i < offsets.size() && i < feedbacks.size(); ++i) {
                // A feedback of 4.095 gives an offset of 100, one of 2.0475 gives 50. Unselected
                // zones keep their offset.
                if (zones.at(i).toBool())
                    offsets[i] = QVariant(feedbacks.at(i).toDouble() * 100.0 / 4.095);
                zones[i] = QVariant(false);
            }
            // The offsets go out first and the request itself is reset last; its false does not
            // match this branch again.
            p->update(QStringLiteral(".Calibration.PositionOffset"), offsets);
            p->update(QStringLiteral(".Calibration.SelectZones"), zones);
            p->update(QStringLiteral(".Calibration.SelectAll"), JorvVArray{QVariant(false)});
            p->update(suffix, JorvVArray{QVariant(false)});
        }
    });
}

} // namespace tasowheel
} // namespace guitest
