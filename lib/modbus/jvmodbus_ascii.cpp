// Modbus ASCII on a serial port: ":" then slave, PDU and LRC as two upper-case
// hexadecimal characters per byte, then CR LF. The core sees decoded bytes: ':' and
// CR/LF as themselves, one byte per hexadecimal pair.

#include <jorvlib/jvmodbus_p.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

namespace jvl {
namespace Internal {

namespace {

// The cast is unchecked, so call this only for contexts made by modbus_new_ascii(), which stores a
// SerialData there.
SerialData *Serial(jvmodbus_t *ctx)
{
    return static_cast<SerialData *>(ctx->backendData);
}

// Accepts lower case as well, although AsciiSend() writes upper case only. Anything that is not a
// hexadecimal digit gives 255.
uint8_t HexValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return uint8_t(c - '0');
    if (c >= 'A' && c <= 'F')
        return uint8_t(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return uint8_t(c - 'a' + 10);
    return 255;
}

int AsciiSetSlave(jvmodbus_t *ctx, int slave)
{
    // 0 is the broadcast address and 247 the highest slave address. A refused value leaves the
    // current slave unchanged.
    if (slave >= 0 && slave <= 247) {
        ctx->slave = slave;
        return 0;
    }
    errno = EINVAL;
    return -1;
}

// Writes the first 7 bytes of a request in decoded form, high byte first: address 107 becomes 00
// 6B. The checksum and line end are added later by AsciiSendMsgPre().
int AsciiBuildRequestBasis(jvmodbus_t *ctx, int function, int addr, int nb, uint8_t *req)
{
    req[0] = ':';
    req[1] = uint8_t(ctx->slave);
    req[2] = uint8_t(function);
    req[3] = uint8_t(addr >> 8);
    req[4] = uint8_t(addr & 0xFF);
    req[5] = uint8_t(nb >> 8);
    req[6] = uint8_t(nb & 0xFF);
    return 7;
}

// The slave comes from the argument, not from the context, and the caller appends the data after
// these 3 bytes.
int AsciiBuildResponseBasis(jvmodbus_t *, int slave, int function, uint8_t *rsp)
{
    rsp[0] = ':';
    rsp[1] = uint8_t(slave);
    rsp[2] = uint8_t(function);
    return 3;
}

// ASCII frames carry no transaction number, so the result is 0. The length is cut by the LRC, CR
// and LF at the end.
int AsciiPrepareResponseTid(const uint8_t *, int *reqLength)
{
    (*reqLength) -= 3;
    return 0;
}

// Completes the frame in place and returns its new length, so req needs room for 3 more bytes.
// Example: 01 03 00 00 00 0A sums to 0E, and the LRC is F2.
int AsciiSendMsgPre(uint8_t *req, int reqLength)
{
    // LRC: two's complement of the 8-bit sum of every byte after ':'.
    uint8_t sum = 0;
    for (int i = 1; i < reqLength; ++i)
        sum = uint8_t(sum + req[i]);
    req[reqLength++] = uint8_t(-sum);
    req[reqLength++] = '\r';
    req[reqLength++] = '\n';
    return reqLength;
}

ssize_t AsciiSend(jvmodbus_t *ctx, const uint8_t *req, int reqLength)
{
    static const char kHex[] = "0123456789ABCDEF";
    char line[2 * kMaxFrame + 4];
    int n = 0;
    line[n++] = ':';
    // Starts after ':' and stops before CR LF, which are sent as single characters. A 10-byte
    // frame thus becomes 1 + 7 * 2 + 2 = 17 characters, and the return value maps 17 back to (17 -
    // 3) / 2 + 3 = 10.
    for (int i = 1; i < reqLength - 2; ++i) {
        line[n++] = kHex[req[i] >> 4];
        line[n++] = kHex[req[i] & 0x0F];
    }
    line[n++] = '\r';
    line[n++] = '\n';
    ssize_t written = ::write(ctx->s, line, size_t(n));
    // Map the characters back to frame bytes; a failed write gives a length that does
    // not match the frame, which the core reports as bad data.
    return (written - 3) / 2 + 3;
}

// Waits up to tv for characters and appends what the port has to the buffer.
int FillBuffer(jvmodbus_t *ctx, struct timeval *tv)
{
    SerialData *serial = Serial(ctx);
    // Characters already read come first: waiting on the port could time out although data is at
    // hand, and a new read would overwrite them.
    if (serial->bufferCount > 0)
        return serial->bufferCount;
    const int rc = WaitReadable(ctx, tv);
    if (rc == -1)
        return -1;
    const ssize_t n = ::read(ctx->s, serial->buffer, sizeof serial->buffer);
    if (n <= 0) {
        // A read of 0 bytes does not set errno, so the caller gets a definite code here.
        if (n == 0)
            errno = ECONNRESET;
        return -1;
    }
    serial->bufferStart = 0;
    serial->bufferCount = int(n);
    return serial->bufferCount;
}

// The buffer must not be empty; AsciiRecv() makes sure of that before each call.
uint8_t TakeChar(SerialData *serial)
{
    const uint8_t c = serial->buffer[serial->bufferStart++];
    --serial->bufferCount;
    return c;
}

// Delivers one frame byte per call, whatever length is asked for: a delimiter as it is, or two
// characters joined into one byte.
ssize_t AsciiRecv(jvmodbus_t *ctx, uint8_t *rsp, int)
{
    SerialData *serial = Serial(ctx);
    if (serial->bufferCount == 0) {
        // Normally AsciiSelect() has filled the buffer already; otherwise this looks at the port
        // without waiting.
        struct timeval tv = {0, 0};
        if (FillBuffer(ctx, &tv) == -1)
            return -1;
    }
    const uint8_t c = TakeChar(serial);
    if (c == ':' || c == '\r' || c == '\n') {
        rsp[0] = c;
        return 1;
    }
    // A pair can be split between two reads of the port, so the second character may still be on
    // its way.
    if (serial->bufferCount == 0) {
        struct timeval tv = (ctx->byteTimeout.tv_sec > 0 || ctx->byteTimeout.tv_usec > 0)
                                ? ctx->byteTimeout
                                : ctx->responseTimeout;
        if (FillBuffer(ctx, &tv) == -1)
            return -1;
    }
    const uint8_t low = TakeChar(serial);
    // The first character is the high half: 'A' and '5' give 0xA5.
    rsp[0] = uint8_t((HexValue(c) << 4) | HexValue(low));
    return 1;
}

int AsciiReceive(jvmodbus_t *ctx, uint8_t *req)
{
    return RtuReceive(ctx, req);
}

// Returns the frame length when the message is accepted, 0 when it is to be ignored, and -1 with
// EMBBADCRC when the checksum is wrong.
int AsciiCheckIntegrity(jvmodbus_t *ctx, uint8_t *msg, int msgLength)
{
    if (msgLength < 1 || msg[0] != ':') {
        DebugPrint(ctx, "No leading colon\n");
        return 0;
    }
    const int slave = msg[1];
    // Messages for other slaves are dropped before the checksum is looked at, so they raise no
    // error. Broadcasts pass.
    if (slave != ctx->slave && slave != MODBUS_BROADCAST_ADDRESS) {
        DebugPrint(ctx, "Request for slave %d ignored (not %d)\n", slave, ctx->slave);
        return 0;
    }
    uint8_t sum = 0;
    // The sum covers slave, PDU and LRC but not CR LF. The LRC is the negated sum of the rest, so
    // an intact frame gives 0: 0E + F2 = 100, of which 8 bits remain 00.
    for (int i = 1; i < msgLength - 2; ++i)
        sum = uint8_t(sum + msg[i]);
    if (sum == 0)
        return msgLength;

    DebugPrint(ctx, "ERROR lcr received %0X != 0\n", unsigned(uint8_t(-sum)));
    if (ctx->errorRecovery & MODBUS_ERROR_RECOVERY_PROTOCOL)
        ctx->backend->flush(ctx);
    // Set after the flush, which may itself change errno.
    errno = EMBBADCRC;
    return -1;
}

int AsciiPreCheckConfirmation(jvmodbus_t *ctx, const uint8_t *req, const uint8_t *rsp, int)
{
    // Byte 1 is the slave in both frames, after the ':'. A broadcast request names no single
    // slave, so an answer from any of them is accepted.
    if (req[1] != rsp[1] && req[1] != MODBUS_BROADCAST_ADDRESS) {
        DebugPrint(ctx, "The responding slave %d isn't the requested slave %d\n", rsp[1], req[1]);
        errno = EMBBADSLAVE;
        return -1;
    }
    return 0;
}

int AsciiConnect(jvmodbus_t *ctx)
{
    SerialData *serial = Serial(ctx);
    DebugPrint(ctx, "Opening %s at %d bauds (%c, %d, %d)\n", serial->device, serial->baud,
               serial->parity, serial->dataBit, serial->stopBit);
    // A framing the port cannot be set to is refused before the port is touched, never
    // replaced by another (9600 baud, 8 data bits, 2 stop bits).
    speed_t speed = B9600;
    if (!SerialSpeed(serial->baud, &speed) || serial->dataBit < 5 || serial->dataBit > 8
        || (serial->stopBit != 1 && serial->stopBit != 2)) {
        DebugPrint(ctx, "ERROR Unsupported framing for %s: %d bauds, %d data bits, %d stop bits\n",
                   serial->device, serial->baud, serial->dataBit, serial->stopBit);
        errno = EINVAL;
        return -1;
    }

    // O_NOCTTY keeps the port from becoming the controlling terminal, O_NONBLOCK keeps the open
    // from waiting for a carrier, and O_CLOEXEC keeps the descriptor out of programs started
    // later.
    const int s = ::open(serial->device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_EXCL | O_CLOEXEC);
    if (s == -1) {
        // The debug output may change errno, so the cause of the failed open is kept aside.
        const int savedErrno = errno;
        DebugPrint(ctx, "ERROR Can't open the device %s (%s)\n", serial->device,
                   strerror(savedErrno));
        errno = savedErrno;
        return -1;
    }
    tcgetattr(s, &serial->oldTios);
    serial->saved = true;

    struct termios tios;
    // Starts from zero instead of the port's present settings, so no flag left by an earlier user
    // of the port carries over.
    memset(&tios, 0, sizeof tios);
    if (cfsetispeed(&tios, speed) < 0 || cfsetospeed(&tios, speed) < 0) {
        ::close(s);
        errno = EINVAL;
        return -1;
    }
    tios.c_cflag |= (CREAD | CLOCAL);
    // CSIZE is the mask of the size bits; it is cleared before one of the sizes is set.
    tios.c_cflag &= ~CSIZE;
    switch (serial->dataBit) {
    case 5: tios.c_cflag |= CS5; break;
    case 6: tios.c_cflag |= CS6; break;
    case 7: tios.c_cflag |= CS7; break;
    // Only 8 gets here, since the check above admits 5 to 8.
    default: tios.c_cflag |= CS8; break;
    }
    if (serial->stopBit == 1)
        tios.c_cflag &= ~CSTOPB;
    else
        tios.c_cflag |= CSTOPB;
    if (serial->parity == 'N') {
        tios.c_cflag &= ~PARENB;
        tios.c_iflag &= ~INPCK;
    } else {
        tios.c_cflag |= PARENB;
        // modbus_new_ascii() admits N, E and O only, so what remains here is odd parity.
        if (serial->parity == 'E')
            tios.c_cflag &= ~PARODD;
        else
            tios.c_cflag |= PARODD;
        tios.c_iflag |= INPCK;
    }
    // Raw input and output, no flow control; reads return what is there.
    tios.c_lflag &= ~(ICANON | ECHO | ECHOE | ISIG);
    tios.c_iflag &= ~(IXON | IXOFF | IXANY);
    tios.c_oflag &= ~OPOST;
    // With both at 0 a read never waits; the time-outs are kept by WaitReadable() before each
    // read.
    tios.c_cc[VMIN] = 0;
    tios.c_cc[VTIME] = 0;
    if (tcsetattr(s, TCSANOW, &tios) < 0) {
        const int savedErrno = errno;
        ::close(s);
        errno = savedErrno;
        return -1;
    }
    // The descriptor is stored only once the port is fully set up, so a failed connect does not
    // leave a closed descriptor in the context. Characters from an earlier connection are dropped.
    ctx->s = s;
    serial->bufferStart = 0;
    serial->bufferCount = 0;
    return 0;
}

void AsciiClose(jvmodbus_t *ctx)
{
    SerialData *serial = Serial(ctx);
    // Setting s to -1 makes a second close harmless, which jvmodbus_free() needs because it closes
    // again. The old port settings have to be restored while the descriptor is still open.
    if (ctx->s != -1) {
        if (serial->saved)
            tcsetattr(ctx->s, TCSANOW, &serial->oldTios);
        ::close(ctx->s);
        ctx->s = -1;
    }
    serial->saved = false;
}

int AsciiFlush(jvmodbus_t *ctx)
{
    SerialData *serial = Serial(ctx);
    // The characters already read must go too, or the next receive would begin with the remains of
    // an old frame. This happens even when the port is closed.
    serial->bufferStart = 0;
    serial->bufferCount = 0;
    if (ctx->s == -1)
        return 0;
    // Discards what the port holds in either direction.
    return tcflush(ctx->s, TCIOFLUSH);
}

int AsciiSelect(jvmodbus_t *ctx, struct timeval *tv, int)
{
    // Reports ready as soon as a character is buffered, even if the port itself has nothing more,
    // because one read can bring in many characters.
    return FillBuffer(ctx, tv) == -1 ? -1 : 1;
}

// The device name comes from strdup() and needs free(), while the structure comes from new and
// needs delete. The port must be closed before, as closing uses this data.
void AsciiFree(jvmodbus_t *ctx)
{
    SerialData *serial = Serial(ctx);
    if (serial)
        free(serial->device);
    delete serial;
    ctx->backendData = nullptr;
}

} // namespace

// The frame limit adds the ':' CR LF delimiters to the 256 bytes of slave, PDU and LRC,
// so that the largest responses (125 registers) fit.
const ModbusBackend kAsciiBackend = {
    JVMODBUS_BACKEND_ASCII,
    2,        // ':' and slave
    3,        // LRC, CR, LF
    256 + 3,
    AsciiSetSlave,
    AsciiBuildRequestBasis,
    AsciiBuildResponseBasis,
    AsciiPrepareResponseTid,
    AsciiSendMsgPre,
    AsciiSend,
    AsciiReceive,
    AsciiRecv,
    AsciiCheckIntegrity,
    AsciiPreCheckConfirmation,
    AsciiConnect,
    AsciiClose,
    AsciiFlush,
    AsciiSelect,
    AsciiFree,
};

} // namespace Internal
} // namespace jvl

using namespace jvl::Internal;

// Opens nothing: only the device name and parity are checked here, while baud rate, data bits and
// stop bits are checked by AsciiConnect().
jvmodbus_t *modbus_new_ascii(const char *device, int baud, char parity, int dataBits,
                             int stopBits)
{
    if (!device || *device == '\0') {
        fprintf(stderr, "The device string is empty\n");
        errno = EINVAL;
        return nullptr;
    }
    if (parity != 'N' && parity != 'E' && parity != 'O') {
        fprintf(stderr, "The parity must be N, E or O\n");
        errno = EINVAL;
        return nullptr;
    }
    jvmodbus_t *ctx = new jvmodbus_t;
    ctx->backendType = JVMODBUS_BACKEND_ASCII;
    ctx->backend = &kAsciiBackend;
    SerialData *serial = new SerialData;
    // A copy of its own, so the caller's string need not outlive this call.
    serial->device = strdup(device);
    serial->baud = baud;
    serial->parity = parity;
    serial->dataBit = dataBits;
    serial->stopBit = stopBits;
    ctx->backendData = serial;
    return ctx;
}

int modbus_ascii_set_serial_mode(jvmodbus_t *ctx, int mode)
{
    (void)mode;
    // The call fails in every case; errno tells an ASCII context (ENOTSUP) from a null context or
    // another transport (EINVAL).
    if (ctx && ctx->backendType == JVMODBUS_BACKEND_ASCII) {
        DebugPrint(ctx, "This function isn't supported on your platform\n");
        errno = ENOTSUP;
        return -1;
    }
    errno = EINVAL;
    return -1;
}
