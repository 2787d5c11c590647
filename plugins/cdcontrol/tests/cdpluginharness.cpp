/*
 * Helpers for the plug-in's test cases, from building value lists to a complete write-and-compare
 * run. Log texts are cut out of the alarm history, read either from an array or straight from its
 * publication. The harness is created once in initTestCase and must exist before cleanup or
 * checkWrites, which both go through it.
 */
#include "cdpluginharness.h"

#include <jorvcore/tags/publication.h>

#include <QtTest/QTest>

QVariantList Repeated(int n, const QVariant &value)
{
    QVariantList list;
    for (int i = 0; i < n; ++i)
        list << value;
    return list;
}

JorvVArray PublishedValues(jvl::Publication *publication)
{
    JorvVArray values;
    if (publication)
        publication->RequestData(values, 0, 0);
    return values;
}

QStringList LogEntries(const JorvVArray &history)
{
    QStringList entries;
    for (const QVariant &entry : history) {
        const QString text = entry.toString();
        // The text starts 8 characters after the marker's start: "LOG:" and four blanks. Entries
        // without the marker are left out, so the result can be shorter than the history.
        const int marker = text.indexOf(QLatin1String("LOG:    "));
        if (marker >= 0)
            entries << text.mid(marker + 8);
    }
    return entries;
}

QStringList LogEntries(jvl::Publication *history)
{
    return LogEntries(PublishedValues(history));
}

void CdPluginTestCase::initTestCase()
{
    m_harness = std::make_unique<CdPluginHarness>();
}

void CdPluginTestCase::cleanup()
{
    m_harness->unloadAll();
}

void CdPluginTestCase::checkWrites(const QString &instance, const QString &suffix, const UpdateList &writes,
                                   const UpdateList &seen)
{
    QVERIFY(m_harness->load(instance));
    const QString name = instance + suffix;
    TagRecorder recorder(name);
    recorder.clear();
    for (const QVariantList &write : writes) {
        m_harness->write(name, 0, ToArray(write));
        m_harness->settle(instance);
    }
    // A failed comparison returns from the function, so the loop below indexes only updates that
    // exist.
    QTRY_COMPARE(recorder.updates().size(), seen.size());
    for (int i = 0; i < seen.size(); ++i) {
        QCOMPARE(recorder.updates().at(i).index, 0);
        QCOMPARE(ToList(recorder.updates().at(i).values), seen.at(i));
    }
    m_harness->unload(instance);
    m_harness->removeDatabase(instance);
}
