// The control loop closed through an instance's own tags, with the real engine: a
// filtered profile and written error profiles count the cycle down and make the control
// ready, a written position change moves the setpoints, the filter and averaging
// settings, and remote zones at start. Instances are built in the test's thread and
// reached inside through a TagGroup specialisation; values of other groups' settings are
// set on the engine directly.
#include "cdinstancefixture.h"

#include <QtTest/QtTest>

#include <cmath>

using cdcontrol::CdControlInstance;

namespace cdcontrol {
TagTable RemoteTags();
}

namespace {

struct Probe;

// A profile with a wave across the databoxes, so that its two-sigma is not 0.
JorvVArray wave(int n, double mean, double amplitude)
{
    JorvVArray values(n);
    for (int i = 0; i < n; ++i)
        values[i] = mean + amplitude * std::sin(i * 0.3);
    return values;
}

} // namespace

namespace cdcontrol {

template <>
struct TagGroup<Probe>
{
    // A write request of another party, as a form makes it.
    static void Write(CdControlInstance &cd, const char *suffix, JorvVArray values, int index = 0)
    {
        cd.Tag(QString::fromLatin1(suffix))->RequestUpdate(values, index);
    }
    // An update of the tag's publisher (a bridge, the engine).
    static void Publish(CdControlInstance &cd, const char *suffix, JorvVArray values, int index = 0)
    {
        cd.Tag(QString::fromLatin1(suffix))->Update(values, index);
    }
    static QVariant Value(CdControlInstance &cd, const char *suffix, int index = 0)
    {
        return jvl::Publication::GetValue(cd.Tag(QString::fromLatin1(suffix)), index);
    }
    // The actuator link up: zones no longer count as failed.
    static void LinkUp(CdControlInstance &cd)
    {
        cd.m_actuatorLinkStatus = 2;
        cd.CheckActuatorZoneStatusBits(cd.m_actuatorZoneStatusBits);
    }
    static void SetGlobalMode(CdControlInstance &cd, int mode) { cd.m_actuatorGlobalMode = mode; }
    static void SetRetraction(CdControlInstance &cd, int retracted, int type)
    {
        cd.m_actuatorSystemRetracted = retracted;
        cd.m_actuatorType = type;
    }
    static void SetBreaker(CdControlInstance &cd, int tripped) { cd.m_actuatorBreakerTripped = tripped; }
    static void SetPositionAverage(CdControlInstance &cd, double average) { cd.m_cdControlPositionAverage = average; }
    static bool OwnReady(const CdControlInstance &cd) { return cd.OwnReady(); }
    static void SetOwnReady(CdControlInstance &cd, bool ready) { cd.m_controlReady[cd.m_controlIndex] = ready; }
    static int Counter(const CdControlInstance &cd) { return cd.m_cdControlCounter; }
    struct Depths
    {
        int defaultDepth;
        int maximum;
        int current;
    };
    static Depths FilterDepths(const CdControlInstance &cd)
    {
        return {cd.m_adaptiveDepthMinimum, cd.m_adaptiveDepthMaximum, cd.m_adaptiveDepth};
    }
    static double Setpoint(const CdControlInstance &cd, int zone) { return cd.m_actuatorSetpointArray.value(zone); }
    static int Zones(const CdControlInstance &cd) { return cd.m_nbrZones; }
    static int Databoxes(const CdControlInstance &cd) { return cd.m_nbrDataboxes; }

    // Zone 0 in REMOTE with the setpoint given, as a restart restores it, then the remote
    // tags created as the start routine creates them.
    static void RecreateRemoteTags(CdControlInstance &cd, double setpoint)
    {
        cd.m_actuatorZoneMode[0] = 1;
        cd.m_actuatorZoneModeAct[0] = 1;
        cd.m_remoteZoneModes[0] = true;
        cd.m_actuatorSetpointArray[0] = setpoint;
        const TagTable table = RemoteTags();
        for (int i = 0; i < table.count; ++i)
            TagGroup<TestAccess>::Remove(cd, QString::fromLatin1(table.specs[i].suffix));
        cd.CreateTags(table);
    }
};

} // namespace cdcontrol

using P = cdcontrol::TagGroup<Probe>;

class tst_CdControlTags : public CdInstanceTestCase
{
    Q_OBJECT

public:
    tst_CdControlTags() : CdInstanceTestCase(QuietTimers) {}

private slots:
    void errorProfileCountsDown_data();
    void errorProfileCountsDown();
    void positionChange_data();
    void positionChange();
    void filterSetup_data();
    void filterSetup();
    void averagingBounds_data();
    void averagingBounds();
    void remoteZoneKeepsSetpointAtStart();

};

void tst_CdControlTags::errorProfileCountsDown_data()
{
    QTest::addColumn<int>("globalMode");
    QTest::addColumn<int>("retracted");
    QTest::addColumn<int>("actuatorType");
    QTest::addColumn<int>("counter");  // after the filtered profile and three error profiles
    QTest::addColumn<bool>("ready");

    QTest::newRow("auto: ready at 0") << 0 << 0 << 4 << 0 << true;
    QTest::newRow("manual: counts, never ready") << 2 << 0 << 4 << 0 << false;
    QTest::newRow("retracted slice lip counts") << 0 << 1 << 4 << 0 << true;
    QTest::newRow("retracted steam box holds") << 0 << 1 << 0 << 4 << false;
}

void tst_CdControlTags::errorProfileCountsDown()
{
    QFETCH(int, globalMode);
    QFETCH(int, retracted);
    QFETCH(int, actuatorType);
    QFETCH(int, counter);
    QFETCH(bool, ready);

    CdControlInstance &cd = make(fresh("CT"));
    P::SetGlobalMode(cd, globalMode);
    P::SetRetraction(cd, retracted, actuatorType);
    // As after a control step: not ready, the counter reloaded.
    P::SetOwnReady(cd, false);
    QCOMPARE(P::Counter(cd), 4);

    // The filtered profile yields the first error profile through the tags.
    P::Publish(cd, ".FilteredProfile.Array", wave(P::Databoxes(cd), 50.0, 2.0));
    QVERIFY(P::Value(cd, ".CdControl.ErrorProfile.Stats", 6).toDouble() > 1e-6);
    QVERIFY(P::Value(cd, ".MappedErrorProfile.Array", 0).isValid());
    // Written error profiles count like computed ones.
    for (int i = 0; i < 3; ++i)
        P::Write(cd, ".CdControl.ErrorProfile.Array", wave(P::Databoxes(cd), 0.0, 1.0 + i));
    QCOMPARE(P::Value(cd, ".CdControl.Counter").toInt(), counter);
    QCOMPARE(P::OwnReady(cd), ready);

    // A flat error profile does not count.
    const int before = P::Counter(cd);
    P::Write(cd, ".CdControl.ErrorProfile.Array", ToArray(Repeated(P::Databoxes(cd), 0.0)));
    QCOMPARE(P::Counter(cd), before);
}

void tst_CdControlTags::positionChange_data()
{
    QTest::addColumn<int>("globalMode");
    QTest::addColumn<int>("breaker");
    QTest::addColumn<double>("change");
    QTest::addColumn<double>("setpoint");  // of every zone afterwards, from feedbacks of 50

    QTest::newRow("auto: feedback plus change") << 0 << 0 << 1.5 << 51.5;
    QTest::newRow("limited to the position maximum") << 0 << 0 << 60.0 << 95.0;
    QTest::newRow("breaker tripped moves nothing") << 0 << 1 << 1.5 << 40.0;
    QTest::newRow("manual moves nothing") << 2 << 0 << 1.5 << 40.0;
}

void tst_CdControlTags::positionChange()
{
    QFETCH(int, globalMode);
    QFETCH(int, breaker);
    QFETCH(double, change);
    QFETCH(double, setpoint);

    CdControlInstance &cd = make(fresh("CT"));
    const int zones = P::Zones(cd);
    P::LinkUp(cd);
    P::Publish(cd, ".Actuator.Feedback.Array", ToArray(Repeated(zones, 50.0)));
    P::Publish(cd, ".Actuator.Setpoint.Array", ToArray(Repeated(zones, 40.0)));
    P::SetGlobalMode(cd, globalMode);
    P::SetBreaker(cd, breaker);

    P::Write(cd, ".CdControl.PositionDelta.Array", ToArray(Repeated(zones, change)));
    for (int zone = 0; zone < zones; ++zone) {
        QCOMPARE(P::Setpoint(cd, zone), setpoint);
        QCOMPARE(P::Value(cd, ".Actuator.Setpoint.Array", zone).toDouble(), setpoint);
    }
}

void tst_CdControlTags::filterSetup_data()
{
    QTest::addColumn<QVariantList>("writes");  // suffix, value pairs in order
    QTest::addColumn<int>("globalMode");
    QTest::addColumn<double>("parameter");     // as the tags show them afterwards
    QTest::addColumn<double>("adaption");
    QTest::addColumn<QVariantList>("depths");  // default, maximum, current
    QTest::addColumn<int>("counter");

    const QString p = QStringLiteral(".FilteredProfile.Parameter");
    const QString a = QStringLiteral(".FilteredProfile.Adaption");
    QTest::newRow("even depth 6 raises the adaption") << QVariantList{p, 6.0} << 0 << 6.0 << 6.0
                                                      << QVariantList{6, 6, 6} << 6;
    QTest::newRow("odd depth refused") << QVariantList{p, 5.0} << 0 << 4.0 << 4.0 << QVariantList{4, 4, 4} << 4;
    QTest::newRow("fraction above 1 refused") << QVariantList{p, 2.5} << 0 << 4.0 << 4.0 << QVariantList{4, 4, 4} << 4;
    QTest::newRow("above 100 refused") << QVariantList{p, 102.0} << 0 << 4.0 << 4.0 << QVariantList{4, 4, 4} << 4;
    QTest::newRow("negative refused") << QVariantList{p, -2.0} << 0 << 4.0 << 4.0 << QVariantList{4, 4, 4} << 4;
    QTest::newRow("exponential with adaption") << QVariantList{p, 0.3, a, 0.1} << 0 << 0.3 << 0.1
                                               << QVariantList{4, 6, 4} << 4;
    QTest::newRow("parameter above the adaption") << QVariantList{a, 6.0, p, 8.0} << 0 << 8.0 << 8.0
                                                  << QVariantList{8, 8, 8} << 8;
    QTest::newRow("adaption 0 stays at the default") << QVariantList{a, 10.0, a, 0.0} << 0 << 4.0 << 0.0
                                                     << QVariantList{4, 4, 4} << 4;
    QTest::newRow("outside auto the counter is 0") << QVariantList{p, 6.0} << 2 << 6.0 << 6.0
                                                   << QVariantList{6, 6, 6} << 0;
}

void tst_CdControlTags::filterSetup()
{
    QFETCH(QVariantList, writes);
    QFETCH(int, globalMode);
    QFETCH(double, parameter);
    QFETCH(double, adaption);
    QFETCH(QVariantList, depths);
    QFETCH(int, counter);

    CdControlInstance &cd = make(fresh("CT"));
    P::SetGlobalMode(cd, globalMode);
    for (int i = 0; i + 1 < writes.size(); i += 2)
        P::Write(cd, qPrintable(writes.at(i).toString()), JorvVArray{writes.at(i + 1)});
    QCOMPARE(P::Value(cd, ".FilteredProfile.Parameter").toDouble(), parameter);
    QCOMPARE(P::Value(cd, ".FilteredProfile.Adaption").toDouble(), adaption);
    const P::Depths d = P::FilterDepths(cd);
    QCOMPARE((QVariantList{d.defaultDepth, d.maximum, d.current}), depths);
    QCOMPARE(P::Value(cd, ".CdControl.Counter").toInt(), counter);
}

void tst_CdControlTags::averagingBounds_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<double>("maximum");  // as the tags show them afterwards
    QTest::addColumn<double>("minimum");

    // The position average (50) bounds the range from inside.
    QTest::newRow("maximum below the average") << ".CdControl.Averaging.Maximum" << QVariant(20.0) << 50.0 << 50.0;
    QTest::newRow("maximum above the average") << ".CdControl.Averaging.Maximum" << QVariant(70.0) << 70.0 << 50.0;
    QTest::newRow("minimum above the average") << ".CdControl.Averaging.Minimum" << QVariant(60.0) << 50.0 << 50.0;
    QTest::newRow("minimum below the average") << ".CdControl.Averaging.Minimum" << QVariant(30.0) << 50.0 << 30.0;
    QTest::newRow("maximum out of range") << ".CdControl.Averaging.Maximum" << QVariant(10001.0) << 50.0 << 50.0;
    QTest::newRow("minimum not a number") << ".CdControl.Averaging.Minimum" << QVariant("low") << 50.0 << 50.0;
}

void tst_CdControlTags::averagingBounds()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, written);
    QFETCH(double, maximum);
    QFETCH(double, minimum);

    CdControlInstance &cd = make(fresh("CT"));
    P::Write(cd, qPrintable(suffix), JorvVArray{written});
    QCOMPARE(P::Value(cd, ".CdControl.Averaging.Maximum").toDouble(), maximum);
    QCOMPARE(P::Value(cd, ".CdControl.Averaging.Minimum").toDouble(), minimum);

    // A mode write applies the bounds of a moved average to both.
    P::SetPositionAverage(cd, 80.0);
    P::Write(cd, ".CdControl.Averaging.Mode", JorvVArray{QVariant(2)});
    QCOMPARE(P::Value(cd, ".CdControl.Averaging.Maximum").toDouble(), qMax(maximum, 80.0));
    QCOMPARE(P::Value(cd, ".CdControl.Averaging.Minimum").toDouble(), minimum);
}

void tst_CdControlTags::remoteZoneKeepsSetpointAtStart()
{
    CdControlInstance &cd = make(fresh("CT"));
    P::RecreateRemoteTags(cd, 33.0);
    // No remote setpoint has arrived: the zone keeps its setpoint, and the remote system
    // reads it back as the zone's remote setpoint.
    QCOMPARE(P::Setpoint(cd, 0), 33.0);
    QCOMPARE(P::Value(cd, ".Remote.Setpoints", 0).toDouble(), 33.0);
    QCOMPARE(P::Value(cd, ".Remote.ZoneModes", 0).toBool(), true);

    P::Write(cd, ".Remote.Setpoints", JorvVArray{QVariant(44.0)});
    QCOMPARE(P::Setpoint(cd, 0), 44.0);
    QCOMPARE(P::Value(cd, ".Actuator.Setpoint.Array", 0).toDouble(), 44.0);
}

QTEST_GUILESS_MAIN(tst_CdControlTags)
#include "tst_cdcontroltags.moc"
