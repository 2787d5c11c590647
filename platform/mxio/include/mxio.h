#ifndef JORV_MXIO_H
#define JORV_MXIO_H

// The MXIO calls of MOXA's ioLogik Ethernet I/O library that the MOXA I/O library uses.
// Every call but the two information calls returns a result code: 0 success, 2001 time-out,
// 2005 socket lost, and the other codes listed below. A handle is an int; slots and channels
// count from 0, slot 0 being the rack's CPU. Analog values are in the module's unit (mA, V);
// an open input reads a value whose integer part has the 16-bit pattern 0x8000.
//
// Here the calls reach simulated racks kept in memory (mxiostandin.h); no socket is opened.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum MxioResult {
    MXIO_OK = 0,
    MXIO_ILLEGAL_FUNCTION = 1001,
    MXIO_ILLEGAL_DATA_ADDRESS = 1002,
    MXIO_ILLEGAL_DATA_VALUE = 1003,
    MXIO_SLAVE_DEVICE_FAILURE = 1004,
    MXIO_SLAVE_DEVICE_BUSY = 1006,
    MXIO_EIO_TIME_OUT = 2001,
    MXIO_EIO_INIT_SOCKETS_FAIL = 2002,
    MXIO_EIO_CREATING_SOCKET_ERROR = 2003,
    MXIO_EIO_RESPONSE_BAD = 2004,
    MXIO_EIO_SOCKET_DISCONNECT = 2005,
    MXIO_PROTOCOL_TYPE_ERROR = 2006,
    MXIO_HANDLE_ERROR = 4002,
    MXIO_SLOT_OUT_OF_RANGE = 4003,
    MXIO_CHANNEL_OUT_OF_RANGE = 4004,
    MXIO_FUNCTION_NOT_SUPPORT = 4007,
};

int MXEIO_Init(void);
void MXEIO_Exit(void);
// ip: Latin-1 text; on success *handle is the new connection.
int MXEIO_Connect(const char *ip, uint16_t port, uint32_t timeout, int *handle);
int MXEIO_Disconnect(int handle);
int MXEIO_CheckConnection(int handle, uint32_t timeout, uint8_t *state);

// Four 4-bit fields, most significant first (0x2500 is 2.5.0.0).
uint16_t MXIO_GetDllVersion(void);
// Year in the high 16 bits, month in bits 8-15, day in bits 0-7, in hexadecimal digits.
uint32_t MXIO_GetDllBuildDate(void);
int MXIO_GetModuleType(int handle, uint8_t slot, uint16_t *type);
int MXIO_Reset(int handle);
int MXIO_Restart(int handle);

int E42_ReadStatus(int handle, uint16_t *word1, uint16_t *word2);
int E42_ClearStatus(int handle);
int E42_ClearSafeStatus(int handle);
int E42_ReadFirmwareRevision(int handle, uint8_t revision[4]);
int E42_ReadFirmwareDate(int handle, uint16_t date[2]);
// The I/O slots, without the CPU's slot 0.
int E42_ReadSlotAmount(int handle, uint16_t *amount);

// Bit i is channel first + i.
int E42_DI_Reads(int handle, uint8_t slot, uint8_t first, uint8_t count, uint32_t *bits);
int E42_DO_Reads(int handle, uint8_t slot, uint8_t first, uint8_t count, uint32_t *bits);
int E42_DO_Writes(int handle, uint8_t slot, uint8_t first, uint8_t count, uint32_t bits);
// values[i] is channel first + i.
int E42_AI_Reads(int handle, uint8_t slot, uint8_t first, uint8_t count, double *values);
int E42_AO_Reads(int handle, uint8_t slot, uint8_t first, uint8_t count, double *values);
int E42_RTD_Reads(int handle, uint8_t slot, uint8_t first, uint8_t count, double *values);
int E42_TC_Reads(int handle, uint8_t slot, uint8_t first, uint8_t count, double *values);
int E42_AO_Writes(int handle, uint8_t slot, uint8_t first, uint8_t count, const double *values);

#ifdef __cplusplus
}
#endif

#endif // JORV_MXIO_H
