#ifndef CDCONTROL_TESTS_CDINSTANCEFIXTURE_H
#define CDCONTROL_TESTS_CDINSTANCEFIXTURE_H

// Helpers of the tests that build CD control instances directly in the test's thread
// (registered with INSTANCE): the root object the instances belong to, a tag's values,
// the newest entries of the alarm history and a write request that returns once the
// instance has handled it.

#include <cdcontrolinstance.h>

#include <jorvcore/plugininterface.h>
#include <jorvcore/subscription.h>
#include <jorvlib/bridgepublication.h>

#include <QtTest/QtTest>

namespace cdtest {

// Named like the plug-in's file, so that databases and updaters carry the plug-in's name.
class ProbePlugin : public jvl::PluginInterface
{
public:
    ProbePlugin() : jvl::PluginInterface(false) { SetLocalPluginFileName(QStringLiteral("jorv3cdcontrol.so")); }
};

inline JorvVArray valuesOf(jvl::Publication *tag)
{
    JorvVArray values;
    if (tag)
        tag->RequestData(values, 0, 0);
    return values;
}

// The text of an entry of the alarm history, 0 the newest; empty when there is none.
inline QString historyEntry(cdcontrol::CdControlInstance &cd, int position = 0)
{
    const QString entry = valuesOf(cd.AlarmsHistory()).value(position).toString();
    const int marker = entry.indexOf(QLatin1String("LOG:    "));
    return marker < 0 ? QString() : entry.mid(marker + 8);
}

// A subscriber's write request, as a form makes it; returns once the tag has taken it
// and the instance's handler has run (the handler's own updates included).
inline bool writeTag(jvl::Publication *tag, const JorvVArray &values, int index = 0)
{
    if (!tag)
        return false;
    QSignalSpy updates(tag, &jvl::Publication::NotifyUpdatePluginsSignal);
    jvl::Subscription form(nullptr, tag->getName());
    form.Subscribe(QStringLiteral("form"));
    JorvVArray copy = values;
    form.RequestUpdate(copy, index);
    return QTest::qWaitFor([&] { return updates.count() > 0; });
}

inline bool writeTag(jvl::Publication *tag, const QVariant &value)
{
    return writeTag(tag, JorvVArray{value});
}

} // namespace cdtest

#endif // CDCONTROL_TESTS_CDINSTANCEFIXTURE_H
