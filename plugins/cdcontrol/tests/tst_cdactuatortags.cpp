// The actuator tags of the CD control plug-in loaded through the real loader: zone modes
// and the status they derive, the notices when most zones go local, the stored setpoint
// sets and the remote circuit inputs. Timers are scaled far out: nothing here waits on
// the cycle, and the simulated scanner must not move setpoints under a test. Non-finite
// setpoints written into bridged setpoint arrays are refused and everything settles.
#include "cdpluginharness.h"

#include <jorvcore/tags/publication.h>

#include <QtTest/QtTest>

#include <algorithm>

namespace {

constexpr int kZones = 10;  // the default zone count

bool AllFinite(const QVariantList &values)
{
    return !values.isEmpty() && std::all_of(values.begin(), values.end(), [](const QVariant &v) {
        bool ok = false;
        return qIsFinite(v.toDouble(&ok)) && ok;
    });
}

} // namespace

class tst_CdActuatorTags : public CdPluginTestCase
{
    Q_OBJECT

private slots:
    void cleanup();
    void zoneModes_data();
    void zoneModes();
    void actualModesAfterRestart();
    void mostZonesLocal_data();
    void mostZonesLocal();
    void saveFillsSelectedSet();
    void selectingASet();
    void loadMovesManualZones_data();
    void loadMovesManualZones();
    void remoteCircuits_data();
    void remoteCircuits();
    void nonFiniteSetpointsAreRefused();
    void zoneStatusMasks_data();
    void zoneStatusMasks();
    void zoneStatusBits_data();
    void zoneStatusBits();

private:
    QString load()
    {
        const QString instance = QStringLiteral("AT%1").arg(++m_serial);
        if (!m_harness->load(instance))
            return QString();
        m_loaded << instance;
        return instance;
    }
    void write(const QString &instance, const char *suffix, int index, const QVariantList &values)
    {
        m_harness->write(instance + QLatin1String(suffix), index, ToArray(values));
        m_harness->settle(instance);
    }
    QVariantList values(const QString &instance, const char *suffix)
    {
        return ToList(m_harness->values(instance + QLatin1String(suffix)));
    }

    // The texts of the instance's log entries, newest first.
    QStringList logEntries(const QString &instance)
    {
        return LogEntries(m_harness->values(instance + QStringLiteral(".Alarms.History")));
    }

    QStringList m_loaded;
    int m_serial = 0;
};

void tst_CdActuatorTags::cleanup()
{
    CdPluginTestCase::cleanup();
    for (const QString &instance : qAsConst(m_loaded))
        m_harness->removeDatabase(instance);
    m_loaded.clear();
}

void tst_CdActuatorTags::zoneModes_data()
{
    QTest::addColumn<QVariantList>("modes");  // written zone modes, then index and value of a second write
    QTest::addColumn<int>("globalMode");
    QTest::addColumn<QVariantList>("held");   // zone modes the tag shows afterwards
    QTest::addColumn<QVariantList>("actual");
    QTest::addColumn<QVariantList>("inLocal");
    QTest::addColumn<QVariantList>("remote");

    const QVariantList autos = Repeated(kZones - 3, 0);
    const QVariantList none = Repeated(kZones - 3, false);
    QTest::newRow("global manual lifts lower zones")
        << (QVariantList{0, 3, 1} + autos) << 2 << (QVariantList{0, 3, 1} + autos)
        << (QVariantList{2, 3, 2} + Repeated(kZones - 3, 2)) << (QVariantList{false, true, false} + none)
        << Repeated(kZones, false);
    QTest::newRow("remote zone in auto")
        << (QVariantList{0, 3, 1} + autos) << 0 << (QVariantList{0, 3, 1} + autos)
        << (QVariantList{0, 3, 1} + autos) << (QVariantList{false, true, false} + none)
        << (QVariantList{false, false, true} + none);
    QTest::newRow("out-of-range mode keeps the zone's")
        << (QVariantList{2, 0, 0} + autos + QVariantList{0, 7}) << 0 << (QVariantList{2, 0, 0} + autos)
        << (QVariantList{2, 0, 0} + autos) << Repeated(kZones, false) << Repeated(kZones, false);
}

void tst_CdActuatorTags::zoneModes()
{
    QFETCH(QVariantList, modes);
    QFETCH(int, globalMode);
    QFETCH(QVariantList, held);
    QFETCH(QVariantList, actual);
    QFETCH(QVariantList, inLocal);
    QFETCH(QVariantList, remote);

    const QString cd = load();
    QVERIFY(!cd.isEmpty());
    write(cd, ".Actuator.ZoneMode", 0, modes.mid(0, kZones));
    if (modes.size() > kZones)
        write(cd, ".Actuator.ZoneMode", modes.at(kZones).toInt(), {modes.at(kZones + 1)});
    write(cd, ".Actuator.GlobalMode", 0, {globalMode});
    QTRY_COMPARE(values(cd, ".Actuator.ZoneMode"), held);
    QTRY_COMPARE(values(cd, ".Actuator.ZoneModeAct"), actual);
    QTRY_COMPARE(values(cd, ".Actuator.Zone.InLocal"), inLocal);
    QTRY_COMPARE(values(cd, ".Remote.ZoneModes"), remote);

    // The in-local flags are the engine's: a write is reverted.
    write(cd, ".Actuator.Zone.InLocal", 0, {!inLocal.at(0).toBool()});
    QTRY_COMPARE(values(cd, ".Actuator.Zone.InLocal"), inLocal);
    // A global mode out of range is undone.
    write(cd, ".Actuator.GlobalMode", 0, {4});
    QTRY_COMPARE(m_harness->value(cd + QStringLiteral(".Actuator.GlobalMode")).toInt(), globalMode);
}

void tst_CdActuatorTags::actualModesAfterRestart()
{
    const QString cd = load();
    QVERIFY(!cd.isEmpty());
    const QVariantList modes = QVariantList{2, 1, 3} + Repeated(kZones - 3, 0);
    write(cd, ".Actuator.ZoneMode", 0, modes);
    QVERIFY(m_harness->restart(cd));
    QTRY_COMPARE(values(cd, ".Actuator.ZoneMode"), modes);
    QTRY_COMPARE(values(cd, ".Actuator.ZoneModeAct"), modes);
    QTRY_COMPARE(values(cd, ".Remote.ZoneModes"), (QVariantList{false, true} + Repeated(kZones - 2, false)));
}

void tst_CdActuatorTags::mostZonesLocal_data()
{
    QTest::addColumn<int>("local");  // zones put into LOCAL by one write
    QTest::addColumn<QStringList>("entries");  // oldest first

    QTest::newRow("nine of ten: one notice") << 9
                                             << QStringList{"+++ (almost) all (9) actuator zones in local mode +++"};
    QStringList each;
    for (int zone = 1; zone <= 8; ++zone)
        each << QStringLiteral("+++ actuator zone #%1 in local mode +++").arg(zone);
    QTest::newRow("eight of ten: a notice per zone") << 8 << each;
}

void tst_CdActuatorTags::mostZonesLocal()
{
    QFETCH(int, local);
    QFETCH(QStringList, entries);

    const QString cd = load();
    QVERIFY(!cd.isEmpty());
    const int before = logEntries(cd).size();
    write(cd, ".Actuator.ZoneMode", 0, Repeated(local, 3) + Repeated(kZones - local, 0));
    QTRY_COMPARE(logEntries(cd).size(), before + entries.size());
    QStringList written = logEntries(cd).mid(0, entries.size());
    std::reverse(written.begin(), written.end());
    QCOMPARE(written, entries);
    // Status bit 0 follows the local zones of a system without real feedbacks.
    QTRY_COMPARE(values(cd, ".Actuator.ZoneStatus").value(0).toInt() & 0x1, 1);
    QCOMPARE(values(cd, ".Actuator.ZoneStatus").value(kZones - 1).toInt() & 0x1, 0);
}

void tst_CdActuatorTags::saveFillsSelectedSet()
{
    const QString cd = load();
    QVERIFY(!cd.isEmpty());
    QVariantList setpoints;
    for (int zone = 0; zone < kZones; ++zone)
        setpoints << 10.0 + zone;
    write(cd, ".Actuator.Setpoint.Array", 0, setpoints);
    write(cd, ".Actuator.StoredSetpoint.Index", 0, {3});
    write(cd, ".Actuator.StoredSetpoint.Save", 0, {true});

    QTRY_COMPARE(values(cd, ".Actuator.StoredSetpoint.Array").mid(3 * kZones, kZones), setpoints);
    const QVariantList sets = values(cd, ".Actuator.StoredSetpoint.Array");
    QCOMPARE(sets.size(), 20 * kZones);
    QCOMPARE(sets.mid(0, 3 * kZones), Repeated(3 * kZones, 0.0));
    QCOMPARE(sets.mid(4 * kZones), Repeated(16 * kZones, 0.0));
    QTRY_COMPARE(values(cd, ".Actuator.StoredSetpoint.Stats").value(3).toDouble(), 14.5);
    // The command is not set back; the set lies in the database across a restart.
    QCOMPARE(m_harness->value(cd + QStringLiteral(".Actuator.StoredSetpoint.Save")), QVariant(true));
    QVERIFY(m_harness->restart(cd));
    QTRY_COMPARE(values(cd, ".Actuator.StoredSetpoint.Array").mid(3 * kZones, kZones), setpoints);
    QTRY_COMPARE(m_harness->value(cd + QStringLiteral(".Actuator.StoredSetpoint.Index")).toInt(), 3);
    QTRY_COMPARE(values(cd, ".Actuator.StoredSetpoint.Stats").value(3).toDouble(), 14.5);

    // Clearing empties the selected set only.
    write(cd, ".Actuator.StoredSetpoint.Clear", 0, {true});
    QTRY_COMPARE(values(cd, ".Actuator.StoredSetpoint.Array"), Repeated(20 * kZones, 0.0));
}

void tst_CdActuatorTags::selectingASet()
{
    const QString cd = load();
    QVERIFY(!cd.isEmpty());
    write(cd, ".Actuator.StoredSetpoint.Array", 5 * kZones, Repeated(kZones, 30.0));
    // Another row than the selected one does not reach the engine.
    QTRY_COMPARE(values(cd, ".Actuator.StoredSetpoint.Stats").value(3).toDouble(), 0.0);
    write(cd, ".Actuator.StoredSetpoint.Index", 0, {20});
    QTRY_COMPARE(m_harness->value(cd + QStringLiteral(".Actuator.StoredSetpoint.Index")).toInt(), 0);
    write(cd, ".Actuator.StoredSetpoint.Index", 0, {5});
    QTRY_COMPARE(values(cd, ".Actuator.StoredSetpoint.Stats").value(3).toDouble(), 30.0);
    QCOMPARE(m_harness->value(cd + QStringLiteral(".Actuator.StoredSetpoint.Index")).toInt(), 5);
}

void tst_CdActuatorTags::loadMovesManualZones_data()
{
    QTest::addColumn<int>("globalMode");
    QTest::addColumn<QVariantList>("moved");  // zones that take the stored values

    // Zone modes MANUAL, AUTO, LOCAL, MANUAL, then AUTO.
    QTest::newRow("auto: the manual zones") << 0 << QVariantList{0, 3};
    QTest::newRow("manual: all but the local zone") << 2 << QVariantList{0, 1, 3, 4, 5, 6, 7, 8, 9};
}

void tst_CdActuatorTags::loadMovesManualZones()
{
    QFETCH(int, globalMode);
    QFETCH(QVariantList, moved);

    const QString cd = load();
    QVERIFY(!cd.isEmpty());
    write(cd, ".Actuator.ZoneMode", 0, QVariantList{2, 0, 3, 2} + Repeated(kZones - 4, 0));
    write(cd, ".Actuator.GlobalMode", 0, {globalMode});
    write(cd, ".Actuator.Setpoint.Array", 0, Repeated(kZones, 20.0));
    write(cd, ".Actuator.StoredSetpoint.Array", 0, Repeated(kZones, 70.0));
    write(cd, ".Actuator.StoredSetpoint.Load", 0, {true});

    QVariantList expected;
    for (int zone = 0; zone < kZones; ++zone)
        expected << (moved.contains(zone) ? 70.0 : 20.0);
    QTRY_COMPARE(values(cd, ".Actuator.Setpoint.Array"), expected);
}

void tst_CdActuatorTags::remoteCircuits_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("bit");
    QTest::addColumn<QString>("kind");

    QTest::newRow("open circuit") << ".Remote.ZoneOpenCircuit" << 0x400 << "open circuit";
    QTest::newRow("short circuit") << ".Remote.ZoneShortCircuit" << 0x800 << "short circuit";
}

void tst_CdActuatorTags::remoteCircuits()
{
    QFETCH(QString, suffix);
    QFETCH(int, bit);
    QFETCH(QString, kind);

    const QString cd = load();
    QVERIFY(!cd.isEmpty());
    // With the actuator link up no zone counts as failed.
    write(cd, ".Actuator.Link.HeartBeat", 0, {1000});
    write(cd, ".Actuator.Link.HeartBeat", 0, {1001});
    QTRY_COMPARE(values(cd, ".Remote.ZoneStatus"), Repeated(kZones, false));

    const QString name = cd + suffix;
    m_harness->write(name, 3, QVariant(true));
    m_harness->settle(cd);
    QTRY_COMPARE(values(cd, ".Actuator.ZoneStatus").value(3).toInt(), bit);
    QTRY_COMPARE(values(cd, ".Remote.ZoneStatus"),
                 Repeated(3, false) + QVariantList{true} + Repeated(kZones - 4, false));
    QTRY_COMPARE(logEntries(cd).value(0),
                 QStringLiteral("+++ actuator zone #4 %1 triggered +++").arg(kind));

    m_harness->write(name, 3, QVariant(false));
    m_harness->settle(cd);
    QTRY_COMPARE(values(cd, ".Actuator.ZoneStatus").value(3).toInt(), 0);
    QTRY_COMPARE(values(cd, ".Remote.ZoneStatus"), Repeated(kZones, false));
    QTRY_COMPARE(logEntries(cd).value(0), QStringLiteral("+++ actuator zone #4 %1 OK again +++").arg(kind));
}

void tst_CdActuatorTags::nonFiniteSetpointsAreRefused()
{
    // As in the demo: both setpoint arrays follow the actuator driver's setpoint tag, here a
    // tag of the test's own that takes whatever is written.
    jvl::Publication driver(nullptr, QStringLiteral("NF.Set.Position"), UserDataProperty());
    JorvVArray start = ToArray(Repeated(kZones, 50.0));
    driver.Update(start, 0, QStringLiteral("driver"));
    const QString cd = load();
    QVERIFY(!cd.isEmpty());
    m_harness->unload(cd);
    for (const char *key : {"_Actuator_Setpoint_Array", "_Actuator_SetpointReal_Array"})
        QVERIFY(m_harness->editRecord(cd, QLatin1String(key), QStringLiteral("subscriber = ?"),
                                      {driver.getName()}));
    QVERIFY(m_harness->load(cd));
    write(cd, ".Actuator.AccelerationMode", 0, {true});
    QVERIFY(AllFinite(values(cd, ".Actuator.SetpointReal.Array")));

    const QString real = cd + QStringLiteral(".Actuator.SetpointReal.Array");
    for (const double bad : {qQNaN(), qInf(), -qInf()}) {
        // Into the control: refused, the values in force stay.
        const QVariantList before = values(cd, ".Actuator.SetpointReal.Array");
        write(cd, ".Actuator.SetpointReal.Array", 0, Repeated(kZones, bad));
        QTRY_COMPARE(values(cd, ".Actuator.SetpointReal.Array"), before);
        // Through the bridge from the driver's tag: refused alike.
        JorvVArray written = ToArray(Repeated(kZones, bad));
        driver.Update(written, 0, QStringLiteral("driver"));
        m_harness->settle(cd);
        QVERIFY(AllFinite(values(cd, ".Actuator.SetpointReal.Array")));
        QVERIFY(AllFinite(values(cd, ".Actuator.Setpoint.Array")));
    }

    // Nothing keeps going round: a finite setpoint from the driver arrives and stays.
    TagRecorder recorder(real);
    JorvVArray finite = ToArray(Repeated(kZones, 60.0));
    driver.Update(finite, 0, QStringLiteral("driver"));
    QTRY_COMPARE(values(cd, ".Actuator.SetpointReal.Array"), Repeated(kZones, 60.0));
    m_harness->settle(cd);
    QCoreApplication::processEvents();
    m_harness->settle(cd);
    QVERIFY(recorder.updates().size() < 10);
    QVERIFY(AllFinite(values(cd, ".Actuator.Setpoint.Array")));
}

// A zone status mask is a 32-bit pattern of the received status bits: a signed number of 32
// bits stands for its bits; a number beyond (2^32 + 1, never its low bits 1), a fraction, a
// text or 1e300 leaves the mask in force.
void tst_CdActuatorTags::zoneStatusMasks_data()
{
    QTest::addColumn<QVariant>("written");  // to mask 2, the positioning error's
    QTest::addColumn<int>("inForce");       // the mask afterwards

    QTest::newRow("0x3 taken") << QVariant(0x3) << 0x3;
    QTest::newRow("2^32 + 1 is no mask") << QVariant(Q_INT64_C(4294967297)) << 0x10;
    QTest::newRow("-1 is every bit") << QVariant(-1) << -1;
    QTest::newRow("0xFFFFFFFF is every bit") << QVariant(0xFFFFFFFFu) << -1;
    QTest::newRow("2^31 is the top bit") << QVariant(Q_INT64_C(2147483648)) << int(0x80000000u);
    QTest::newRow("-2^31 is the top bit") << QVariant(Q_INT64_C(-2147483648)) << int(0x80000000u);
    QTest::newRow("-2^31 - 1 is no mask") << QVariant(Q_INT64_C(-2147483649)) << 0x10;
    QTest::newRow("a fraction is no mask") << QVariant(1.5) << 0x10;
    QTest::newRow("1e300 is no mask") << QVariant(1e300) << 0x10;
    QTest::newRow("a text is no mask") << QVariant(QStringLiteral("none")) << 0x10;
}

void tst_CdActuatorTags::zoneStatusMasks()
{
    QFETCH(QVariant, written);
    QFETCH(int, inForce);
    const QString cd = load();
    QVERIFY(!cd.isEmpty());
    const QVariantList received = QVariantList{1, 2, 0x10, int(0x80000000u), 0x40000} + Repeated(kZones - 5, 0);
    write(cd, ".Actuator.ZoneStatusBits", 0, received);
    write(cd, ".Actuator.ZoneStatusMasks", 2, {0x10});
    write(cd, ".Actuator.ZoneStatusMasks", 2, {written});
    // Status bit 2 of each zone: its received bits through the mask in force.
    QVariantList positioning;
    for (int zone = 0; zone < kZones; ++zone)
        positioning << ((received.value(zone).toInt() & inForce) != 0);
    auto shown = [&] {
        QVariantList bits;
        for (const QVariant &status : values(cd, ".Actuator.ZoneStatus"))
            bits << bool(status.toInt() & 0x4);
        return bits;
    };
    QTRY_COMPARE(shown(), positioning);
}

void tst_CdActuatorTags::zoneStatusBits_data()
{
    QTest::addColumn<QVariant>("written");   // zone 1's received bits
    QTest::addColumn<bool>("positioning");  // its positioning error afterwards (mask 0x4)

    QTest::newRow("0x4 taken") << QVariant(0x4) << true;
    QTest::newRow("every bit but 0x4") << QVariant(0xFFFFFFFBu) << false;
    QTest::newRow("2^32 + 4 is no status") << QVariant(Q_INT64_C(4294967300)) << false;
    QTest::newRow("a fraction is no status") << QVariant(4.5) << false;
    QTest::newRow("a text is no status") << QVariant(QStringLiteral("none")) << false;
}

// The received status words are read as the masks are: a value that is no 32-bit pattern
// leaves the zone's bits as they were.
void tst_CdActuatorTags::zoneStatusBits()
{
    QFETCH(QVariant, written);
    QFETCH(bool, positioning);
    const QString cd = load();
    QVERIFY(!cd.isEmpty());
    write(cd, ".Actuator.ZoneStatusBits", 0, Repeated(kZones, 0));
    write(cd, ".Actuator.ZoneStatusBits", 0, {written});
    QTRY_COMPARE(bool(values(cd, ".Actuator.ZoneStatus").value(0).toInt() & 0x4), positioning);
}

QTEST_GUILESS_MAIN(tst_CdActuatorTags)
#include "tst_cdactuatortags.moc"
