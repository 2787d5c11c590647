// The 3964R line procedure of the QCS link, the instance the passive partner: control
// characters, command telegrams, reactions, the pacing of the control characters and the
// counters.
#include "siemens3964rinstance.h"

#include "rk512telegram.h"

#include <jorvcore/base/logtext.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/transporttcp.h>

namespace jvl {

using namespace rk512;

namespace {

QString Hex(quint8 byte)
{
    return QStringLiteral("0x%1").arg(byte, 2, 16, QLatin1Char('0'));
}

bool CountedBlock(char job, int db)
{
    return (job == kSendJob || job == kFetchJob) && db >= kFirstCountedBlock && db <= kLastCountedBlock;
}

} // namespace

void Siemens3964RInstance::SlotBytesReady()
{
    QIODevice *device = m_serial ? static_cast<QIODevice *>(m_serial) : (m_tcp ? m_tcp->socket() : nullptr);
    if (!device)
        return;
    const QByteArray bytes = device->readAll();
    const bool stx = bytes.size() == 1 && bytes.at(0) == STX;
    const bool dleStx = bytes.size() == 2 && bytes.at(0) == DLE && bytes.at(1) == STX;
    if (stx || dleStx) {
        Log(2, stx ? QStringLiteral("receiving reply: %1").arg(Hex(quint8(bytes.at(0))))
                   : QStringLiteral("receiving reply: %1 %2").arg(Hex(quint8(bytes.at(0))), Hex(quint8(bytes.at(1)))));
        // A new transmission drops any job still pending, and with it what was queued to
        // answer earlier ones (the STX announcing a dropped job's reaction among them): its
        // DLE goes out one pacing period after the STX.
        m_jobLetter = 0;
        m_jobDb = m_jobOffset = m_jobSize = 0;
        m_received.clear();
        m_replyQueue.clear();
        m_pacingTimer.stop();
        QueueReply(DLE);
    } else if (bytes.size() == 1 && bytes.at(0) == DLE) {
        if (m_jobLetter)
            SendReaction();
    } else {
        m_received.append(bytes);
        if (m_received.size() > kMaxReceived) {
            Log(1, QStringLiteral("*** %1 bytes received without a telegram end, dropped").arg(m_received.size()));
            m_received.clear();
        } else if (IsComplete(m_received)) {
            TakeTelegram();
        }
    }
    PublishCounters();
}

void Siemens3964RInstance::TakeTelegram()
{
    quint8 difference = 0;
    const QByteArray telegram = CheckTelegram(m_received, &difference);
    // A QCS sending garbage would write a line per telegram: the 1st, 10th, 100th... say
    // how many there were.
    if (difference != 0 && LogThisRepeat(++m_blockCheckDifferences)) {
        Log(1, QStringLiteral("### block check difference %1 (%2 so far)").arg(Hex(difference)).arg(m_blockCheckDifferences));
        if (m_received.size() >= kHeaderSize) {
            LogHeader(2, m_received);
            LogBytes(3, "receiving data:", m_received);
        }
    }
    // What came is used up: bytes before the next STX start afresh.
    m_received.clear();
    // The header is read only from a telegram that holds one.
    Header header;
    if (!header.read(telegram)) {
        QueueReply(NAK);
        CountNak();
        m_jobLetter = 0;
        return;
    }
    // A lost 0x00 leaves the XOR check as it was: a send job's data of an odd byte count lost
    // (or gained) a byte on the way, and its words would be read shifted.
    if (header.job == kSendJob && (telegram.size() - kHeaderSize) % 2 != 0) {
        if (LogThisRepeat(++m_brokenSendJobs))
            Log(1, QStringLiteral("### send job to DB %1 with %2 data bytes, not whole words: refused (%3 so far)")
                       .arg(header.db).arg(telegram.size() - kHeaderSize).arg(m_brokenSendJobs));
        QueueReply(NAK);
        m_jobLetter = header.job;
        m_jobDb = header.db;
        CountNak();
        m_jobLetter = 0;
        return;
    }
    m_jobLetter = header.job;
    m_jobDb = header.db;
    m_jobOffset = header.offset;
    m_jobSize = header.size;
    LogHeader(2, telegram);
    if (m_jobLetter == kSendJob) {
        ApplySendJob(DataWords(telegram));
        // A send job's reaction carries the extra response words.
        m_jobSize = m_extraResponseSize;
        QueueReply(DLE);
        QueueReply(STX);
    } else if (m_jobLetter == kFetchJob) {
        QueueReply(DLE);
        QueueReply(STX);
    }
    // Any other letter gets no acknowledgement: the QCS repeats the job.
    ++m_heartBeat;
    PublishValue(".Link.HeartBeat", m_heartBeat);
}

void Siemens3964RInstance::CountNak()
{
    ++m_errorCounters[CounterAll];
    ++m_errorCounters[CountedBlock(m_jobLetter, m_jobDb) ? m_jobDb : CounterOther];
    if (m_jobLetter == kSendJob)
        ++m_errorCounters[CounterSendJobs];
    else if (m_jobLetter == kFetchJob)
        ++m_errorCounters[CounterFetchJobs];
}

void Siemens3964RInstance::SendReaction()
{
    QVector<quint16> words(qMax(0, m_jobSize), 0);
    ++m_okCounters[CounterAll];
    ++m_okCounters[CountedBlock(m_jobLetter, m_jobDb) ? m_jobDb : CounterOther];
    if (m_jobLetter == kSendJob) {
        ++m_okCounters[CounterSendJobs];
        const QVector<quint16> extra = ExtraResponseWords();
        for (int i = 0; i < qMin(extra.size(), words.size()); ++i)
            words[i] = extra.at(i);
    } else if (m_jobLetter == kFetchJob) {
        ++m_okCounters[CounterFetchJobs];
        words = FetchWords();
    }
    SlotWrite(Reaction(words));
    m_jobLetter = 0;
}

QVector<quint16> Siemens3964RInstance::ExtraResponseWords()
{
    // Every number in force fits its word (one that does not is refused when written); a
    // text answers 0 and is counted in every reaction that carries it.
    QVector<quint16> words;
    for (int i = 0; i < qMin(m_jobSize, int(m_extraResponse.size())); ++i) {
        if (m_extraResponseTexts.contains(i)) {
            ++m_errorCounters[CounterExtraResponse];
            words.append(0);
        } else {
            words.append(quint16(m_extraResponse.at(i)));
        }
    }
    return words;
}

JorvVArray Siemens3964RInstance::ExtraResponseInForce() const
{
    JorvVArray values;
    for (int i = 0; i < m_extraResponse.size(); ++i)
        values.append(m_extraResponseTexts.value(i, m_extraResponse.at(i)));
    return values;
}

QVector<quint16> Siemens3964RInstance::FetchWords()
{
    const auto suffixOf = [](int db) -> const char * {
        switch (db) {
        case DbFeedbackFetch:
            return ".Actuator.Feedback.Array";
        case DbFlushingFetch:
            return ".Actuator.Flushing.Running";
        case DbErrorMapped:
            return ".Error.Profile.Mapped";
        case DbErrorDatabox:
            return ".Error.Profile.Databox";
        case DbSetpointActFetch:
            return ".Actuator.SetpointAct.Array";
        case DbSetpointsFetch:
            return ".Actuator.Setpoint.Array";
        }
        return nullptr;
    };
    const Blocks::Source source = [this, suffixOf](int db, int first, int count) {
        const char *suffix = suffixOf(db);
        JorvVArray values;
        if (BridgePublication *tag = suffix ? Tag(QLatin1String(suffix)) : nullptr)
            tag->RequestData(values, first, count);
        return values;
    };
    unsigned int errors = 0;
    QVector<Blocks::Unfit> unfit;
    Blocks::Window read;
    const QVector<quint16> words = m_blocks.fetch(m_jobDb, m_jobOffset, m_jobSize, m_zones, m_databoxes, source,
                                                  &errors, &unfit, &read);
    if (errors && CountedBlock(m_jobLetter, m_jobDb))
        m_errorCounters[m_jobDb] += errors;
    // The QCS fetches its blocks every cycle, a block often in several jobs: one line for the
    // first value of a fetch that gives no word, thinned per block while any of its elements
    // gave none when last fetched. A clean job over another part of the block leaves the run
    // going; the block's run ends once every element fits again, or is no longer fetched (the
    // QCS's last whole round of jobs of the block left it out). The DB's error counter counts
    // each word.
    const QString kind = QStringLiteral("fetch DB %1").arg(m_jobDb);
    UnfitElements &held = m_unfitFetched[m_jobDb];
    held.Fetched(UnfitElements::Job(m_jobOffset, m_jobSize), read.first, read.count);
    // A round that no longer fetched any held element ends the run before this job counts.
    if (held.IsEmpty())
        EndRepeated(kind);
    for (int e = read.first; e < read.first + read.count; ++e)
        held.Fits(e);
    for (const Blocks::Unfit &u : unfit)
        held.Unfit(u.element);
    if (held.IsEmpty())
        EndRepeated(kind);
    if (!unfit.isEmpty()) {
        const char *suffix = suffixOf(m_jobDb);
        const QString range = m_jobDb == DbFlushingFetch ? Blocks::FlushingValues() : Blocks::FetchField().Describe();
        LogRepeated(1, kind,
                    QStringLiteral("*** %1: %2 of %3 words sent as 0 ***")
                        .arg(elements::UnfitElementText(InstanceName() + QLatin1String(suffix ? suffix : ""),
                                              unfit.first().element, unfit.first().value, range,
                                              QStringLiteral("a word of DB %1").arg(m_jobDb)))
                        .arg(unfit.size())
                        .arg(words.size()));
    }
    return words;
}

void Siemens3964RInstance::ApplySendJob(const QVector<quint16> &words)
{
    if (m_jobDb == DbGlobalMode) {
        QVariant start;
        if (BridgePublication *tag = Tag(QStringLiteral(".Actuator.Flushing.Start")); tag && tag->RequestData(start, 0))
            m_blocks.flushingStart = start.toBool();
    }
    if (VerboseLevel() >= 3) {
        QString line;
        for (int j = 0; j < words.size(); ++j) {
            line += QStringLiteral("%1,").arg(words.at(j));
            if ((j + 1) % 10 == 0 || j + 1 == words.size()) {
                Log(3, QStringLiteral("receiving values: %1").arg(line));
                line.clear();
            }
        }
    }
    PublishBlock(m_blocks.apply(m_jobDb, m_jobOffset, words));
}

void Siemens3964RInstance::PublishBlock(Changed changed)
{
    switch (changed) {
    case Changed::Nothing:
        break;
    case Changed::Setpoints:
        PublishChanged(".Actuator.Setpoint.Array", m_blocks.setpoints);
        break;
    case Changed::Modes:
        PublishChanged(".Actuator.Mode.Array", m_blocks.modes);
        break;
    case Changed::GlobalMode:
        PublishValue(".Actuator.GlobalMode", m_blocks.globalMode);
        PublishValue(".Actuator.Flushing.Start", int(m_blocks.flushingStart));
        break;
    case Changed::Profile2:
        PublishChanged(".Scanner.Profile2.RawArray", m_blocks.scannerProfile2);
        break;
    case Changed::Target:
        PublishChanged(".Target.Profile.Array", m_blocks.target);
        break;
    case Changed::ProcessData19:
        PublishChanged(".ProcessData19.Array", m_blocks.processData19);
        break;
    case Changed::ProcessData28:
        PublishChanged(".ProcessData28.Array", m_blocks.processData28);
        break;
    case Changed::ProcessData29:
        PublishChanged(".ProcessData29.Array", m_blocks.processData29);
        break;
    case Changed::Profile:
        PublishChanged(".Scanner.Profile.RawArray", m_blocks.scannerProfile);
        break;
    case Changed::Feedback:
        PublishChanged(".Actuator.Feedback.Array", m_blocks.feedback);
        break;
    case Changed::Status:
        PublishChanged(".Actuator.Status.Array", m_blocks.status);
        break;
    }
}

void Siemens3964RInstance::SlotWrite(const QByteArray &byteArray)
{
    const QByteArray framed = FrameTelegram(byteArray);
    LogBytes(3, "sending data:", framed);
    if (QIODevice *device = Device())
        device->write(framed);
}

void Siemens3964RInstance::QueueReply(char control)
{
    // Nothing to answer on a line that is down; a partner that floods the line with STX
    // gets no more answers queued than the bound.
    if (!Device())
        return;
    if (m_replyQueue.size() >= kMaxQueuedReplies) {
        if (!m_queueOverflowLogged)
            Log(1, QStringLiteral("*** reply queue full, control character %1 dropped").arg(Hex(quint8(control))));
        m_queueOverflowLogged = true;
        return;
    }
    m_queueOverflowLogged = false;
    m_replyQueue.append(control);
    if (!m_pacingTimer.isActive())
        m_pacingTimer.start();
}

void Siemens3964RInstance::SlotReplyTimeout()
{
    if (m_replyQueue.isEmpty())
        return;
    const char control = m_replyQueue.at(0);
    m_replyQueue.remove(0, 1);
    Log(3, QStringLiteral("replying with data: %1").arg(Hex(quint8(control))));
    if (QIODevice *device = Device())
        device->write(&control, 1);
    if (!m_replyQueue.isEmpty())
        m_pacingTimer.start();
}

void Siemens3964RInstance::PublishCounters()
{
    PublishChanged(".Link.OkCounter", m_okCounters);
    PublishChanged(".Link.ErrorCounter", m_errorCounters);
}

void Siemens3964RInstance::LogHeader(int level, const QByteArray &telegram) const
{
    Header h;
    if (VerboseLevel() < level || !h.read(telegram))
        return;
    Log(level, QStringLiteral("TC:%1 HC:%2 OC:%3 DC:%4 DB:%5 OFFS:%6 SIZE:%7")
                   .arg(h.tc)
                   .arg(h.hc)
                   .arg(QChar::fromLatin1(h.job))
                   .arg(QChar::fromLatin1(h.dataType))
                   .arg(h.db)
                   .arg(h.offset)
                   .arg(h.size));
}

void Siemens3964RInstance::LogBytes(int level, const char *head, const QByteArray &bytes) const
{
    if (VerboseLevel() < level)
        return;
    QString line;
    for (int i = 0; i < bytes.size(); ++i) {
        line += Hex(quint8(bytes.at(i))) + QLatin1Char(',');
        if ((i + 1) % 16 == 0 || i + 1 == bytes.size()) {
            Log(level, QStringLiteral("%1 %2").arg(QLatin1String(head), line));
            line.clear();
        }
    }
}

} // namespace jvl
