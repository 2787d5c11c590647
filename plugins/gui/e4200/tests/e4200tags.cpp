/*
 * Builds the list of fake tags that a form test publishes in place of a running plug-in instance.
 * The list starts with the rack, link and information tags common to the five kinds, and the
 * generic kind stops there. The other kinds add the zone tags and then their own, sized by the
 * zones, planes and racks of the shape. The entries are fixed start values, so a test publishes
 * its own where the content matters.
 */
#include "e4200tags.h"

#include <jorvguitest/cdcontroltags.h>

namespace e4200test {

namespace {

using guitest::FakeTag;
using guitest::cd::filled;

FakeTag one(const char *suffix, const QVariant &value)
{
    return FakeTag{QString::fromLatin1(suffix), JorvVArray{value}, 1, 1};
}

FakeTag matrix(const char *suffix, int columns, int rows, const QVariant &value)
{
    return FakeTag{QString::fromLatin1(suffix), filled(columns * rows, value), columns, rows};
}

} // namespace

// Types 2 and 5 have no kind here; the form test publishes those numbers directly.
int systemType(Kind kind)
{
    switch (kind) {
    case Kind::AnalogIO: return 0;
    case Kind::WaterSpray: return 1;
    case Kind::Steambox: return 3;
    case Kind::VovadiDaz: return 4;
    case Kind::Generic: return 6;
    }
    return -1;
}

QList<FakeTag> tags(Kind kind, const Shape &shape)
{
    const int z = shape.zones;
    const int p = shape.planes;
    const int r = shape.racks;
    JorvVArray addresses;
    for (int i = 0; i < r; ++i)
        addresses.append(i == 0 ? QStringLiteral("127.0.0.1") : QStringLiteral("127.0.0.%1").arg(1 + i));
    JorvVArray rackStatus;
    // Three values per rack, in step with the 3 columns by r rows declared for the tag below.
    for (int i = 0; i < r; ++i)
        rackStatus << QVariant(4) << QVariant(0) << QVariant(0);

    QList<FakeTag> tags{
        one(".System.Type", systemType(kind)),
        one(".System.NbrRacks", r),
        one(".System.PollCycleTime", kind == Kind::VovadiDaz ? 1000 : 5000),
        FakeTag{QStringLiteral(".Link.IpAddresses"), addresses, r, 1},
        one(".Link.TcpPort", QVariant(502u)),
        one(".Link.Timeout", QVariant(5000u)),
        FakeTag{QStringLiteral(".Link.RackStatus"), rackStatus, 3, r},
        matrix(".Info.NbrSlots", r, 1, 0),
        matrix(".Info.System", 1 + 2 * r, 1, QString()),
        matrix(".Info.Modules", 1, r, QString()),
    };
    // Must stay ahead of the zone tags: the generic form test counts exactly these ten.
    if (kind == Kind::Generic)
        return tags;

    // An analog shape with 0 planes still gets one feedback row; the other kinds have one row
    // whatever the planes.
    const int feedbackRows = kind == Kind::AnalogIO ? qMax(1, p) : 1;
    tags << one(".System.NbrPlanes", p) << one(".System.NbrZones", z) << matrix(".Actuator.Setpoints", z, 1, 0.0)
         << matrix(".Actuator.SetpointsStatus", z, 1, 4) << matrix(".Actuator.Feedbacks", z, feedbackRows, 0.0)
         << matrix(".Actuator.ZoneDisable", z, 1, false);
    switch (kind) {
    case Kind::AnalogIO:
        // One column more than there are planes: 6 zones and 1 plane give 2 columns by 6 rows, 12
        // entries.
        tags << matrix(".Actuator.Addresses", p + 1, z, QStringLiteral("-1:-1:-1"))
             << matrix(".Actuator.SetpointsRaw", z, 1, 50.0) << matrix(".Actuator.FeedbacksRaw", z, feedbackRows, 0.0)
             << matrix(".Actuator.FeedbacksStatus", z, feedbackRows, 4);
        break;
    case Kind::WaterSpray:
        tags << one(".System.SlowCycleOrBreakDelay", 0) << matrix(".Actuator.Addresses", p, z, QStringLiteral("-1:-1:-1"));
        break;
    case Kind::Steambox:
        tags << one(".System.SlowCycleOrBreakDelay", 100) << one(".System.LineFrequencyOrMakeDelay", 200)
             << matrix(".Actuator.Addresses", p + 1, 1, QStringLiteral("-1:-1:-1"));
        break;
    case Kind::VovadiDaz:
        tags << one(".System.SlowCycleOrBreakDelay", 10000) << one(".System.LineFrequencyOrMakeDelay", 60)
             << matrix(".Actuator.SetpointsRaw", z, 1, 0.0) << matrix(".Actuator.FeedbacksRaw", z, 1, 0.0)
             << matrix(".Actuator.FeedbacksStatus", z, 1, 4) << matrix(".Actuator.Phases", 3, z, 0)
             << matrix(".Actuator.Addresses", 1, z, QStringLiteral("-1:-1:-1"));
        break;
    case Kind::Generic:
        break;
    }
    return tags;
}

} // namespace e4200test
