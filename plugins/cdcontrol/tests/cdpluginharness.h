#ifndef CDCONTROL_TESTS_CDPLUGINHARNESS_H
#define CDCONTROL_TESTS_CDPLUGINHARNESS_H

// The CD control's tests on the shared plug-in harness (<jorvtestsupport/pluginharness.h>):
// the real plug-in jorv3cdcontrol through the loader, each instance with its database in a
// temporary storage directory; and what the CD control's tag tests add to it. One harness
// per test process; construct it in initTestCase.

#include <jorvtestsupport/cloudtags.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/pluginharness.h>
#include <jorvtestsupport/tagrecorder.h>

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <memory>

namespace jvl {
class Publication;
} // namespace jvl

using jvl::test::LogCapture;
using jvl::test::TagRecorder;
using jvl::test::ToArray;
using jvl::test::ToList;

class CdPluginHarness : public jvl::test::PluginHarness
{
public:
    CdPluginHarness() : PluginHarness(QStringLiteral("jorv3cdcontrol"), QStringLiteral("cdcontrol")) {}
};

// n copies of a value.
QVariantList Repeated(int n, const QVariant &value);

// The values a publication holds (none for null).
JorvVArray PublishedValues(jvl::Publication *publication);
// The texts of the log entries of an instance's alarm history, newest first.
QStringList LogEntries(const JorvVArray &history);
QStringList LogEntries(jvl::Publication *history);

// Values written one after another, or the values of a tag's updates in order.
using UpdateList = QList<QVariantList>;
Q_DECLARE_METATYPE(UpdateList)

// A test case of the plug-in: one harness for the whole test, every instance it loaded
// unloaded after each test function. A test case that needs more in initTestCase or
// cleanup declares its own and calls these first.
class CdPluginTestCase : public QObject
{
    Q_OBJECT

protected slots:
    void initTestCase();
    void cleanup();

protected:
    // Loads the instance, writes each list of values at index 0 of its tag as a subscriber
    // does, each handled before the next, and compares the tag's updates since the first
    // write with `seen`; then unloads the instance and removes its database.
    void checkWrites(const QString &instance, const QString &suffix, const UpdateList &writes,
                     const UpdateList &seen);

    std::unique_ptr<CdPluginHarness> m_harness;
};

#endif // CDCONTROL_TESTS_CDPLUGINHARNESS_H
