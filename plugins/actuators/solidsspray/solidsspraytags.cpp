// The instance's base tables: the counts of the beam and its coupler modules, the link
// settings, the listing of the setup tags and the link state; the common steps of the
// handlers.
#include "solidsspraytags.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/elementconversions.h>

#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>


namespace jvl {

using Tags = SolidsSprayInstance::TagSet;

namespace {

using I = SolidsSprayInstance;
using Spec = TagSpecFor<I>;
using C = SolidsSprayCounts;

// Address and port only; the optional slave part of the format is left off. It serves as the
// preset of the link tag and is not consulted when a stored setting exists.
const char kDefaultLinkSettings[] = "192.168.10.200:502";

struct CountText
{
    const char *suffix;
    const char *text;
};

// countText finds a text by comparing suffixes exactly, so a suffix here must be spelled as in
// kCounts. These texts are separate from the tag descriptions there, and a new count needs an
// entry in both tables.
const CountText kCountTexts[] = {
    {".Setup.NbrZones", "Jorv SolidsSpray actuator: number of zones"},
    {".Setup.FeedGroupSize", "Jorv SolidsSpray actuator: actuator's feed group size per commonly fed zones [4]"},
    {".Setup.ZoneGroupSize", "Jorv SolidsSpray actuator: actuator's zone group size per zone PWM + AI group [2]"},
    {".Setup.NbrDIModules", "Jorv SolidsSpray actuator: actuator's number of digital input modules [0]"},
    {".Setup.NbrDIChannels", "Jorv SolidsSpray actuator: actuator's number of digital input channels [8]"},
    {".Setup.NbrDOModules", "Jorv SolidsSpray actuator: actuator's number of digital output modules [0]"},
    {".Setup.NbrDOChannels", "Jorv SolidsSpray actuator: actuator's number of digital output channels [8]"},
    {".Setup.NbrAIModules", "Jorv SolidsSpray actuator: actuator's number of analog input modules [0]"},
    {".Setup.NbrAIChannels", "Jorv SolidsSpray actuator: actuator's number of analog input channels [8]"},
    {".Setup.NbrAOModules", "Jorv SolidsSpray actuator: actuator's number of analog output modules [0]"},
    {".Setup.NbrAOChannels", "Jorv SolidsSpray actuator: actuator's number of analog output channels [2]"},
    {".Setup.NbrPWMModules", "Jorv SolidsSpray actuator: actuator's number of PWM output modules [1]"},
    {".Setup.NbrPWMChannels", "Jorv SolidsSpray actuator: actuator's number of PWM output channels [2]"},
    {".Setup.NbrZoneAIChannels",
     "Jorv SolidsSpray actuator: actuator's number of zone pressure analog input channels [8]"},
};

// The initial value doubles as the fallback of the range. A count has a created step but no write
// handler, so take is not called for a later write; tables such as the address table are sized
// from the counts.
Spec Count(const char *suffix, int initial, int minimum, int maximum, const char *description,
           void (*take)(I &, const TagUpdate &))
{
    return Spec(suffix, TagKind::StoredConfiguration, QMetaType::Int, initial, description)
        .range(minimum, maximum, initial, Refusal::KeepAndRepublish)
        .created(take);
}

// Group sizes and channels per module start at 1 because they are used as divisors: addressTable
// divides by the zone group size and by the PWM and zone analog channels. Module counts may be 0,
// which simply leaves that kind off the bus. Keep the lower limit of 1 for any new count that
// something is divided by.
const Spec kCounts[] = {
    Spec(".Setup.ActuatorSystem", TagKind::StoredConfiguration, QMetaType::Int, 28,
         "Jorv SolidsSpray actuator setup data: actuator system type [28=EtherCatEK9000SolidsSpray]")
        .created(&Tags::takeActuatorSystem),
    Count(".Setup.NbrZones", 2, 1, 200, "Jorv SolidsSpray actuator setup data: number of zones [2]",
          &Tags::takeCount<&C::nbrZones>),
    Count(".Setup.FeedGroupSize", 4, 1, 16,
          "Jorv SolidsSpray actuator setup data: zones fed by one feeding pressure [4]",
          &Tags::takeCount<&C::feedGroupSize>),
    Count(".Setup.ZoneGroupSize", 2, 1, 8,
          "Jorv SolidsSpray actuator setup data: zones sharing one group of PWM and analog input modules [2]",
          &Tags::takeCount<&C::zoneGroupSize>),
    Count(".Setup.NbrDIModules", 0, 0, 2, "Jorv SolidsSpray actuator setup data: digital input modules [0]",
          &Tags::takeCount<&C::nbrDIModules>),
    Count(".Setup.NbrDIChannels", 8, 1, 8,
          "Jorv SolidsSpray actuator setup data: channels per digital input module [8]",
          &Tags::takeCount<&C::nbrDIChannels>),
    Count(".Setup.NbrDOModules", 0, 0, 2, "Jorv SolidsSpray actuator setup data: digital output modules [0]",
          &Tags::takeCount<&C::nbrDOModules>),
    Count(".Setup.NbrDOChannels", 8, 1, 8,
          "Jorv SolidsSpray actuator setup data: channels per digital output module [8]",
          &Tags::takeCount<&C::nbrDOChannels>),
    Count(".Setup.NbrAIModules", 0, 0, 2,
          "Jorv SolidsSpray actuator setup data: general analog input modules [0]",
          &Tags::takeCount<&C::nbrAIModules>),
    Count(".Setup.NbrAIChannels", 8, 1, 8,
          "Jorv SolidsSpray actuator setup data: channels per general analog input module [8]",
          &Tags::takeCount<&C::nbrAIChannels>),
    Count(".Setup.NbrAOModules", 0, 0, 2, "Jorv SolidsSpray actuator setup data: analog output modules [0]",
          &Tags::takeCount<&C::nbrAOModules>),
    Count(".Setup.NbrAOChannels", 2, 1, 8,
          "Jorv SolidsSpray actuator setup data: channels per analog output module [2]",
          &Tags::takeCount<&C::nbrAOChannels>),
    Count(".Setup.NbrPWMModules", 0, 0, 32, "Jorv SolidsSpray actuator setup data: general PWM modules [0]",
          &Tags::takeCount<&C::nbrPWMModules>),
    Count(".Setup.NbrPWMChannels", 2, 1, 8, "Jorv SolidsSpray actuator setup data: channels per PWM module [2]",
          &Tags::takeCount<&C::nbrPWMChannels>),
    Count(".Setup.NbrZoneAIChannels", 8, 1, 8,
          "Jorv SolidsSpray actuator setup data: channels per zone analog input module [8]",
          &Tags::takeCount<&C::nbrZoneAIChannels>),
};

// The settings are taken once through the created step, while the poll cycle and the timeout have
// handlers that change the running link. A number outside its range falls back to the preset, so a
// poll cycle of 12000 becomes 200.
const Spec kLink[] = {
    // A write is stored; the running link keeps the settings it started with.
    Spec(".Link.Settings", TagKind::StoredConfiguration, QMetaType::QString, QString::fromLatin1(kDefaultLinkSettings),
         "Jorv SolidsSpray actuator: link settings of EtherCAT EK9000 controller: address[:port[:slave]], "
         "e.g. 192.168.10.200, 192.168.10.200:502, or 127.0.0.1:7 for simulation")
        .created(&Tags::takeLinkSettings)
        .handler(&Tags::updateLinkSettings, TagSignal::WriteRequest, kHandlerLogs)
        .notPrimed(),
    Spec(".Link.PollCycle", TagKind::StoredConfiguration, QMetaType::Int, 200,
         "Jorv SolidsSpray actuator: polling cycle time [200ms], determines the global actuator polling")
        .range(0, 10000, 200, Refusal::Fallback)
        .handler(&Tags::updatePollCycle),
    Spec(".Link.Timeout", TagKind::StoredConfiguration, QMetaType::Int, 30000,
         "Jorv SolidsSpray actuator: link timeout [30000ms], determines receive timeout checking when waiting "
         "for a reply from the actuators")
        .range(0, 60000, 30000, Refusal::Fallback)
        .handler(&Tags::updateLinkTimeout),
};

// Refuses writes.
const Spec kListing[] = {
    Spec(".Setup.Items", TagKind::Listing, QMetaType::QString, QString(),
         "Jorv SolidsSpray actuator: setup items required for this plugin")
        .columns(1, I::ListedTags)
        .initialValues(&Tags::tagNames)
        .created(&Tags::publishNames),
};

// Neither tag has a handler, so a value written to one of them is not passed on to the instance by
// this table.
const Spec kLinkState[] = {
    Spec(".Link.Connected", TagKind::Volatile, QMetaType::Int, 0,
         "Jorv SolidsSpray actuator: link status of EtherCAT EK9000 controller, each group uses one bit in "
         "ascending order"),
    Spec(".Link.HeartBeat", TagKind::Volatile, QMetaType::Int, 0,
         "Jorv SolidsSpray actuator: link heartbeat, increments every second and wraps around after 1 hour at "
         "3600"),
};

// The tags created before the listing (it is owned by the time it is published).
} // namespace

// The spec arrays are local to this source file; these small members are the way to reach them
// from outside.
TagTable Tags::counts()
{
    return TagTable(kCounts);
}

TagTable Tags::link()
{
    return TagTable(kLink);
}

TagTable Tags::listing()
{
    return TagTable(kListing);
}

TagTable Tags::linkState()
{
    return TagTable(kLinkState);
}

QString Tags::countText(const char *suffix)
{
    for (const CountText &c : kCountTexts) {
        if (qstrcmp(c.suffix, suffix) == 0)
            return QString::fromLatin1(c.text);
    }
    // A suffix without an entry, such as that of the actuator system, comes back as its own text,
    // so the caller still has something to show.
    return QString::fromLatin1(suffix);
}

// A stored system type is kept in the database but every start publishes this driver's.
void Tags::takeActuatorSystem(I &t, const TagUpdate &u)
{
    // The value in the update is not read. The number has to agree with the initial value of the
    // actuator system tag in kCounts.
    t.m_counts.actuatorSystem = 28;
    u.tag->UpdateChanged(t.m_counts.actuatorSystem, 0, QVariant());
}

void Tags::takeLinkSettings(I &t, const TagUpdate &u)
{
    // value(0) turns an empty update into an empty string where at(0) would reach past the end.
    // Blanks around the stored text are removed here, before the link uses it.
    t.m_linkSettings = u.values.value(0).toString().trimmed();
    t.Log(1, QStringLiteral("Jorv SolidsSpray actuator: link settings: %1").arg(t.m_linkSettings));
}

void Tags::updatePollCycle(I &t, const TagUpdate &u)
{
    if (!u.oneValueAtStart())
        return;
    t.TakeScalar(u, t.m_pollCycle);
    // Starting a running timer restarts it with the new interval. A stopped timer is left alone,
    // so a change of the setting does not itself begin the polling.
    if (t.m_pollTimer.isActive())
        t.m_pollTimer.start(ScaledInterval(t.m_pollCycle));
    // The window is the sum of both settings, 200 + 30000 = 30200 ms with the presets, so
    // updateLinkTimeout has to set it again as well.
    t.m_links.setExchangeWindow(t.m_pollCycle + t.m_linkTimeout);
    t.Log(1, QStringLiteral("Jorv SolidsSpray actuator: link poll cycle: %1").arg(t.m_pollCycle));
}

void Tags::updateLinkTimeout(I &t, const TagUpdate &u)
{
    if (!u.oneValueAtStart())
        return;
    t.TakeScalar(u, t.m_linkTimeout);
    // The timeout is also the interval between attempts to reconnect.
    t.m_links.setRetryInterval(t.m_linkTimeout);
    t.m_links.setExchangeWindow(t.m_pollCycle + t.m_linkTimeout);
    // A wait that is already under way began with the old interval; restarting it makes the new
    // one count at once. The interval must therefore be set before this step.
    if (t.m_links.isReconnectPending())
        t.m_links.restartReconnect();
    t.Log(1, QStringLiteral("Jorv SolidsSpray actuator: link timeout: %1").arg(t.m_linkTimeout));
}

// Supplies the names for creating the listing tag, when there is no tag to pass along yet;
// publishNames asks again with the tag itself.
JorvVArray Tags::tagNames(const I &t)
{
    return t.TagNames();
}

void Tags::publishNames(I &t, const TagUpdate &u)
{
    JorvVArray names = t.TagNames(u.tag);
    // An empty list is not published, so the tag then keeps the names it was created with.
    if (!names.isEmpty())
        u.tag->Update(names, 0, QStringLiteral("publisher"));
}

// The common gate of the handlers: a scalar must be written at index 0, an array at any index from
// 0 up. After true the first value may be read. The upper end is not checked here, so a handler
// for an array has to clip the window itself, as updateSolidsFlowSlope does with qMin.
bool Tags::triggered(I &t, const TagUpdate &u, bool scalar)
{
    if (u.values.isEmpty() || (scalar ? u.index != 0 : u.index < 0))
        return false;
    t.Log(0, QStringLiteral("update triggered for: %1").arg(u.tag->getName()));
    return true;
}

// Reads the first value without a check, so the caller must have turned away an empty update
// before.
void Tags::logWindow(I &t, const TagUpdate &u)
{
    t.Log(0, QStringLiteral("update triggered, index=%1, size=%2, array[0]=%3")
                 .arg(u.index).arg(u.values.size()).arg(u.values.at(0).toString()));
}

void Tags::logWriter(I &t, const TagUpdate &u)
{
    const QString writer = u.updater.toString();
    // An update that names no writer leaves no entry in the log.
    if (writer.isEmpty())
        return;
    QStringList values;
    // Eight values at most keep a large table write on one readable line; with nine, the first
    // eight appear followed by dots.
    for (int i = 0; i < qMin(8, int(u.values.size())); ++i)
        values << u.values.at(i).toString();
    // The writer, the values and the dots go into one arg call, which replaces its markers in a
    // single pass. In separate calls, a written value containing %5 would itself be taken for a
    // marker.
    qCInfo(lcSolidsSpray).noquote() << t.LogPrefix()
                                    << LogSafeText(QStringLiteral("'%1' written at %2 by '%3': %4%5")
                                                       .arg(u.tag->getName())
                                                       .arg(u.index)
                                                       .arg(writer, values.join(QLatin1Char(' ')),
                                                            u.values.size() > 8 ? QStringLiteral(" ...")
                                                                                : QString()));
}

// Stored for the next start; the link keeps the settings it started with.
void Tags::updateLinkSettings(I &t, const TagUpdate &u)
{
    if (u.index < 0 || u.values.isEmpty())
        return;
    logWriter(t, u);
    // The new value is logged as it was written; takeLinkSettings trims it at the next start.
    // m_linkSettings is deliberately not assigned, so the message can name both.
    t.Log(1, QStringLiteral("Jorv SolidsSpray actuator: link settings %1 apply from the next start; the link keeps %2")
                 .arg(u.values.at(0).toString(), t.m_linkSettings));
}

// The converters share one shape, result through the pointer and success as return value, so that
// a handler can take one as an argument. On false the caller skips the element and keeps the old
// one, as updateConversionTable does.
bool Tags::toDouble(const QVariant &v, double *out)
{
    return elements::ToDouble(v, out);
}

bool Tags::toInt(const QVariant &v, int *out)
{
    return elements::ToInt(v, out);
}

bool Tags::toUInt(const QVariant &v, quint32 *out)
{
    return elements::ToUInt(v, out);
}

bool Tags::toDecimalInt(const QVariant &v, int *out)
{
    return elements::ToDecimalInt(v, out);
}

// Never refuses a value. By the rules of QVariant the texts "0" and "false" and an empty text give
// false, other texts give true, and a number gives true unless it is zero.
bool Tags::toBoolPlain(const QVariant &v, bool *out)
{
    *out = v.toBool();
    return true;
}

// Never refuses either: a value that has no text form becomes an empty string and is taken as
// such.
bool Tags::toTextPlain(const QVariant &v, QString *out)
{
    *out = v.toString();
    return true;
}

} // namespace jvl
