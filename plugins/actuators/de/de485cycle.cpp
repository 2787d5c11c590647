// The actuator cycle of a DE instance: the poll tick, batches spread over the links, the
// counting of their replies, the heartbeat and the reaction to links that come and go.
#include "de485instance.h"

#include "de485link.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>

namespace jvl {
namespace de485 {

namespace {

constexpr int kReceiveTimeout = 1000;  // ms a request waits for its reply
constexpr int kPollMinimum = 500;
constexpr int kPollMaximum = 60000;
constexpr int kZoneFailed = 2;

} // namespace

JorvStringArray DE485TcpIpInstance::RequestsForLink(int linkIndex, int linkCount, const JorvStringArray &requests)
{
    JorvStringArray share;
    for (const QString &request : requests) {
        if (request.isEmpty())
            continue;
        const int arrow = request.indexOf(QLatin1Char('>'));
        bool ok = false;
        int link = arrow < 0 ? 0 : request.left(arrow).trimmed().toInt(&ok);
        if (!ok)
            continue;
        link = qMin(link, linkCount);
        if (link == linkIndex + 1)
            share.append(request.mid(arrow + 1).section(QLatin1Char('>'), 0, 0));
    }
    return share;
}

void DE485TcpIpInstance::SlotPollCycleTriggered()
{
    Log(3, QStringLiteral("polling cycle triggered..."));
    if (BridgePublication *t = Tag(QStringLiteral(".System.PollCycle"))) {
        QVariant stored;
        bool ok = false;
        const int cycle = t->RequestData(stored, 0) ? stored.toString().trimmed().toInt(&ok) : 0;
        if (ok) {
            const int clamped = qBound(kPollMinimum, cycle, kPollMaximum);
            t->UpdateValue(clamped, 0, QVariant());
            const int interval = ScaledInterval(clamped);
            if (m_pollTimer.interval() != interval)
                m_pollTimer.setInterval(interval);
        }
    }
    // A scanner's heartbeat counts the profiles it sends (SlotScannerProfile), not ticks:
    // a connected scanner that sends nothing shows no life.
    if (!IsActuatorType())
        return;
    bool ready = !m_busy && m_links.size() == m_linkCount;
    for (DE485TcpIpTransCeiver *link : qAsConst(m_links))
        ready = ready && link && link->isConnected();
    if (!ready) {
        Log(3, QStringLiteral("polling cycle skipped: a link is down or a batch is in flight"));
        emit SignalTimeoutConnect();
        return;
    }
    SendRequestBatch(KC_DE_STATUS, m_codec.ConstructStatus(0, ZoneCount()));
}

bool DE485TcpIpInstance::SendRequestBatch(int userKey, const JorvStringArray &requests)
{
    if (m_busy)
        return false;
    m_requestsInBatch = 0;
    m_replies.clear();
    ResetArray(m_completions, m_linkCount, 0);
    ResetArray(m_replied, m_linkCount, false);
    ResetArray(m_sharing, m_linkCount, false);
    m_batchKey = userKey;
    m_busy = true;
    const int serial = ++m_batchSerial;
    for (int i = 0; i < m_links.size(); ++i) {
        const JorvStringArray share = RequestsForLink(i, m_linkCount, requests);
        if (share.isEmpty())
            continue;
        // A share that a link does not take would never be answered: it is not waited for.
        if (m_links.at(i) && m_links.at(i)->SendRequests(userKey, 0, kReceiveTimeout, share)) {
            m_sharing[i] = true;
            m_requestsInBatch += share.size();
        } else {
            LogRepeated(1, QStringLiteral("link #%1 did not take").arg(i + 1),
                        QStringLiteral("link #%1 did not take its %2 requests of batch %3")
                       .arg(i + 1).arg(share.size()).arg(UserKeyName(userKey)));
        }
    }
    if (m_requestsInBatch == 0) {
        // Nothing to wait for: the batch completes from the event loop, never inside its
        // own start, so a reply handling that starts the next batch does not recurse.
        QMetaObject::invokeMethod(this, [this, serial] {
            if (m_busy && m_batchSerial == serial)
                completeBatch();
        }, Qt::QueuedConnection);
    }
    return true;
}

void DE485TcpIpInstance::SlotActuatorReply(int linkID, int userKey, int completionIndex, QString reply)
{
    Log(4, QStringLiteral("userKey: %1, completionIndex: %2, reply: %3").arg(userKey).arg(completionIndex).arg(LogSafeText(reply)));
    if (!m_busy || linkID < 0 || linkID >= m_sharing.size() || !m_sharing.at(linkID)) {
        Log(3, QStringLiteral("reply of link #%1 outside the batch in flight dropped").arg(linkID + 1));
        return;
    }
    if (reply.isEmpty()) {
        m_replies.append(QString());
    } else {
        m_replies.append(QStringLiteral("%1>").arg(linkID + 1) + reply);
        m_replied[linkID] = true;
    }
    m_completions[linkID] = completionIndex;
    int completed = 0;
    for (int count : qAsConst(m_completions))
        completed += count;
    if (completed >= m_requestsInBatch)
        completeBatch();
}

void DE485TcpIpInstance::completeBatch()
{
    bool everyLink = m_linkCount > 0;
    for (bool replied : qAsConst(m_replied))
        everyLink = everyLink && replied;
    if (everyLink)
        publish(".Link.HeartBeat", ++m_heartBeat);
    m_busy = false;
    ResetArray(m_sharing, m_linkCount, false);
    Log(2, QStringLiteral("batch %1 completed: %2 of %3 requests answered")
               .arg(UserKeyName(m_batchKey))
               .arg(std::count_if(m_replies.cbegin(), m_replies.cend(), [](const QString &r) { return !r.isEmpty(); }))
               .arg(m_requestsInBatch));
    const JorvStringArray replies = m_replies;
    ProcessActuatorReplies(m_batchKey, replies);
}

void DE485TcpIpInstance::SlotLinkConnected(int linkID, bool connected)
{
    if (linkID < 0 || linkID >= m_linkConnected.size())
        return;
    m_linkConnected[linkID] = connected;
    if (BridgePublication *t = Tag(QStringLiteral(".Link.Connected")))
        t->Update(QVariant(connected), linkID, QStringLiteral("publisher"));
    if (!IsActuatorType())
        return;
    if (connected) {
        // A batch cut by a lost link ends here; the next tick follows a second later.
        m_busy = false;
        ResetArray(m_sharing, m_linkCount, false);
        m_pollTimer.start(ScaledInterval(kFirstPollDelay));
        return;
    }
    if (BridgePublication *t = Tag(QStringLiteral(".Actuator.ZoneStatus"))) {
        JorvIntArray failed;
        ResetArray(failed, ZoneCount(), kZoneFailed);
        t->UpdateChanged(failed, 0, 0, QStringLiteral("DE485TCP: auto publisher"), 2);
    }
}

} // namespace de485
} // namespace jvl
