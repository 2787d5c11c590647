#ifndef JORV_ADSAPI_H
#define JORV_ADSAPI_H

/* The ADS router interface the ADS client calls: AMS addresses, ports, device state and
 * info, reads, writes, read-writes and device notifications. Results are ADS return codes,
 * 0 for success, unless a call says otherwise. Records are packed and little endian; the
 * 32-bit fields are fixed-width here, where a long is 64 bits. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

typedef struct
{
    uint8_t b[6];
} AmsNetId;

typedef struct
{
    AmsNetId netId;
    uint16_t port;
} AmsAddr;

typedef struct
{
    uint8_t version;
    uint8_t revision;
    uint16_t build;
} AdsVersion;

/* Delays and cycle times in units of 100 ns. */
typedef struct
{
    uint32_t cbLength;
    uint32_t nTransMode;
    uint32_t nMaxDelay;
    uint32_t nCycleTime;
} AdsNotificationAttrib;

/* nTimeStamp: Windows file time (100 ns since 1601-01-01 UTC); the sample follows. */
typedef struct
{
    uint32_t hNotification;
    int64_t nTimeStamp;
    uint32_t cbSampleSize;
    uint8_t data[1];
} AdsNotificationHeader;

typedef struct
{
    uint32_t nSymbols;
    uint32_t nSymSize;
} AdsSymbolUploadInfo;

#pragma pack(pop)

/* Called on the router's own thread. */
typedef void (*PAdsNotificationFuncEx)(const AmsAddr *address, const AdsNotificationHeader *notification,
                                       uint32_t user);

enum {
    ADSIGRP_SYM_HNDBYNAME = 0xF003,
    ADSIGRP_SYM_VALBYHND = 0xF005,
    ADSIGRP_SYM_RELEASEHND = 0xF006,
    ADSIGRP_SYM_VERSION = 0xF008,
    ADSIGRP_SYM_UPLOAD = 0xF00B,
    ADSIGRP_SYM_UPLOADINFO = 0xF00C
};

enum { ADSTRANS_NOTRANS = 0, ADSTRANS_CLIENTCYCLE = 1, ADSTRANS_CLIENTONCHA = 2, ADSTRANS_SERVERCYCLE = 3,
       ADSTRANS_SERVERONCHA = 4 };

enum { ADSSTATE_INVALID = 0, ADSSTATE_IDLE = 1, ADSSTATE_RESET = 2, ADSSTATE_INIT = 3, ADSSTATE_START = 4,
       ADSSTATE_RUN = 5, ADSSTATE_STOP = 6, ADSSTATE_CONFIG = 15 };

/* Byte 0 version, byte 1 revision, bits 16-31 build. */
int32_t AdsGetDllVersion(void);
/* A new client port number; 0 on failure. */
int32_t AdsPortOpenEx(void);
int32_t AdsPortCloseEx(int32_t port);
int32_t AdsGetLocalAddressEx(int32_t port, AmsAddr *address);
int32_t AdsSyncReadStateReqEx(int32_t port, const AmsAddr *address, uint16_t *adsState, uint16_t *deviceState);
/* name: at least 50 bytes, zero-terminated on success. */
int32_t AdsSyncReadDeviceInfoReqEx(int32_t port, const AmsAddr *address, char *name, AdsVersion *version);
int32_t AdsSyncAddDeviceNotificationReqEx(int32_t port, const AmsAddr *address, uint32_t indexGroup,
                                          uint32_t indexOffset, const AdsNotificationAttrib *attributes,
                                          PAdsNotificationFuncEx callback, uint32_t user,
                                          uint32_t *notification);
int32_t AdsSyncDelDeviceNotificationReqEx(int32_t port, const AmsAddr *address, uint32_t notification);
int32_t AdsSyncReadReqEx2(int32_t port, const AmsAddr *address, uint32_t indexGroup, uint32_t indexOffset,
                          uint32_t length, void *data, uint32_t *bytesRead);
int32_t AdsSyncReadWriteReqEx2(int32_t port, const AmsAddr *address, uint32_t indexGroup, uint32_t indexOffset,
                               uint32_t readLength, void *readData, uint32_t writeLength, const void *writeData,
                               uint32_t *bytesRead);
int32_t AdsSyncWriteReqEx(int32_t port, const AmsAddr *address, uint32_t indexGroup, uint32_t indexOffset,
                          uint32_t length, const void *data);

#ifdef __cplusplus
}
#endif

#endif /* JORV_ADSAPI_H */
