// The registry stand-in: HKEY_LOCAL_MACHINE with keys and their default values, the same on
// every machine the runtime knows; a remote machine is reached only when it is reachable.

#include "jorvcomstandin.h"
#include "comruntime_p.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>

#include <cstring>

namespace {

// Keeps one table of default values by key path and a second one of open handles, each standing
// for a path. A client connects to a machine, opens keys relative to the handle it got, queries
// the value and closes each handle. The table is shared by the machines; the host name only
// decides whether a connection succeeds. One mutex guards this state, and paths pass through
// normalised before they are stored or looked up.
struct OpenKey
{
    QString path;   // empty: the root of HKEY_LOCAL_MACHINE
};

struct Registry
{
    QMutex mutex;
    QHash<QString, QString> values;   // by lower-case path
    QHash<quintptr, OpenKey> open;
    quintptr nextHandle = 0x1000;
    QStringList connections;
};

Registry &registry()
{
    static Registry r;
    return r;
}

// Lower case and no trailing backslashes, so "SOFTWARE\Classes\" and "software\classes" name one
// key. A lone backslash becomes the empty path, the root.
QString normalised(const QString &key)
{
    QString path = key.toLower();
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

// The caller must hold the registry mutex. Each call makes a new number, even for a path already
// open, so each handle needs its own RegCloseKey.
HKEY openHandle(const QString &path)
{
    const quintptr handle = registry().nextHandle++;
    registry().open.insert(handle, OpenKey{path});
    return reinterpret_cast<HKEY>(handle);
}

} // namespace

namespace comstandin {

QString registryValue(const QString &key)
{
    QMutexLocker lock(&registry().mutex);
    return registry().values.value(normalised(key));
}

void resetRegistry()
{
    // Open handles survive a reset; a query through one finds no value until the key is set again.
    QMutexLocker lock(&registry().mutex);
    registry().values.clear();
    registry().connections.clear();
}

void setRegistryValue(const QString &key, const QString &value)
{
    QMutexLocker lock(&registry().mutex);
    registry().values.insert(normalised(key), value);
}

void removeRegistryKey(const QString &key)
{
    QMutexLocker lock(&registry().mutex);
    registry().values.remove(normalised(key));
}

QStringList registryConnections()
{
    QMutexLocker lock(&registry().mutex);
    return registry().connections;
}

} // namespace comstandin

LONG RegConnectRegistryW(LPCWSTR machine, HKEY key, HKEY *result)
{
    if (!result || key != HKEY_LOCAL_MACHINE)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    const QString host = comstandin::fromOle(machine);
    // Asked before the registry lock is taken, as machineReachable locks the runtime's mutex; the
    // two are not held together.
    const bool reachable = comstandin::machineReachable(host);
    QMutexLocker lock(&registry().mutex);
    // Failed attempts are listed too.
    registry().connections.append(host);
    if (!reachable)
        return ERROR_BAD_NETPATH;
    *result = openHandle(QString());
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, HKEY *result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    QMutexLocker lock(&registry().mutex);
    QString base;
    if (key != HKEY_LOCAL_MACHINE) {
        auto it = registry().open.constFind(reinterpret_cast<quintptr>(key));
        if (it == registry().open.constEnd())
            return ERROR_INVALID_HANDLE;
        base = it->path;
    }
    const QString sub = normalised(comstandin::fromOle(subKey));
    // With a handle on "software\classes", the subkey "CLSID" gives "software\classes\clsid". An
    // empty or null subkey opens the same key again under a new handle.
    const QString path = base.isEmpty() ? sub : sub.isEmpty() ? base : base + QLatin1Char('\\') + sub;
    // A key exists when it or a key below it has a value.
    bool exists = path.isEmpty();
    // The added backslash keeps to whole path parts: a value at "software\classes\x" makes
    // "software\classes" exist, but not "software\class".
    for (auto it = registry().values.constBegin(); !exists && it != registry().values.constEnd(); ++it)
        exists = it.key() == path || it.key().startsWith(path + QLatin1Char('\\'));
    if (!exists)
        return ERROR_FILE_NOT_FOUND;
    *result = openHandle(path);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD *, DWORD *type, BYTE *data, DWORD *dataBytes)
{
    if (valueName && valueName[0])
        return ERROR_FILE_NOT_FOUND;   // named values are not kept
    QMutexLocker lock(&registry().mutex);
    auto it = registry().open.constFind(reinterpret_cast<quintptr>(key));
    if (it == registry().open.constEnd())
        return ERROR_INVALID_HANDLE;
    auto value = registry().values.constFind(it->path);
    // A key that exists only through the keys below it can be opened but has no value to read.
    if (value == registry().values.constEnd())
        return ERROR_FILE_NOT_FOUND;
    if (type)
        *type = REG_SZ;
    // Counted in bytes with the closing zero: "abc" needs 8.
    const DWORD needed = DWORD((value->size() + 1) * sizeof(OLECHAR));
    if (!dataBytes)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    // Read before the needed size overwrites it. Callers may ask with null data first, then
    // allocate and call again; a buffer that is too small is left unwritten but the size is still
    // reported.
    const DWORD room = *dataBytes;
    *dataBytes = needed;
    if (!data)
        return ERROR_SUCCESS;
    if (room < needed)
        return ERROR_MORE_DATA;
    std::memcpy(data, value->utf16(), needed - sizeof(OLECHAR));
    std::memset(data + needed - sizeof(OLECHAR), 0, sizeof(OLECHAR));
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    if (key == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    QMutexLocker lock(&registry().mutex);
    // Handle numbers are not reused, so closing one twice gives ERROR_INVALID_HANDLE and cannot
    // close a newer key.
    return registry().open.remove(reinterpret_cast<quintptr>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
