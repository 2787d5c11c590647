// The simulation tags of a CD control instance: the parameters of the simulated scanner
// profile, its edge databoxes and response offsets, its cycle time (which starts and stops
// the simulation timer) and the command that initialises the simulation.
#include "cdcontrolinstance.h"
#include "taggroups.h"

#include <arraypublication.h>

#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>

#include <QtCore/QCoreApplication>

namespace cdcontrol {

namespace {
// Lets a CD control instance run on simulated scanner profiles by checking the written settings
// and keeping them in the instance. Defaults that depend on the actuator type or the databox count
// are worked out by helpers, as the shared table cannot hold them. The cycle time handler also
// controls the simulation timer, and the initialise command relies on that: it writes the cycle
// time tag instead of starting the timer itself. That command first settles the cycle times and
// the actuator feedback and sets up the simulation last.
struct Simulation;

// Below this cycle time the simulation timer stands still.
constexpr double kSimulationMinimumCycle = 1.0;  // s
}  // namespace

template <>
struct TagGroup<Simulation>
{
    // The moisture actuators (types 0 to 3) measure in percent, the others in g/m2.
    static double ProfileAverageDefault(const CdControlInstance &cd)
    {
        // Both values lie within the tag's range of 1 to 5000, so the replacement passes the range
        // check that follows it in the handler.
        return cd.m_actuatorType >= 0 && cd.m_actuatorType <= 3 ? 8.5 : 45.0;
    }
    static int EdgeDataboxesDefault(const CdControlInstance &cd)
    {
        // 3.5 percent of the web at each edge: 400 databoxes give 14, and 100 give 3.5, which
        // qRound turns into 4.
        return qRound(0.035 * cd.m_nbrDataboxes);
    }

    // The table's fallback of 45 would not suit types 0 to 3. If such a system holds 0, the member
    // first becomes 8.5, and a refused write then leaves it at 8.5.
    static void UpdateSimulationProfileAverage(CdControlInstance &cd, const TagUpdate &u)
    {
        // The replacement depends on the actuator type: applied before the common steps,
        // which then find the held value in range.
        if (!u.spec.valueRange.contains(cd.m_simulationProfileAverage))
            cd.m_simulationProfileAverage = ProfileAverageDefault(cd);
        cd.TakeScalar(u, cd.m_simulationProfileAverage);
    }
    static void UpdateSimulationRandomNoise(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_simulationRandomNoise);
    }
    static void UpdateSimulationRandomWalk(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_simulationRandomWalk);
    }
    static void UpdateSimulationRandomBump(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_simulationRandomBump);
    }

    // Element by element into a two-value setting: a value that converts and lies in the
    // range is taken, else the element keeps its value, or the replacement when that is
    // out of range itself. A write that does not fit the two values is ignored.
    template <typename Array, typename Convert>
    static void TakePair(CdControlInstance &cd, const TagUpdate &u, Array &held, double minimum,
                         double maximum, typename Array::value_type replacement, Convert convert)
    {
        // The smaller of the two numbers limits the loop, so that it cannot read past the received
        // values.
        const int count = qMin(u.count, u.values.size());
        // One value at index 1 is fine, as 1 + 1 is 2; two values there would reach a third
        // element and the whole write is dropped. This test also protects the element access in
        // the loop.
        if (cd.m_nbrZones <= 0 || u.index + count > 2)
            return;
        // Brings the setting to its two elements before the loop writes into it; any other size is
        // filled anew with the replacement.
        if (held.size() != 2)
            jvl::FillArray(held, 2, replacement);
        // Works on double, so that one test serves both the integer and the floating-point pair.
        const auto inRange = [&](double v) { return v >= minimum && v <= maximum; };
        for (int k = 0; k < count; ++k) {
            // A reference, so the assignments below change the held setting itself. With a range
            // of 0 to 199 and 14 held, a written 250 leaves 14; had 300 been held, the element
            // would become the replacement.
            auto &element = held[u.index + k];
            bool ok = false;
            const auto value = convert(u.values.at(k), &ok);
            if (ok && inRange(value))
                element = value;
            else if (!inRange(element))
                element = replacement;
        }
        // The held pair goes back to the tag after the loop, so that a refused element shows the
        // value in force again.
        jvl::UpdateChangedValues(u.tag, held, 0, 0);
    }

    static void UpdateSimulationEdgeDataboxes(CdControlInstance &cd, const TagUpdate &u)
    {
        // With 400 databoxes each edge may take up to 199, so the two together leave at least two
        // databoxes that are not forced to zero. The bound depends on the instance, so it stands
        // here and not in the table.
        TakePair(cd, u, cd.m_simulationEdgeDataboxes, 0, cd.m_nbrDataboxes / 2 - 1,
                 EdgeDataboxesDefault(cd), [](const QVariant &v, bool *ok) { return v.toInt(ok); });
    }
    static void UpdateSimulationEdgeOffsets(CdControlInstance &cd, const TagUpdate &u)
    {
        TakePair(cd, u, cd.m_simulationEdgeOffsets, -100.0, 100.0, 0.0,
                 [](const QVariant &v, bool *ok) { return v.toDouble(ok); });
    }

    // The timer follows the held value, so a refused write starts or stops it according to the
    // earlier setting. The range begins at 0: a value such as 0.5 is stored, yet it stops the
    // timer because it is below the minimum cycle.
    static void UpdateSimulationScannerCycleTime(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_simulationScannerCycleTime);
        if (cd.m_simulationScannerCycleTime >= kSimulationMinimumCycle)
            cd.StartTimer(cd.m_simulationScannerCycleTimer, cd.m_simulationScannerCycleTime);
        else
            cd.m_simulationScannerCycleTimer.stop();
    }

    static void UpdateInitializeSimulation(CdControlInstance &cd, const TagUpdate &u)
    {
        // Only a single true at the start of the tag is a command; writing false does nothing.
        if (u.index != 0 || u.values.size() != 1 || !u.values.at(0).toBool())
            return;
        cd.AddLogEntry(QCoreApplication::translate("cdcontrol::CdControl",
                                                   "*** initializing CD control simulation ***"));
        // Only a cycle time that keeps the timer stopped is replaced by 10 seconds; a setting of
        // 30, for example, stays.
        if (jvl::BridgePublication *cycle = cd.Tag(QStringLiteral(".Simulation.ScannerCycleTime"))) {
            // Its handler runs inside the update and starts the timer.
            if (cd.m_simulationScannerCycleTime < kSimulationMinimumCycle)
                jvl::UpdateValue(cycle, 10.0, 0);
        }
        // Without any actuator heartbeat since the start, the instance moves the actuators.
        if (cd.m_lastActuatorHeartBeat == -1) {
            // The member is set before the tag, so that code running inside the tag update already
            // sees the new state.
            cd.m_actuatorNoRealFeedbacks = true;
            jvl::UpdateValue(cd.Tag(QStringLiteral(".Actuator.NoRealFeedbacks")), true, 0);
            // The actuators get a cycle of 5 seconds only if none is set; a positive one is kept.
            jvl::BridgePublication *system = cd.Tag(QStringLiteral(".Actuator.SystemCycleTime"));
            if (system && cd.m_actuatorSystemCycleTime <= 1e-6)
                jvl::UpdateValue(system, 5.0, 0);
        }
        // Comes last, when the cycle times and the feedback choice it may depend on are settled.
        cd.InitScannerSimulation();
    }

    static TagTable Tags();
};

// The two paired tags have no range here, because their handlers pass the bounds to TakePair. The
// 45 and the 4 given as defaults are overridden by initialFrom, which asks the helpers for values
// that suit the instance.
TagTable TagGroup<Simulation>::Tags()
{
    using G = TagGroup<Simulation>;
    static const TagSpec specs[] = {
        TagSpec(".Simulation.ProfileAverage", TagKind::StoredConfiguration, QMetaType::Double, 45.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: profile average value for scanner simulation [EU]"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(G::ProfileAverageDefault(cd)); })
            .range(1, 5000, 45.0)
            .handler(&G::UpdateSimulationProfileAverage),
        TagSpec(".Simulation.RandomNoise", TagKind::StoredConfiguration, QMetaType::Double, 0.5,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: random noise value for scanner simulation [% of CD average]"))
            .range(0, 50, 0.5)
            .handler(&G::UpdateSimulationRandomNoise),
        TagSpec(".Simulation.RandomWalk", TagKind::StoredConfiguration, QMetaType::Double, 0.3,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: random walk value for scanner simulation [% of CD average]"))
            .range(0, 50, 0.3)
            .handler(&G::UpdateSimulationRandomWalk),
        TagSpec(".Simulation.RandomBump", TagKind::StoredConfiguration, QMetaType::Double, 1.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: random bump value for scanner simulation [% of CD max-min]"))
            .range(0, 50, 1.0)
            .handler(&G::UpdateSimulationRandomBump),
        TagSpec(".Simulation.EdgeDataboxes", TagKind::StoredResizable, QMetaType::Int, 4,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: number of upper and lower edge databoxes forced to zero for scanner simulation profile"))
            .columns(2)
            .initialFrom([](const CdControlInstance &cd) { return QVariant(G::EdgeDataboxesDefault(cd)); })
            .handler(&G::UpdateSimulationEdgeDataboxes, TagSignal::EveryUpdate),
        TagSpec(".Simulation.EdgeOffsets", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: lower and upper edge response databox offsets for the simulation model"))
            .columns(2)
            .handler(&G::UpdateSimulationEdgeOffsets)
            .primed(),
        TagSpec(".Simulation.ScannerCycleTime", TagKind::StoredConfiguration, QMetaType::Double, 10.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: scanner simulation cycle time for test of cdcontrol [sec + fraction], 0 disables simulation"))
            .range(0, 1000, 10.0)
            .handler(&G::UpdateSimulationScannerCycleTime, TagSignal::EveryUpdate),
        TagSpec(".Simulation.Initialize", TagKind::Volatile, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: initialization of CD control simulation scanner profiles and actuator positions"))
            .handler(&G::UpdateInitializeSimulation)
            .primed(),
    };
    return MakeTagTable(specs);
}

// The way to this table for other source files, which cannot name Simulation because it lies in an
// unnamed namespace.
TagTable SimulationTags()
{
    return TagGroup<Simulation>::Tags();
}

}  // namespace cdcontrol
