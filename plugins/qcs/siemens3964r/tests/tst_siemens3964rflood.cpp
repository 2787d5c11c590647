// The TCP form under a partner that floods the line: every corrupt telegram queues a NAK,
// the queue of control characters stays bounded (a log line says what was dropped), and the
// next STX starts afresh: the job after it runs as usual; the block check lines are counted,
// not one per telegram. Pacing is slowed by the time scale
// so that the queue fills before it drains.
#include "siemens3964rinstance.h"

#include <qcs3964simulator.h>

#include <jorvtestsupport/actuatortestfixture.h>

#include <QtTest/QtTest>

#include <memory>

using jvl::Qcs3964Simulator;
using jvl::Siemens3964RInstance;
using jvl::test::ActuatorTestFixture;
using Fixture = ActuatorTestFixture;

class tst_Siemens3964RFlood : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tcpReplyQueueIsBounded();

private:
    std::unique_ptr<Fixture> m_fixture;
};

void tst_Siemens3964RFlood::initTestCase()
{
    logcapture::install();
    m_fixture = std::make_unique<Fixture>(QStringLiteral(JORV_TEST_PLUGIN_DIR));
    QVERIFY(m_fixture->isValid());
}

void tst_Siemens3964RFlood::tcpReplyQueueIsBounded()
{
    Qcs3964Simulator qcs;
    QVERIFY(qcs.listen(0));
    const int first = logcapture::count();
    auto loaded = m_fixture->load(QStringLiteral("FL"), "jorv3z5-3964I",
                                  {QStringLiteral("FL.Link.Settings=127.0.0.1:%1").arg(qcs.port())});
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value("FL.Link.Connected").toBool(), 60000);

    // Each piece is a complete telegram with a wrong BCC, read on its own.
    const int pieces = 3 * Siemens3964RInstance::kMaxQueuedReplies;
    for (int i = 0; i < pieces; ++i) {
        qcs.sendRaw({0x10, 0x03, 0x00});
        QThread::msleep(4);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!logcapture::lines(first).filter(QStringLiteral("reply queue full")).isEmpty(), 30000);
    // Every NAK is counted, the dropped ones too.
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::value("FL.Link.ErrorCounter", 0).toUInt()
                                 > uint(Siemens3964RInstance::kMaxQueuedReplies),
                             30000);

    // The corrupt telegrams give a handful of lines that count them: the 1st and the 10th.
    const QStringList bcc = logcapture::lines(first).filter(QStringLiteral("### block check difference"));
    QVERIFY2(bcc.size() == 2, qPrintable(bcc.join(QLatin1Char('\n'))));
    QVERIFY(bcc.first().endsWith(QLatin1String("(1 so far)")));
    QVERIFY(bcc.last().endsWith(QLatin1String("(10 so far)")));

    // The next STX drops what is queued and is answered with its DLE.
    qcs.sendRaw({0x02});
    QTRY_VERIFY_WITH_TIMEOUT(!qcs.received().empty() && qcs.received().back() == 0x10, 30000);
    const std::vector<uint8_t> line = qcs.received();
    QVERIFY(std::count(line.begin(), line.end(), uint8_t(0x15)) <= Siemens3964RInstance::kMaxQueuedReplies);

    const Qcs3964Simulator::Request r = qcs.sendJob(12, 1, {100}, 60000);
    QCOMPARE(r.outcome, Qcs3964Simulator::Outcome::Reaction);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(r.line.data()), int(r.line.size())).toHex(),
             QByteArray("10100200000000100313"));
    Fixture::unload(loaded);
}

QTEST_MAIN(tst_Siemens3964RFlood)
#include "tst_siemens3964rflood.moc"
