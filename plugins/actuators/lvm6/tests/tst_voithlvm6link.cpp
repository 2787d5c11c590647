// The LVM-6 box links against the ACB-6 simulator on loopback: batches answered block by
// block, a missing reply that ends its batch (and the next batch, started from its last
// reply, going out whole), a batch refused while one is outstanding, the
// box's error reports, a wrong key; and an instance loaded through the real loader whose
// links come up with the key of its key file and go down with the boxes, and whose
// setpoints, without simulation, move the simulated actuators and come back as feedback.
#include "voithlvm6transceiver.h"

#include <acb6simulator.h>
#include <wirefaults.h>

#include "lvm6loading.h"

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/setpointcases.h>
#include <jorvtestsupport/silencecheck.h>

#include <jorvlib/driverinstance.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::Acb6Simulator;
using jvl::test::ActuatorTestFixture;
using jvl::voithlvm6::VoithLVM6TransCeiver;
using Fixture = ActuatorTestFixture;

namespace {

const QByteArray kKeyHex = jvl::test::Lvm6KeyHex();
const int kTimeout = 10000;  // ms per reply, scaled: well above a loaded machine's delays

// A block's parts: slot, character, value and parameter.
struct Block16
{
    int slot;
    char character;
    qint32 value;
    int parameter;
};

Block16 Parts(const std::string &block)
{
    const QString text = QString::fromStdString(block);
    return Block16{text.mid(1, 1).toInt(nullptr, 16), block.size() > 2 ? block[2] : char(0),
                   qint32(text.mid(3, 8).toUInt(nullptr, 16)), text.mid(11, 4).toInt(nullptr, 16)};
}

// A block that moves a zone or writes its position: a set-point on its way.
bool CarriesSetpoint(const Block16 &b)
{
    return b.character == 'A' || (b.character == 'P' && b.parameter == 1);
}

std::vector<uint8_t> KeyBytes(const QByteArray &hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return std::vector<uint8_t>(raw.cbegin(), raw.cend());
}

// The reply a box gives to a read of zero: the command's character in lower case.
QString Answer(const QString &block)
{
    QString reply = block;
    reply[2] = reply.at(2).toLower();
    return reply;
}

// A bare block: STX, the 14 characters, ETX.
QString Block(const char *inner)
{
    return QChar(0x02) + QLatin1String(inner) + QChar(0x03);
}

struct Reply
{
    int completion;
    QString text;
};

} // namespace

class tst_VoithLVM6Link : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void batchAnswered();
    void secondReplyMissing();
    void silentSlotEndsItsBatch_data();
    void silentSlotEndsItsBatch();
    void busyLinkRefusesBatch();
    void delayedReplyWithinTimeout();
    void errorParameter();
    void wrongKeyGetsNoAnswer();
    void boxGoneDropsBatch();
    void instanceLinksThroughLoader_data();
    void instanceLinksThroughLoader();
    void setpointsReachSimulatedBoxes();
    void noSetpointBeforePositionsRead();
    void storedSetpointsReachRestartedBoxes();
    void outOfRangeSetpointsAreLimited();
    void lateReplyNotTakenForNextBlock_data();
    void lateReplyNotTakenForNextBlock();
    void silentActuatorLeavesCycleInStep_data();
    void silentActuatorLeavesCycleInStep();
    void heartBeatStopsWhileSilent_data();
    void heartBeatStopsWhileSilent();

private:
    // The instance with 12 zones on boxes 0 and 1 of the simulator.
    jvl::test::LoadedPlugin loadOnBoxes(const QString &name, const QStringList &arguments,
                                        const QList<QPair<QString, JorvVArray>> &stored = {})
    {
        return jvl::test::LoadLvm6OnBoxes(*m_fixture, name, 12, {m_sim->port(0), m_sim->port(1)}, arguments,
                                          stored);
    }
    // Every zone has answered a status read and its positions were read since (the batch
    // after): where the CD control starts to write set-points.
    static bool positionsRead(const QString &prefix)
    {
        const QString statuses = prefix + QStringLiteral(".Act.Status");
        const QString beats = prefix + QStringLiteral(".Link.HeartBeat");
        if (!QTest::qWaitFor([&] { return Fixture::list(statuses) == QVector<QVariant>(12, 2).toList(); }, 30000))
            return false;
        const int beat = Fixture::value(beats).toInt();
        return QTest::qWaitFor([&] { return Fixture::value(beats).toInt() >= beat + 2; }, 30000);
    }
    // A link to box 0 of the simulator with the key, connected.
    bool connectLink(const QByteArray &keyHex = kKeyHex);
    QList<Reply> replies() const;

    std::unique_ptr<ActuatorTestFixture> m_fixture;
    std::unique_ptr<Acb6Simulator> m_sim;
    std::unique_ptr<jvl::DriverInstance> m_owner;
    VoithLVM6TransCeiver *m_link = nullptr;  // owned by m_owner
    std::unique_ptr<QSignalSpy> m_replies;
};

void tst_VoithLVM6Link::initTestCase()
{
    m_fixture = std::make_unique<ActuatorTestFixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_VoithLVM6Link::init()
{
    m_sim = std::make_unique<Acb6Simulator>();
    QVERIFY(m_sim->setKey(KeyBytes(kKeyHex)));
    QCOMPARE(m_sim->addBox(), 0);
    m_owner = std::make_unique<jvl::DriverInstance>();
}

void tst_VoithLVM6Link::cleanup()
{
    m_replies.reset();
    // The link logs through its owner while it goes: before the owner.
    delete m_link;
    m_link = nullptr;
    m_owner.reset();
    m_sim.reset();
}

bool tst_VoithLVM6Link::connectLink(const QByteArray &keyHex)
{
    m_link = new VoithLVM6TransCeiver(QByteArray::fromHex(keyHex), QStringLiteral("127.0.0.1:%1").arg(m_sim->port(0)),
                                      0, 30000, m_owner.get());
    m_replies = std::make_unique<QSignalSpy>(m_link, &VoithLVM6TransCeiver::SignalActuatorReply);
    return QTest::qWaitFor([this] { return m_link->isConnected(); });
}

QList<Reply> tst_VoithLVM6Link::replies() const
{
    QList<Reply> list;
    for (const QList<QVariant> &r : *m_replies) {
        if (r.at(0).toInt() == 0 && r.at(1).toInt() == 7)
            list.append(Reply{r.at(2).toInt(), r.at(3).toString()});
    }
    return list;
}

void tst_VoithLVM6Link::batchAnswered()
{
    QVERIFY(connectLink());
    const JorvStringArray batch{Block("1A000000100000"), Block("1P000000000000"), Block("2S000000000000")};
    QVERIFY(m_link->SendCommands(7, 100, kTimeout, batch));
    QTRY_COMPARE(m_replies->size(), 3);
    const QList<Reply> r = replies();
    QCOMPARE(r.at(0).completion, 101);
    QCOMPARE(r.at(0).text, Block("1a000000100000"));
    QCOMPARE(r.at(1).completion, 102);
    QCOMPARE(r.at(1).text, Block("1p000000100000"));
    QCOMPARE(r.at(2).completion, 103);
    QCOMPARE(r.at(2).text, Block("2s600000080000"));
    QVERIFY(!m_link->isBusy());
    // The box received the blocks as sent.
    const auto requests = m_sim->requests();
    QCOMPARE(int(requests.size()), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(QString::fromStdString(requests[size_t(i)].block), batch[i]);
    QCOMPARE(m_sim->value(0, 1, 'P'), 0x10);
}

void tst_VoithLVM6Link::secondReplyMissing()
{
    QVERIFY(connectLink());
    m_sim->setFault(0, Acb6Simulator::Fault::Silent, 1, 1);
    const JorvStringArray batch{Block("1P000000000000"), Block("2P000000000000"), Block("3P000000000000")};
    QVERIFY(m_link->SendCommands(7, 40, kTimeout, batch));
    QTRY_COMPARE(m_replies->size(), 3);
    const QList<Reply> r = replies();
    QCOMPARE(r.at(0).completion, 41);
    QCOMPARE(r.at(0).text, Block("1p000000000000"));
    QCOMPARE(r.at(1).completion, 42);
    QVERIFY(r.at(1).text.isEmpty());
    QCOMPARE(r.at(2).completion, 43);
    QVERIFY(r.at(2).text.isEmpty());
    // The third block was never sent; the link takes the next batch.
    QCOMPARE(int(m_sim->requests().size()), 2);
    QVERIFY(!m_link->isBusy());
    QVERIFY(m_link->isConnected());
    QVERIFY(m_link->SendCommands(7, 0, kTimeout, JorvStringArray{Block("3P000000000000")}));
    QTRY_COMPARE(m_replies->size(), 4);
    QCOMPARE(replies().last().completion, 1);
    QCOMPARE(replies().last().text, Block("3p000000000000"));
}

void tst_VoithLVM6Link::silentSlotEndsItsBatch_data()
{
    QTest::addColumn<int>("silent");
    QTest::newRow("first block") << 0;
    QTest::newRow("middle block") << 2;
    QTest::newRow("last block") << 3;
}

void tst_VoithLVM6Link::silentSlotEndsItsBatch()
{
    // As the instance does, the last reply of a batch starts the next one from inside the
    // signal: after a time-out that batch must go out whole, each reply to its own block.
    QFETCH(int, silent);
    QVERIFY(connectLink());
    const JorvStringArray first{Block("1J000000000000"), Block("2J000000000000"), Block("3J000000000000"),
                                Block("4J000000000000")};
    const JorvStringArray next{Block("1P000000000000"), Block("2P000000000000"), Block("3P000000000000"),
                               Block("4P000000000000")};
    m_sim->silenceSlot(0, silent + 1, 'J');
    QList<Reply> taken;
    const QMetaObject::Connection sequencer = connect(m_link, &VoithLVM6TransCeiver::SignalActuatorReply, this,
            [&](int, int userKey, int completion, const QString &reply) {
        if (userKey == 8)
            taken.append(Reply{completion, reply});
        else if (userKey == 7 && completion == first.size())
            QVERIFY(m_link->SendCommands(8, 0, kTimeout, next));
    });
    QVERIFY(m_link->SendCommands(7, 0, kTimeout, first));
    QTRY_COMPARE(taken.size(), next.size());

    // The first batch: its answered blocks, the silent one, nothing after it.
    const QList<Reply> r = replies();
    QCOMPARE(r.size(), first.size());
    for (int i = 0; i < first.size(); ++i) {
        QCOMPARE(r.at(i).completion, i + 1);
        QCOMPARE(r.at(i).text, i < silent ? Answer(first[i]) : QString());
    }
    // The next batch went out block after block and each reply is its own block's.
    const auto requests = m_sim->requests();
    QCOMPARE(int(requests.size()), silent + 1 + next.size());
    for (int i = 0; i < next.size(); ++i) {
        const auto &request = requests[size_t(silent + 1 + i)];
        QCOMPARE(QString::fromStdString(request.block), next[i]);
        QVERIFY(request.answered);
        QCOMPARE(taken.at(i).completion, i + 1);
        QCOMPARE(taken.at(i).text, Answer(next[i]));
    }
    QVERIFY(!m_link->isBusy());
    QCOMPARE(m_replies->size(), first.size() + next.size());
    disconnect(sequencer);
}

void tst_VoithLVM6Link::busyLinkRefusesBatch()
{
    QVERIFY(connectLink());
    m_sim->setFault(0, Acb6Simulator::Fault::Silent, 1);
    QVERIFY(m_link->SendCommands(7, 0, kTimeout, JorvStringArray{Block("1P000000000000")}));
    QVERIFY(!m_link->SendCommands(7, 10, kTimeout, JorvStringArray{Block("2P000000000000")}));
    QTRY_COMPARE(m_replies->size(), 1);
    QCOMPARE(replies().first().completion, 1);
    QCOMPARE(int(m_sim->requests().size()), 1);
    // An empty batch is taken and sends nothing.
    QVERIFY(m_link->SendCommands(7, 0, kTimeout, JorvStringArray()));
    QVERIFY(!m_link->isBusy());
}

void tst_VoithLVM6Link::delayedReplyWithinTimeout()
{
    QVERIFY(connectLink());
    m_sim->setDelay(0, 50);
    QVERIFY(m_link->SendCommands(7, 0, 60000, JorvStringArray{Block("5G000000000000")}));
    QVERIFY(m_link->isBusy());
    QTRY_COMPARE(m_replies->size(), 1);
    QCOMPARE(replies().first().text, Block("5g000000000000"));
}

void tst_VoithLVM6Link::errorParameter()
{
    QVERIFY(connectLink());
    m_sim->setFault(0, Acb6Simulator::Fault::ErrorParameter, 1, 0, 0xFFF9);
    QVERIFY(m_link->SendCommands(7, 0, kTimeout, JorvStringArray{Block("4W000000000000"), Block("4W000000000000")}));
    QTRY_COMPARE(m_replies->size(), 2);
    QCOMPARE(replies().at(0).text, Block("4w00000000FFF9"));
    QCOMPARE(replies().at(1).text, Block("4w000000000000"));
}

void tst_VoithLVM6Link::wrongKeyGetsNoAnswer()
{
    QVERIFY(connectLink("000102030405060708090a0b0c0d0e0f"));
    QVERIFY(m_link->SendCommands(7, 0, kTimeout, JorvStringArray{Block("1P000000000000")}));
    QTRY_COMPARE(m_replies->size(), 1);
    QVERIFY(replies().first().text.isEmpty());
    QTRY_COMPARE(int(m_sim->requests().size()), 1);
    QVERIFY(!m_sim->requests().front().answered);
}

void tst_VoithLVM6Link::boxGoneDropsBatch()
{
    QVERIFY(connectLink());
    QSignalSpy states(m_link, &VoithLVM6TransCeiver::SignalLinkConnected);
    m_sim->setFault(0, Acb6Simulator::Fault::Silent);
    QVERIFY(m_link->SendCommands(7, 0, 60000, JorvStringArray{Block("1P000000000000"), Block("2P000000000000")}));
    QTRY_COMPARE(int(m_sim->requests().size()), 1);
    m_sim->stop();
    QTRY_VERIFY(!m_link->isConnected());
    QCOMPARE(states.first(), (QList<QVariant>{0, false}));
    QVERIFY(!m_link->isBusy());
    QVERIFY(m_replies->isEmpty());
}

void tst_VoithLVM6Link::instanceLinksThroughLoader_data()
{
    QTest::addColumn<bool>("threaded");
    QTest::newRow("plug-in thread") << false;
    QTest::newRow("own thread") << true;
}

void tst_VoithLVM6Link::instanceLinksThroughLoader()
{
    QFETCH(bool, threaded);
    // 12 zones: two boxes, each on a box of the simulator.
    QVERIFY(m_sim->addBox() == 1);
    const QString name = threaded ? QStringLiteral("LT") : QStringLiteral("LU");
    const QString p = name + QStringLiteral(".VoithLVM6");
    QStringList arguments;
    if (threaded)
        arguments << p + QStringLiteral(".Link.Threaded=true");
    auto loader = loadOnBoxes(name, arguments);
    QVERIFY(loader);
    QTRY_COMPARE(Fixture::list(p + ".Link.Connected"), (QVariantList{true, true}));
    m_sim->stop();
    QTRY_COMPARE(Fixture::list(p + ".Link.Connected"), (QVariantList{false, false}));
    Fixture::unload(loader);
}

void tst_VoithLVM6Link::setpointsReachSimulatedBoxes()
{
    // Without simulation the boxes answer for themselves: the first cycle takes the
    // positions read as the setpoints and writes them, later ones move a zone whose setpoint
    // changed, and the positions read back are the feedback.
    QVERIFY(m_sim->addBox() == 1);
    const QString p = QStringLiteral("LS.VoithLVM6");
    auto loader = loadOnBoxes(QStringLiteral("LS"), {}, {{".Setup.SimulationMode", JorvVArray{false}}});
    QVERIFY(loader);
    QTRY_COMPARE(Fixture::list(p + ".Link.Connected"), (QVariantList{true, true}));
    QCOMPARE(Fixture::value(p + ".Setup.SimulationMode").toBool(), false);
    QVERIFY(positionsRead(p));
    QCOMPARE(Fixture::list(p + ".Set.Position"), QVector<QVariant>(12, 0.0).toList());
    JorvVArray setpoints;
    QVariantList expected;
    for (int i = 0; i < 12; ++i) {
        setpoints.append(10.0 + i * 2.5);
        expected << 10.0 + i * 2.5;
    }
    Fixture::write(p + ".Set.Position", 0, setpoints);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::list(p + ".Act.Position") == expected, 30000);
    // Zone 12 is zone 4 of the second box; the slope is 100 counts per %.
    QCOMPARE(m_sim->value(0, 1, 'P'), 1000);
    QCOMPARE(m_sim->value(1, 4, 'P'), 3750);
    for (const QVariant &status : Fixture::list(p + ".Act.Status"))
        QCOMPARE(status.toInt(), 2);

    // One setpoint changed: that zone alone is sent to its new position.
    m_sim->clearRequests();
    Fixture::write(p + ".Set.Position", 5, 42.0);
    expected[5] = 42.0;
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::list(p + ".Act.Position") == expected, 30000);
    QCOMPARE(m_sim->value(0, 6, 'P'), 4200);
    int moves = 0;
    for (const Acb6Simulator::Request &r : m_sim->requests())
        moves += r.block.size() == 16 && r.block[2] == 'A' ? 1 : 0;
    QCOMPARE(moves, 1);
    Fixture::unload(loader);
}

// Boxes whose actuators stand at their positions when the instance starts and a database
// without set-points (a stored 0 is none): no set-point reaches a zone before its position
// was read, and the first one it gets is that position, never a zero.
void tst_VoithLVM6Link::noSetpointBeforePositionsRead()
{
    QVERIFY(m_sim->addBox() == 1);
    for (int i = 0; i < 12; ++i)
        m_sim->setValue(i / 8, i % 8 + 1, 'P', 0, 2000 + 300 * i);
    const QString p = QStringLiteral("LR.VoithLVM6");
    JorvVArray stored;
    for (int i = 0; i < 12; ++i)
        stored.append(0.0);
    auto loader = loadOnBoxes(QStringLiteral("LR"), {},
                              {{".Setup.SimulationMode", JorvVArray{false}}, {".Set.Position", stored}});
    QVERIFY(loader);
    QVariantList positions;
    for (int i = 0; i < 12; ++i)
        positions << 20.0 + 3.0 * i;
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::list(p + ".Set.Position") == positions, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::list(p + ".Act.Position") == positions, 30000);
    // A whole cycle later, so that its positioning step has run as well.
    const int beat = Fixture::value(p + ".Link.HeartBeat").toInt();
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.HeartBeat").toInt() > beat + 8, 60000);

    QSet<QPair<int, int>> read;
    int setpointBlocks = 0;
    for (const Acb6Simulator::Request &r : m_sim->requests()) {
        const Block16 b = Parts(r.block);
        const QPair<int, int> zone(r.box, b.slot);
        if (b.character == 'P' && b.parameter == 0 && r.answered)
            read.insert(zone);
        if (!CarriesSetpoint(b))
            continue;
        ++setpointBlocks;
        QVERIFY2(read.contains(zone), r.block.c_str());
        QCOMPARE(b.value, 2000 + 300 * (r.box * 8 + b.slot - 1));
    }
    QVERIFY(setpointBlocks >= 12);  // the first cycle writes every zone's position
    for (int i = 0; i < 12; ++i)
        QCOMPARE(m_sim->value(i / 8, i % 8 + 1, 'P'), 2000 + 300 * i);
    Fixture::unload(loader);
}

// The plant restarts, boxes and all: the boxes read 0 at every zone, and the first cycle
// writes each zone the set-point the instance stored as its position, limited to the limits
// in force then; no 0 goes out.
void tst_VoithLVM6Link::storedSetpointsReachRestartedBoxes()
{
    QVERIFY(m_sim->addBox() == 1);
    const QString name = QStringLiteral("LB");
    const QString p = name + QStringLiteral(".VoithLVM6");
    auto loader = loadOnBoxes(name, {}, {{".Setup.SimulationMode", JorvVArray{false}}});
    QVERIFY(loader);
    JorvVArray setpoints;
    for (int i = 0; i < 12; ++i)
        setpoints.append(20.0 + 5.0 * i);
    QVERIFY(positionsRead(p));
    Fixture::write(p + ".Set.Position", 0, setpoints);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->value(1, 4, 'P'), 7500, 30000);
    Fixture::unload(loader);

    // Zones 11 and 12 were stored above the maximum set now.
    QVERIFY(m_fixture->seedTag(p, "voithlvm6", ".Setup.PositionMaximum", JorvVArray{65.0}));
    const quint16 ports[] = {m_sim->port(0), m_sim->port(1)};
    m_sim = std::make_unique<Acb6Simulator>();
    QVERIFY(m_sim->setKey(KeyBytes(kKeyHex)));
    QCOMPARE(m_sim->addBox(ports[0]), 0);
    QCOMPARE(m_sim->addBox(ports[1]), 1);
    jvl::test::LogCapture log;
    loader = jvl::test::LoadLvm6Again(*m_fixture, name);
    QVERIFY(loader);
    QVariantList expected;
    for (int i = 0; i < 12; ++i)
        expected << qMin(20.0 + 5.0 * i, 65.0);
    for (int i = 0; i < 12; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(m_sim->value(i / 8, i % 8 + 1, 'P'), int(expected[i].toDouble() * 100), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::list(p + ".Act.Position") == expected, 30000);
    QCOMPARE(Fixture::list(p + ".Set.Position"), expected);
    QCOMPARE(log.count(QRegularExpression(QStringLiteral("'%1.Set.Position': stored 2 set-point\\(s\\) outside").arg(p))), 1);
    int written = 0;
    for (const Acb6Simulator::Request &r : m_sim->requests()) {
        const Block16 b = Parts(r.block);
        if (!CarriesSetpoint(b))
            continue;
        ++written;
        QCOMPARE(b.value, int(expected[r.box * 8 + b.slot - 1].toDouble() * 100));
    }
    QVERIFY(written >= 12);
    Fixture::unload(loader);
}

// The kit's rule on the wire: each value of one write limited to 10 .. 90 % (the moves carry
// 1000 and 9000 counts), one line for the write.
void tst_VoithLVM6Link::outOfRangeSetpointsAreLimited()
{
    QVERIFY(m_sim->addBox() == 1);
    for (int i = 0; i < 12; ++i)
        m_sim->setValue(i / 8, i % 8 + 1, 'P', 0, 5000);
    const QString p = QStringLiteral("LM.VoithLVM6");
    auto loader = loadOnBoxes(QStringLiteral("LM"), {},
                              {{".Setup.SimulationMode", JorvVArray{false}},
                               {".Setup.PositionMinimum", JorvVArray{10.0}},
                               {".Setup.PositionMaximum", JorvVArray{90.0}}});
    QVERIFY(loader);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(p + ".Set.Position", 11), QVariant(50.0), 30000);

    jvl::test::LogCapture log;
    Fixture::write(p + ".Set.Position", 0, jvl::test::OutOfRangeSetpointValues());
    const QVector<double> limited = jvl::test::LimitedSetpoints(10.0, 90.0);
    for (int z = 0; z < limited.size(); ++z) {
        QTRY_COMPARE_WITH_TIMEOUT(m_sim->value(0, z + 1, 'P'), int(limited[z] * 100), 30000);
        QCOMPARE(Fixture::value(p + ".Set.Position", z), QVariant(limited[z]));
    }
    QCOMPARE(log.count(QRegularExpression(jvl::test::LimitedLinePattern(p + ".Set.Position"))), 1);
    for (const Acb6Simulator::Request &r : m_sim->requests()) {
        const Block16 b = Parts(r.block);
        if (CarriesSetpoint(b))
            QVERIFY2(b.value >= 1000 && b.value <= 9000, r.block.c_str());
    }
    Fixture::unload(loader);
}

void tst_VoithLVM6Link::lateReplyNotTakenForNextBlock_data()
{
    QTest::addColumn<int>("held");
    QTest::newRow("first block") << 0;
    QTest::newRow("middle block") << 1;
    QTest::newRow("last block") << 2;
}

void tst_VoithLVM6Link::lateReplyNotTakenForNextBlock()
{
    // The reply to one block comes just after its time-out, in one read with the reply to the
    // next batch's first block, which is in time: it is dropped, and each block of the next
    // batch takes its own reply.
    QFETCH(int, held);
    QVERIFY(connectLink());
    jvl::test::LogCapture log;
    const JorvStringArray first{Block("1J000000000000"), Block("2J000000000000"), Block("3J000000000000")};
    const JorvStringArray next{Block("1P000000000000"), Block("2P000000000000"), Block("3P000000000000")};
    m_sim->holdSlot(0, held + 1, 'J');
    // The held block waits its whole time-out; the others must come in time on a loaded
    // machine: three seconds of wall time.
    const int timeout = 60000;
    QVERIFY(m_link->SendCommands(7, 0, timeout, first));
    QTRY_COMPARE_WITH_TIMEOUT(m_replies->size(), first.size(), 30000);
    QVERIFY(m_link->SendCommands(7, 10, timeout, next));
    QTRY_COMPARE_WITH_TIMEOUT(m_replies->size(), first.size() + next.size(), 30000);
    const QList<Reply> r = replies();
    for (int i = 0; i < first.size(); ++i)
        QCOMPARE(r.at(i).text, i < held ? Answer(first[i]) : QString());
    for (int i = 0; i < next.size(); ++i) {
        QCOMPARE(r.at(first.size() + i).completion, 11 + i);
        QCOMPARE(r.at(first.size() + i).text, Answer(next[i]));
    }
    QCOMPARE(log.matching(QStringLiteral("reply after its block's time-out dropped at link #1")).size(), 1);
    const auto requests = m_sim->requests();
    QCOMPARE(int(requests.size()), held + 1 + next.size());
    QVERIFY(requests[size_t(held)].held);
}

void tst_VoithLVM6Link::silentActuatorLeavesCycleInStep_data()
{
    // held: the reply comes, but only with the reply to the box's next block, after its
    // block's time-out.
    QTest::addColumn<bool>("held");
    QTest::newRow("silent to one read") << false;
    QTest::newRow("reply held to the next block") << true;
}

void tst_VoithLVM6Link::silentActuatorLeavesCycleInStep()
{
    // One actuator silent to one status read, as a dead one would be for a moment, or late
    // to it: the cycle goes on with every reply matched to its command, the heartbeat goes
    // on counting, and later setpoints still arrive.
    QFETCH(bool, held);
    QVERIFY(m_sim->addBox() == 1);
    const QString p = QStringLiteral("LD.VoithLVM6");
    auto loader = loadOnBoxes(QStringLiteral("LD"), {}, {{".Setup.SimulationMode", JorvVArray{false}}});
    QVERIFY(loader);
    QTRY_COMPARE(Fixture::list(p + ".Link.Connected"), (QVariantList{true, true}));
    const int beat = Fixture::value(p + ".Link.HeartBeat").toInt();
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.HeartBeat").toInt() > beat, 30000);

    jvl::test::LogCapture log;
    m_sim->clearRequests();
    if (held)
        m_sim->holdSlot(0, 3, 'S');
    else
        m_sim->silenceSlot(0, 3, 'S');
    // Two status reads of the box's last zone after the silent one: a cycle went round whole.
    auto lastZoneReads = [this] {
        int reads = 0;
        for (const Acb6Simulator::Request &r : m_sim->requests())
            reads += r.box == 0 && r.block.compare(1, 2, "8S") == 0 ? 1 : 0;
        return reads;
    };
    QTRY_VERIFY_WITH_TIMEOUT(lastZoneReads() >= 2, 60000);
    const auto requests = m_sim->requests();
    size_t silent = requests.size();
    for (size_t i = 0; i < requests.size(); ++i) {
        if (!requests[i].answered || requests[i].held) {
            QCOMPARE(silent, requests.size());  // one block only went unanswered
            silent = i;
        }
    }
    QVERIFY(silent < requests.size());
    QCOMPARE(requests[silent].block.substr(1, 2), std::string("3S"));
    // The box's next batch went out whole, block after block, every one answered.
    std::vector<Acb6Simulator::Request> next;
    for (size_t i = silent + 1; i < requests.size() && next.size() < 8; ++i) {
        if (requests[i].box == 0)
            next.push_back(requests[i]);
    }
    QCOMPARE(int(next.size()), 8);
    for (int slot = 1; slot <= 8; ++slot) {
        const Acb6Simulator::Request &r = next[size_t(slot - 1)];
        QCOMPARE(r.block[1], char('0' + slot));
        QCOMPARE(r.block[2], next.front().block[2]);
        QVERIFY(r.answered);
    }
    QCOMPARE(log.matching(QStringLiteral("not the answer to")), QStringList());
    QCOMPARE(log.matching(QStringLiteral("not from the slot addressed")), QStringList());
    QCOMPARE(log.matching(QStringLiteral("reply after its block's time-out dropped")).size(), held ? 1 : 0);
    const int after = Fixture::value(p + ".Link.HeartBeat").toInt();
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(p + ".Link.HeartBeat").toInt() > after, 30000);

    Fixture::write(p + ".Set.Position", 2, 33.0);
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::list(p + ".Act.Position").value(2).toDouble() == 33.0, 30000);
    QCOMPARE(m_sim->value(0, 3, 'P'), 3300);
    Fixture::unload(loader);
}

// Both boxes keep their connections but answer no block, or no block with a reply the driver
// can take: the heartbeat counts only replies taken, and every reply dropped is logged.
void tst_VoithLVM6Link::heartBeatStopsWhileSilent_data()
{
    using W = jvl::sim::WireFaults;
    // wire: the fault of the boxes' wire (None: the boxes themselves are silent); shown: a
    // line the fault leaves in the log.
    QTest::addColumn<int>("wire");
    QTest::addColumn<QString>("shown");
    QTest::newRow("silent boxes") << int(W::None) << "answered none of";
    // Every reply a minute late, long after each block's time-out; none may be taken for the
    // answer to a later block.
    QTest::newRow("late replies") << int(W::Delay) << "answered none of";
    // A flipped byte garbles the whole decrypted block.
    QTest::newRow("corrupt replies") << int(W::Corrupt) << "dropped: not a framed block";
    // 15 or 8 bytes: no whole block comes.
    QTest::newRow("byte dropped") << int(W::Drop) << "socket receive timeout";
    QTest::newRow("truncated replies") << int(W::Truncate) << "socket receive timeout";
    // Bytes after each reply put the next ones out of step with the blocks.
    QTest::newRow("garbage after replies") << int(W::Garbage) << "dropped: not a framed block";
}

void tst_VoithLVM6Link::heartBeatStopsWhileSilent()
{
    using W = jvl::sim::WireFaults;
    QFETCH(int, wire);
    QFETCH(QString, shown);
    QVERIFY(m_sim->addBox() == 1);
    const QString p = QStringLiteral("LH.VoithLVM6");
    auto loader = loadOnBoxes(QStringLiteral("LH"), {}, {{".Setup.SimulationMode", JorvVArray{false}}});
    QVERIFY(loader);
    QTRY_COMPARE(Fixture::list(p + ".Link.Connected"), (QVariantList{true, true}));
    jvl::test::SilenceCheck check;
    check.heartBeat = p + ".Link.HeartBeat";
    check.pollCycleMs = Fixture::value(p + ".Link.PollCycle").toInt();
    check.linkTimeoutMs = Fixture::value(p + ".Link.Timeout").toInt();
    check.heartBeatPeriodMs = check.pollCycleMs;  // one count per answered cycle
    check.silence = [this, wire](bool on) {
        if (wire != W::None) {
            W::process().set(on ? W::Kind(wire) : W::None, 60000);
            return;
        }
        for (int box = 0; box < 2; ++box)
            m_sim->setFault(box, on ? Acb6Simulator::Fault::Silent : Acb6Simulator::Fault::None);
    };
    const auto statuses = [&p](int status) {
        const QVariantList all = Fixture::list(p + ".Act.Status");
        return !all.isEmpty() && all.count(QVariant(status)) == all.size();
    };
    check.faultShown = [&statuses] { return statuses(9); };
    check.requests = [this] { return int(m_sim->requests().size()); };
    check.recovered = [&statuses] { return statuses(2); };
    jvl::test::LogCapture log;
    const QString failed = jvl::test::CheckSilence(check);
    W::process().clear();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QVERIFY2(log.contains(shown), qPrintable(log.lines().join(QLatin1Char('\n'))));
    // One counted run of each line while the fault lasts: the connection's own lines before
    // it and after it may add one bare line each.
    const QPair<QString, int> bare = log.mostOftenBare(p);
    QVERIFY2(bare.second <= 3, qPrintable(QStringLiteral("%1 times: %2").arg(bare.second).arg(bare.first)));
    Fixture::unload(loader);
}

QTEST_MAIN(tst_VoithLVM6Link)
#include "tst_voithlvm6link.moc"
