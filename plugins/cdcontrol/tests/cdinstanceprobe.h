#ifndef CDCONTROL_TESTS_CDINSTANCEPROBE_H
#define CDCONTROL_TESTS_CDINSTANCEPROBE_H

// What the tests that build CD control instances directly (jorv_add_cdcontrol_test with
// INSTANCE) share: the root object the instances belong to, a reach inside an instance for
// tags of groups it does not create yet and for its timers, and the readings of tags and
// of the alarm store. Construct the CdPluginHarness first: it sets the storage location.

#include <cdcontrolinstance.h>

#include <jorvcore/plugininterface.h>
#include <jorvcore/subscription.h>
#include <jorvlib/bridgepublication.h>

#include <QtTest/QTest>

namespace cdcontrol {

struct TestAccess;

// Named like the plug-in's file, so that databases and updaters carry the plug-in's name.
class ProbePlugin : public jvl::PluginInterface
{
public:
    ProbePlugin() : jvl::PluginInterface(false) { SetLocalPluginFileName(QStringLiteral("jorv3cdcontrol.so")); }
};

template <>
struct TagGroup<TestAccess>
{
    // The tag as the instance has it, or as the test adds it while its group is missing.
    static jvl::BridgePublication *Ensure(CdControlInstance &cd, const TagSpec &spec)
    {
        jvl::BridgePublication *tag = cd.Tag(QLatin1String(spec.suffix));
        return tag ? tag : cd.CreateTag(spec);
    }
    // Stops the timers that would move the instance on its own; the test drives it.
    static void Quiet(CdControlInstance &cd)
    {
        for (QTimer *timer : {&cd.m_simulationScannerCycleTimer, &cd.m_actuatorSystemCycleTimer,
                              &cd.m_cdControlHeartBeatTimer, &cd.m_actuatorLinkHeartBeatTimer,
                              &cd.m_scannerLinkHeartBeatTimer, &cd.m_scannerProfileTimeoutTimer,
                              &cd.m_machineRemainingTimeTimer})
            timer->stop();
    }
};

inline JorvVArray ValuesOf(jvl::Publication *tag)
{
    JorvVArray values;
    if (tag)
        tag->RequestData(values, 0, 0);
    return values;
}

// The texts of the alarm store's entries, newest first.
inline QStringList LogEntries(CdControlInstance &cd)
{
    QStringList texts;
    for (const QVariant &entry : ValuesOf(cd.AlarmsHistory())) {
        const int marker = entry.toString().indexOf(QLatin1String("LOG:    "));
        if (marker >= 0)
            texts << entry.toString().mid(marker + 8);
    }
    return texts;
}

// Another party's write request; true once the tag has answered it.
inline bool WriteRequest(jvl::Publication *tag, int index, const JorvVArray &values)
{
    int answers = 0;
    QObject context;
    QObject::connect(tag, &jvl::Publication::RequestedUpdateCompleted, &context, [&] { ++answers; });
    QObject::connect(tag, &jvl::Publication::RequestedUpdateRejected, &context, [&] { ++answers; });
    jvl::Subscription form(nullptr, tag->getName());
    form.Subscribe(QStringLiteral("form"));
    JorvVArray copy = values;
    form.RequestUpdate(copy, index);
    return QTest::qWaitFor([&] { return answers > 0; }, 5000);
}

} // namespace cdcontrol

#endif // CDCONTROL_TESTS_CDINSTANCEPROBE_H
