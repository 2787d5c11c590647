// A Net2 instance through the real loader against the Net2 simulator on loopback: the
// registration of the default items, item values reaching their tags, writes with their
// 8-bit wire form and the write queue, and a write refused whole.
#include <net2frame.h>
#include <net2simulator.h>
#include <wirefaults.h>

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>

#include <QtCore/QtEndian>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <memory>

using jvl::Net2Simulator;
using jvl::test::ActuatorTestFixture;
using jvl::test::LoadedPlugin;
using Fixture = ActuatorTestFixture;
using namespace jvl::net2;

namespace {

const char kPlugin[] = "jorv3d2edid";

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

private:
    bool load(const QString &name);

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
    Fixture::write(QStringLiteral("NW.D2Edid.12001.0"), 1, JorvVArray{300});
    Fixture::write(QStringLiteral("NW.D2Edid.10001.0"), 2, JorvVArray{-5, 6});
    QVERIFY(QTest::qWaitFor([this] { return m_sim->item(10001, 0).values.value(3).toInt() == 6; }, 20000));
    QCOMPARE(m_sim->item(12001, 0).values.at(1).toInt(), 0x2C);
    QCOMPARE(m_sim->item(10001, 0).values.at(0).toInt(), 0);
    QCOMPARE(m_sim->item(10001, 0).values.at(2).toInt(), -5);
    QCOMPARE(CountOf(*m_sim, kWrite), 2);
    for (const QByteArray &payload : m_sim->received()) {
        if (IntAt(payload, 0) == kWrite && IntAt(payload, 12) == 12001)
            QCOMPARE(payload.mid(12 + kDescriptorSize).toHex(), QByteArray("2c"));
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
    const QByteArray &last = [this]() -> const QByteArray & {
        for (int i = m_sim->received().size() - 1;; --i)
            if (IntAt(m_sim->received().at(i), 0) == kRegistration)
                return m_sim->received().at(i);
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
