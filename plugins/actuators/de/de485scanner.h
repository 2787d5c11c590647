#ifndef JVL_DE485_SCANNER_H
#define JVL_DE485_SCANNER_H

#include "de485link.h"

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QByteArray>

namespace jvl {
namespace de485 {

// One frame of a DE scanner interface board, 509 bytes, two-byte fields unsigned and
// little-endian: start bytes EF BE, scan start, scan stop, the number of databoxes (1 byte),
// the scan direction (1 byte, not 0: the centre counts from the far end), the centre
// databox (1 byte) and 250 databox values. A value is valid in 1000..65534.
struct ScannerFrame
{
    static constexpr int kSize = 509;
    static constexpr int kDataOffset = 9;

    quint16 start = 0;
    quint16 scanStart = 0;
    quint16 scanStop = 0;
    int databoxes = 0;
    int direction = 0;
    int centre = 0;
    // The first `databoxes` values; those beyond the frame's bytes read as 0.
    QVector<int> values;

    static bool IsStart(const QByteArray &bytes) { return bytes.size() >= 2 && quint8(bytes[0]) == 0xef && quint8(bytes[1]) == 0xbe; }
    static bool IsValid(int value) { return value >= 1000 && value <= 65534; }
    // The fields of the frame at the front of bytes (missing bytes read as 0).
    static ScannerFrame Parse(const QByteArray &bytes);

    int ValidCount() const;
    // The frame's centre databox: counted from the far end when the direction says so;
    // below 0 when it lies outside the frame's databoxes.
    int Centre() const;
    // The profile of n databoxes: the frame's values in their order, placed so that the
    // centre databox lands on element n / 2 - 1 (from element 0 when the centre lies beyond
    // the half width). An invalid value keeps its place as 0, so the values after it stay
    // on their databoxes; elements no value reaches are 0 too.
    JorvVArray Profile(int n) const;
};

// The link to a DE scanner interface board: cuts the byte stream into frames and reports
// each as a profile of raw databox values, centred on the configured number of databoxes.
//
// Reception resynchronises: bytes before the start bytes are dropped (with a log line), so a
// stray byte does not cost the frame behind it, and the bytes after a complete frame stay to
// begin the next (a second frame in the same read is kept). A frame has 3 s (scaled) from its
// first bytes to complete; an incomplete one is dropped then.
class DE485TcpIpScanner : public ConverterLink
{
    Q_OBJECT

public:
    static constexpr int kFrameTimeout = 3000;  // ms from a frame's first bytes to its last

    // numberOfDataboxes: the length of every reported profile.
    DE485TcpIpScanner(const QString &settings, int linkIndex, int reconnectPeriod, int numberOfDataboxes,
                      DriverInstance *owner);
    ~DE485TcpIpScanner() override;

signals:
    void SignalScannerProfile(int linkID, JorvVArray scannerProfile);

protected:
    void linkUp() override;
    void linkDown() override;
    void bytesReady() override;

private:
    void receiveTimeout();
    // Drops the bytes before the first start bytes of the buffer.
    void resynchronise();
    void decode(const QByteArray &frame);

    int m_databoxes;
    QTimer m_receiveTimer;
    QByteArray m_buffer;
};

} // namespace de485
} // namespace jvl

#endif // JVL_DE485_SCANNER_H
