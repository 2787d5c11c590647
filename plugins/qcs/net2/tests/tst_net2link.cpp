// A Net2 instance through the real loader against the Net2 simulator on loopback: the
// registration of the default items, item values reaching their tags, writes with their
// 8-bit wire form and the write queue, a write refused whole, what reaches the server of
// values that do or do not fit their item's type, and ports that are none.
#include <net2frame.h>
#include <net2simulator.h>
#include <wirefaults.h>

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/wirefieldcases.h>

#include <QtCore/QtEndian>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <limits>
#include <memory>

using jvl::Net2Simulator;
using jvl::test::ActuatorTestFixture;
using jvl::test::LoadedPlugin;
using Fixture = ActuatorTestFixture;
using namespace jvl::net2;

namespace {

const char kPlugin[] = "jorv3d2edid";
const int kQueuedWrites = 256;  // the writes the link keeps while it waits for an answer

qint32 IntAt(const QByteArray &bytes, int pos)
{
    return qFromLittleEndian<qint32>(bytes.constData() + pos);
}

int CountOf(const Net2Simulator &sim, qint32 kind)
{
    int n = 0;
    for (const QByteArray &payload : sim.received())
        n += payload.size() >= 4 && IntAt(payload, 0) == kind;
    return n;
}

} // namespace

class tst_Net2Link : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void registersDefaultItems();
    void valuesReachTheTag();
    void writesAndQueue();
    void captureRows();
    void repeatedItemsAreReadAgain();
    void nonFiniteAndShortAnswers();
    void unansweredRequestDropsTheLink_data();
    void unansweredRequestDropsTheLink();
    void aliveCounterStandsUnderWireFaults_data();
    void aliveCounterStandsUnderWireFaults();
    void integerWritesOnTheWire_data();
    void integerWritesOnTheWire();
    void floatWritesOnTheWire_data();
    void floatWritesOnTheWire();
    void portThatIsNone_data();
    void portThatIsNone();
    void captureRowBeyond32Bits();
    void droppedWriteNotInForce();

private:
    bool load(const QString &name);
    // Loads, sets item 12001.0 to four zeros of the type and waits until the link has read
    // them (the item is then valid, so writes go out).
    bool loadItem(const QString &name, quint8 type);
    // Writes one value at index 1, then a marker 7 at index 3 that fits every type; true once
    // the marker reached the server. *writes: the write messages it received meanwhile.
    bool writeAndMark(const QString &name, const QVariant &written, int *writes);

    std::unique_ptr<Fixture> m_fixture;
    std::unique_ptr<Net2Simulator> m_sim;
    LoadedPlugin m_loaded;
};

void tst_Net2Link::initTestCase()
{
    m_fixture = std::make_unique<Fixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_Net2Link::cleanup()
{
    Fixture::unload(m_loaded);
    m_sim.reset();
}

bool tst_Net2Link::load(const QString &name)
{
    m_sim = std::make_unique<Net2Simulator>();
    if (!m_sim->listen())
        return false;
    m_loaded = m_fixture->load(name, kPlugin,
                               {QStringLiteral("%1.D2Edid.HostIP=127.0.0.1").arg(name),
                                QStringLiteral("%1.D2Edid.HostServicePort=%2").arg(name).arg(m_sim->port()),
                                QStringLiteral("%1.D2Edid.PollTime=1").arg(name)});
    return QTest::qWaitFor([&] { return Fixture::value(name + ".D2Edid.Connected").toBool(); }, 20000);
}

void tst_Net2Link::registersDefaultItems()
{
    QVERIFY(load(QStringLiteral("NR")));
    QVERIFY(QTest::qWaitFor([&] { return !m_sim->received().isEmpty(); }, 10000));
    QByteArray expected = QByteArray::fromHex("64000000" "00000000" "03000000");
    for (const qint32 id : {12001, 10001, 12102}) {
        Descriptor d;
        d.id = id;
        expected += d.raw();
    }
    QCOMPARE(m_sim->received().first().toHex(), expected.toHex());
    QCOMPARE(Fixture::values("NR.D2Edid.12001.0").size(), 500);
    QVERIFY(Fixture::published("NR.D2Edid.10001.0"));
    QVERIFY(Fixture::published("NR.D2Edid.12102.0"));
}

void tst_Net2Link::valuesReachTheTag()
{
    QVERIFY(load(QStringLiteral("NV")));
    QVector<QVariant> values;
    for (int i = 0; i < 600; ++i)
        values.append(i % 7);
    values[0] = 0xFF;
    m_sim->setItem(12001, 0, Int8, values);
    // 600 values for a tag of 500: the first 500 arrive.
    QVERIFY(QTest::qWaitFor([] { return Fixture::value("NV.D2Edid.12001.0", 0).toInt() == 255; }, 20000));
    QCOMPARE(Fixture::values("NV.D2Edid.12001.0").size(), 500);
    QCOMPARE(Fixture::value("NV.D2Edid.12001.0", 499).toInt(), 499 % 7);
}

void tst_Net2Link::writesAndQueue()
{
    QVERIFY(load(QStringLiteral("NW")));
    m_sim->setItem(12001, 0, Int8, QVector<QVariant>{0, 0, 0, 1});
    m_sim->setItem(10001, 0, Int32, QVector<QVariant>{0, 0, 0, 1});
    // Valid descriptors arrive with the first poll; the second poll goes out once the item
    // answers are taken (writes to an item not yet valid are not sent). The first poll may
    // come before the items exist on the server: the values in the tags tell when the link
    // has taken valid answers of both.
    QVERIFY(QTest::qWaitFor([this] { return CountOf(*m_sim, kItemRead) >= 2 && CountOf(*m_sim, m_sim->session()) >= 2; },
                            20000));
    QVERIFY(QTest::qWaitFor([] {
        return Fixture::value("NW.D2Edid.12001.0", 3).toInt() == 1 && Fixture::value("NW.D2Edid.10001.0", 3).toInt() == 1;
    }, 20000));
    // A value that does not convert refuses its whole write; the next one goes out.
    Fixture::write(QStringLiteral("NW.D2Edid.10001.0"), 0, JorvVArray{7, QStringLiteral("x")});
    Fixture::write(QStringLiteral("NW.D2Edid.12001.0"), 1, JorvVArray{0xAB});
    Fixture::write(QStringLiteral("NW.D2Edid.10001.0"), 2, JorvVArray{-5, 6});
    QVERIFY(QTest::qWaitFor([this] { return m_sim->item(10001, 0).values.value(3).toInt() == 6; }, 20000));
    QCOMPARE(m_sim->item(12001, 0).values.at(1).toInt(), 0xAB);
    QCOMPARE(m_sim->item(10001, 0).values.at(0).toInt(), 0);
    QCOMPARE(m_sim->item(10001, 0).values.at(2).toInt(), -5);
    QCOMPARE(CountOf(*m_sim, kWrite), 2);
    for (const QByteArray &payload : m_sim->received()) {
        if (IntAt(payload, 0) == kWrite && IntAt(payload, 12) == 12001)
            QCOMPARE(payload.mid(12 + kDescriptorSize).toHex(), QByteArray("ab"));
    }
}

void tst_Net2Link::captureRows()
{
    QVERIFY(load(QStringLiteral("NC")));
    // A duplicate row has no item; a row with -1 ends the list, complete rows after it too.
    JorvVArray rows{7, 1, 4, 7, 1, 9, 8, 2, 3, 9, -1, 5, 10, 0, 2};
    Fixture::write(QStringLiteral("NC.D2Edid.CaptureInfo"), 0, rows);
    QVERIFY(QTest::qWaitFor([] { return Fixture::published("NC.D2Edid.8.2"); }, 20000));
    QCOMPARE(Fixture::values("NC.D2Edid.7.1").size(), 4);
    QVERIFY(!Fixture::published("NC.D2Edid.10.0"));
    QVERIFY(!Fixture::published("NC.D2Edid.12001.0"));
    // The link registers the new items anew.
    QVERIFY(QTest::qWaitFor([this] { return CountOf(*m_sim, kRegistration) >= 2; }, 20000));
    const QByteArray last = [this] {
        const QVector<QByteArray> received = m_sim->received();
        for (int i = received.size() - 1;; --i)
            if (IntAt(received.at(i), 0) == kRegistration)
                return received.at(i);
    }();
    QCOMPARE(IntAt(last, 8), 2);
}

void tst_Net2Link::repeatedItemsAreReadAgain()
{
    QVERIFY(load(QStringLiteral("NP")));
    m_sim->setItem(12001, 0, Int8, QVector<QVariant>{0, 40, 40, 0});
    QVERIFY(QTest::qWaitFor([this] { return CountOf(*m_sim, kItemRead) >= 1; }, 20000));
    // Items set once are read again at every repeat, and no more once it stops.
    const int once = CountOf(*m_sim, kItemRead);
    m_sim->repeatItems(100);
    QVERIFY(QTest::qWaitFor([&] { return CountOf(*m_sim, kItemRead) >= once + 3; }, 20000));
    QCOMPARE(Fixture::value("NP.D2Edid.12001.0", 1).toInt(), 40);
    m_sim->repeatItems(0);
    const int stamp = m_sim->item(12001, 0).descriptor.stamp;
    QTest::qWait(300);
    QCOMPARE(m_sim->item(12001, 0).descriptor.stamp, stamp);

    // With noise the values move around those set, the zeros stay.
    m_sim->repeatItems(100, 5.0);
    QVERIFY(QTest::qWaitFor([] { return Fixture::value("NP.D2Edid.12001.0", 1).toInt() != 40; }, 20000));
    const QVector<QVariant> values = m_sim->item(12001, 0).values;
    QCOMPARE(values.at(0).toDouble(), 0.0);
    QCOMPARE(values.at(3).toDouble(), 0.0);
    QVERIFY2(qAbs(values.at(1).toDouble() - 40.0) <= 5.0, qPrintable(values.at(1).toString()));
}

void tst_Net2Link::aliveCounterStandsUnderWireFaults_data()
{
    // line: how the link shows the fault. A flipped byte lands in the counter's answer's PATH
    // (an answer for no item asked); a byte less or half an answer leaves the stream without
    // its next length; bytes of no message after an answer are read as a length.
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QString>("line");
    QTest::newRow("corrupt") << QByteArray("corrupt") << QStringLiteral("while 12102.0 was asked, dropped");
    QTest::newRow("drop") << QByteArray("drop") << QStringLiteral("link closed");
    QTest::newRow("truncate") << QByteArray("truncate") << QStringLiteral("link closed");
    QTest::newRow("garbage") << QByteArray("garbage") << QStringLiteral("message length out of range, link closed");
}

// The QCS's counter item is the scanner link's heartbeat where a CD control follows it: no
// answer that a wire fault damaged moves it, and it counts again once the fault is off.
void tst_Net2Link::aliveCounterStandsUnderWireFaults()
{
    QFETCH(QByteArray, fault);
    QFETCH(QString, line);
    QVERIFY(load(QStringLiteral("NA")));
    const QString counter = QStringLiteral("NA.D2Edid.12102.0");
    m_sim->countRepeats(12102, 0);
    m_sim->repeatItems(100);
    const auto counts = [&](int times) {
        QVariant last = Fixture::value(counter);
        return QTest::qWaitFor([&] {
            const QVariant now = Fixture::value(counter);
            if (now != last) {
                last = now;
                --times;
            }
            return times <= 0;
        }, 20000);
    };
    QVERIFY(counts(2));

    jvl::test::LogCapture log;
    QVERIFY(jvl::sim::WireFaults::process().command(fault.toStdString()).rfind("ok ", 0) == 0);
    QVERIFY2(QTest::qWaitFor([&] { return log.contains(line); }, 20000), qPrintable(line));
    const QVariant stood = Fixture::value(counter);
    // Three repeats later (the counter counts them in tens) it still stands.
    const int served = m_sim->item(12102, 0).values.value(0).toInt();
    QVERIFY(QTest::qWaitFor([&] { return m_sim->item(12102, 0).values.value(0).toInt() >= served + 30; }, 20000));
    QCOMPARE(Fixture::value(counter), stood);

    jvl::sim::WireFaults::process().clear();
    QVERIFY(counts(2));
}

bool tst_Net2Link::loadItem(const QString &name, quint8 type)
{
    if (!load(name))
        return false;
    m_sim->setItem(12001, 0, type, QVector<QVariant>{0, 0, 0, 0});
    return QTest::qWaitFor([&] { return Fixture::values(name + ".D2Edid.12001.0").size() == 4; }, 20000);
}

bool tst_Net2Link::writeAndMark(const QString &name, const QVariant &written, int *writes)
{
    const int before = CountOf(*m_sim, kWrite);
    Fixture::write(name + ".D2Edid.12001.0", 1, JorvVArray{written});
    Fixture::write(name + ".D2Edid.12001.0", 3, JorvVArray{7});
    const bool marked = QTest::qWaitFor([&] { return m_sim->item(12001, 0).values.value(3).toDouble() == 7.0; }, 20000);
    *writes = CountOf(*m_sim, kWrite) - before;
    return marked;
}

void tst_Net2Link::integerWritesOnTheWire_data()
{
    using jvl::elements::WireField;
    QTest::addColumn<int>("type");
    jvl::test::AddWireFieldColumns();
    // 8 and 16 bits as a read gives them back (unsigned), 32 bits signed.
    const QVector<QPair<int, WireField>> types{
        {Int8, WireField::Unsigned(8)}, {Int16, WireField::Unsigned(16)}, {Int32, WireField::Signed(32)}};
    for (const auto &type : types)
        for (const jvl::test::WireFieldCase &c : jvl::test::WireFieldCases(type.second))
            QTest::newRow(QByteArray("type " + QByteArray::number(type.first) + ": " + c.name).constData())
                << type.first << c.written << c.sent << c.onWire;
}

// What reaches the server of a write: the value whole, or nothing of that write with one
// line, the tag showing the value in force again.
void tst_Net2Link::integerWritesOnTheWire()
{
    QFETCH(int, type);
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    const QString name = QStringLiteral("NI");
    QVERIFY(loadItem(name, quint8(type)));
    jvl::test::LogCapture log;
    int writes = 0;
    QVERIFY(writeAndMark(name, written, &writes));
    QCOMPARE(writes, sent ? 2 : 1);
    QCOMPARE(m_sim->item(12001, 0).values.value(1).toLongLong(), sent ? onWire : 0);
    QTRY_COMPARE(Fixture::value(name + ".D2Edid.12001.0", 1).toString(), QString::number(sent ? onWire : 0));
    QCOMPARE(log.matching(jvl::test::UnfitLine()).size(), sent ? 0 : 1);
}

void tst_Net2Link::floatWritesOnTheWire_data()
{
    const double largest = std::numeric_limits<float>::max();
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<double>("onWire");
    QTest::newRow("float: largest that fits") << int(Float32) << QVariant(largest) << true << largest;
    QTest::newRow("float: least that fits") << int(Float32) << QVariant(-largest) << true << -largest;
    QTest::newRow("float: a fraction") << int(Float32) << QVariant(1.5) << true << 1.5;
    QTest::newRow("float: beyond a float") << int(Float32) << QVariant(3.5e38) << false << 0.0;
    QTest::newRow("float: 1e300") << int(Float32) << QVariant(1e300) << false << 0.0;
    QTest::newRow("float: NaN") << int(Float32) << QVariant(qQNaN()) << false << 0.0;
    QTest::newRow("float: -infinity") << int(Float32) << QVariant(-qInf()) << false << 0.0;
    QTest::newRow("float: text, no number") << int(Float32) << QVariant(QStringLiteral("none")) << false << 0.0;
    QTest::newRow("double: 1e300") << int(Float64) << QVariant(1e300) << true << 1e300;
    QTest::newRow("double: NaN") << int(Float64) << QVariant(qQNaN()) << false << 0.0;
    QTest::newRow("double: infinity") << int(Float64) << QVariant(qInf()) << false << 0.0;
    QTest::newRow("double: text, no number") << int(Float64) << QVariant(QStringLiteral("none")) << false << 0.0;
}

void tst_Net2Link::floatWritesOnTheWire()
{
    QFETCH(int, type);
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(double, onWire);
    const QString name = QStringLiteral("NG");
    QVERIFY(loadItem(name, quint8(type)));
    jvl::test::LogCapture log;
    int writes = 0;
    QVERIFY(writeAndMark(name, written, &writes));
    QCOMPARE(writes, sent ? 2 : 1);
    QCOMPARE(m_sim->item(12001, 0).values.value(1).toDouble(), sent ? onWire : 0.0);
    QTRY_COMPARE(Fixture::value(name + ".D2Edid.12001.0", 1).toDouble(), sent ? onWire : 0.0);
    QCOMPARE(log.matching(jvl::test::UnfitLine()).size(), sent ? 0 : 1);
}

void tst_Net2Link::portThatIsNone_data()
{
    QTest::addColumn<QString>("port");
    QTest::newRow("beyond 16 bits") << QStringLiteral("65560");
    QTest::newRow("negative") << QStringLiteral("-1");
    QTest::newRow("a fraction") << QStringLiteral("24.5");
    QTest::newRow("no number") << QStringLiteral("none");
}

// A port argument that is none connects nowhere (never to its low 16 bits, nor to the port
// stored before), with a line; a port written that is none is refused and the link stays.
void tst_Net2Link::portThatIsNone()
{
    QFETCH(QString, port);
    QTcpServer wrapped;
    // 65560 cut to 16 bits would be 24, the default port: a server there must see nobody.
    const bool listening = wrapped.listen(QHostAddress::LocalHost, 24);
    jvl::test::LogCapture log;
    const QString name = QStringLiteral("NX");
    m_loaded = m_fixture->load(name, kPlugin,
                               {QStringLiteral("%1.D2Edid.HostIP=127.0.0.1").arg(name),
                                QStringLiteral("%1.D2Edid.HostServicePort=%2").arg(name, port),
                                QStringLiteral("%1.D2Edid.PollTime=1").arg(name)});
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("<%1> does not fit a TCP port").arg(port)), 20000);
    QTest::qWait(1000);
    if (listening)
        QVERIFY(!wrapped.hasPendingConnections());
    QVERIFY(!Fixture::value(name + ".D2Edid.Connected").toBool());

    // A good port connects; a port written that is none afterwards changes nothing.
    m_sim = std::make_unique<Net2Simulator>();
    QVERIFY(m_sim->listen());
    Fixture::write(name + ".D2Edid.HostServicePort", 0, QVariant(int(m_sim->port())));
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value(name + ".D2Edid.Connected").toBool(), 20000);
    Fixture::write(name + ".D2Edid.HostServicePort", 0, QVariant(70000));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("<70000> does not fit a TCP port")), 20000);
    QTRY_COMPARE(Fixture::value(name + ".D2Edid.HostServicePort").toInt(), int(m_sim->port()));
    QVERIFY(Fixture::value(name + ".D2Edid.Connected").toBool());
}

// An ID that no int32 holds ends the capture rows with a line: it never becomes the item of
// its low 32 bits (4294967297 would register as ID 1).
void tst_Net2Link::captureRowBeyond32Bits()
{
    QVERIFY(load(QStringLiteral("NB")));
    jvl::test::LogCapture log;
    Fixture::write(QStringLiteral("NB.D2Edid.CaptureInfo"), 0,
                   JorvVArray{7, 1, 4, qint64(4294967297LL), 0, 2, 8, 2, 3, -1, -1, -1});
    QVERIFY(QTest::qWaitFor([] { return Fixture::published("NB.D2Edid.7.1"); }, 20000));
    QTRY_VERIFY(log.contains(QStringLiteral("NB.D2Edid.CaptureInfo [3] <4294967297> does not fit")));
    QVERIFY(!Fixture::published("NB.D2Edid.1.0"));
    QVERIFY(!Fixture::published("NB.D2Edid.8.2"));
    QVERIFY(QTest::qWaitFor([this] { return CountOf(*m_sim, kRegistration) >= 2; }, 20000));
    const QByteArray last = [this] {
        const QVector<QByteArray> received = m_sim->received();
        for (int i = received.size() - 1;; --i)
            if (IntAt(received.at(i), 0) == kRegistration)
                return received.at(i);
    }();
    QCOMPARE(IntAt(last, 8), 1);
}

// A write the full queue drops is not in force: the tag shows the value read again at once,
// and a refused write after it shows that value too, not the dropped one.
void tst_Net2Link::droppedWriteNotInForce()
{
    const QString name = QStringLiteral("NQ");
    const QString tag = name + QStringLiteral(".D2Edid.12001.0");
    const QString dropped = QStringLiteral("write queue full (%1), write to %2 dropped").arg(kQueuedWrites).arg(tag);
    QVERIFY(loadItem(name, Int8));
    jvl::test::LogCapture log;
    // Unanswered, the link's requests and writes never finish: the queue fills and stays full.
    QVERIFY(jvl::sim::WireFaults::process().command("silence").rfind("ok ", 0) == 0);
    struct FaultsOff
    {
        ~FaultsOff() { jvl::sim::WireFaults::process().clear(); }
    } faultsOff;
    for (int i = 0; i < kQueuedWrites + 2; ++i)
        Fixture::write(tag, 0, JorvVArray{1});
    // Writes are handled in order: once this refusal is logged, the queue is full.
    Fixture::write(tag, 2, JorvVArray{QStringLiteral("x")});
    QTRY_COMPARE_WITH_TIMEOUT(log.matching(jvl::test::UnfitLine()).size(), 1, 20000);
    QVERIFY(log.contains(dropped));

    jvl::test::LogCapture drop;
    Fixture::write(tag, 1, JorvVArray{9});
    QTRY_VERIFY_WITH_TIMEOUT(drop.contains(dropped), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(tag, 1).toInt(), 0, 5000);
    QCOMPARE(Fixture::value(tag, 0).toInt(), 1);

    Fixture::write(tag, 2, JorvVArray{QStringLiteral("x")});
    QTRY_COMPARE_WITH_TIMEOUT(log.matching(jvl::test::UnfitLine()).size(), 2, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::value(tag, 1).toInt(), 0, 20000);
    QCOMPARE(Fixture::value(tag, 0).toInt(), 1);
}

QTEST_GUILESS_MAIN(tst_Net2Link)
#include "tst_net2link.moc"

void tst_Net2Link::unansweredRequestDropsTheLink_data()
{
    QTest::addColumn<QByteArray>("answer");  // to the registration
    QTest::addColumn<QString>("line");
    QTest::newRow("silence") << QByteArray()
                             << QStringLiteral("no whole answer to the registration within 10000 ms (0 bytes of it came)");
    QTest::newRow("two bytes") << QByteArray::fromHex("02000000" "0102")
                               << QStringLiteral("no whole answer to the registration within 10000 ms (0 bytes of it came)");
    QTest::newRow("head of 1 MiB") << QByteArray::fromHex("00001000") + QByteArray(1000, 'x')
                                   << QStringLiteral("no whole answer to the registration within 10000 ms (1004 bytes of it "
                                                     "came)");
}

// A QCS that takes the connection and then answers nothing whole: the link goes down with
// a line, and the next tick connects again.
void tst_Net2Link::unansweredRequestDropsTheLink()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, line);
    QTcpServer qcs;
    QVERIFY(qcs.listen(QHostAddress::LocalHost, 0));
    jvl::test::LogCapture log;
    const QString name = QStringLiteral("NH");
    m_loaded = m_fixture->load(name, kPlugin,
                               {QStringLiteral("%1.D2Edid.HostIP=127.0.0.1").arg(name),
                                QStringLiteral("%1.D2Edid.HostServicePort=%2").arg(name).arg(qcs.serverPort()),
                                QStringLiteral("%1.D2Edid.PollTime=1").arg(name)});
    QVERIFY(qcs.waitForNewConnection(20000));
    std::unique_ptr<QTcpSocket> link(qcs.nextPendingConnection());
    QVERIFY(QTest::qWaitFor([&] { return link->bytesAvailable() > 0; }, 20000));
    QVERIFY(Fixture::value(name + ".D2Edid.Connected").toBool());
    link->write(answer);
    link->flush();
    QVERIFY(QTest::qWaitFor([&] { return log.contains(line); }, 20000));
    // Connected again at the next tick; with the QCS gone the link stays down.
    QVERIFY(QTest::qWaitFor([&] { return qcs.hasPendingConnections(); }, 20000));
    qcs.close();
    link.reset();
    QVERIFY(QTest::qWaitFor([&] { return !Fixture::value(name + ".D2Edid.Connected").toBool(); }, 20000));
}

// NaN and infinities from the QCS are refused at the link (the values in force stay, one
// line says how many); an answer shorter than the tag shortens it, a longer one fills it
// again up to the capture row's count.
void tst_Net2Link::nonFiniteAndShortAnswers()
{
    QVERIFY(load(QStringLiteral("NF")));
    const QString tag = QStringLiteral("NF.D2Edid.12001.0");
    QVector<QVariant> whole;
    for (int i = 0; i < 600; ++i)
        whole.append(double(i % 5));
    m_sim->setItem(12001, 0, Float64, whole);
    QVERIFY(QTest::qWaitFor([&] { return Fixture::value(tag, 499).toDouble() == 499 % 5; }, 20000));
    jvl::test::LogCapture log;
    m_sim->setItem(12001, 0, Float64, {1.5, qQNaN(), qInf(), -qInf(), 1e308});
    QVERIFY(QTest::qWaitFor([&] { return Fixture::values(tag).size() == 5; }, 20000));
    QCOMPARE(Fixture::value(tag, 0).toDouble(), 1.5);
    QCOMPARE(Fixture::value(tag, 1).toDouble(), 1.0);
    QCOMPARE(Fixture::value(tag, 2).toDouble(), 2.0);
    QCOMPARE(Fixture::value(tag, 3).toDouble(), 3.0);
    QCOMPARE(Fixture::value(tag, 4).toDouble(), 1e308);
    QVERIFY2(log.contains(QStringLiteral("*** 3 non-finite values of item 12001.0 refused, the values in force kept (3 "
                                         "values in 1 answers so far)")),
             qPrintable(log.lines().join(QLatin1Char('\n'))));
    m_sim->setItem(12001, 0, Float64, whole);
    QVERIFY(QTest::qWaitFor([&] { return Fixture::values(tag).size() == 500; }, 20000));
    QCOMPARE(Fixture::value(tag, 2).toDouble(), 2.0);
}
