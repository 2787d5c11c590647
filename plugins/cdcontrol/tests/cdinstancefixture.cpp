/*
 * Builds CD control instances in the test's thread and gives tests a way to write and read their
 * tags. make() creates an instance, stops the timers the test case asked to stop, then runs events
 * until its control matrices are in force. The fixture owns the instances until drop() or the
 * cleanup after each test function, while the plug-in root serves them all and must outlive them.
 */
#include "cdinstancefixture.h"

#include <jorvcore/tags/subscription.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

using cdcontrol::CdControlInstance;

namespace cdcontrol {

jvl::BridgePublication *TagGroup<TestAccess>::Ensure(CdControlInstance &cd, const TagSpec &spec)
{
    jvl::BridgePublication *tag = cd.Tag(QLatin1String(spec.suffix));
    return tag ? tag : cd.CreateTag(spec);
}

void TagGroup<TestAccess>::Remove(CdControlInstance &cd, const QString &suffix)
{
    jvl::BridgePublication *tag = cd.Tag(suffix);
    if (!tag)
        return;
    // Disconnected first, so that deleting the tag signals nothing to the instance. It must leave
    // both the map and the list, or one would keep a dangling pointer.
    QObject::disconnect(tag, nullptr, &cd, nullptr);
    cd.m_tags.remove(suffix);
    cd.m_tagList.removeOne(tag);
    delete tag;
}

void TagGroup<TestAccess>::Quiet(CdControlInstance &cd, QuietFlags flags)
{
    // Stands before the early return, so it works without QuietTimers. The two keep flags matter
    // only with it: QuietTimers | QuietKeepSystemCycle stops every timer named here except the
    // system cycle.
    if (flags & QuietSimulationOff)
        cd.m_simulationScannerCycleTime = 0.0;
    if (!(flags & QuietTimers))
        return;
    for (QTimer *timer : {&cd.m_simulationScannerCycleTimer, &cd.m_cdControlHeartBeatTimer,
                          &cd.m_actuatorLinkHeartBeatTimer, &cd.m_scannerLinkHeartBeatTimer,
                          &cd.m_scannerProfileTimeoutTimer})
        timer->stop();
    if (!(flags & QuietKeepSystemCycle))
        cd.m_actuatorSystemCycleTimer.stop();
    if (!(flags & QuietKeepRemainingTime))
        cd.m_machineRemainingTimeTimer.stop();
}

} // namespace cdcontrol

CdProbePlugin::CdProbePlugin() : jvl::PluginInterface(false)
{
    SetLocalPluginFileName(QStringLiteral("jorv3cdcontrol.so"));
}

QString HistoryEntry(CdControlInstance &cd, int position)
{
    return LogEntries(cd.AlarmsHistory()).value(position);
}

bool WriteTag(jvl::Publication *tag, const JorvVArray &values, int index)
{
    if (!tag)
        return false;
    int taken = 0;
    int refused = 0;
    // Declared after the counters and so destroyed before them, which ends the connections while
    // the counters still exist.
    QObject context;
    QObject::connect(tag, &jvl::Publication::RequestedUpdateCompleted, &context, [&] { ++taken; });
    QObject::connect(tag, &jvl::Publication::RequestedUpdateRejected, &context, [&] { ++refused; });
    jvl::Subscription form(nullptr, tag->getName());
    form.Subscribe(QStringLiteral("form"));
    JorvVArray copy = values;
    form.RequestUpdate(copy, index);
    // False both for a refusal and when no answer comes within 5 seconds.
    return QTest::qWaitFor([&] { return taken + refused > 0; }, 5000) && taken > 0;
}

bool WriteTag(jvl::Publication *tag, const QVariant &value)
{
    return WriteTag(tag, JorvVArray{value});
}

CdInstanceTestCase::CdInstanceTestCase(QuietFlags quiet) : m_quiet(quiet) {}

CdInstanceTestCase::~CdInstanceTestCase() = default;

void CdInstanceTestCase::initTestCase()
{
    CdPluginTestCase::initTestCase();
    m_plugin = std::make_unique<CdProbePlugin>();
}

void CdInstanceTestCase::cleanup()
{
    // The instances end before the base class cleans up.
    dropAll();
    CdPluginTestCase::cleanup();
}

jvl::PluginInterface *CdInstanceTestCase::plugin() const
{
    return m_plugin.get();
}

CdControlInstance &CdInstanceTestCase::make(const QString &name)
{
    // Held by pointer, so the returned reference stays valid when the vector grows.
    m_instances.emplace_back(std::make_unique<CdControlInstance>(m_plugin.get(), name));
    CdControlInstance &cd = *m_instances.back();
    // Quieted before the wait, whose event loop would let running timers fire.
    cdcontrol::TagGroup<cdcontrol::TestAccess>::Quiet(cd, m_quiet);
    // The start's control matrices come from the instance's worker; the tests' steps
    // expect them in force.
    waitForMatrices(cd);
    return cd;
}

void CdInstanceTestCase::waitForMatrices(CdControlInstance &cd)
{
    // Sleeps between events and has no time limit of its own.
    while (cd.ControlMatricesPending())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

QString CdInstanceTestCase::fresh(const char *prefix)
{
    return QLatin1String(prefix) + QString::number(++m_serial);
}

void CdInstanceTestCase::drop(CdControlInstance &cd)
{
    for (auto it = m_instances.begin(); it != m_instances.end(); ++it) {
        if (it->get() == &cd) {
            m_instances.erase(it);
            // Returns at once, as erasing invalidates the iterator; the caller's reference is dead
            // from here.
            return;
        }
    }
}

void CdInstanceTestCase::dropAll()
{
    m_instances.clear();
}

void CdInstanceTestCase::write(CdControlInstance &cd, const char *suffix, int index, const QVariant &value)
{
    m_harness->write(cd.InstanceName() + QLatin1String(suffix), index, value);
    QCoreApplication::sendPostedEvents();
}

void CdInstanceTestCase::write(CdControlInstance &cd, const char *suffix, int index, const QVariantList &values)
{
    m_harness->write(cd.InstanceName() + QLatin1String(suffix), index, ToArray(values));
    QCoreApplication::sendPostedEvents();
}

QVariantList CdInstanceTestCase::tag(CdControlInstance &cd, const char *suffix)
{
    return ToList(PublishedValues(cd.Tag(QLatin1String(suffix))));
}
