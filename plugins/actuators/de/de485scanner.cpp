/*
 * Cuts the byte stream of a scanner connection into frames of fixed size and turns each into a
 * profile of databox values, sent out by signal. Received bytes collect in one buffer, whose front
 * is first moved to a frame start; a complete frame is then taken out, parsed, logged and centred
 * in the profile. A timer limits how long a begun frame may stay incomplete. Buffer and timer
 * belong to the current connection, so a drop resets both.
 */
#include "de485scanner.h"

#include <jorvcore/base/timescale.h>
#include <jorvlib/driverinstance.h>

namespace jvl {
namespace de485 {

namespace {

constexpr int kReadChunk = 512;

// Low byte first: the bytes EF BE read as 0xBEEF. A word not wholly inside the array reads as 0.
// The casts keep bytes from 0x80 up from turning negative where char is signed.
int Word(const QByteArray &bytes, int at)
{
    if (at < 0 || at + 1 >= bytes.size())
        return 0;
    return quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8);
}

int Byte(const QByteArray &bytes, int at)
{
    return at >= 0 && at < bytes.size() ? quint8(bytes[at]) : 0;
}

} // namespace

// Does not fail on short input: fields beyond the end read as 0. The start bytes are not checked
// here; resynchronise() has done that. The databox count comes from the frame, so values it
// announces beyond the frame's end are filled with 0.
ScannerFrame ScannerFrame::Parse(const QByteArray &bytes)
{
    ScannerFrame f;
    f.start = quint16(Word(bytes, 0));
    f.scanStart = quint16(Word(bytes, 2));
    f.scanStop = quint16(Word(bytes, 4));
    f.databoxes = Byte(bytes, 6);
    f.direction = Byte(bytes, 7);
    f.centre = Byte(bytes, 8);
    const int end = qMin(bytes.size(), kSize);
    f.values.resize(f.databoxes);
    for (int k = 0; k < f.databoxes; ++k)
        f.values[k] = kDataOffset + 2 * k + 1 < end ? Word(bytes, kDataOffset + 2 * k) : 0;
    return f;
}

int ScannerFrame::ValidCount() const
{
    return int(std::count_if(values.cbegin(), values.cend(), &ScannerFrame::IsValid));
}

// A non-zero direction mirrors the index: centre 5 of 20 databoxes becomes 20 - 5 - 1 = 14. A
// centre not below the count gives a negative result, which Profile() handles. The values
// themselves keep their order.
int ScannerFrame::Centre() const
{
    return direction != 0 ? databoxes - centre - 1 : centre;
}

JorvVArray ScannerFrame::Profile(int n) const
{
    JorvVArray profile;
    profile.resize(qMax(0, n));
    for (QVariant &v : profile)
        v = 0;
    // With n = 60 and the centre at 14, the values start at 30 - 14 - 1 = 15, which puts the
    // centre at element 29. With n = 20 the start would be -5 and is held at 0; values past the
    // end are cut off.
    const int centreAt = Centre();
    // A centre outside the frame's databoxes places them from element 0.
    const int start = centreAt < 0 ? 0 : qMax(0, n / 2 - centreAt - 1);
    for (int k = 0; k < values.size() && start + k < n; ++k)
        profile[start + k] = IsValid(values[k]) ? values[k] : 0;
    return profile;
}

DE485TcpIpScanner::DE485TcpIpScanner(const QString &settings, int linkIndex, int reconnectPeriod, int numberOfDataboxes,
                                     DriverInstance *owner)
    : ConverterLink(settings, linkIndex, reconnectPeriod, owner, QStringLiteral("DE scanner interface over TCP")),
      m_databoxes(numberOfDataboxes)
{
    m_receiveTimer.setSingleShot(true);
    connect(&m_receiveTimer, &QTimer::timeout, this, &DE485TcpIpScanner::receiveTimeout);
}

DE485TcpIpScanner::~DE485TcpIpScanner()
{
    m_receiveTimer.stop();
}

void DE485TcpIpScanner::linkUp()
{
    m_buffer.clear();
}

void DE485TcpIpScanner::linkDown()
{
    m_receiveTimer.stop();
    m_buffer.clear();
}

void DE485TcpIpScanner::bytesReady()
{
    QTcpSocket *s = socket();
    while (s->bytesAvailable() > 0) {
        m_buffer.append(s->read(kReadChunk));
        // Whole frames are taken as they complete, so the buffer never holds more than a
        // frame and one read.
        for (;;) {
            resynchronise();
            if (m_buffer.size() < 2)
                break;
            // Started once per frame and not restarted by further bytes, so the time-out covers
            // the whole frame and not the gaps between reads.
            if (!m_receiveTimer.isActive())
                m_receiveTimer.start(ScaledInterval(kFrameTimeout));
            if (m_buffer.size() < ScannerFrame::kSize)
                break;
            m_receiveTimer.stop();
            const QByteArray frame = m_buffer.left(ScannerFrame::kSize);
            m_buffer.remove(0, ScannerFrame::kSize);
            decode(frame);
            // A receiver of the profile signal may have dropped the link, and linkDown() has then
            // emptied the buffer.
            if (!isConnected())
                return;
        }
    }
}

void DE485TcpIpScanner::resynchronise()
{
    if (m_buffer.size() < 2 || ScannerFrame::IsStart(m_buffer))
        return;
    // The search begins at 1 because position 0 was just ruled out. For 00 11 EF no start is
    // found, so two bytes go and the EF waits for its second half.
    const int at = m_buffer.indexOf(QByteArray("\xef\xbe", 2), 1);
    // A last byte EF may be the first half of the start bytes.
    const int drop = at >= 0 ? at : (quint8(m_buffer.back()) == 0xef ? m_buffer.size() - 1 : m_buffer.size());
    log(1, QStringLiteral("scanner link: %1, %2 bytes before a frame start dropped").arg(linkIndex() + 1).arg(drop));
    m_buffer.remove(0, drop);
    m_receiveTimer.stop();
}

void DE485TcpIpScanner::receiveTimeout()
{
    if (m_buffer.isEmpty())
        return;
    log(1, QStringLiteral("scanner link: %1, incomplete frame of %2 bytes dropped after the frame time-out")
               .arg(linkIndex() + 1).arg(m_buffer.size()));
    m_buffer.clear();
}

void DE485TcpIpScanner::decode(const QByteArray &bytes)
{
    const ScannerFrame frame = ScannerFrame::Parse(bytes);
    const int link = linkIndex() + 1;
    log(2, QStringLiteral("successfully received complete scanner data on scanner link: %1").arg(link));
    log(2, QStringLiteral("SOFrame: %1, SCStart: %2, SCStop: %3, nbrDbx: %4, scanDir: %5, centerDbx: %6")
               .arg(frame.start, 0, 16).arg(frame.scanStart).arg(frame.scanStop).arg(frame.databoxes)
               .arg(frame.direction).arg(frame.centre));
    QStringList line;
    for (int k = 0; k < frame.values.size(); ++k) {
        line << QString::number(frame.values.at(k));
        // Ten values per log line: 23 databoxes give lines of 10, 10 and 3.
        if (line.size() == 10 || k + 1 == frame.values.size()) {
            log(3, QStringLiteral("data dump: ") + line.join(QStringLiteral(", ")));
            line.clear();
        }
    }
    const int valid = frame.ValidCount();
    if (valid < frame.databoxes)
        log(2, QStringLiteral("scanner link: %1, %2 invalid databoxes kept in place as 0").arg(link)
                   .arg(frame.databoxes - valid));
    log(2, QStringLiteral("adjusted data mapping on scanner link: %1, nbrDbx: %2, centerDbx: %3")
               .arg(link).arg(valid).arg(frame.Centre()));
    // The signal carries the link index from 0, unlike the log lines, and a profile of the
    // configured length, whatever count the frame announced.
    emit SignalScannerProfile(linkIndex(), frame.Profile(m_databoxes));
}

} // namespace de485
} // namespace jvl
