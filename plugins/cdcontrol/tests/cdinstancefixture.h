#ifndef CDCONTROL_TESTS_CDINSTANCEFIXTURE_H
#define CDCONTROL_TESTS_CDINSTANCEFIXTURE_H

// Fixture of the tests that build CD control instances directly in the test's thread
// (jorv_add_cdcontrol_test with INSTANCE): the root object the instances belong to, a
// reach inside an instance for tags of groups it does not create and for its timers, write
// requests as a form makes them, and a test case that builds the instances and ends them
// after each test function.

#include "cdpluginharness.h"

#include <cdcontrolinstance.h>

#include <jorvcore/plugins/plugininterface.h>
#include <jorvlib/bridgepublication.h>

#include <QtCore/QFlags>

#include <memory>
#include <vector>

// What TagGroup<TestAccess>::Quiet stops in an instance, so that the test drives it.
enum QuietFlag {
    QuietNone = 0x0,
    // The heartbeat, the link watchdogs, the profile watchdog, the simulated scanner, the
    // actuator system cycle and the remaining-time countdown.
    QuietTimers = 0x1,
    // With QuietTimers: the countdown, or the actuator system cycle, left as the instance has it.
    QuietKeepRemainingTime = 0x2,
    QuietKeepSystemCycle = 0x4,
    // The simulated scanner's cycle time set to 0, so that no handler starts it again.
    QuietSimulationOff = 0x8,
};
Q_DECLARE_FLAGS(QuietFlags, QuietFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(QuietFlags)

namespace cdcontrol {

struct TestAccess;

template <>
struct TagGroup<TestAccess>
{
    // The tag as the instance has it, or as the test adds it while its group is missing.
    static jvl::BridgePublication *Ensure(CdControlInstance &cd, const TagSpec &spec);
    // Deletes the instance's tag of the suffix, if any.
    static void Remove(CdControlInstance &cd, const QString &suffix);
    static void Quiet(CdControlInstance &cd, QuietFlags flags = QuietTimers);
};

} // namespace cdcontrol

// The root object of the instances; named like the plug-in's file, so that databases and
// updaters carry the plug-in's name.
class CdProbePlugin : public jvl::PluginInterface
{
public:
    CdProbePlugin();
};

// The text of an entry of the instance's alarm history, 0 the newest; empty when there is none.
QString HistoryEntry(cdcontrol::CdControlInstance &cd, int position = 0);

// Another party's write request, as a form makes it through a subscription; true once the
// tag has taken it and the instance's handler has run (the handler's own updates included).
bool WriteTag(jvl::Publication *tag, const JorvVArray &values, int index = 0);
bool WriteTag(jvl::Publication *tag, const QVariant &value);

// A test case whose functions build instances in the test's thread. Every instance lives
// until drop() or the end of the test function; make() leaves it with its first control
// matrices in force and as quiet as the test case asks.
class CdInstanceTestCase : public CdPluginTestCase
{
    Q_OBJECT

public:
    explicit CdInstanceTestCase(QuietFlags quiet = QuietNone);
    ~CdInstanceTestCase() override;

protected slots:
    void initTestCase();
    void cleanup();

protected:
    jvl::PluginInterface *plugin() const;
    cdcontrol::CdControlInstance &make(const QString &name);
    // Runs the test thread's events until every control matrix build the instance was
    // asked for is in force.
    static void waitForMatrices(cdcontrol::CdControlInstance &cd);
    // A name not used before by the test: the prefix and a serial number.
    QString fresh(const char *prefix);
    void drop(cdcontrol::CdControlInstance &cd);
    void dropAll();

    // A form's write through the harness, handled before it returns.
    void write(cdcontrol::CdControlInstance &cd, const char *suffix, int index, const QVariant &value);
    void write(cdcontrol::CdControlInstance &cd, const char *suffix, int index, const QVariantList &values);
    // The values of the instance's tag of the suffix.
    static QVariantList tag(cdcontrol::CdControlInstance &cd, const char *suffix);

private:
    QuietFlags m_quiet;
    int m_serial = 0;
    std::unique_ptr<CdProbePlugin> m_plugin;
    std::vector<std::unique_ptr<cdcontrol::CdControlInstance>> m_instances;
};

#endif // CDCONTROL_TESTS_CDINSTANCEFIXTURE_H
