// RTU over TCP: Modbus RTU frames (slave, PDU, CRC-16) carried on a TCP connection, for
// serial device servers. Framing and checks are the RTU ones; the socket handling is
// plain TCP.

#include <jorvlib/jvmodbus_p.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

namespace jvl {
namespace Internal {

namespace {

// Supplies the functions that carry RTU frames over a TCP socket, gathered in kRtuTcpBackend for
// the shared core to call through the context. modbus_new_rtu_tcp creates the context with its
// TcpData record but opens nothing; TcpConnect puts a connected socket into ctx->s, which sending,
// receiving and flushing then use. A request is laid out by RtuBuildRequestBasis and closed with
// its CRC by RtuSendMsgPre; RtuPreCheckConfirmation compares the slave of the answer. TcpClose
// keeps the record, so the context can connect again, while TcpFree releases it.
TcpData *Tcp(jvmodbus_t *ctx)
{
    return static_cast<TcpData *>(ctx->backendData);
}

int RtuSetSlave(jvmodbus_t *ctx, int slave)
{
    // 0 is the broadcast address and 247 the highest unit address; 248 gives EINVAL and leaves the
    // previous slave in place.
    if (slave >= 0 && slave <= 247) {
        ctx->slave = slave;
        return 0;
    }
    errno = EINVAL;
    return -1;
}

int RtuBuildRequestBasis(jvmodbus_t *ctx, int function, int addr, int nb, uint8_t *req)
{
    req[0] = uint8_t(ctx->slave);
    req[1] = uint8_t(function);
    req[2] = uint8_t(addr >> 8);
    req[3] = uint8_t(addr & 0xFF);
    req[4] = uint8_t(nb >> 8);
    req[5] = uint8_t(nb & 0xFF);
    return 6;
}

int RtuBuildResponseBasis(jvmodbus_t *, int slave, int function, uint8_t *rsp)
{
    rsp[0] = uint8_t(slave);
    rsp[1] = uint8_t(function);
    return 2;
}

// Takes the two CRC bytes off the length: an 8-byte request counts as 6.
int RtuPrepareResponseTid(const uint8_t *, int *reqLength)
{
    (*reqLength) -= 2;
    return 0;
}

// Appends the CRC over slave and PDU, so req needs room for two more bytes: a 6-byte request
// becomes 8.
int RtuSendMsgPre(uint8_t *req, int reqLength)
{
    const uint16_t crc = Crc16(req, reqLength);
    req[reqLength++] = uint8_t(crc >> 8);
    req[reqLength++] = uint8_t(crc & 0xFF);
    return reqLength;
}

int RtuPreCheckConfirmation(jvmodbus_t *ctx, const uint8_t *req, const uint8_t *rsp, int)
{
    // A request to slave 5 answered by slave 6 fails here; after a broadcast request the answering
    // slave is not compared.
    if (req[0] != rsp[0] && req[0] != MODBUS_BROADCAST_ADDRESS) {
        DebugPrint(ctx, "The responding slave %d isn't the requested slave %d\n", rsp[0], req[0]);
        errno = EMBBADSLAVE;
        return -1;
    }
    return 0;
}

ssize_t TcpSend(jvmodbus_t *ctx, const uint8_t *req, int reqLength)
{
    // MSG_NOSIGNAL: a peer that went away gives EPIPE, not a signal to the process.
    return ::send(ctx->s, reinterpret_cast<const char *>(req), size_t(reqLength), MSG_NOSIGNAL);
}

ssize_t TcpRecv(jvmodbus_t *ctx, uint8_t *rsp, int rspLength)
{
    return ::recv(ctx->s, reinterpret_cast<char *>(rsp), size_t(rspLength), 0);
}

int TcpConnect(jvmodbus_t *ctx)
{
    TcpData *tcp = Tcp(ctx);
    DebugPrint(ctx, "Connecting to %s:%d\n", tcp->ip, tcp->port);

    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(tcp->port));
    if (inet_aton(tcp->ip, &addr.sin_addr) == 0) {
        DebugPrint(ctx, "Invalid IP address: %s\n", tcp->ip);
        errno = EINVAL;
        return -1;
    }

    // Non-blocking, so that connect returns at once with EINPROGRESS and the select below can
    // limit the wait.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s == -1)
        return -1;
    int option = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &option, sizeof option);

    // Connect within the response time-out, as libmodbus's TCP back end does.
    int rc = ::connect(s, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr);
    if (rc == -1 && errno == EINPROGRESS) {
        fd_set wset;
        FD_ZERO(&wset);
        FD_SET(s, &wset);
        struct timeval tv = ctx->responseTimeout;
        rc = ::select(s + 1, nullptr, &wset, nullptr, &tv);
        if (rc <= 0) {
            ::close(s);
            errno = rc == 0 ? ETIMEDOUT : errno;
            return -1;
        }
        // A writable socket only means that the attempt has ended; SO_ERROR tells whether it
        // succeeded, and its value becomes errno.
        int optval = 0;
        socklen_t optlen = sizeof optval;
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, &optval, &optlen) == -1 || optval != 0) {
            ::close(s);
            errno = optval ? optval : ECONNREFUSED;
            return -1;
        }
    } else if (rc == -1) {
        // close may change errno, so the reason connect failed is kept across it.
        const int savedErrno = errno;
        ::close(s);
        errno = savedErrno;
        return -1;
    }
    // Back to blocking mode for the later transfers. ctx->s is set only on success and replaces
    // the old value, so an open connection must be closed before connecting again.
    const int flags = fcntl(s, F_GETFL, 0);
    fcntl(s, F_SETFL, flags & ~O_NONBLOCK);
    ctx->s = s;
    return 0;
}

void TcpClose(jvmodbus_t *ctx)
{
    if (ctx->s != -1) {
        ::shutdown(ctx->s, SHUT_RDWR);
        ::close(ctx->s);
        ctx->s = -1;
    }
}

int TcpFlush(jvmodbus_t *ctx)
{
    int total = 0;
    for (;;) {
        uint8_t devnull[256];
        // MSG_DONTWAIT ends the loop once nothing is waiting, instead of blocking. With 300 bytes
        // pending, reads of 256 and 44 give 300.
        const ssize_t rc = ::recv(ctx->s, devnull, sizeof devnull, MSG_DONTWAIT);
        if (rc <= 0)
            break;
        total += int(rc);
    }
    DebugPrint(ctx, "Bytes flushed (%d)\n", total);
    return total;
}

int TcpSelect(jvmodbus_t *ctx, struct timeval *tv, int)
{
    return WaitReadable(ctx, tv);
}

void TcpFree(jvmodbus_t *ctx)
{
    delete Tcp(ctx);
    ctx->backendData = nullptr;
}

} // namespace

// Filled by position, so the order must follow the fields of ModbusBackend. The 256 bytes are 1
// slave, 253 PDU and 2 CRC bytes.
const ModbusBackend kRtuTcpBackend = {
    JVMODBUS_BACKEND_RTU_TCP,
    1,    // slave
    2,    // CRC
    256,  // RTU frame
    RtuSetSlave,
    RtuBuildRequestBasis,
    RtuBuildResponseBasis,
    RtuPrepareResponseTid,
    RtuSendMsgPre,
    TcpSend,
    RtuReceive,
    TcpRecv,
    RtuCheckIntegrity,
    RtuPreCheckConfirmation,
    TcpConnect,
    TcpClose,
    TcpFlush,
    TcpSelect,
    TcpFree,
};

} // namespace Internal
} // namespace jvl

using namespace jvl::Internal;

jvmodbus_t *modbus_new_rtu_tcp(const char *ip, int port)
{
    jvmodbus_t *ctx = new jvmodbus_t;
    ctx->backendType = JVMODBUS_BACKEND_RTU_TCP;
    ctx->backend = &kRtuTcpBackend;
    // Goes out as the slave byte until RtuSetSlave stores another one.
    ctx->slave = MODBUS_TCP_SLAVE;
    TcpData *tcp = new TcpData;
    ctx->backendData = tcp;

    if (!ip) {
        // inet_aton reads "0" as 0.0.0.0.
        strcpy(tcp->ip, "0");
    } else {
        const size_t length = strlen(ip);
        if (length == 0 || length >= sizeof tcp->ip) {
            fprintf(stderr, length == 0 ? "The IP string is empty\n"
                                        : "The IP string has been truncated\n");
            delete tcp;
            delete ctx;
            errno = EINVAL;
            return nullptr;
        }
        memcpy(tcp->ip, ip, length + 1);
    }
    // A port beyond 16 bits would connect to its low bits: another port.
    if (!TcpPortFits(port)) {
        delete tcp;
        delete ctx;
        errno = EINVAL;
        return nullptr;
    }
    tcp->port = port;
    tcp->transactionId = 0;
    return ctx;
}
