// Shared core of the system's own Modbus back ends: request building, sending,
// receiving by the lengths the function code implies, confirmation checks, error
// recovery and the function codes. Each function code is written once here; the back
// ends (RTU over TCP, ASCII) only frame and move bytes.

#include <jorvlib/jvmodbus_p.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/select.h>
#include <time.h>

namespace jvl {
namespace Internal {

namespace {

const int kMsgLengthUndefined = -1;

enum Step { StepFunction, StepMeta, StepData };

int ComputeMetaLengthAfterFunction(int function, MsgType type)
{
    if (type == MsgIndication) {
        // Requests, as a slave sees them (the RTU receive's server side).
        switch (function) {
        case MODBUS_FC_READ_COILS:
        case MODBUS_FC_READ_DISCRETE_INPUTS:
        case MODBUS_FC_READ_HOLDING_REGISTERS:
        case MODBUS_FC_READ_INPUT_REGISTERS:
        case MODBUS_FC_WRITE_SINGLE_COIL:
        case MODBUS_FC_WRITE_SINGLE_REGISTER:
            return 4;
        case MODBUS_FC_WRITE_MULTIPLE_COILS:
        case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
            return 5;
        case MODBUS_FC_MASK_WRITE_REGISTER:
            return 6;
        case MODBUS_FC_WRITE_AND_READ_REGISTERS:
            return 9;
        default:
            return 0;
        }
    }
    switch (function) {
    case MODBUS_FC_WRITE_SINGLE_COIL:
    case MODBUS_FC_WRITE_SINGLE_REGISTER:
    case MODBUS_FC_WRITE_MULTIPLE_COILS:
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
        return 4;
    case MODBUS_FC_MASK_WRITE_REGISTER:
        return 6;
    default:
        return 1;
    }
}

int ComputeDataLengthAfterMeta(const jvmodbus_t *ctx, const uint8_t *msg, MsgType type)
{
    const int header = int(ctx->backend->headerLength);
    const int function = msg[header];
    int length = 0;
    if (type == MsgIndication) {
        if (function == MODBUS_FC_WRITE_MULTIPLE_COILS
            || function == MODBUS_FC_WRITE_MULTIPLE_REGISTERS)
            length = msg[header + 5];
        else if (function == MODBUS_FC_WRITE_AND_READ_REGISTERS)
            length = msg[header + 9];
    } else if (function <= MODBUS_FC_READ_INPUT_REGISTERS
               || function == MODBUS_FC_REPORT_SLAVE_ID
               || function == MODBUS_FC_WRITE_AND_READ_REGISTERS) {
        length = msg[header + 1];
    }
    return length + int(ctx->backend->checksumLength);
}

int ComputeResponseLengthFromRequest(const jvmodbus_t *ctx, const uint8_t *req)
{
    const int offset = int(ctx->backend->headerLength);
    int length;
    switch (req[offset]) {
    case MODBUS_FC_READ_COILS:
    case MODBUS_FC_READ_DISCRETE_INPUTS: {
        const int nb = (req[offset + 3] << 8) | req[offset + 4];
        length = 2 + nb / 8 + ((nb % 8) ? 1 : 0);
        break;
    }
    case MODBUS_FC_WRITE_AND_READ_REGISTERS:
    case MODBUS_FC_READ_HOLDING_REGISTERS:
    case MODBUS_FC_READ_INPUT_REGISTERS:
        length = 2 + 2 * ((req[offset + 3] << 8) | req[offset + 4]);
        break;
    case MODBUS_FC_REPORT_SLAVE_ID:
        return kMsgLengthUndefined;
    case MODBUS_FC_MASK_WRITE_REGISTER:
        length = 7;
        break;
    default:
        length = 5;
    }
    return offset + length + int(ctx->backend->checksumLength);
}

double Remaining(const struct timespec &deadline)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(deadline.tv_sec - now.tv_sec) + double(deadline.tv_nsec - now.tv_nsec) / 1e9;
}

void CallItemHook(jvmodbus_t *ctx, int isRequest, int slave, int function, int address,
                  int count, uint16_t crcCalculated, uint16_t crcReceived)
{
    if (ctx->itemHook)
        ctx->itemHook(ctx, isRequest, slave, function, address, count, crcCalculated,
                      crcReceived);
}

int SendMsg(jvmodbus_t *ctx, uint8_t *msg, int msgLength)
{
    msgLength = ctx->backend->sendMsgPre(msg, msgLength);
    if (ctx->debug) {
        for (int i = 0; i < msgLength; ++i)
            fprintf(stderr, "[%.2X]", msg[i]);
        fprintf(stderr, "\n");
    }

    ssize_t rc = ctx->backend->send(ctx, msg, msgLength);
    if (rc == -1 && (ctx->errorRecovery & MODBUS_ERROR_RECOVERY_LINK)) {
        const int savedErrno = errno;
        if (savedErrno == EBADF || savedErrno == ECONNRESET || savedErrno == EPIPE) {
            ctx->backend->close(ctx);
            if (ctx->backend->connect(ctx) == 0)
                rc = ctx->backend->send(ctx, msg, msgLength);
        } else {
            SleepResponseTimeout(ctx);
            ctx->backend->flush(ctx);
        }
        if (rc == -1)
            errno = savedErrno;
    }
    if (rc == -1) {
        ErrorPrint(ctx, nullptr);
        return -1;
    }
    if (rc != msgLength) {
        errno = EMBBADDATA;
        ErrorPrint(ctx, nullptr);
        return -1;
    }
    return int(rc);
}

int CheckConfirmation(jvmodbus_t *ctx, const uint8_t *req, const uint8_t *rsp, int rspLength)
{
    const int offset = int(ctx->backend->headerLength);
    const int function = rsp[offset];
    const int reqAddress = (req[offset + 1] << 8) | req[offset + 2];
    const int reqCount = (req[offset + 3] << 8) | req[offset + 4];

    CallItemHook(ctx, 1, req[offset - 1], function, reqAddress, reqCount, 0, 0);

    if (ctx->backend->preCheckConfirmation
        && ctx->backend->preCheckConfirmation(ctx, req, rsp, rspLength) == -1) {
        if (ctx->errorRecovery & MODBUS_ERROR_RECOVERY_PROTOCOL) {
            SleepResponseTimeout(ctx);
            ctx->backend->flush(ctx);
        }
        return -1;
    }

    if (function >= 0x80) {
        if (rspLength == offset + 2 + int(ctx->backend->checksumLength)
            && req[offset] == function - 0x80) {
            const int exceptionCode = rsp[offset + 1];
            errno = exceptionCode < MODBUS_EXCEPTION_MAX ? MODBUS_ENOBASE + exceptionCode
                                                         : EMBBADEXC;
        } else {
            errno = EMBBADEXC;
        }
        ErrorPrint(ctx, nullptr);
        return -1;
    }

    const int computed = ComputeResponseLengthFromRequest(ctx, req);
    int rc;
    if (rspLength == computed || computed == kMsgLengthUndefined) {
        if (function != req[offset]) {
            DebugPrint(ctx, "Received function not corresponding to the request (0x%X != 0x%X)\n",
                       function, req[offset]);
            if (ctx->errorRecovery & MODBUS_ERROR_RECOVERY_PROTOCOL) {
                SleepResponseTimeout(ctx);
                ctx->backend->flush(ctx);
            }
            errno = EMBBADDATA;
            return -1;
        }

        int reqNb;
        int rspNb;
        int hookAddress = reqAddress;
        int hookCount;
        switch (function) {
        case MODBUS_FC_READ_COILS:
        case MODBUS_FC_READ_DISCRETE_INPUTS:
            reqNb = reqCount / 8 + ((reqCount % 8) ? 1 : 0);
            rspNb = rsp[offset + 1];
            hookCount = rspNb * 8;
            break;
        case MODBUS_FC_WRITE_AND_READ_REGISTERS:
        case MODBUS_FC_READ_HOLDING_REGISTERS:
        case MODBUS_FC_READ_INPUT_REGISTERS:
            reqNb = reqCount;
            rspNb = rsp[offset + 1] / 2;
            hookCount = rspNb;
            break;
        case MODBUS_FC_WRITE_MULTIPLE_COILS:
        case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
            reqNb = reqCount;
            rspNb = (rsp[offset + 3] << 8) | rsp[offset + 4];
            hookAddress = (rsp[offset + 1] << 8) | rsp[offset + 2];
            hookCount = rspNb;
            break;
        case MODBUS_FC_REPORT_SLAVE_ID:
            reqNb = rspNb = rsp[offset + 1];
            hookCount = rspNb;
            break;
        default:
            reqNb = rspNb = 1;
            hookCount = 1;
        }

        CallItemHook(ctx, 0, rsp[offset - 1], function, hookAddress, hookCount,
                     ctx->crcCalculated, ctx->crcReceived);

        if (reqNb == rspNb) {
            rc = rspNb;
        } else {
            DebugPrint(ctx, "Quantity not corresponding to the request (%d != %d)\n", rspNb,
                       reqNb);
            if (ctx->errorRecovery & MODBUS_ERROR_RECOVERY_PROTOCOL) {
                SleepResponseTimeout(ctx);
                ctx->backend->flush(ctx);
            }
            errno = EMBBADDATA;
            rc = -1;
        }
    } else {
        DebugPrint(ctx, "Message length not corresponding to the computed length (%d != %d)\n",
                   rspLength, computed);
        if (ctx->errorRecovery & MODBUS_ERROR_RECOVERY_PROTOCOL) {
            SleepResponseTimeout(ctx);
            ctx->backend->flush(ctx);
        }
        errno = EMBBADDATA;
        rc = -1;
    }
    return rc;
}

// One request and its confirmation, the sequence every function code follows: the back
// end builds the request's basis (slave, function, address and count or value), the caller
// appends the function's data, and Run sends the request, receives the confirmation and
// checks it against the request. Run returns the checked quantity, or -1 with errno; the
// confirmation stays readable for the caller to unpack.
class Transaction
{
public:
    Transaction(jvmodbus_t *ctx, int function, int addr, int nb)
        : m_ctx(ctx), m_length(ctx->backend->buildRequestBasis(ctx, function, addr, nb, m_req))
    {
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void Append(int byte) { m_req[m_length++] = uint8_t(byte); }
    void Append16(int value)
    {
        Append(value >> 8);
        Append(value & 0xFF);
    }
    // For a request that is the function code alone.
    void DropAddressAndCount() { m_length -= 4; }

    int Run()
    {
        if (SendMsg(m_ctx, m_req, m_length) == -1)
            return -1;
        const int rc = ReceiveMsg(m_ctx, m_rsp, MsgConfirmation);
        if (rc == -1)
            return -1;
        return CheckConfirmation(m_ctx, m_req, m_rsp, rc);
    }
    // The confirmation's byte at this offset after the header.
    int At(int offset) const { return m_rsp[int(m_ctx->backend->headerLength) + offset]; }

    // Run, then the registers of the confirmation into dest.
    int RunForRegisters(uint16_t *dest)
    {
        const int rc = Run();
        if (rc == -1)
            return -1;
        for (int i = 0; i < rc; ++i)
            dest[i] = uint16_t((At(2 + (i << 1)) << 8) | At(3 + (i << 1)));
        return rc;
    }

private:
    jvmodbus_t *m_ctx;
    uint8_t m_req[kMaxFrame];
    uint8_t m_rsp[kMaxFrame];
    int m_length;
};

bool Ready(jvmodbus_t *ctx)
{
    if (!ctx || !ctx->backend) {
        errno = EINVAL;
        return false;
    }
    return true;
}

int ReadIoStatus(jvmodbus_t *ctx, int function, int addr, int nb, uint8_t *dest)
{
    Transaction t(ctx, function, addr, nb);
    const int rc = t.Run();
    if (rc == -1)
        return -1;
    int pos = 0;
    for (int i = 2; i < 2 + rc; ++i) {
        const int temp = t.At(i);
        for (int bit = 0x01; (bit & 0xff) && pos < nb;) {
            dest[pos++] = (temp & bit) ? 1 : 0;
            bit <<= 1;
        }
    }
    return nb;
}

int ReadRegisters(jvmodbus_t *ctx, int function, int addr, int nb, uint16_t *dest)
{
    if (nb > MODBUS_MAX_READ_REGISTERS) {
        DebugPrint(ctx, "ERROR Too many registers requested (%d > %d)\n", nb,
                   MODBUS_MAX_READ_REGISTERS);
        errno = EMBMDATA;
        return -1;
    }
    Transaction t(ctx, function, addr, nb);
    return t.RunForRegisters(dest);
}

int WriteSingle(jvmodbus_t *ctx, int function, int addr, int value)
{
    Transaction t(ctx, function, addr, value);
    return t.Run();
}

} // namespace

int WaitReadable(jvmodbus_t *ctx, struct timeval *tv)
{
    if (ctx->s == -1) {
        errno = EBADF;
        return -1;
    }
    fd_set rset;
    FD_ZERO(&rset);
    FD_SET(ctx->s, &rset);
    int rc;
    while ((rc = ::select(ctx->s + 1, &rset, nullptr, nullptr, tv)) == -1) {
        if (errno != EINTR)
            return -1;
        FD_ZERO(&rset);
        FD_SET(ctx->s, &rset);
    }
    if (rc == 0) {
        errno = ETIMEDOUT;
        return -1;
    }
    return rc;
}

void DebugPrint(const jvmodbus_t *ctx, const char *format, ...)
{
    if (!ctx->debug)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
}

void ErrorPrint(const jvmodbus_t *ctx, const char *context)
{
    if (!ctx->debug)
        return;
    fprintf(stderr, "ERROR %s", modbus_strerror(errno));
    if (context)
        fprintf(stderr, ": %s\n", context);
    else
        fprintf(stderr, "\n");
}

void SleepResponseTimeout(const jvmodbus_t *ctx)
{
    struct timespec request;
    request.tv_sec = ctx->responseTimeout.tv_sec;
    request.tv_nsec = long(ctx->responseTimeout.tv_usec) * 1000;
    while (nanosleep(&request, &request) == -1 && errno == EINTR) {
    }
}

// Receives one frame by the lengths its function code implies. frameLength gets the
// number of bytes read, whatever the integrity check says; the result is the check's:
// the length, 0 for a frame to ignore, or -1 with errno.
int ReceiveFrame(jvmodbus_t *ctx, uint8_t *msg, MsgType type, int *frameLength)
{
    *frameLength = 0;
    struct timeval tv = ctx->responseTimeout;
    // A slave waits for its next request as long as it takes.
    struct timeval *ptv = type == MsgIndication ? nullptr : &tv;
    Step step = StepFunction;
    int lengthToRead = int(ctx->backend->headerLength) + 1;
    int msgLength = 0;

    if (ctx->debug)
        fprintf(stderr, type == MsgIndication ? "Waiting for an indication...\n"
                                              : "Waiting for a confirmation...\n");

    while (lengthToRead != 0) {
        int rc = ctx->backend->select(ctx, ptv, lengthToRead);
        if (rc == -1) {
            ErrorPrint(ctx, "select");
            if (ctx->errorRecovery & MODBUS_ERROR_RECOVERY_LINK) {
                const int savedErrno = errno;
                if (errno == ETIMEDOUT) {
                    SleepResponseTimeout(ctx);
                    ctx->backend->flush(ctx);
                } else if (errno == EBADF) {
                    ctx->backend->close(ctx);
                    ctx->backend->connect(ctx);
                }
                errno = savedErrno;
            }
            *frameLength = msgLength;
            return -1;
        }

        const ssize_t n = ctx->backend->recv(ctx, msg + msgLength, lengthToRead);
        if (n <= 0) {
            if (n == 0)
                errno = ECONNRESET;
            ErrorPrint(ctx, "read");
            if ((ctx->errorRecovery & MODBUS_ERROR_RECOVERY_LINK)
                && (errno == ECONNRESET || errno == ECONNREFUSED || errno == EBADF)) {
                const int savedErrno = errno;
                ctx->backend->close(ctx);
                ctx->backend->connect(ctx);
                errno = savedErrno;
            }
            *frameLength = msgLength;
            return -1;
        }

        if (ctx->debug)
            for (int i = 0; i < n; ++i)
                fprintf(stderr, "<%.2X>", msg[msgLength + i]);

        const uint8_t *chunk = msg + msgLength;
        msgLength += int(n);
        lengthToRead -= int(n);

        if (lengthToRead == 0) {
            if (step == StepFunction) {
                lengthToRead = ComputeMetaLengthAfterFunction(msg[ctx->backend->headerLength], type);
                if (lengthToRead != 0) {
                    step = StepMeta;
                } else {
                    lengthToRead = ComputeDataLengthAfterMeta(ctx, msg, type);
                    step = StepData;
                }
            } else if (step == StepMeta) {
                lengthToRead = ComputeDataLengthAfterMeta(ctx, msg, type);
                step = StepData;
            }
            if (lengthToRead > 0 && msgLength + lengthToRead > int(ctx->backend->maxAduLength)) {
                errno = EMBBADDATA;
                ErrorPrint(ctx, "too many data");
                *frameLength = msgLength;
                return -1;
            }
        }

        if (ctx->rawHook)
            ctx->rawHook(ctx, chunk, int(n), lengthToRead == 0 ? 1 : 0);

        if (lengthToRead > 0 && (ctx->byteTimeout.tv_sec > 0 || ctx->byteTimeout.tv_usec > 0)) {
            tv = ctx->byteTimeout;
            ptv = &tv;
        } else if (lengthToRead > 0) {
            tv = ctx->responseTimeout;
            ptv = &tv;
        }
    }

    if (ctx->debug)
        fprintf(stderr, "\n");
    *frameLength = msgLength;
    return ctx->backend->checkIntegrity(ctx, msg, msgLength);
}

// Receives a message. Confirmations that the integrity check ignores (another slave's,
// no leading colon) are skipped until the response time-out, counted from the first
// wait, has run out.
int ReceiveMsg(jvmodbus_t *ctx, uint8_t *msg, MsgType type)
{
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ctx->responseTimeout.tv_sec;
    deadline.tv_nsec += long(ctx->responseTimeout.tv_usec) * 1000;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    const struct timeval saved = ctx->responseTimeout;

    int rc;
    for (;;) {
        int frameLength = 0;
        rc = ReceiveFrame(ctx, msg, type, &frameLength);
        // An ignored request is reported to the RTU receive, which then skips the
        // confirmation that follows it.
        if (rc != 0 || type == MsgIndication)
            break;
        const double left = Remaining(deadline);
        if (left <= 0) {
            errno = ETIMEDOUT;
            ErrorPrint(ctx, "select");
            rc = -1;
            break;
        }
        ctx->responseTimeout.tv_sec = long(left);
        ctx->responseTimeout.tv_usec = long((left - double(long(left))) * 1e6);
        if (ctx->responseTimeout.tv_sec == 0 && ctx->responseTimeout.tv_usec == 0)
            ctx->responseTimeout.tv_usec = 1;
    }
    ctx->responseTimeout = saved;
    return rc;
}

// The rates libmodbus's RTU back end sets on Linux, and their termios speeds.
const int kSerialBauds[] = {110,     300,     600,     1200,    2400,    4800,    9600,    19200,
                            38400,   57600,   115200,  230400,  460800,  500000,  576000,  921600,
                            1000000, 1152000, 1500000, 2500000, 3000000, 3500000, 4000000};
const int kSerialBaudCount = int(sizeof kSerialBauds / sizeof kSerialBauds[0]);

namespace {

const speed_t kSerialSpeeds[] = {B110,     B300,     B600,     B1200,    B2400,    B4800,
                                 B9600,    B19200,   B38400,   B57600,   B115200,  B230400,
                                 B460800,  B500000,  B576000,  B921600,  B1000000, B1152000,
                                 B1500000, B2500000, B3000000, B3500000, B4000000};
static_assert(sizeof kSerialSpeeds / sizeof kSerialSpeeds[0] == sizeof kSerialBauds / sizeof kSerialBauds[0],
              "one speed per rate");

} // namespace

bool SerialSpeed(int baud, speed_t *speed)
{
    for (int i = 0; i < kSerialBaudCount; ++i) {
        if (kSerialBauds[i] == baud) {
            *speed = kSerialSpeeds[i];
            return true;
        }
    }
    return false;
}

bool TcpPortFits(int port)
{
    if (port >= 0 && port <= 65535)
        return true;
    fprintf(stderr, "The port %d is not a TCP port (0 to 65535)\n", port);
    return false;
}

uint16_t Crc16(const uint8_t *buffer, int length)
{
    // Modbus CRC-16: polynomial 0xA001 (reflected 0x8005), initial 0xFFFF. The result's
    // high byte is sent first, i.e. the register's low byte goes on the wire first.
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < length; ++i) {
        crc ^= buffer[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return uint16_t((crc << 8) | (crc >> 8));
}

int RtuReceive(jvmodbus_t *ctx, uint8_t *req)
{
    if (ctx->confirmationToIgnore) {
        ReceiveMsg(ctx, req, MsgConfirmation);
        // Errors of the ignored confirmation do not matter.
        ctx->confirmationToIgnore = 0;
        DebugPrint(ctx, "Confirmation to ignore\n");
        return 0;
    }
    const int rc = ReceiveMsg(ctx, req, MsgIndication);
    if (rc == 0)
        ctx->confirmationToIgnore = 1;
    return rc;
}

int RtuCheckIntegrity(jvmodbus_t *ctx, uint8_t *msg, int msgLength)
{
    const int slave = msg[0];
    if (slave != ctx->slave && slave != MODBUS_BROADCAST_ADDRESS) {
        DebugPrint(ctx, "Request for slave %d ignored (not %d)\n", slave, ctx->slave);
        return 0;
    }
    if (msgLength < 3) {
        errno = EMBBADDATA;
        return -1;
    }
    const uint16_t calculated = Crc16(msg, msgLength - 2);
    const uint16_t received = uint16_t((msg[msgLength - 2] << 8) | msg[msgLength - 1]);
    ctx->crcCalculated = calculated;
    ctx->crcReceived = received;
    if (calculated == received)
        return msgLength;

    DebugPrint(ctx, "ERROR CRC received 0x%0X != CRC calculated 0x%0X\n", received, calculated);
    if (ctx->errorRecovery & MODBUS_ERROR_RECOVERY_PROTOCOL)
        ctx->backend->flush(ctx);
    errno = EMBBADCRC;
    return -1;
}

} // namespace Internal
} // namespace jvl

using namespace jvl::Internal;

// Client operations of the own back ends; jvmodbus.cpp routes libmodbus contexts away
// before these are reached.
namespace jvl {
namespace Internal {

int OwnReadBits(jvmodbus_t *ctx, int function, int addr, int nb, uint8_t *dest)
{
    if (!Ready(ctx))
        return -1;
    if (nb > MODBUS_MAX_READ_BITS) {
        DebugPrint(ctx, "ERROR Too many bits requested (%d > %d)\n", nb, MODBUS_MAX_READ_BITS);
        errno = EMBMDATA;
        return -1;
    }
    return ReadIoStatus(ctx, function, addr, nb, dest);
}

int OwnReadRegisters(jvmodbus_t *ctx, int function, int addr, int nb, uint16_t *dest)
{
    if (!Ready(ctx))
        return -1;
    return ReadRegisters(ctx, function, addr, nb, dest);
}

int OwnWriteBit(jvmodbus_t *ctx, int addr, int status)
{
    if (!Ready(ctx))
        return -1;
    return WriteSingle(ctx, MODBUS_FC_WRITE_SINGLE_COIL, addr, status ? 0xFF00 : 0);
}

int OwnWriteRegister(jvmodbus_t *ctx, int addr, int value)
{
    if (!Ready(ctx))
        return -1;
    return WriteSingle(ctx, MODBUS_FC_WRITE_SINGLE_REGISTER, addr, value & 0xFFFF);
}

int OwnWriteBits(jvmodbus_t *ctx, int addr, int nb, const uint8_t *src)
{
    if (!Ready(ctx))
        return -1;
    if (nb > MODBUS_MAX_WRITE_BITS) {
        DebugPrint(ctx, "ERROR Writing too many bits (%d > %d)\n", nb, MODBUS_MAX_WRITE_BITS);
        errno = EMBMDATA;
        return -1;
    }
    Transaction t(ctx, MODBUS_FC_WRITE_MULTIPLE_COILS, addr, nb);
    const int byteCount = nb / 8 + ((nb % 8) ? 1 : 0);
    t.Append(byteCount);
    int pos = 0;
    for (int i = 0; i < byteCount; ++i) {
        int byte = 0;
        for (int bit = 0x01; (bit & 0xff) && pos < nb; bit <<= 1) {
            if (src[pos++])
                byte |= bit;
        }
        t.Append(byte);
    }
    return t.Run();
}

int OwnWriteRegisters(jvmodbus_t *ctx, int addr, int nb, const uint16_t *src)
{
    if (!Ready(ctx))
        return -1;
    if (nb > MODBUS_MAX_WRITE_REGISTERS) {
        DebugPrint(ctx, "ERROR Trying to write to too many registers (%d > %d)\n", nb,
                   MODBUS_MAX_WRITE_REGISTERS);
        errno = EMBMDATA;
        return -1;
    }
    Transaction t(ctx, MODBUS_FC_WRITE_MULTIPLE_REGISTERS, addr, nb);
    t.Append(nb * 2);
    for (int i = 0; i < nb; ++i)
        t.Append16(src[i]);
    return t.Run();
}

int OwnWriteAndReadRegisters(jvmodbus_t *ctx, int writeAddr, int writeNb, const uint16_t *src,
                             int readAddr, int readNb, uint16_t *dest)
{
    if (!Ready(ctx))
        return -1;
    if (writeNb > MODBUS_MAX_WR_WRITE_REGISTERS || readNb > MODBUS_MAX_WR_READ_REGISTERS) {
        DebugPrint(ctx, "ERROR Too many registers (%d, %d)\n", writeNb, readNb);
        errno = EMBMDATA;
        return -1;
    }
    Transaction t(ctx, MODBUS_FC_WRITE_AND_READ_REGISTERS, readAddr, readNb);
    t.Append16(writeAddr);
    t.Append16(writeNb);
    t.Append(writeNb * 2);
    for (int i = 0; i < writeNb; ++i)
        t.Append16(src[i]);
    return t.RunForRegisters(dest);
}

int OwnReportSlaveId(jvmodbus_t *ctx, int maxDest, uint8_t *dest)
{
    if (!Ready(ctx) || maxDest <= 0) {
        errno = EINVAL;
        return -1;
    }
    Transaction t(ctx, MODBUS_FC_REPORT_SLAVE_ID, 0, 0);
    t.DropAddressAndCount();
    const int rc = t.Run();
    if (rc == -1)
        return -1;
    for (int i = 0; i < rc && i < maxDest; ++i)
        dest[i] = uint8_t(t.At(2 + i));
    return rc;
}

// Decodes a frame picked up by modbus_poll() and reports it to the item hook.
void ReportPolledFrame(jvmodbus_t *ctx, const uint8_t *msg, int length, int offset,
                       int checksumLength)
{
    if (!ctx->itemHook || length < offset + 1)
        return;
    const int slave = msg[offset - 1];
    const int function = msg[offset];
    auto at16 = [&](int i) { return i + 1 < length ? (msg[i] << 8) | msg[i + 1] : 0; };
    const int byteCount = length > offset + 1 ? msg[offset + 1] : -1;
    const bool countMatches = byteCount == length - offset - 2 - checksumLength;

    if ((function == MODBUS_FC_READ_COILS || function == MODBUS_FC_READ_DISCRETE_INPUTS)
        && countMatches) {
        ctx->itemHook(ctx, 0, slave, function, 0, byteCount * 8, ctx->crcCalculated,
                      ctx->crcReceived);
    } else if ((function == MODBUS_FC_READ_HOLDING_REGISTERS
                || function == MODBUS_FC_READ_INPUT_REGISTERS)
               && countMatches) {
        ctx->itemHook(ctx, 0, slave, function, 0, byteCount / 2, ctx->crcCalculated,
                      ctx->crcReceived);
    } else if (function == MODBUS_FC_WRITE_SINGLE_COIL
               || function == MODBUS_FC_WRITE_SINGLE_REGISTER) {
        ctx->itemHook(ctx, 0, slave, function, at16(offset + 1), 1, ctx->crcCalculated,
                      ctx->crcReceived);
    } else if (function == MODBUS_FC_REPORT_SLAVE_ID) {
        ctx->itemHook(ctx, 0, slave, function, 0, 0, ctx->crcCalculated, ctx->crcReceived);
    } else {
        ctx->itemHook(ctx, 1, slave, function, at16(offset + 1), at16(offset + 3),
                      ctx->crcCalculated, ctx->crcReceived);
    }
}

void OwnPoll(jvmodbus_t *ctx)
{
    uint8_t msg[kMaxFrame];
    ctx->responseTimeout.tv_sec = 0;
    ctx->responseTimeout.tv_usec = 500;
    int frameLength = 0;
    ReceiveFrame(ctx, msg, MsgConfirmation, &frameLength);
    ctx->responseTimeout.tv_sec = 0;
    ctx->responseTimeout.tv_usec = 500000;
    if (frameLength <= int(ctx->backend->headerLength))
        return;
    ReportPolledFrame(ctx, msg, frameLength, int(ctx->backend->headerLength),
                      int(ctx->backend->checksumLength));
}

} // namespace Internal
} // namespace jvl
