/*
 * Turns a byte stream into message bodies by walking a read position, m_offset, through one
 * growing buffer. Bytes enter through append, or through reserve followed by commit, and the
 * caller then calls next until it stops returning Body. Progress through a frame lives in
 * m_pending, m_judged and m_skipLeft, so a frame may be left half read at NeedMore and resumed
 * when more bytes arrive.
 */
#include <jorvcore/peer/peerframecutter.h>

#include <QtCore/QtEndian>

namespace jvl {

namespace {
// Room the buffer keeps when it runs empty.
constexpr int kKeptBytes = 256 * 1024;
} // namespace

void PeerFrameCutter::append(const QByteArray &bytes)
{
    append(bytes.constData(), bytes.size());
}

void PeerFrameCutter::append(const char *data, qint64 size)
{
    // Once bad, new bytes are ignored, so the buffer stops growing until clear().
    if (m_bad || size <= 0)
        return;
    makeRoom();
    m_buffer.append(data, int(size));
}

char *PeerFrameCutter::reserve(qint64 size)
{
    if (m_bad || size <= 0)
        return nullptr;
    makeRoom();
    const int end = m_buffer.size();
    m_buffer.resize(end + int(size));
    m_reserved = size;
    return m_buffer.data() + end;
}

void PeerFrameCutter::commit(qint64 size)
{
    // After reserve(65536), commit(1000) cuts the 64536 unfilled bytes off again; a negative size,
    // as from a failed read, cuts off all of them. Left in place they would be parsed as stream
    // data.
    const qint64 unused = m_reserved - qBound<qint64>(0, size, m_reserved);
    m_reserved = 0;
    if (unused > 0)
        m_buffer.resize(m_buffer.size() - int(unused));
}

void PeerFrameCutter::makeRoom()
{
    rewindWhenRead();
    // Drop consumed bytes before growing, so a long-lived link does not keep them.
    if (m_offset > 0 && (m_offset >= m_buffer.size() / 2 || m_offset > 65536)) {
        // The unread tail moves to the front, so the offset must return to 0 with it.
        m_buffer.remove(0, int(m_offset));
        m_offset = 0;
    }
    // Room kept across frames: a link that reads steadily allocates only when it grows.
    if (m_buffer.capacity() == 0)
        m_buffer.reserve(kKeptBytes);
}

PeerFrameCutter::Result PeerFrameCutter::next(QByteArray *body, QString *error)
{
    const char *data = nullptr;
    int size = 0;
    const Result r = next(&data, &size, error);
    if (r == Body && body)
        *body = QByteArray(data, size);
    return r;
}

PeerFrameCutter::Result PeerFrameCutter::next(const char **body, int *size, QString *error)
{
    if (m_bad) {
        if (error)
            *error = m_error;
        return Bad;
    }
    const auto fail = [&](const QString &why) {
        m_bad = true;
        m_error = why;
        if (error)
            *error = why;
        return Bad;
    };
    for (;;) {
        // The body handed out last, or the refused frame dropped last, is done with now.
        rewindWhenRead();
        if (m_skipLeft > 0) {
            if (!dropSkipped())
                return NeedMore;
            continue;
        }
        const uchar *data = reinterpret_cast<const uchar *>(m_buffer.constData()) + m_offset;
        if (m_pending == 0) {
            if (buffered() < 4)
                return NeedMore;
            // Read as signed: a length of 2^31 or more turns negative and fails the lower bound.
            const qint32 length = qFromLittleEndian<qint32>(data);
            if (length < MinFrameLength || length > MaxFrameLength)
                return fail(QStringLiteral("frame length %1 outside %2..%3")
                                .arg(length).arg(MinFrameLength).arg(MaxFrameLength));
            m_pending = length;
            // Decided once per frame: a judge set while a frame is pending first sees the one
            // after it.
            m_judged = !m_judge;
            m_offset += 4;
            data += 4;
        }
        const qint64 have = buffered();
        if (!m_judged && have > 4) {
            // A frame whose two lengths disagree is no message: it is not judged, but
            // awaited whole and then found bad, as any other.
            if (qFromLittleEndian<qint32>(data) != m_pending - 4) {
                m_judged = true;
            } else {
                const int whole = m_pending - 4;
                // Bytes of a following frame are kept from the judge. With m_pending 20 and 12
                // bytes here, head is 8 of a whole of 16.
                const int head = int(qMin<qint64>(have, m_pending) - 4);
                const Verdict verdict = m_judge(reinterpret_cast<const char *>(data) + 4, head, whole);
                if (verdict == Skip) {
                    // The offset still stands at the inner length field, so all of m_pending is
                    // left to drop; the outer field, already passed, is counted separately. A
                    // refused frame of length 1000 adds 1004 skipped bytes.
                    m_skipLeft = m_pending;
                    m_skippedBytes += 4;
                    continue;
                }
                if (verdict != Undecided || head == whole)
                    m_judged = true;
            }
        }
        if (have < qint64(m_pending))
            return NeedMore;
        const qint32 inner = qFromLittleEndian<qint32>(data);
        if (inner != m_pending - 4)
            return fail(QStringLiteral("message length %1 does not match frame length %2")
                            .arg(inner).arg(m_pending));
        *body = reinterpret_cast<const char *>(data) + 4;
        *size = m_pending - 4;
        // Only the offset moves; the body's bytes stay in the buffer, which keeps the returned
        // pointer usable.
        m_offset += m_pending;
        m_pending = 0;
        return Body;
    }
}

bool PeerFrameCutter::dropSkipped()
{
    // Limited to this frame's remainder, so the start of the next frame survives.
    const qint64 drop = qMin(buffered(), m_skipLeft);
    m_offset += drop;
    m_skipLeft -= drop;
    m_skippedBytes += quint64(drop);
    if (m_skipLeft > 0)
        return false;
    m_pending = 0;
    ++m_skippedFrames;
    return true;
}

void PeerFrameCutter::rewindWhenRead()
{
    if (m_offset == 0 || m_offset != m_buffer.size())
        return;
    if (m_buffer.capacity() > kKeptBytes)
        m_buffer.clear();  // a burst's room goes back
    else
        m_buffer.resize(0);
    m_offset = 0;
}

void PeerFrameCutter::clear()
{
    m_buffer.clear();
    m_offset = 0;
    m_reserved = 0;
    m_pending = 0;
    m_bad = false;
    m_error.clear();
    m_judged = false;
    // Otherwise the first bytes of a new stream would be dropped as the rest of the old refused
    // frame.
    m_skipLeft = 0;
}

} // namespace jvl
