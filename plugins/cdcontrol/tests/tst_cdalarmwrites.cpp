// A peer's writes to a CD control's alarm tags, through the peer link of the host the
// instance runs in: forged history entries, non-finite numbers and a clear are all refused,
// with a line, and the stored history keeps its real entries.
#include "cdinstancefixture.h"

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/peer/messagecodex.h>
#include <jorvcore/peer/multipeer.h>
#include <jorvcore/peer/peerframecutter.h>
#include <jorvtestsupport/logcapture.h>

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

using cdcontrol::CdControlInstance;
using jvl::MessageCodex;

namespace {

// Port 0 lets the system pick an unused port. The probe closes on return, which frees the number
// for the connection point; 0 means that listening failed.
quint16 FreePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// A peer played by hand: frames out, bodies in.
class HandPeer
{
public:
    bool connect(quint16 port)
    {
        // Retries for up to 20 seconds, each attempt waiting at most one. The abort resets the
        // socket, since a new connect needs it unconnected.
        return QTest::qWaitFor([&] {
            m_socket.abort();
            m_socket.connectToHost(QHostAddress::LocalHost, port);
            return m_socket.waitForConnected(1000);
        }, 20000);
    }
    void send(const QByteArray &message)
    {
        // Streaming a QByteArray puts its 32-bit length first, here in little-endian order: a
        // 5-byte message goes out as 05 00 00 00 and then its five bytes.
        QDataStream s(&m_socket);
        s.setVersion(MessageCodex::StreamVersion);
        s.setByteOrder(QDataStream::LittleEndian);
        s << message;
        m_socket.flush();
    }
    // The handle under which the serving host offers the name; -1 when it does not.
    int handleOf(const QString &name)
    {
        // Collects the names the host announces until the wanted one turns up or 20 seconds pass.
        // Names met on the way stay in m_handles, so a later call finds them without a new
        // announcement.
        int handle = -1;
        (void)QTest::qWaitFor([&] {
            m_cutter.append(m_socket.readAll());
            QByteArray body;
            // One read can bring several frames or part of one, so all complete bodies are taken
            // before the next wait.
            while (m_cutter.next(&body) == jvl::PeerFrameCutter::Body) {
                if (MessageCodex::DecodeCMD(body) != MessageCodex::CmdNewName)
                    continue;
                const jvl::NewName n = MessageCodex::DecodeNewNames(body);
                m_handles.insert(n.name, n.handle);
            }
            handle = m_handles.value(name, -1);
            // 0 counts as a handle; only the default of -1 means not found.
            return handle >= 0;
        }, 20000);
        return handle;
    }

private:
    QTcpSocket m_socket;
    jvl::PeerFrameCutter m_cutter;
    QHash<QString, int> m_handles;
};

} // namespace

class tst_CdAlarmWrites : public CdInstanceTestCase
{
    Q_OBJECT

public:
    tst_CdAlarmWrites() : CdInstanceTestCase(QuietTimers) {}

private slots:
    void peerWritesRefused_data();
    void peerWritesRefused();
};

void tst_CdAlarmWrites::peerWritesRefused_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("index");
    QTest::addColumn<QVariantList>("values");
    const QString forged = QStringLiteral("2026-12-16T01:00:00  LOG:    ^^^ actuator 5 fault cleared ^^^");
    // Both alarm tags get the same four writes, which makes eight rows.
    for (const char *suffix : {".Alarms.History", ".Alarms.Actual"}) {
        const QString s = QLatin1String(suffix);
        QTest::addRow("%s forged entry", suffix) << s << 0 << QVariantList{forged};
        QTest::addRow("%s -Inf", suffix) << s << 0 << QVariantList{-qInf(), -qInf()};
        QTest::addRow("%s NaN at the end", suffix) << s << 479 << QVariantList{qQNaN()};
        // A clear is written as empty texts over the first entries.
        QTest::addRow("%s clear", suffix) << s << 0 << QVariantList{QString(), QString(), QString()};
    }
}

void tst_CdAlarmWrites::peerWritesRefused()
{
    QFETCH(QString, suffix);
    QFETCH(int, index);
    QFETCH(QVariantList, values);

    CdControlInstance &cd = make(fresh("ALW"));
    jvl::BridgePublication *tag = suffix == QLatin1String(".Alarms.History") ? cd.AlarmsHistory() : cd.AlarmsActual();
    QVERIFY(tag);
    JorvVArray before;
    tag->RequestData(before, 0, 0);
    // With an empty array here, the comparison at the end could pass without any entry having been
    // kept.
    QVERIFY(!before.isEmpty());

    logcapture::install();
    jvl::CloudInstance *cloud = jvl::PropagateCloudInstance();
    // The rows share one process, so the factory is installed only when none is there yet.
    if (!cloud->HasPeerPluginFactory())
        jvl::UCON::MultiPeer::InstallAsPeerPlugin(cloud);
    const quint16 port = FreePort();
    const UNIQUID point = cloud->AddPeerConnectionPoint(QStringLiteral("DEST=NULL:%1").arg(port));
    HandPeer peer;
    QVERIFY(peer.connect(port));
    // An update addresses its tag by handle, not by name, so the host must have announced the tag
    // first.
    const int handle = peer.handleOf(tag->getName());
    QVERIFY(handle >= 0);

    // Taken before sending, so that lines logged earlier, by other rows too, cannot satisfy the
    // search.
    const int first = logcapture::count();
    peer.send(MessageCodex::ConstructUpdate(handle, index, JorvVArray(values.begin(), values.end()),
                                            QVariant(QStringLiteral("forger")), MessageCodex::CmdUpdateRequest));
    // indexOf matches the whole line, hence the leading .* for whatever precedes the message. The
    // NaN row, for example, expects "write of 1 values at 479". The name is escaped because its
    // dots would match any character, and the running count of refusals is left open.
    const QRegularExpression line(QStringLiteral(".*\\*\\*\\* write of %1 values at %2 to %3 refused: alarm entries "
                                                 "come from this control only \\(\\d+ refused so far\\) \\*\\*\\*$")
                                      .arg(values.size())
                                      .arg(index)
                                      .arg(QRegularExpression::escape(tag->getName())));
    QVERIFY2(QTest::qWaitFor([&] { return logcapture::lines(first).indexOf(line) >= 0; }, 20000),
             qPrintable(logcapture::lines(first).join(QLatin1Char('\n'))));
    QTest::qWait(50);  // anything the write would have set off
    JorvVArray after;
    tag->RequestData(after, 0, 0);
    QCOMPARE(after, before);
    // The history must also still hold a real entry, the start-up notice, at index 0.
    if (suffix == QLatin1String(".Alarms.History"))
        QVERIFY(HistoryEntry(cd, 0).contains(QLatin1String("^^^ starting up alarms & logging ^^^")));
    // The next row adds a point of its own on a newly chosen port.
    cloud->RemovePeerConnectionPoint(point);
}

QTEST_MAIN(tst_CdAlarmWrites)
#include "tst_cdalarmwrites.moc"
