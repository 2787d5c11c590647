#ifndef JVMODBUS_P_H
#define JVMODBUS_P_H

// Private parts of the Modbus client: the context record and the back-end table of the
// system's own back ends. The shared core (jvmodbus_core.cpp) builds requests, receives
// and checks confirmations for every own back end; a back end only frames bytes.

#include <jorvlib/jvmodbus.h>

#include <sys/time.h>
#include <sys/types.h>
#include <termios.h>
#include <stddef.h>
#include <stdint.h>

namespace jvl {
namespace Internal {

enum MsgType { MsgIndication, MsgConfirmation };

// Largest frame any own back end handles, in decoded bytes, plus room for the ASCII
// delimiters.
const int kMaxFrame = 260;

struct ModbusBackend
{
    unsigned int backendType;
    unsigned int headerLength;    // bytes before the function code
    unsigned int checksumLength;  // bytes after the PDU
    unsigned int maxAduLength;
    int (*setSlave)(jvmodbus_t *ctx, int slave);
    int (*buildRequestBasis)(jvmodbus_t *ctx, int function, int addr, int nb, uint8_t *req);
    int (*buildResponseBasis)(jvmodbus_t *ctx, int slave, int function, uint8_t *rsp);
    int (*prepareResponseTid)(const uint8_t *req, int *reqLength);
    int (*sendMsgPre)(uint8_t *req, int reqLength);
    ssize_t (*send)(jvmodbus_t *ctx, const uint8_t *req, int reqLength);
    int (*receive)(jvmodbus_t *ctx, uint8_t *req);  // slave side: the client does not call it
    ssize_t (*recv)(jvmodbus_t *ctx, uint8_t *rsp, int rspLength);
    int (*checkIntegrity)(jvmodbus_t *ctx, uint8_t *msg, int msgLength);
    int (*preCheckConfirmation)(jvmodbus_t *ctx, const uint8_t *req, const uint8_t *rsp,
                                int rspLength);
    int (*connect)(jvmodbus_t *ctx);
    void (*close)(jvmodbus_t *ctx);
    int (*flush)(jvmodbus_t *ctx);
    int (*select)(jvmodbus_t *ctx, struct timeval *tv, int lengthToRead);
    void (*free)(jvmodbus_t *ctx);
};

// TCP record, shared by the RTU-over-TCP back end.
struct TcpData
{
    int transactionId = 0;
    int port = 0;
    char ip[16] = {};
};

// Serial record, used by the ASCII back end.
struct SerialData
{
    char *device = nullptr;
    int baud = 0;
    int dataBit = 8;
    int stopBit = 1;
    char parity = 'N';
    bool saved = false;
    struct termios oldTios;                   // port configuration to restore at close
    uint8_t buffer[512];                      // characters read from the port, not yet decoded
    int bufferStart = 0;
    int bufferCount = 0;
};

} // namespace Internal
} // namespace jvl

struct _jvmodbus
{
    int backendType = 0;
    modbus_t *lib = nullptr;  // libmodbus context for TCP and serial RTU, else null

    // Own back ends.
    const jvl::Internal::ModbusBackend *backend = nullptr;
    void *backendData = nullptr;
    int slave = -1;
    int s = -1;
    int debug = 0;
    int errorRecovery = MODBUS_ERROR_RECOVERY_NONE;
    struct timeval responseTimeout = {0, 500000};
    struct timeval byteTimeout = {0, 500000};

    // Monitoring additions, zero at creation.
    int confirmationToIgnore = 0;
    uint16_t crcCalculated = 0;
    uint16_t crcReceived = 0;
    jvmodbus_monitor_add_item_fnc itemHook = nullptr;
    jvmodbus_monitor_raw_data_fnc rawHook = nullptr;
};

namespace jvl {
namespace Internal {

// Shared core of the own back ends.
void DebugPrint(const jvmodbus_t *ctx, const char *format, ...);
void ErrorPrint(const jvmodbus_t *ctx, const char *context);
void SleepResponseTimeout(const jvmodbus_t *ctx);
int ReceiveMsg(jvmodbus_t *ctx, uint8_t *msg, MsgType type);
int ReceiveFrame(jvmodbus_t *ctx, uint8_t *msg, MsgType type, int *frameLength);
// Waits until the context's descriptor is readable: its select result, or -1 with errno
// (EBADF without a descriptor, ETIMEDOUT when tv runs out).
int WaitReadable(jvmodbus_t *ctx, struct timeval *tv);

// The baud rates the serial back ends take (jvmodbus_baud_rates), and the termios speed of
// one; false for any other rate.
extern const int kSerialBauds[];
extern const int kSerialBaudCount;
bool SerialSpeed(int baud, speed_t *speed);
// Whether a port number fits a TCP port; says so on standard error, as the other creation
// errors are said, when it does not.
bool TcpPortFits(int port);

// RTU pieces shared by the RTU-over-TCP and ASCII back ends.
uint16_t Crc16(const uint8_t *buffer, int length);
int RtuReceive(jvmodbus_t *ctx, uint8_t *req);
int RtuCheckIntegrity(jvmodbus_t *ctx, uint8_t *msg, int msgLength);

extern const ModbusBackend kRtuTcpBackend;
extern const ModbusBackend kAsciiBackend;

} // namespace Internal
} // namespace jvl

#endif // JVMODBUS_P_H
