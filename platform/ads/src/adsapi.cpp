// The C calls of <adsapi.h> over the simulated router.
#include "adsrouter_p.h"

#include <QtCore/QtEndian>

#include <cstring>

using adsstandin::Internal::Handle;
using adsstandin::Internal::Notification;
using adsstandin::Internal::Plc;
using adsstandin::Internal::Router;
using adsstandin::Internal::Symbol;
using namespace adsstandin;

namespace {

using Lock = std::lock_guard<std::mutex>;

// The symbol a handle names under the PLC's current symbol version.
int32_t symbolOfHandle(Plc &plc, uint32_t handle, Symbol **symbol)
{
    // Handles store a name and a version, not a pointer, so the symbol is looked up again on each
    // use. A handle taken under version 1 fails with ErrSymbolVersionInvalid once the PLC is at
    // version 2.
    auto h = plc.handles.constFind(handle);
    if (h == plc.handles.constEnd())
        return ErrSymbolNotFound;
    if (h->version != plc.version)
        return ErrSymbolVersionInvalid;
    *symbol = plc.find(h->name);
    return *symbol ? 0 : ErrSymbolNotFound;
}

// The symbol an index group and offset point into, with the offset within it.
int32_t symbolAt(Plc &plc, uint32_t group, uint32_t offset, uint32_t length, Symbol **symbol, int *at)
{
    // A match needs the start offset inside the symbol. For 4 bytes at offset 8, a request at
    // offset 10 for 2 bytes gives at = 2.
    for (Symbol &s : plc.symbols) {
        if (s.group != group || offset < s.offset || offset >= s.offset + uint32_t(s.value.size()))
            continue;
        // A request may not run on into the next symbol: in the same example, 3 bytes from offset
        // 10 would end at 13, past 12.
        if (offset + length > s.offset + uint32_t(s.value.size()))
            return ErrInvalidSize;
        *symbol = &s;
        *at = int(offset - s.offset);
        return 0;
    }
    return ErrInvalidIndexOffset;
}

// The caller holds the router's mutex and has checked that the data fits behind at. Equal lengths
// are replaced, so the value then keeps its size.
int32_t writeValue(Router &r, Plc &plc, Symbol &s, int at, const QByteArray &data)
{
    if (!plc.running)
        return ErrInvalidState;
    // Tested after the running state, so a held symbol on a stopped PLC still refuses the write.
    if (s.held)
        return 0;
    // The copy lets a write of identical bytes succeed without being reported as a change.
    const QByteArray before = s.value;
    s.value.replace(at, data.size(), data);
    if (s.value != before)
        r.changed(plc, s.name);
    return 0;
}

} // namespace

extern "C" {

int32_t AdsGetDllVersion(void)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    // The result is ignored because this call returns a version and has no way to report an error
    // code.
    r.enter("AdsGetDllVersion");
    return r.dllVersion;
}

int32_t AdsPortOpenEx(void)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    // Callers see 0 for a failure, not the code itself, since any other value would be taken for a
    // port number.
    if (r.enter("AdsPortOpenEx") != 0)
        return 0;
    const int32_t port = r.nextPort++;
    r.ports.insert(port);
    return port;
}

int32_t AdsPortCloseEx(int32_t port)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    if (const int32_t e = r.enter("AdsPortCloseEx"))
        return e;
    // Erasing the port doubles as the test that it was open, so closing it twice gives
    // ErrPortNotOpen. Its notifications go with it, under the same lock.
    if (r.ports.erase(port) == 0)
        return ErrPortNotOpen;
    r.dropNotificationsOf(port);
    return 0;
}

int32_t AdsGetLocalAddressEx(int32_t port, AmsAddr *address)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    if (const int32_t e = r.enter("AdsGetLocalAddressEx"))
        return e;
    // No PLC is addressed here, so the port is checked directly instead of through request.
    if (r.ports.count(port) == 0)
        return ErrPortNotOpen;
    address->netId = r.localNetId;
    address->port = uint16_t(port);
    return 0;
}

int32_t AdsSyncReadStateReqEx(int32_t port, const AmsAddr *address, uint16_t *adsState, uint16_t *deviceState)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    Plc *plc = nullptr;
    // From here on plc is set; on an error the outputs are left as they were.
    if (const int32_t e = r.request("AdsSyncReadStateReqEx", port, address, &plc))
        return e;
    *adsState = plc->running ? ADSSTATE_RUN : ADSSTATE_STOP;
    *deviceState = 0;
    return 0;
}

int32_t AdsSyncReadDeviceInfoReqEx(int32_t port, const AmsAddr *address, char *name, AdsVersion *version)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    Plc *plc = nullptr;
    if (const int32_t e = r.request("AdsSyncReadDeviceInfoReqEx", port, address, &plc))
        return e;
    // At most 15 characters and the terminator, 16 bytes, are written, which stays within the 50
    // bytes the caller must provide. QByteArray keeps a zero after its data, hence the + 1 in the
    // copy.
    const QByteArray text = plc->deviceName.toLatin1().left(15);
    std::memcpy(name, text.constData(), size_t(text.size()) + 1);
    *version = AdsVersion{3, 1, 4024};
    return 0;
}

int32_t AdsSyncAddDeviceNotificationReqEx(int32_t port, const AmsAddr *address, uint32_t indexGroup,
                                          uint32_t indexOffset, const AdsNotificationAttrib *attributes,
                                          PAdsNotificationFuncEx callback, uint32_t user, uint32_t *notification)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    Plc *plc = nullptr;
    if (const int32_t e = r.request("AdsSyncAddDeviceNotificationReqEx", port, address, &plc, indexGroup))
        return e;
    // All checks come before the notification is stored, so a refused request leaves no entry
    // behind.
    if (!attributes || !callback || !notification)
        return ErrInvalidSize;
    // A value notification carries the symbol handle as its index offset, and the handle must be
    // valid now. The symbol itself is not kept; the group and offset stored below are enough to
    // find it again.
    if (indexGroup == ADSIGRP_SYM_VALBYHND) {
        Symbol *s = nullptr;
        if (const int32_t e = symbolOfHandle(*plc, indexOffset, &s))
            return e;
    } else if (indexGroup != ADSIGRP_SYM_VERSION) {
        return ErrInvalidIndexGroup;
    }
    Notification n;
    n.port = port;
    n.plc = *address;
    n.group = indexGroup;
    n.offset = indexOffset;
    n.length = attributes->cbLength;
    n.callback = callback;
    n.user = user;
    const uint32_t handle = r.nextNotification++;
    r.notifications.insert(handle, n);
    *notification = handle;
    // A server reports the value once when the notification is added.
    QByteArray sample;
    // The first sample is queued, not passed to the callback here, because the callback would run
    // with the non-recursive mutex held and could not call this interface. The entry is inserted
    // first, so the queued handle already exists.
    if (r.sampleOf(n, sample))
        r.queue(handle, sample);
    return 0;
}

int32_t AdsSyncDelDeviceNotificationReqEx(int32_t port, const AmsAddr *address, uint32_t notification)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    Plc *plc = nullptr;
    if (const int32_t e = r.request("AdsSyncDelDeviceNotificationReqEx", port, address, &plc))
        return e;
    auto n = r.notifications.find(notification);
    // A notification can be removed only through the port that added it. Another port gets the
    // same error as for an unknown handle.
    if (n == r.notifications.end() || n->port != port)
        return ErrNotificationHandle;
    r.notifications.erase(n);
    return 0;
}

// Each branch builds its answer in out, and the size check and copy at the end serve all of them.
int32_t AdsSyncReadReqEx2(int32_t port, const AmsAddr *address, uint32_t indexGroup, uint32_t indexOffset,
                          uint32_t length, void *data, uint32_t *bytesRead)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    Plc *plc = nullptr;
    if (const int32_t e = r.request("AdsSyncReadReqEx2", port, address, &plc, indexGroup))
        return e;
    QByteArray out;
    if (indexGroup == ADSIGRP_SYM_UPLOADINFO) {
        const QByteArray image = plc->uploadImage();
        // Two 32-bit little-endian fields as in AdsSymbolUploadInfo: the number of symbols, then
        // the byte size of the image that ADSIGRP_SYM_UPLOAD returns.
        out.resize(8);
        qToLittleEndian(uint32_t(plc->symbols.size()), out.data());
        qToLittleEndian(uint32_t(image.size()), out.data() + 4);
    } else if (indexGroup == ADSIGRP_SYM_UPLOAD) {
        out = plc->uploadImage();
    } else if (indexGroup == ADSIGRP_SYM_VERSION) {
        // The version travels as one byte, so only its low 8 bits are visible to the client.
        out = QByteArray(1, char(plc->version));
    } else if (indexGroup == ADSIGRP_SYM_VALBYHND) {
        Symbol *s = nullptr;
        if (const int32_t e = symbolOfHandle(*plc, indexOffset, &s))
            return e;
        // A read by handle returns the whole value. A larger buffer is accepted and bytesRead
        // tells how much of it was filled.
        out = s->value;
    } else {
        Symbol *s = nullptr;
        int at = 0;
        if (const int32_t e = symbolAt(*plc, indexGroup, indexOffset, length, &s, &at))
            return e;
        out = s->value.mid(at, int(length));
    }
    // Checked before the copy, so a buffer that is too small is left untouched instead of
    // receiving part of the answer.
    if (uint32_t(out.size()) > length)
        return ErrInvalidSize;
    std::memcpy(data, out.constData(), size_t(out.size()));
    if (bytesRead)
        *bytesRead = uint32_t(out.size());
    return 0;
}

int32_t AdsSyncReadWriteReqEx2(int32_t port, const AmsAddr *address, uint32_t indexGroup, uint32_t indexOffset,
                               uint32_t readLength, void *readData, uint32_t writeLength, const void *writeData,
                               uint32_t *bytesRead)
{
    Q_UNUSED(indexOffset)
    Router &r = Router::get();
    Lock lock(r.mutex);
    Plc *plc = nullptr;
    if (const int32_t e = r.request("AdsSyncReadWriteReqEx2", port, address, &plc, indexGroup))
        return e;
    // Asking for a handle by name is the one combined request supported here; the index offset
    // plays no part in it.
    if (indexGroup != ADSIGRP_SYM_HNDBYNAME)
        return ErrInvalidIndexGroup;
    if (readLength < 4)
        return ErrInvalidSize;
    const QByteArray raw(static_cast<const char *>(writeData), int(writeLength));
    // The name ends at the first zero byte, or at the end of the data if there is none, so it may
    // be sent with or without a terminator.
    const QString name = QString::fromLatin1(raw.left(raw.indexOf('\0') < 0 ? raw.size() : raw.indexOf('\0')));
    Symbol *s = plc->find(name);
    if (!s)
        return ErrSymbolNotFound;
    // Every request creates a new handle, even for a name that already has one, so each needs its
    // own release.
    const uint32_t handle = plc->nextHandle++;
    plc->handles.insert(handle, Handle{s->name, plc->version});
    qToLittleEndian(handle, readData);
    if (bytesRead)
        *bytesRead = 4;
    return 0;
}

int32_t AdsSyncWriteReqEx(int32_t port, const AmsAddr *address, uint32_t indexGroup, uint32_t indexOffset,
                          uint32_t length, const void *data)
{
    Router &r = Router::get();
    Lock lock(r.mutex);
    // Copied before the request is judged, so that the log holds the data of refused writes too.
    const QByteArray bytes(static_cast<const char *>(data), int(length));
    Plc *plc = nullptr;
    // Errors are carried in result instead of returned at once, because each call has to reach the
    // log entry at the end.
    int32_t result = r.request("AdsSyncWriteReqEx", port, address, &plc, indexGroup);
    if (result == 0 && indexGroup == ADSIGRP_SYM_RELEASEHND) {
        // A payload too short for a handle is treated as handle 0. The version is not compared, so
        // a handle from an earlier program can still be released.
        const uint32_t handle = length >= 4 ? qFromLittleEndian<uint32_t>(data) : 0;
        result = plc->handles.remove(handle) ? 0 : ErrSymbolNotFound;
    } else if (result == 0 && indexGroup == ADSIGRP_SYM_VALBYHND) {
        Symbol *s = nullptr;
        result = symbolOfHandle(*plc, indexOffset, &s);
        // A shorter write is allowed and starts at byte 0: 2 bytes sent to a 4-byte symbol replace
        // the first two and keep the others. A longer one is refused whole.
        if (result == 0)
            result = uint32_t(s->value.size()) < length ? ErrInvalidSize : writeValue(r, *plc, *s, 0, bytes);
    } else if (result == 0) {
        Symbol *s = nullptr;
        int at = 0;
        result = symbolAt(*plc, indexGroup, indexOffset, length, &s, &at);
        if (result == 0)
            result = writeValue(r, *plc, *s, at, bytes);
    }
    // Releases of handles are logged as well as value writes, each with the result the caller
    // gets.
    r.writeLog.append(Write{port, indexGroup, indexOffset, bytes, result});
    return result;
}

} // extern "C"
