#ifndef JORV_JORVCOMSTANDIN_H
#define JORV_JORVCOMSTANDIN_H

// What tests and in-process servers drive of the COM runtime stand-in (jorvcomobj.h): the
// remote machines and what they require, the activations seen, the registry's keys, the
// COM initialisations of the process and the task allocator's live blocks.

#include "jorvcomobj.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>

namespace comstandin {

// An activation (class object or instance) as the runtime saw it.
struct Activation
{
    QString host;      // empty: this machine
    QString classId;   // "{...}", upper case
    DWORD authnLevel = RPC_C_AUTHN_LEVEL_DEFAULT;
    DWORD impersonationLevel = 0;
    bool succeeded = false;
};

// No remote machines, no activations, no registry keys, nothing initialised or injected.
// Registered class objects stay: their servers revoke them.
void reset();

// A remote machine is reachable once named here; an unreachable one refuses activations with
// E_ACCESSDENIED and its registry with ERROR_BAD_NETPATH, and so does an activation asking
// for less than the machine's minimum authentication level. Remote machines run the class
// objects registered in this process.
void setRemoteMachine(const QString &host, bool reachable, DWORD minimumAuthnLevel = RPC_C_AUTHN_LEVEL_CONNECT);
// Checks an activation of a class on a machine (empty: this one) and records it: S_OK,
// E_ACCESSDENIED or REGDB_E_CLASSNOTREG.
HRESULT admitActivation(const QString &host, const QString &classId, DWORD authnLevel,
                        DWORD impersonationLevel);
QVector<Activation> activations();

// HKEY_LOCAL_MACHINE of every machine; a key's default value. Key paths use single
// backslashes and compare without regard to case.
void setRegistryValue(const QString &key, const QString &value);
void removeRegistryKey(const QString &key);
// The machines whose registry was connected to, in order (empty text: this machine).
QStringList registryConnections();

// CoInitializeEx counted; CoInitializeSecurity records the authentication levels.
int comInitializations();
int comInitialized();
QVector<DWORD> securityLevels();
void setInitializeFails(bool fails);

// Blocks of the task allocator not yet freed.
int liveTaskBlocks();

QString guidText(REFGUID guid);               // "{...}", upper case
bool guidFromText(const QString &text, GUID *guid);
QString fromOle(LPCOLESTR text);              // null gives an empty text
LPOLESTR taskString(const QString &text);     // a task-allocated copy

} // namespace comstandin

#endif // JORV_JORVCOMSTANDIN_H
