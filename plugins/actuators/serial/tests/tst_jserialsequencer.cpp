// The block protocol's sequencer through the real loader: in simulation against an echo
// server on loopback, and with simulation off against the actuator-line simulator.
#include "echocapture.h"
#include "jserialframe.h"

#include <seriallinesimulator.h>
#include <wirefaults.h>

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/setpointcases.h>
#include <jorvtestsupport/silencecheck.h>
#include <jorvtestsupport/tagrecorder.h>
#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::test::ActuatorTestFixture;
using jvl::test::EchoCapture;
using jvl::test::LogCapture;
using Fixture = ActuatorTestFixture;
using C = jvl::ActuatorCommand;

namespace {

const char kPlugin[] = "jorv3jserial";

// "<address><character><parameter>" of each frame from the first-th on.
QStringList texts(const QList<jvl::test::CapturedFrame> &frames, int first = 0)
{
    QStringList out;
    for (int k = first; k < frames.size(); ++k)
        out << QStringLiteral("%1%2%3")
                   .arg(frames[k].address, 2, 16, QLatin1Char('0'))
                   .arg(QLatin1Char(char(frames[k].character)))
                   .arg(QString::fromLatin1(frames[k].parameter))
                   .toUpper();
    return out;
}

// The address and character of each frame, without parameters.
QStringList heads(const QStringList &texts)
{
    QStringList out;
    for (const QString &t : texts)
        out << t.left(3);
    return out;
}

// The value of element `index` after each update of the recorder, in order, repeats dropped.
QVariantList history(const jvl::test::TagRecorder &recorder, int index)
{
    QVariantList out;
    for (const jvl::test::TagRecorder::Update &u : recorder.updates()) {
        if (index < u.index || index >= u.index + u.values.size())
            continue;
        const QVariant v = u.values.at(index - u.index);
        if (out.isEmpty() || out.last() != v)
            out << v;
    }
    return out;
}

QString linkWord(const QString &prefix, quint16 port)
{
    return QStringLiteral("%1.Link.Settings=127.0.0.1:%2").arg(prefix).arg(port);
}

// The simulator's frames of the code, in order.
QList<jvl::SerialLineSimulator::Request> framesOf(const jvl::SerialLineSimulator &simulator, C code)
{
    QList<jvl::SerialLineSimulator::Request> out;
    for (const jvl::SerialLineSimulator::Request &r : simulator.requests()) {
        if (r.code == int(code))
            out << r;
    }
    return out;
}

} // namespace

class tst_JSerialSequencer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void simulatedPollCycle();
    void parserAnswersWaitForTheirReplies();
    void commandParameter_data();
    void commandParameter();
    void swappedActuatorsMovedBack();
    void outOfRangeSetpointsAreLimited();
    void positioningZoneKeepsPolling_data();
    void positioningZoneKeepsPolling();
    void firmwareDownload_data();
    void firmwareDownload();
    void unconfirmedDownloadSwitchesBack();
    void heartBeatStopsWhileSilent_data();
    void heartBeatStopsWhileSilent();

private:
    // An instance of two zones on the simulator, the image in its firmware folder as
    // "actuator.bin" (named, not requested), started and every zone initialised.
    jvl::test::LoadedPlugin startWithImage(const QString &name, jvl::SerialLineSimulator &simulator,
                                           const QTemporaryDir &folder, const QByteArray &image);

    std::unique_ptr<ActuatorTestFixture> m_fixture;
};

jvl::test::LoadedPlugin tst_JSerialSequencer::startWithImage(const QString &name, jvl::SerialLineSimulator &simulator,
                                                            const QTemporaryDir &folder, const QByteArray &image)
{
    const QString p = name + QStringLiteral(".J-Serial");
    QFile file(folder.filePath(QStringLiteral("actuator.bin")));
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
        return nullptr;
    file.close();
    if (!m_fixture->seedTag(p, "jserial", ".Setup.NbrZones", JorvVArray{2})
        || !m_fixture->seedTag(p, "jserial", ".Setup.SimulationMode", JorvVArray{false})
        || !m_fixture->seedTag(p, "jserial", ".Setup.FirmwareFileName", JorvVArray{"actuator.bin"})
        || !m_fixture->seedTag(p, "jserial", ".VerboseLevel", JorvVArray{2}))
        return nullptr;
    return m_fixture->load(name, kPlugin,
                           {linkWord(p, simulator.port()), p + ".Firmware.Folder=" + folder.path()});
}

void tst_JSerialSequencer::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_JSerialSequencer::simulatedPollCycle()
{
    EchoCapture server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const QString name = QStringLiteral("SQ3");
    const QString p = name + QStringLiteral(".J-Serial");
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.NbrZones", JorvVArray{3}));
    auto loader = m_fixture->load(name, kPlugin, {linkWord(p, server.serverPort())});

    // Started up: every zone answers, so every zone reaches OK.
    QTRY_VERIFY_WITH_TIMEOUT(heads(texts(server.frames)).count(QStringLiteral("FF#")) >= 5, 30000);
    QTRY_COMPARE(Fixture::list(p + ".Act.Status"), (QVariantList{2, 2, 2}));

    // One poll cycle: the presence query; each zone's status and position (nothing to
    // configure, no alarm, no positioning, no setup change); the actual information of one
    // zone; then the wait for the next poll.
    const QStringList all = heads(texts(server.frames));
    const int last = all.lastIndexOf(QStringLiteral("FF#"));
    const int previous = all.lastIndexOf(QStringLiteral("FF#"), last - 1);
    const QStringList cycle = all.mid(previous, last - previous);
    QVERIFY(cycle.size() >= 7);
    QCOMPARE(cycle.mid(0, 7), (QStringList{"FF#", "01S", "01P", "02S", "02P", "03S", "03P"}));
    const QString zone = cycle.value(7).left(2);
    QStringList information;
    for (const char *c : {"J", "D", "G", "U", "Z", "J"})
        information << zone + QLatin1String(c);
    QCOMPARE(cycle.mid(7), information);

    // A new set-point: the actuator is stopped and sent to the scaled set-point
    // ((30 + 20) x 100 = 0x1388); its position follows.
    const int before = server.frames.size();
    Fixture::write(p + ".Set.Position", 1, QVariant(30.0));
    QTRY_VERIFY_WITH_TIMEOUT(texts(server.frames, before).contains(QStringLiteral("02A001388")), 20000);
    const QStringList sent = texts(server.frames, before);
    QCOMPARE(sent.at(sent.indexOf(QStringLiteral("02A001388")) - 1), QStringLiteral("02H"));
    QTRY_COMPARE(Fixture::list(p + ".Act.Position").value(1).toDouble(), 30.0);
    // Once there, the same set-point sends nothing more.
    const int settled = server.frames.size();
    QTRY_VERIFY_WITH_TIMEOUT(heads(texts(server.frames, settled)).count(QStringLiteral("FF#")) >= 2, 30000);
    QVERIFY(!heads(texts(server.frames, settled)).contains(QStringLiteral("02A")));
    Fixture::unload(loader);
}

void tst_JSerialSequencer::parserAnswersWaitForTheirReplies()
{
    EchoCapture server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const QString name = QStringLiteral("SQT");
    const QString p = name + QStringLiteral(".J-Serial");
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.NbrZones", JorvVArray{3}));
    QVERIFY(m_fixture->seedTag(p, "jserial", ".VerboseLevel", JorvVArray{3}));
    LogCapture log;
    auto loader = m_fixture->load(name, kPlugin, {linkWord(p, server.serverPort())});
    QTRY_VERIFY_WITH_TIMEOUT(heads(texts(server.frames)).count(QStringLiteral("FF#")) >= 4, 30000);

    // Actuator 2 reports a time-out: the parser answers with the time-out display to all,
    // which the sequencer sends on its next tick and follows with the wait for its reply.
    const int before = server.frames.size();
    const int logged = log.size();
    server.speak(jvl::JSerialBuildFrame(int(C::ReadActuatorTimeout), 0xFF, "02", jvl::JSerialFrameOptions()));
    QTRY_VERIFY_WITH_TIMEOUT(texts(server.frames, before).contains(QStringLiteral("FFT??")), 20000);
    const QStringList lines = log.lines(logged);
    int sent = -1;
    for (int k = 0; k < lines.size() && sent < 0; ++k) {
        if (lines[k].contains(QStringLiteral("transmitted")) && lines[k].contains(QStringLiteral("FFT??")))
            sent = k;
    }
    QVERIFY(sent >= 0);
    QVERIFY(lines.value(sent + 1).contains(QStringLiteral("wait timeout: 10000, wait command: 'T', wait actuator: -1")));
    QCOMPARE(texts(server.frames, before).count(QStringLiteral("FFT??")), 1);
    Fixture::unload(loader);
}

void tst_JSerialSequencer::commandParameter_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("speed");      // written to .Set.Speed first, 0: the default
    QTest::addColumn<int>("initSpeed");  // written to .Set.InitSpeed first, 0: the default
    QTest::addColumn<QString>("then");   // a frame that must follow, empty: none
    QTest::newRow("calibrate") << 3 << int(C::CalibrateActuator) << "02I-" << 0 << 0 << QString();
    QTest::newRow("calibrate, type 4") << 4 << int(C::CalibrateActuator) << "02I+" << 0 << 0 << QString();
    // A calibrating zone is driven at the calibration speed (300 Hz: "3"), not the set speed
    // (500 Hz: "5").
    QTest::newRow("calibrate, then the calibration speed")
        << 3 << int(C::CalibrateActuator) << "02I-" << 500 << 300 << QStringLiteral("02G3");
}

void tst_JSerialSequencer::commandParameter()
{
    QFETCH(int, system);
    QFETCH(int, code);
    QFETCH(QString, frame);
    QFETCH(int, speed);
    QFETCH(int, initSpeed);
    QFETCH(QString, then);
    EchoCapture server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // One instance (and database) per row.
    const QString name = QStringLiteral("SC%1x%2x%3")
                             .arg(system)
                             .arg(code)
                             .arg(QString::fromLatin1(QTest::currentDataTag()).remove(QRegularExpression("[^A-Za-z0-9]")));
    const QString p = name + QStringLiteral(".J-Serial");
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.ActuatorSystem", JorvVArray{system}));
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.NbrZones", JorvVArray{3}));
    auto loader = m_fixture->load(name, kPlugin, {linkWord(p, server.serverPort())});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Act.Status"), (QVariantList{2, 2, 2}), 30000);
    if (speed) {
        // The new set speed goes out by itself ("5" for 500 Hz) before the command.
        const int start = server.frames.size();
        Fixture::write(p + ".Set.Speed", 0, JorvVArray{speed, speed, speed});
        QTRY_VERIFY_WITH_TIMEOUT(texts(server.frames, start).contains(QStringLiteral("02G%1").arg(speed / 100)), 20000);
    }
    if (initSpeed)
        Fixture::write(p + ".Set.InitSpeed", 0, JorvVArray{initSpeed, initSpeed, initSpeed});

    // The command goes out once, with its parameter (the reply's shape in simulation), and
    // the zone's command falls back to reading its position.
    const int before = server.frames.size();
    Fixture::write(p + ".Set.Command", 1, QVariant(code));
    QTRY_VERIFY_WITH_TIMEOUT(texts(server.frames, before).contains(frame.toUpper()), 20000);
    QTRY_COMPARE(Fixture::list(p + ".Set.Command").value(1).toInt(), int(C::ReadActuatorPosition));
    QTRY_VERIFY_WITH_TIMEOUT(heads(texts(server.frames, before)).count(QStringLiteral("FF#")) >= 3, 30000);
    QCOMPARE(texts(server.frames, before).count(frame.toUpper()), 1);
    if (!then.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(texts(server.frames, before).contains(then), 20000);
    Fixture::unload(loader);
}

void tst_JSerialSequencer::swappedActuatorsMovedBack()
{
    jvl::SerialLineSimulator simulator(3);
    simulator.setSpeed(0);  // positions at once
    QVERIFY(simulator.listen(0));
    const QString name = QStringLiteral("SW3");
    const QString p = name + QStringLiteral(".J-Serial");
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.NbrZones", JorvVArray{3}));
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.SimulationMode", JorvVArray{false}));
    const QStringList arguments{linkWord(p, simulator.port())};

    // A first start learns the serial numbers along the line (single systems read their
    // low words).
    QVariantList serials;
    for (int a = 0; a < 3; ++a)
        serials << int(simulator.serialNumber(a) & 0xFFFF);
    auto loader = m_fixture->load(name, kPlugin, arguments);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Set.SerialNumber"), serials, 30000);
    Fixture::unload(loader);

    // The first two actuators change places: at the next start the line numbers them in
    // its new order, and the driver moves them back to the addresses of their serial numbers.
    simulator.swapActuators(0, 1);
    QCOMPARE(simulator.id(0), 2);
    jvl::test::TagRecorder init(p + ".Act.InitStatus");
    loader = m_fixture->load(name, kPlugin, arguments);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Act.Status"), (QVariantList{2, 2, 2}), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(simulator.id(0), 1, 30000);
    QCOMPARE(simulator.id(1), 2);
    QCOMPARE(simulator.id(2), 3);
    QCOMPARE(Fixture::list(p + ".Set.SerialNumber"), serials);
    QTRY_COMPARE(Fixture::list(p + ".Act.SerialNumber"), serials);
    const QVariantList steps = history(init, 0);
    QVERIFY2(steps.mid(0, 3) == (QVariantList{0, 1, 2}), qPrintable(QVariant(steps).toStringList().join(',')));
    QTRY_COMPARE(Fixture::list(p + ".Act.InitStatus").value(0).toInt(), 0);

    // Set-points reach the actuators, and their feedbacks come back.
    Fixture::write(p + ".Set.Position", 0, JorvVArray{10.0, 25.0, 40.0});
    QTRY_COMPARE_WITH_TIMEOUT(simulator.position(0), 3000, 20000);
    QTRY_COMPARE(simulator.position(1), 4500);
    QTRY_COMPARE(simulator.position(2), 6000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Act.Position"), (QVariantList{10.0, 25.0, 40.0}), 20000);
    Fixture::unload(loader);
}

// The kit's rule on the line: each value of one write limited to 0 .. 100 %, one line; the
// actuators get the ends of the range ((% + 20) x 100), never a wrapped position text.
void tst_JSerialSequencer::outOfRangeSetpointsAreLimited()
{
    jvl::SerialLineSimulator simulator(4);
    QVERIFY(simulator.listen(0));
    const QString name = QStringLiteral("LIM");
    const QString p = name + QStringLiteral(".J-Serial");
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.NbrZones", JorvVArray{4}));
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.SimulationMode", JorvVArray{false}));
    auto loader = m_fixture->load(name, kPlugin, {linkWord(p, simulator.port())});
    QTRY_VERIFY_WITH_TIMEOUT(!framesOf(simulator, C::StopPositioning).isEmpty(), 30000);

    LogCapture log;
    Fixture::write(p + ".Set.Position", 0, jvl::test::OutOfRangeSetpointValues());
    const QVector<double> limited = jvl::test::LimitedSetpoints(0.0, 100.0);
    for (int z = 0; z < limited.size(); ++z) {
        QTRY_COMPARE_WITH_TIMEOUT(simulator.target(z), int((limited[z] + 20.0) * 100.0), 30000);
        QCOMPARE(Fixture::value(p + ".Set.Position", z), QVariant(limited[z]));
    }
    QCOMPARE(log.count(QRegularExpression(jvl::test::LimitedLinePattern(p + ".Set.Position"))), 1);
    Fixture::unload(loader);
}

void tst_JSerialSequencer::positioningZoneKeepsPolling_data()
{
    QTest::addColumn<double>("speed");
    QTest::newRow("at once") << 0.0;
    QTest::newRow("travelling") << 2000.0;
}

void tst_JSerialSequencer::positioningZoneKeepsPolling()
{
    QFETCH(double, speed);
    // One zone: the actual information read right after a positioning command is always
    // that of the zone just sent off, whose currents are held back while it positions.
    jvl::SerialLineSimulator simulator(1);
    simulator.setSpeed(speed);
    QVERIFY(simulator.listen(0));
    const QString name = QStringLiteral("PZ%1").arg(int(speed));
    const QString p = name + QStringLiteral(".J-Serial");
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.NbrZones", JorvVArray{1}));
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.SimulationMode", JorvVArray{false}));
    LogCapture log;
    auto loader = m_fixture->load(name, kPlugin, {linkWord(p, simulator.port())});
    // Initialised (stopped first), so that the set-point is not taken over by the encoder's.
    QTRY_VERIFY_WITH_TIMEOUT(!framesOf(simulator, C::StopPositioning).isEmpty(), 30000);

    // The poll goes on without waiting for a reply to a command never sent: the feedback
    // follows, and the line never falls silent long enough to restart the sequencer.
    Fixture::write(p + ".Set.Position", 0, QVariant(30.0));
    QTRY_COMPARE_WITH_TIMEOUT(simulator.target(0), 5000, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Act.Position"), (QVariantList{30.0}), 20000);
    QCOMPARE(simulator.position(0), 5000);
    QVERIFY2(!log.contains(QStringLiteral("receive timeout occurred")), qPrintable(log.matching(QStringLiteral("timeout")).join('\n')));
    Fixture::unload(loader);
}

void tst_JSerialSequencer::firmwareDownload_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("blocks");
    QTest::newRow("one block") << 16 << 1;
    QTest::newRow("largest") << 28672 << 1792;
    QTest::newRow("not whole blocks") << 100 << 0;
    QTest::newRow("too large") << 28688 << 0;
}

void tst_JSerialSequencer::firmwareDownload()
{
    QFETCH(int, size);
    QFETCH(int, blocks);
    jvl::SerialLineSimulator simulator(2);
    QVERIFY(simulator.listen(0));
    const QString name = QStringLiteral("FW%1").arg(size);
    const QString p = name + QStringLiteral(".J-Serial");
    QByteArray image(size, '\0');
    for (int k = 0; k < size; ++k)
        image[k] = char(k * 7 + k / 256);
    QTemporaryDir folder;
    LogCapture log;
    auto loader = startWithImage(name, simulator, folder, image);
    QVERIFY(loader);
    // Configured, and every zone initialised (stopped first).
    QTRY_VERIFY_WITH_TIMEOUT(framesOf(simulator, C::StopPositioning).size() >= 2, 30000);
    const int stops = framesOf(simulator, C::StopPositioning).size();
    // Naming the file starts nothing.
    QVERIFY(framesOf(simulator, C::SetNumberOfBytes).isEmpty());

    Fixture::write(p + ".Set.Command", 0, QVariant(int(C::DownLoadFirmware)));
    if (blocks == 0) {
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("refused: 16 to 28672 bytes")), 20000);
        // Nothing is sent, and every zone is initialised anew: stopped first.
        QTRY_VERIFY_WITH_TIMEOUT(framesOf(simulator, C::StopPositioning).size() >= stops + 2, 20000);
        QVERIFY(framesOf(simulator, C::DownLoadFirmware).isEmpty());
        QVERIFY(framesOf(simulator, C::SetNumberOfBytes).isEmpty());
        Fixture::unload(loader);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("download completed, initializing actuators")), 120000);
    const QList<jvl::SerialLineSimulator::Request> loads = framesOf(simulator, C::DownLoadFirmware);
    QCOMPARE(loads.size(), blocks);
    QCOMPARE(loads.first().parameter.left(4), QByteArray("8000"));
    QCOMPARE(loads.last().parameter.left(4), QByteArray::number(0x8000 + size - 16, 16).toUpper());
    QCOMPARE(simulator.firmware(0), image);
    QCOMPARE(simulator.firmware(1), image);
    // One quiet-line wait at each 2048-byte boundary, the first block's included.
    const int pauses = log.count(QRegularExpression(QStringLiteral("wait timeout: 1000, wait command: 'L'")));
    QCOMPARE(pauses, (size + 2047) / 2048);

    // Flashed once: a silent line restarts the sequencer, and nothing is loaded again.
    simulator.setLineFault(jvl::SerialLineSimulator::Fault::Silence);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("receive timeout occurred")), 30000);
    simulator.setLineFault(jvl::SerialLineSimulator::Fault::None);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Act.Status"), (QVariantList{2, 2}), 30000);
    QCOMPARE(framesOf(simulator, C::DownLoadFirmware).size(), blocks);
    Fixture::unload(loader);
}

void tst_JSerialSequencer::unconfirmedDownloadSwitchesBack()
{
    jvl::SerialLineSimulator simulator(2);
    QVERIFY(simulator.listen(0));
    const QString name = QStringLiteral("FWX");
    const QString p = name + QStringLiteral(".J-Serial");
    QTemporaryDir folder;
    LogCapture log;
    auto loader = startWithImage(name, simulator, folder, QByteArray(64, 'x'));
    QVERIFY(loader);
    QTRY_VERIFY_WITH_TIMEOUT(framesOf(simulator, C::StopPositioning).size() >= 2, 30000);

    // The second actuator refuses the download and never confirms it. Refusing before the
    // download has begun, it would refuse the poll too: the line times out and the request is
    // dropped. The simulator answers only while this thread waits, so the sequence cannot
    // pass its first quiet-line wait before the fault is in place.
    Fixture::write(p + ".Set.Command", 0, QVariant(int(C::DownLoadFirmware)));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("trying to load firmware file")), 30000);
    simulator.setFault(1, jvl::SerialLineSimulator::Fault::Nak);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("check if all downloads OK, so far 1 of 2")), 30000);
    simulator.setFault(1, jvl::SerialLineSimulator::Fault::None);
    // After a bounded wait the actuators are switched back and reset all the same.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("not confirmed by actuator #2")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("download completed, initializing actuators")), 30000);
    QCOMPARE(simulator.firmware(0), QByteArray(64, 'x'));
    QVERIFY(!simulator.programMode(0));
    QVERIFY(!simulator.programMode(1));
    QVERIFY(simulator.timeoutEnabled(0));
    QVERIFY(simulator.timeoutEnabled(1));
    QCOMPARE(framesOf(simulator, C::DownLoadFirmware).size(), 4);
    Fixture::unload(loader);
}

// The line stays connected but no actuator answers, or no answer passes its check.
void tst_JSerialSequencer::heartBeatStopsWhileSilent_data()
{
    // fault: the wire fault of every reply; none: the line falls silent. Replies a minute
    // late come long after the link time-out; none may be taken for the answer to a later
    // request. A flipped or missing byte fails the block check or the frame. counts: the
    // replies are still taken; line: what the log shows of the fault.
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<bool>("counts");
    QTest::addColumn<QString>("line");
    QTest::newRow("silent line") << QByteArray() << false << QString();
    QTest::newRow("late replies") << QByteArray("delay:60000") << false << QString();
    QTest::newRow("corrupt") << QByteArray("corrupt") << false << QStringLiteral("invalid block check");
    QTest::newRow("drop") << QByteArray("drop") << false << QString();
    QTest::newRow("truncate") << QByteArray("truncate") << false << QString();
    // Bytes of no frame after each whole reply: the frames are taken, the bytes passed over
    // with a counted line.
    QTest::newRow("garbage") << QByteArray("garbage") << true
                             << QStringLiteral("new byte received out of sequence");
}

void tst_JSerialSequencer::heartBeatStopsWhileSilent()
{
    QFETCH(QByteArray, fault);
    QFETCH(bool, counts);
    QFETCH(QString, line);
    jvl::SerialLineSimulator simulator(2);
    QVERIFY(simulator.listen(0));
    const QString name = QStringLiteral("HBS");
    const QString p = name + QStringLiteral(".J-Serial");
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.NbrZones", JorvVArray{2}));
    QVERIFY(m_fixture->seedTag(p, "jserial", ".Setup.SimulationMode", JorvVArray{false}));
    jvl::test::LogCapture log;
    auto loader = m_fixture->load(name, kPlugin, {linkWord(p, simulator.port())});
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::list(p + ".Act.Status"), (QVariantList{2, 2}), 30000);
    jvl::test::SilenceCheck check;
    check.heartBeat = p + ".Link.HeartBeat";
    check.pollCycleMs = Fixture::value(p + ".Link.PollCycle").toInt();
    check.linkTimeoutMs = Fixture::value(p + ".Link.Timeout").toInt();
    check.silence = [&simulator, &fault](bool on) {
        if (fault.isEmpty())
            simulator.setLineFault(on ? jvl::SerialLineSimulator::Fault::Silence : jvl::SerialLineSimulator::Fault::None);
        else
            jvl::sim::WireFaults::process().command(on ? fault.toStdString() : "off");
    };
    // The receive time-out: every zone without response, the link itself still connected
    // (it is also dropped and connected again, so a late reply finds none to come on).
    check.faultShown = [&p] {
        return (Fixture::list(p + ".AlarmData").value(0).toInt() & 0x10) != 0
               && Fixture::list(p + ".Act.Status") == QVariantList({9, 9})
               && Fixture::value(p + ".Link.Connected").toBool();
    };
    check.requests = [&simulator] { return simulator.requestCount(); };
    check.recovered = [&p] { return Fixture::list(p + ".Act.Status") == QVariantList({2, 2}); };
    const QString failed = counts ? jvl::test::CheckCountsThrough(check) : jvl::test::CheckSilence(check);
    jvl::sim::WireFaults::process().clear();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    if (!line.isEmpty())
        QVERIFY2(log.contains(line), qPrintable(line));
    Fixture::unload(loader);
}

QTEST_MAIN(tst_JSerialSequencer)
#include "tst_jserialsequencer.moc"
