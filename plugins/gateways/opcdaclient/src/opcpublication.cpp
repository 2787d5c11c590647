#include "opcpublication.h"

#include "opcserver.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>
#include <jorvcore/tags/safestorage.h>
#include <jorvlib/conversions.h>
#include <jorvlib/elementconversions.h>

#include <QtCore/QMutexLocker>

#include <algorithm>

namespace opcdaclient {

namespace {
constexpr quint16 kQualityGood = 192;
constexpr quint16 kQualityUncertain = 64;
constexpr int kArrayReceiveTimeoutMs = 1000;
// Beyond this a lower bound from the server is taken for a fault, not for a shape.
constexpr int kLargestLowerBound = 65535;

QString VarTypeName(VARTYPE type)
{
    switch (type) {
    case VT_I1: return QStringLiteral("VT_I1");
    case VT_I2: return QStringLiteral("VT_I2");
    case VT_I4: return QStringLiteral("VT_I4");
    case VT_I8: return QStringLiteral("VT_I8");
    case VT_UI1: return QStringLiteral("VT_UI1");
    case VT_UI2: return QStringLiteral("VT_UI2");
    case VT_UI4: return QStringLiteral("VT_UI4");
    case VT_UI8: return QStringLiteral("VT_UI8");
    case VT_R4: return QStringLiteral("VT_R4");
    case VT_R8: return QStringLiteral("VT_R8");
    case VT_DATE: return QStringLiteral("VT_DATE");
    case VT_BSTR: return QStringLiteral("VT_BSTR");
    case VT_BOOL: return QStringLiteral("VT_BOOL");
    default: return QStringLiteral("VARIANT type %1").arg(type);
    }
}

VARTYPE ElementType(const COPCItem *item)
{
    return VARTYPE(item->canonicalType() & ~VT_ARRAY);
}

// The types whose values are numbers; every value converts to a text and to a bool.
bool TakesNumbers(VARTYPE type)
{
    switch (type) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_R4:
    case VT_R8: return true;
    default: return false;
    }
}
} // namespace

VOpcPublication::VOpcPublication(jvl::PluginInterface *plugin, jvl::vtype3::JorvDBThread3 *database,
                                 VOpcServer *server, QString name, UserDataProperty property,
                                 JorvVArray &values, COPCItem *item, quint16 quality,
                                 const OpcDelivery *delivery, bool ignoreRefresh, int maximumSize,
                                 int access, double offset, double slope, QObject *parent)
    : jvl::BridgePublication(plugin, database, name, property, values, true, false, QString(),
                             jvl::vtype3::DBS_Exchange::PropertyKeepRenewValues,
                             jvl::vtype3::DBS_Exchange::ValueDiscard, parent),
      m_server(server),
      m_receiver(0, jvl::ScaledInterval(kArrayReceiveTimeoutMs)),
      m_quality(quality),
      m_delivery(delivery),
      m_ignoreRefresh(ignoreRefresh),
      m_maximumSize(maximumSize),
      m_access(access),
      m_offset(offset),
      m_slope(slope)
{
    connect(&m_receiver, &OpcArrayReceiver::timedOut, this, &VOpcPublication::ArrayReceiveTimeout);
    if (item)
        AddItem(item);
}

VOpcPublication::~VOpcPublication()
{
    Log(2, QStringLiteral("deleting jorv publication: '%1'").arg(jvl::LogSafeText(getName())));
    disconnect(&m_receiver, nullptr, this, nullptr);
    // A completion that comes later finds no transaction and is ignored.
    for (COPCItem *item : qAsConst(m_items)) {
        delete item->writeTransaction;
        item->writeTransaction = nullptr;
        if (item->publication == this)
            item->publication = nullptr;
    }
    m_items.clear();
    ReleaseFinished();
}

void VOpcPublication::AddItem(COPCItem *item)
{
    if (!item)
        return;
    item->publication = this;
    m_items.append(item);
}

void VOpcPublication::Log(int level, const QString &text) const
{
    if (m_server)
        m_server->Log(level, text);
}

bool VOpcPublication::Owns(const COPCItem *item) const
{
    return item && std::find(m_items.cbegin(), m_items.cend(), item) != m_items.cend();
}

void VOpcPublication::ReleaseFinished(const COPCTransaction *running)
{
    for (int i = 0; i < m_finished.size(); ++i) {
        if (m_finished.at(i) == running)
            continue;
        delete m_finished.at(i);
        m_finished.removeAt(i--);
    }
}

int VOpcPublication::OpcUpdate(const VARIANT *value, QVariant userData, quint16 quality, COPCItem *item)
{
    m_quality = quality;
    if (!item || !value)
        return 0;
    if (item->ignoreRefresh > 0) {
        // One ignored read answers any number of writes.
        item->ignoreRefresh = 0;
        Log(2, QStringLiteral("ignoring read refresh of '%1'").arg(jvl::LogSafeText(getName())));
        return 0;
    }
    if (quality < kQualityGood || !Readable())
        return 0;
    JorvVArray values;
    int lower = 0;
    const int n = jvl::Conversions::Variant2JorvVArray(const_cast<VARIANT *>(value), values, lower);
    if (n < 1)
        return 0;
    if (lower < 0 || lower > kLargestLowerBound) {
        Log(1, QStringLiteral("'%1': array lower bound %2 from the server refused")
                   .arg(jvl::LogSafeText(getName()))
                   .arg(lower));
        return 0;
    }
    if (OpcScalingActive(m_offset, m_slope))
        for (QVariant &v : values)
            v = OpcScaleValue(v, value->vt, m_offset, m_slope);

    int needed = lower + n;
    if (m_maximumSize > 0)
        needed = qMin(needed, m_maximumSize);
    if (needed <= lower)
        return 0;   // the maximum size ends before the values begin
    UserDataProperty property = getDataProperty();
    const int held = property.rows * property.columns;
    if (needed > held) {
        Log(2, QStringLiteral("resizing '%1' from %2 to %3 columns").arg(jvl::LogSafeText(getName())).arg(held).arg(needed));
        property.columns = needed;
        property.rows = 1;
        setDataProperty(property);
        values.resize(needed - lower);
        getSafeStorage()->Store(lower, values);
        Republish();
        return needed;
    }
    Log(2, QStringLiteral("update request to '%1' %2")
               .arg(jvl::LogSafeText(getName()),
                    QString::fromLocal8Bit(jvl::Conversions::JorvVArray2Local8(
                        values, lower, m_server ? m_server->VerboseLevel() : 0, 1, 3))));
    if (item->arrayIndex < 0) {
        const int count = qMin(n, property.columns - lower);
        return count > 0 ? UpdateChanged(values, lower, count, userData, 2) : 0;
    }
    return lower == 0 ? UpdateArrayElement(values, item->arrayIndex, userData) : 0;
}

int VOpcPublication::UpdateArrayElement(JorvVArray &values, int index, QVariant userData)
{
    const int stored = getCount();
    if (index < 0 || stored < index + values.size()) {
        Log(2, QStringLiteral("array index %1 and size %2 too big: %3").arg(index).arg(values.size()).arg(stored));
        return 0;
    }
    const int result = getSafeStorage()->Store(index, values);
    m_receiver.setSize(stored);
    bool complete = false;
    for (int k = 0; k < values.size(); ++k)
        complete = m_receiver.received(index + k) || complete;
    return complete ? RebroadCast(userData) : result;
}

void VOpcPublication::ArrayReceiveTimeout()
{
    Log(2, QStringLiteral("array receive timeout of '%1', elements received: of %2")
               .arg(jvl::LogSafeText(getName()))
               .arg(m_receiver.distinctReceived()));
    RebroadCast(QStringLiteral("VOpcPublication::ArrayReceiveTimeout"));
}

bool VOpcPublication::ValueFor(COPCItem *item, const JorvVArray &stored, VARIANT *out) const
{
    const VARTYPE type = ElementType(item);
    if (m_items.size() == 1)
        return jvl::Conversions::JorvVArray2Variant(stored, out, type) > 0;
    if (item->arrayIndex < 0 || item->arrayIndex >= stored.size())
        return false;
    const QVariant &element = stored.at(item->arrayIndex);
    if (!jvl::Conversions::QVariantFitsVarType(element, type)) {
        Log(2, QStringLiteral("item '%1' not written: element %2 <%3> is not known or does not fit %4")
                   .arg(jvl::LogSafeText(item->itemId()))
                   .arg(item->arrayIndex)
                   .arg(jvl::LogSafeText(element.toString()), VarTypeName(type)));
        return false;
    }
    return jvl::Conversions::QVariant2Variant(element, out, type) > 0;
}

COPCItem *VOpcPublication::ItemAt(int position) const
{
    if (m_items.size() == 1)
        return m_items.first();
    for (COPCItem *item : m_items)
        if (item->arrayIndex == position)
            return item;
    return nullptr;
}

bool VOpcPublication::TakeWritten(JorvVArray &values, int index)
{
    QVector<int> left;
    for (int k = 0; k < values.size(); ++k) {
        const COPCItem *item = ItemAt(index + k);
        if (!item)
            continue;   // no item takes it
        const VARTYPE type = ElementType(item);
        if (TakesNumbers(type) && !jvl::elements::IsNumber(values.at(k))) {
            left.append(k);
            continue;
        }
        QString range;
        if (jvl::Conversions::QVariantFitsVarType(values.at(k), type, &range))
            continue;
        Log(1, jvl::LogSafeText(jvl::elements::UnfitElementLine(
                   getName(), index + k, values.at(k), range,
                   QStringLiteral("%1 of item '%2'").arg(VarTypeName(type), item->itemId()))));
        return false;
    }
    if (left.isEmpty())
        return true;
    JorvVArray inForce;
    RequestData(inForce, 0, 0);
    for (int k : qAsConst(left)) {
        Log(1, jvl::LogSafeText(jvl::elements::NoNumberLine(getName(), index + k, values.at(k),
                                                            QStringLiteral("its element"))));
        values[k] = inForce.value(index + k);
    }
    return true;
}

void VOpcPublication::StartAsyncWrite(COPCItem *item, const VARIANT *value, bool failureCounts)
{
    if (m_ignoreRefresh)
        ++item->ignoreRefresh;
    item->writeTransaction = item->WriteValueAsync(value, this, item);
    if (!item->writeTransaction && failureCounts)
        m_quality = 0;
}

void VOpcPublication::WriteItem(COPCItem *item, const JorvVArray &stored, bool failureCounts)
{
    VARIANT value;
    VariantInit(&value);
    if (ValueFor(item, stored, &value)) {
        if (Asynchronous()) {
            StartAsyncWrite(item, &value, failureCounts);
        } else if (!item->WriteValue(&value)) {
            if (failureCounts)
                m_quality = 0;
        } else {
            Log(2, QStringLiteral("synchronous write ----> '%1'").arg(jvl::LogSafeText(item->itemId())));
        }
    }
    VariantClear(&value);
}

bool VOpcPublication::UserRequestAutoUpdate(JorvVArray &values, int index, QVariant userData)
{
    QMutexLocker lock(&PluginLock());
    ReleaseFinished();
    Log(2, QStringLiteral("update request from '%1' (%2) quality: %3 writable: %4")
               .arg(jvl::LogSafeText(getName()), jvl::LogSafeText(userData.toString()))
               .arg(m_quality)
               .arg(Writable() ? QStringLiteral("true") : QStringLiteral("false")));
    JorvVArray taken = values;
    if (m_items.isEmpty() || m_quality < kQualityUncertain || !Writable() || !TakeWritten(taken, index))
        return false;
    const int changed = UpdateChanged(taken, index, 0, userData, 2);
    if (changed <= 0)
        return false;
    Log(2, QStringLiteral("updating %1 element(s) of '%2'").arg(changed).arg(jvl::LogSafeText(getName())));
    JorvVArray stored;
    RequestData(stored, 0, 0);
    for (COPCItem *item : qAsConst(m_items)) {
        if (Asynchronous() && item->writeTransaction) {
            if (!item->writeTransaction->completed) {
                // Sent once the running write completes, with the values then in force.
                ++item->pendingWrites;
                continue;
            }
            delete item->writeTransaction;
            item->writeTransaction = nullptr;
        }
        if (m_items.size() > 1 && item->arrayIndex < 0)
            continue;
        WriteItem(item, stored, true);
    }
    return false;
}

void VOpcPublication::TransactionComplete(COPCTransaction *transaction)
{
    QMutexLocker lock(&PluginLock());
    ReleaseFinished(transaction);
    // The context is an item only when it is one of ours.
    auto *item = transaction ? static_cast<COPCItem *>(transaction->context) : nullptr;
    if (!Owns(item))
        return;
    Log(2, QStringLiteral("******* asynchronous write completion of: '%1'").arg(jvl::LogSafeText(item->itemId())));
    const OPCItemData *result = transaction->items.value(item);
    if (result && FAILED(result->error))
        m_quality = 0;
    if (item->pendingWrites <= 0)
        return;
    item->pendingWrites = 0;
    if (item->writeTransaction == transaction) {
        // Still inside the transaction's own completion: deleted on the next call.
        item->writeTransaction = nullptr;
        m_finished.append(transaction);
    }
    JorvVArray stored;
    RequestData(stored, 0, 0);
    WriteItem(item, stored, false);
}

} // namespace opcdaclient
