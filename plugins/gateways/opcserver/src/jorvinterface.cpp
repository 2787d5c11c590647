/*
 * Keeps the table of OPC items and sits between the kit's callbacks and the cloud side. A
 * publication makes an item with a new handle, which is filed under handle and name and announced
 * to the kit while running. Client calls come in by handle, are turned into the tag's name and
 * leave through the virtual SubscribeTo, UnSubscribe and RequestUpdate; values come back by name
 * through UserUpdateWithName and go to the kit with quality and time. The running flag has to be
 * set before items are offered, because setRunning does not announce those already in the table.
 */
#include "jorvinterface.h"

#include <jorvlib/conversions.h>

#include <QtCore/QDateTime>
#include <QtCore/QThread>

#include <cstdlib>

using jvl::Conversions;

namespace {

const char16_t NoUpdateSource[] = u"*** update source not available ***";

struct PropertyDefinition
{
    int id;
    const char16_t *name;
    const char16_t *textDefault;  // null: the default is the integer 1
};

// An id added here needs its own case in JorvGetPropertyValue: JorvQueryProperties lists the ids
// straight from this table, and an id without a case is answered with false.
const PropertyDefinition Properties[] = {
    {JorvInterface::ItemDescription, u"Item Description", u"*** no description available ***"},
    {JorvInterface::NumberOfColumns, u"Number Of Columns", nullptr},
    {JorvInterface::NumberOfRows, u"Number Of Rows", nullptr},
    {JorvInterface::UpdateSource, u"Update Source", u"*** no update source available ***"},
    {JorvInterface::JorvType, u"Jorv Type", u"*** no jorv type available ***"},
};
constexpr int PropertyCount = int(sizeof Properties / sizeof Properties[0]);

// Overwrites the VARIANT without clearing it, so it must not own anything on entry. The new BSTR
// passes to whoever holds the VARIANT, who has to free it.
void SetText(VARIANT *value, const CString &text)
{
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocStringLen(text.GetString(), UINT(text.GetLength()));
}

QString Text(const CString &text)
{
    return Conversions::CString2QString(text);
}

} // namespace

DACallbackTable &DACallbackTable::Get()
{
    static DACallbackTable table;
    return table;
}

JorvInterface::JorvInterface() = default;

// Both maps hold the same pointers, so the items are deleted through m_byHandle alone; going
// through m_byName as well would free them twice.
JorvInterface::~JorvInterface()
{
    QMutexLocker locker(&m_lock);
    qDeleteAll(m_byHandle);
    m_byHandle.clear();
    m_byName.clear();
}

QMutex *JorvInterface::getLockerMutex()
{
    return &m_lock;
}

bool JorvInterface::JorvNewPublication(CString name, bool status, unsigned short varType, VARIANT *value,
                                       int columns, int rows, CString description, const char *typeName)
{
    const DACallbackTable &kit = DACallbackTable::Get();
    QMutexLocker locker(&m_lock);
    const QString key = Text(name);
    ItemInfo *existing = m_byName.value(key);
    if (status) {
        if (existing)
            return false;
        auto *item = new ItemInfo;
        // The counter only goes up, so a handle is not used again after its item is withdrawn. The
        // first item gets 0x40000 + 1 = 0x40001.
        item->handle = HandleBase + ++m_counter;
        item->name = name;
        item->varType = varType;
        item->columns = columns;
        item->rows = rows;
        item->description = description;
        item->updateSource = CString(NoUpdateSource);
        item->typeName = Conversions::QString2CString(QString::fromLocal8Bit(typeName ? typeName : ""));
        // The right is fixed at this moment; a later setSetupWritable leaves existing items as
        // they are.
        if (IsConfigurationTag(key) && !m_setupWritable)
            item->accessRights = opckit::AccessReadable;
        m_byName.insert(key, item);
        m_byHandle.insert(item->handle, item);
        if (m_running && kit.CreateItem)
            kit.CreateItem(DWORD(item->handle), item->name.GetString(), item->accessRights, value, 1, 0, 0, 0);
        return true;
    }
    if (!existing)
        return false;
    if (m_running && kit.RemoveItem)
        kit.RemoveItem(DWORD(existing->handle));
    m_byHandle.remove(existing->handle);
    m_byName.remove(key);
    delete existing;
    return true;
}

void JorvInterface::SubscribeTo(const QString &, int, int, unsigned short) {}
void JorvInterface::UnSubscribe(const QString &) {}
void JorvInterface::RequestUpdate(const QString &, VARIANT *) {}

// A negative number would turn into a huge unsigned one, -1 into 4294967295 seconds, so it is
// raised to 0.
void JorvInterface::ProcessDelay(int seconds)
{
    QThread::sleep(unsigned(qMax(0, seconds)));
}

void JorvInterface::JorvAddProperties()
{
    const DACallbackTable &kit = DACallbackTable::Get();
    QMutexLocker locker(&m_lock);
    if (!m_running || !kit.DefineProperty)
        return;
    for (const PropertyDefinition &p : Properties) {
        BSTR name = SysAllocString(p.name);
        VARIANT initial;
        VariantInit(&initial);
        if (p.textDefault) {
            initial.vt = VT_BSTR;
            initial.bstrVal = SysAllocString(p.textDefault);
        } else {
            initial.vt = VT_I4;
            initial.lVal = 1;
        }
        kit.DefineProperty(DWORD(p.id), name, &initial);
        VariantClear(&initial);
        SysFreeString(name);
    }
}

// With three items made, m_counter is 3 and 0x40001 to 0x40003 pass; 0x40000 itself does not. The
// handle of a withdrawn item still passes, so a caller that needs the item must look it up as
// well.
bool JorvInterface::HandleInRange(int handle) const
{
    // Every handle given out this run; handles run on past 0x7ffff, so no bit test.
    return handle > HandleBase && handle - HandleBase <= m_counter;
}

bool JorvInterface::JorvGetPropertyValue(int handle, int propertyId, VARIANT *value)
{
    QMutexLocker locker(&m_lock);
    if (!value || !HandleInRange(handle))
        return false;
    const ItemInfo *item = m_byHandle.value(handle);
    if (!item)
        return false;
    switch (propertyId) {
    case ItemDescription:
        SetText(value, item->description);
        return true;
    case UpdateSource:
        SetText(value, item->updateSource);
        return true;
    case JorvType:
        SetText(value, item->typeName);
        return true;
    case NumberOfColumns:
        value->vt = VT_I4;
        value->lVal = item->columns;
        return true;
    case NumberOfRows:
        value->vt = VT_I4;
        value->lVal = item->rows;
        return true;
    default:
        return false;
    }
}

bool JorvInterface::JorvQueryProperties(int handle, int *count, int **ids)
{
    QMutexLocker locker(&m_lock);
    if (!count || !ids || !HandleInRange(handle))
        return false;
    // The kit frees the array.
    auto *list = static_cast<int *>(std::malloc(sizeof(int) * PropertyCount));
    if (!list)
        return false;
    for (int i = 0; i < PropertyCount; ++i)
        list[i] = Properties[i].id;
    *count = PropertyCount;
    *ids = list;
    return true;
}

// Copies name and rights out under the lock and releases it on return. The callers then run the
// virtual functions unlocked, which matters because the slots behind them in JorvOPCServer take
// the same non-recursive lock.
bool JorvInterface::NameOf(int handle, CString *name, DWORD *access)
{
    QMutexLocker locker(&m_lock);
    const ItemInfo *item = m_byHandle.value(handle);
    if (!item)
        return false;
    *name = item->name;
    if (access)
        *access = item->accessRights;
    return true;
}

bool JorvInterface::JorvAddItem(int handle)
{
    CString name;
    if (!NameOf(handle, &name))
        return false;
    JorvSubscribeTo(name, 0, 0, 0);
    return true;
}

bool JorvInterface::JorvRemoveItem(int handle)
{
    CString name;
    if (!NameOf(handle, &name))
        return false;
    JorvUnSubscribe(name);
    return true;
}

bool JorvInterface::JorvRequestItem(LPCWSTR itemId, unsigned short varType)
{
    if (!itemId)
        return false;
    QMutexLocker locker(&m_lock);
    JorvSubscribeTo(CString(itemId), 0, 0, varType);
    return true;
}

HRESULT JorvInterface::JorvWriteItem(int handle, VARIANT *value)
{
    CString name;
    DWORD access = 0;
    if (!NameOf(handle, &name, &access))
        return opckit::E_Handle;
    if (!(access & opckit::AccessWritable))
        return opckit::OPC_E_BadRights;
    // S_OK means that the value was handed on. RequestUpdate returns nothing, so a refusal further
    // on does not show in this result.
    JorvRequestUpdate(name, value);
    return S_OK;
}

void JorvInterface::JorvSubscribeTo(CString name, int index, int count, unsigned short varType)
{
    SubscribeTo(Text(name), index, count, varType);
}

void JorvInterface::JorvUnSubscribe(CString name)
{
    UnSubscribe(Text(name));
}

void JorvInterface::JorvRequestUpdate(CString name, VARIANT *value)
{
    RequestUpdate(Text(name), value);
}

unsigned short JorvInterface::JorvVarType(CString name)
{
    QMutexLocker locker(&m_lock);
    const ItemInfo *item = m_byName.value(Text(name));
    return item ? item->varType : VT_EMPTY;
}

// An update for a name without an item is dropped. The source is stored even when the kit is not
// called, so a property query gives the latest one.
void JorvInterface::UserUpdateWithName(CString name, VARIANT *value, CString updateSource)
{
    const DACallbackTable &kit = DACallbackTable::Get();
    QMutexLocker locker(&m_lock);
    ItemInfo *item = m_byName.value(Text(name));
    if (!item)
        return;
    item->updateSource = updateSource;
    const FILETIME now = Conversions::QDateTime2FileTime(QDateTime::currentDateTimeUtc());
    if (m_running && kit.SetItemValue)
        kit.SetItemValue(DWORD(item->handle), value, opckit::QualityGood, now);
}

// The pointer refers to a member because the bytes have to outlive this call. The next call
// replaces them, so the caller must not keep the pointer past it.
const char *JorvInterface::commandLine()
{
    QMutexLocker locker(&m_lock);
    m_commandLineText = m_commandLine.toLatin1();
    return m_commandLineText.constData();
}

void JorvInterface::setCommandLine(const char *text)
{
    QMutexLocker locker(&m_lock);
    m_commandLine = QString::fromUtf8(text ? text : "");
}

bool JorvInterface::isRunning()
{
    QMutexLocker locker(&m_lock);
    return m_running;
}

void JorvInterface::setRunning(bool running)
{
    QMutexLocker locker(&m_lock);
    m_running = running;
}

void JorvInterface::setSetupWritable(bool writable)
{
    QMutexLocker locker(&m_lock);
    m_setupWritable = writable;
}

// Compares whole parts between dots, with case: Plant.Setup.Limit is a configuration tag,
// Plant.SetupLimit and Plant.setup.Limit are not.
bool JorvInterface::IsConfigurationTag(const QString &name)
{
    return name.split(QLatin1Char('.')).contains(QStringLiteral("Setup"));
}

int JorvInterface::itemCount()
{
    QMutexLocker locker(&m_lock);
    return m_byHandle.size();
}
