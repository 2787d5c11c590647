#ifndef JORV_OPCSERVER_JORVINTERFACE_H
#define JORV_OPCSERVER_JORVINTERFACE_H

// The item table of the OPC DA server plug-in: one OPC item per tag that the kit knows,
// the five item properties, new tag values passed to the kit with good quality, and the
// kit's item operations turned into the virtual SubscribeTo, UnSubscribe and
// RequestUpdate that the server object carries out against the cloud.
//
// The kit calls in on threads of its own; the server object from the core's application
// thread. One non-recursive lock (getLockerMutex) guards both tables, and the server
// object's own tables with them. CreateItem and SetItemValue are called with it held.

#include <opcserverkit.h>

#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QString>

// The kit's callbacks, filled once by OnDefineDACallbacks; a null one is never called.
struct DACallbackTable
{
    opckit::CreateItemFn CreateItem = nullptr;
    opckit::RemoveItemFn RemoveItem = nullptr;
    opckit::DefinePropertyFn DefineProperty = nullptr;
    opckit::SetItemValueFn SetItemValue = nullptr;
    DWORD kept1 = 0;
    DWORD kept2 = 0;

    static DACallbackTable &Get();
};

// One OPC item.
struct ItemInfo
{
    int handle = 0;
    CString name;
    VARTYPE varType = VT_EMPTY;
    int columns = 0;
    int rows = 0;
    CString description;
    CString updateSource;
    CString typeName;
    DWORD accessRights = opckit::AccessReadable | opckit::AccessWritable;
};

class JorvInterface
{
public:
    static constexpr int HandleBase = 0x40000;
    enum PropertyId {
        ItemDescription = 101,
        NumberOfColumns = 21271,
        NumberOfRows = 21272,
        UpdateSource = 21273,
        JorvType = 21274,
    };

    JorvInterface();
    virtual ~JorvInterface();

    virtual QMutex *getLockerMutex();
    // Offers (status true) or withdraws an item; false when the name already has an item
    // (offer) or has none (withdraw). The kit sees it only while running.
    virtual bool JorvNewPublication(CString name, bool status, unsigned short varType, VARIANT *value, int columns,
                                    int rows, CString description, const char *typeName);
    virtual void SendCachedNames() {}
    virtual void SubscribeTo(const QString &name, int index, int count, unsigned short varType);
    virtual void UnSubscribe(const QString &name);
    virtual void RequestUpdate(const QString &name, VARIANT *value);
    virtual void ProcessDelay(int seconds);

    void JorvAddProperties();
    // Property operations answer for every handle this run has given out.
    bool JorvGetPropertyValue(int handle, int propertyId, VARIANT *value);
    bool JorvQueryProperties(int handle, int *count, int **ids);
    bool JorvAddItem(int handle);
    bool JorvRemoveItem(int handle);
    bool JorvRequestItem(LPCWSTR itemId, unsigned short varType);
    // S_OK, E_HANDLE for a handle of no item, OPC_E_BADRIGHTS for a read-only item.
    HRESULT JorvWriteItem(int handle, VARIANT *value);
    void JorvSubscribeTo(CString name, int index, int count, unsigned short varType);
    void JorvUnSubscribe(CString name);
    void JorvRequestUpdate(CString name, VARIANT *value);
    unsigned short JorvVarType(CString name);
    void UserUpdateWithName(CString name, VARIANT *value, CString updateSource);

    const char *commandLine();
    void setCommandLine(const char *text);
    bool isRunning();
    void setRunning(bool running);

    // Configuration tags (a group "Setup" in the name) are offered read-only unless this
    // is set; the publisher's own rules still decide on every write that reaches it.
    void setSetupWritable(bool writable);
    static bool IsConfigurationTag(const QString &name);

    int itemCount();

private:
    bool HandleInRange(int handle) const;
    bool NameOf(int handle, CString *name, DWORD *access = nullptr);

    int m_counter = 0;
    QMap<int, ItemInfo *> m_byHandle;
    QMap<QString, ItemInfo *> m_byName;
    QString m_commandLine;
    QByteArray m_commandLineText;
    bool m_running = false;
    bool m_setupWritable = false;
    QMutex m_lock;
};

#endif // JORV_OPCSERVER_JORVINTERFACE_H
