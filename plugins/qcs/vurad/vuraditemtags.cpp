/*
 * Translates host data to tag values and back by element type, and passes them between two threads
 * through one record per tag name. Acquire, Read, TakeTrigger and Release queue their events under
 * the mutex and call eventsQueued once it is unlocked; TakeEvents empties the queue. In the other
 * direction Write checks and keeps values or arms a trigger, for Fill or TakeTrigger to pick up
 * later. A handle is the bare address of a record, so it must not be used after the last Release.
 */
#include "vuraditemtags.h"

#include "vuradconvert.h"

#include <jorvlib/elementconversions.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vurad {

namespace {

// Source and destination of a conversion. A read item turns QCS data into host data, so its host
// side is the destination; a write item runs the other way and has its host side in the source.
struct Sides {
    HostElement from;
    HostElement to;
};

// The elements each conversion reads and writes, in the table's order.
const Sides sides[VuRadConvert::ConversionCount] = {
    {HostElement::Byte, HostElement::Byte},     {HostElement::Int32, HostElement::Float},
    {HostElement::Float, HostElement::Int32},   {HostElement::Byte, HostElement::Int32},
    {HostElement::Int32, HostElement::Byte},    {HostElement::Byte, HostElement::Float},
    {HostElement::Float, HostElement::Byte},    {HostElement::Float, HostElement::Float},
    {HostElement::Float, HostElement::Float},   {HostElement::Float, HostElement::Float},
    {HostElement::Int32, HostElement::Int32},   {HostElement::Int32, HostElement::Int32},
    {HostElement::Float, HostElement::Float},   {HostElement::Int32, HostElement::Int32},
    {HostElement::Byte, HostElement::Int16},    {HostElement::Int16, HostElement::Int16},
    {HostElement::Int16, HostElement::Int16},   {HostElement::UInt16, HostElement::UInt16},
    {HostElement::UInt16, HostElement::UInt16}, {HostElement::Int32, HostElement::Int32},
    {HostElement::Int16, HostElement::Int16},   {HostElement::Int16, HostElement::Int16},
    {HostElement::Byte, HostElement::Byte},     {HostElement::Double, HostElement::Float},
    {HostElement::Float, HostElement::Double},  {HostElement::Float, HostElement::Float}};

// For integer elements only: Float and Double would fall into the default and be taken as signed
// 32-bit, so callers sort them out first.
jvl::elements::WireField fieldOf(HostElement element)
{
    using jvl::elements::WireField;
    switch (element) {
    case HostElement::Byte: return WireField::Unsigned(8);
    case HostElement::UInt16: return WireField::Unsigned(16);
    case HostElement::Int16: return WireField::Signed(16);
    default: return WireField::Signed(32);
    }
}

Sides sidesOf(int conversion)
{
    // An unknown conversion number counts as entry 0, bytes to bytes, so the table is never
    // indexed outside its bounds.
    return conversion >= 0 && conversion < VuRadConvert::ConversionCount ? sides[conversion] : sides[0];
}

template <typename T>
T load(const void* data, int i)
{
    T v;
    // Copied bytewise because a host buffer need not be aligned for T; i counts elements, so i = 3
    // of an int16_t starts at byte 6.
    std::memcpy(&v, static_cast<const char*>(data) + i * sizeof(T), sizeof v);
    return v;
}

template <typename T>
void store(void* data, int i, T v)
{
    std::memcpy(static_cast<char*>(data) + i * sizeof(T), &v, sizeof v);
}

// One value as the element: a whole number within an integer element's range, a finite
// number within a float's; never cut, rounded or wrapped.
bool toElement(HostElement element, const QVariant& value, double& out)
{
    using namespace jvl::elements;
    qint64 whole = 0;
    switch (element) {
    case HostElement::Byte:
    case HostElement::UInt16:
    case HostElement::Int16:
    case HostElement::Int32:
        if (!ToField(value, fieldOf(element), &whole))
            return false;
        out = double(whole);
        return true;
    case HostElement::Float:
        return ToFloat(value, &out);
    case HostElement::Double:
        return ToDouble(value, &out);
    }
    return false;
}

QString rangeOf(HostElement element)
{
    switch (element) {
    case HostElement::Float:
        return QStringLiteral("a finite 32-bit float");
    case HostElement::Double:
        return QStringLiteral("a finite number");
    default:
        return fieldOf(element).Describe();
    }
}

} // namespace

HostElement HostElementOf(int conversion, bool write)
{
    const Sides s = sidesOf(conversion);
    return write ? s.from : s.to;
}

int ElementSize(HostElement element)
{
    switch (element) {
    case HostElement::Byte: return 1;
    case HostElement::UInt16:
    case HostElement::Int16: return 2;
    case HostElement::Int32:
    case HostElement::Float: return 4;
    case HostElement::Double: return 8;
    }
    return 1;
}

unsigned short HostDataSize(int conversion, bool write, unsigned short n, int zones, int databoxes)
{
    switch (conversion) {
    case VuRadConvert::MxSwitch:
    case VuRadConvert::MxStatus:
    case VuRadConvert::JorvSwitch:
    case VuRadConvert::FlushRequest:
    case VuRadConvert::FlushReady: return 2;
    case VuRadConvert::Maintenance: return 1;
    case VuRadConvert::PostIncrement: return n;
    default: break;
    }
    const Sides s = sidesOf(conversion);
    const HostElement qcs = write ? s.to : s.from;
    const HostElement host = write ? s.from : s.to;
    // n counts QCS bytes, and a rest too short for an element is dropped. With Int32 to Byte, 8
    // bytes give a read item 2 elements and 2 host bytes, but a write item 8 elements and 32 host
    // bytes.
    long count = n / ElementSize(qcs);
    if (conversion == VuRadConvert::ConvertMinis)
        count = write ? count * 2 : count / 2;
    if (conversion == VuRadConvert::ExpandTarget) {
        // 30 databoxes over 10 zones repeat each element 3 times, so a read of 10 elements needs
        // 30 and a write of 31 rounds up to 11. Zero zones, or fewer databoxes than zones, leave
        // the count as it is.
        const long repeat = zones > 0 && databoxes >= zones ? databoxes / zones : 1;
        count = write ? (count + repeat - 1) / repeat : count * repeat;
    }
    // 65535 / 8 * 8 is 65528, a multiple of each element size, so a capped buffer ends on a whole
    // element and the cast cannot wrap.
    return static_cast<unsigned short>(std::min<long>(count * ElementSize(host), 65535 / 8 * 8));
}

bool WriteFits(int conversion, HostElement element, const QVariant& value, QString* range)
{
    double v = 0.0;
    const bool held = toElement(element, value, v);
    // What the host element holds as it stores it: a float rounds.
    const double stored = element == HostElement::Float ? double(float(v)) : v;
    const auto says = [range](const QString& text) {
        if (range)
            *range = text;
    };
    switch (conversion) {
    case VuRadConvert::IntToOrdinal: says(QStringLiteral("0..255")); break;
    case VuRadConvert::FloatToOrdinal: says(QStringLiteral("a number whose whole part is 0..255")); break;
    case VuRadConvert::FloatToInt:
        says(QStringLiteral("a 32-bit float whose whole part is -2147483648..2147483647"));
        break;
    case VuRadConvert::DoubleToFloat: says(QStringLiteral("a finite 32-bit float")); break;
    default: says(rangeOf(element)); break;
    }
    // Rounding comes first: 255.99999999 becomes 256 as a float, so a conversion limited to a
    // whole part of 0..255 has to judge 256. Keeps is not asked when the element itself cannot
    // hold the value.
    return held && VuRadConvert::Keeps(conversion, stored);
}

JorvVArray Decode(HostElement element, const void* data, int bytes)
{
    JorvVArray values;
    if (!data)
        return values;
    const int n = bytes / ElementSize(element);
    values.reserve(n);
    for (int i = 0; i < n; ++i) {
        switch (element) {
        case HostElement::Byte: values << int(load<uint8_t>(data, i)); break;
        case HostElement::UInt16: values << int(load<uint16_t>(data, i)); break;
        case HostElement::Int16: values << int(load<int16_t>(data, i)); break;
        case HostElement::Int32: values << int(load<int32_t>(data, i)); break;
        case HostElement::Float: values << double(load<float>(data, i)); break;
        case HostElement::Double: values << load<double>(data, i); break;
        }
    }
    return values;
}

bool Encode(HostElement element, const JorvVArray& values, void* data, int bytes)
{
    const int n = bytes / ElementSize(element);
    // Fewer values than elements are accepted, and the elements behind them keep what the buffer
    // held.
    if (!data || values.isEmpty() || values.size() > n)
        return false;
    QVector<double> taken(values.size());
    // All values are checked before the first is stored, since a refusal halfway through would
    // leave a mix of old and new elements.
    for (int i = 0; i < values.size(); ++i)
        if (!toElement(element, values.at(i), taken[i]))
            return false;
    for (int i = 0; i < taken.size(); ++i) {
        const double v = taken.at(i);
        switch (element) {
        case HostElement::Byte: store(data, i, uint8_t(v)); break;
        case HostElement::UInt16: store(data, i, uint16_t(v)); break;
        case HostElement::Int16: store(data, i, int16_t(v)); break;
        case HostElement::Int32: store(data, i, int32_t(v)); break;
        case HostElement::Float: store(data, i, float(v)); break;
        case HostElement::Double: store(data, i, v); break;
        }
    }
    return true;
}

// The caller holds m_mutex and calls eventsQueued itself after unlocking: a handler that took the
// events at once would otherwise lock the same non-recursive mutex again.
void VuRadItemTags::post(Event event)
{
    m_events.append(std::move(event));
}

void* VuRadItemTags::Acquire(const QString& name, Role role, HostElement element, int count, int conversion)
{
    void* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Looking up a new name inserts an empty pointer, which tells a first user from a later
        // one; the later one only raises the count and queues no event.
        std::shared_ptr<Record>& record = m_records[name];
        if (record) {
            ++record->users;
            return record.get();
        }
        record = std::make_shared<Record>(Record{name, role, element, std::max(count, 1), conversion});
        record->users = 1;
        // An item that comes back starts with the values last written to its name; as no buffer is
        // marked filled yet, the next Fill sends them out again.
        if (role == WriteItem)
            record->written = m_kept.value(name);
        Event e{Event::Create, name, role};
        e.isFloat = element == HostElement::Float || element == HostElement::Double;
        e.columns = record->count;
        e.values = role == Trigger ? JorvVArray{0} : record->written;
        post(std::move(e));
        handle = record.get();
    }
    if (eventsQueued)
        eventsQueued();
    return handle;
}

void VuRadItemTags::Release(void* handle)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto* record = static_cast<Record*>(handle);
        if (!record || --record->users > 0)
            return;
        // Copied because removing the entry frees the record that owns the name. m_kept is left
        // alone, so a later Acquire finds the written values.
        const QString name = record->name;
        post(Event{Event::Destroy, name});
        m_records.remove(name);
    }
    if (eventsQueued)
        eventsQueued();
}

void VuRadItemTags::Read(void* handle, const void* data, unsigned short bytes)
{
    auto* record = static_cast<Record*>(handle);
    if (!record)
        return;
    const JorvVArray values = Decode(record->element, data, bytes);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Equal data queues no event, so repeated reads of a steady item do not flood the other
        // thread.
        if (values == record->read)
            return;
        record->read = values;
        Event e{Event::Value, record->name};
        e.values = values;
        post(std::move(e));
    }
    if (eventsQueued)
        eventsQueued();
}

bool VuRadItemTags::Fill(void* handle, void* data, unsigned short bytes)
{
    auto* record = static_cast<Record*>(handle);
    if (!record)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The buffer's address is the mark: after one Write, two buffers each get the values once, and
    // a second call for either returns false until the next Write clears the marks.
    if (record->written.isEmpty() || record->filled.contains(data))
        return false;
    record->filled.insert(data);
    return Encode(record->element, record->written, data, bytes);
}

bool VuRadItemTags::TakeTrigger(void* handle)
{
    auto* record = static_cast<Record*>(handle);
    if (!record)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!record->armed)
            return false;
        record->armed = false;
        Event e{Event::Value, record->name};
        e.values = JorvVArray{0};
        post(std::move(e));
    }
    if (eventsQueued)
        eventsQueued();
    return true;
}

bool VuRadItemTags::Write(const QString& name, const JorvVArray& values, Unfit* unfit)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::shared_ptr<Record> record = m_records.value(name);
    if (!record || record->role == ReadItem || values.isEmpty())
        return false;
    if (record->role == Trigger) {
        bool ok = false;
        const double v = values.at(0).toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return false;
        // A non-zero write stays armed even if 0 follows before the loop looks: 1 and then 0 still
        // fires once.
        record->armed = record->armed || v != 0;
        return true;
    }
    // Nothing is kept until each value has passed; a single bad element refuses the whole array.
    for (int i = 0; i < values.size(); ++i) {
        QString range;
        if (!WriteFits(record->conversion, record->element, values.at(i), &range)) {
            if (unfit)
                *unfit = Unfit{i, range};
            return false;
        }
    }
    // A trial run at the record's full size, which catches too many values: 5 values for a count
    // of 4 are refused here, with *unfit left untouched.
    QByteArray scratch(record->count * ElementSize(record->element), '\0');
    if (!Encode(record->element, values, scratch.data(), scratch.size()))
        return false;
    record->written = values;
    record->filled.clear();
    m_kept.insert(name, values);
    return true;
}

QList<VuRadItemTags::Event> VuRadItemTags::TakeEvents()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<Event> events;
    events.swap(m_events);
    return events;
}

} // namespace vurad
