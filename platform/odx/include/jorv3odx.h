#ifndef JORV3ODX_H
#define JORV3ODX_H

// The ODX client library jorv3odx as the QCS link uses it: start-up, time-outs, symbol
// look-up, read and write registrations of item arrays, the update call that runs the item
// callbacks, shut-down and the time stamp. Statuses are ints, 0 meaning success.
//
// The records keep the fields the caller fills and reads by name; the widths of the names
// (40 characters with their NUL) are those of the item file.

#include <cstddef>

struct OdxItem;

// Called during odx_update_odx_client with the instance address from the context, the
// item and the QCS data buffer of the item's QCS data size. Returns non-zero on success.
typedef int (*OdxItemCallback)(void* instance, OdxItem* item, void* buffer, void* unused);

// The host side of an item. The library provides `data` for tag items at look-up (the
// caller releases it with free()); internal items point it at their own value.
struct OdxSymbol {
    char name[40];
    void* publication;
    int conversion;
    unsigned short size;
    void* data;
};

struct OdxItem {
    char qcsName[40];
    unsigned short qcsDataSize;   // filled by the library at look-up
    unsigned short hostDataSize;
    void* symbol;                 // OdxSymbol*, or the trigger flag (int*) of a trigger item
    OdxItemCallback callback;
};

// Bytes 0..99 belong to the library; `instance` is handed back to every item callback.
struct OdxContext {
    unsigned char library[100];
    void* instance;
};

enum : unsigned short {
    OdxFlagStarted = 0x0001,
    OdxFlagQcsInControl = 0x0002,
    OdxFlagRestart = 0x0004,
    OdxFlagItemFileRead = 0x0008
};

int odx_startup_odx(OdxContext* context, unsigned int serverAddress, const char* linkName, int, int, int, int,
                    int* debugLevel, unsigned short* flags);
int odx_set_odx_timeouts(OdxContext* context, int sendTimeout, int receiveTimeout);
int odx_update_odx_client(OdxContext* context, int timeoutMs, int readNewMax, int writeNewMax,
                          unsigned short* flags);
int odx_shutdown_odx(OdxContext* context, unsigned short* flags);
int odx_lookup_symbols_array(OdxContext* context, const char* listName, int, int, unsigned short* flags,
                             unsigned short count, OdxItem* items);
int odx_read_symbols_array(OdxContext* context, int* triggerFlag, int, int once, const char* requestName,
                           const char* triggerName, int kind, int onChange, int rate, unsigned short* flags,
                           unsigned short count, OdxItem* items);
int odx_write_symbols_array(OdxContext* context, int* triggerFlag, int, int once, const char* requestName,
                            const char* triggerName, int, int onChange, int* rate, unsigned short* flags,
                            unsigned short count, OdxItem* items);
int odx_build_odx_timestamp(char* buffer);

#endif // JORV3ODX_H
