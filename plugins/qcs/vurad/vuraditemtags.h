#ifndef VURADITEMTAGS_H
#define VURADITEMTAGS_H

// The tags of the ODX items, as the client loop sees them: one record per tag name, kept
// while an item of that name is looked up, with the host data's element type and count.
// The loop hands read values over and fills write buffers from the values last written to
// the tag; the instance, in its own thread, takes the events (create, value, destroy) and
// hands written values back. Every member is safe to call from either thread.
//
// The host data of an item holds elements of the conversion's host side: a read item's
// destination, a write item's source (see HostElementOf).

#include <jorvcore/base/jorvvarray.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

namespace vurad {

enum class HostElement { Byte, UInt16, Int16, Int32, Float, Double };

// The element type on the host side of a conversion, for read or write items.
HostElement HostElementOf(int conversion, bool write);
int ElementSize(HostElement element);
// Bytes of host data for n bytes of QCS data: the conversion's element ratio, the fixed
// two bytes of the handshake values, one byte for maintenance, at most 65535.
unsigned short HostDataSize(int conversion, bool write, unsigned short n, int zones, int databoxes);

// Host data as tag values (ints, or doubles for floats), and back. Encode refuses (false,
// data untouched) values that are not numbers, not finite, beyond the element's range, or
// with a fraction for an integer element.
JorvVArray Decode(HostElement element, const void* data, int bytes);
bool Encode(HostElement element, const JorvVArray& values, void* data, int bytes);

// Whether a value written to a write item goes to the QCS whole: its host element holds it
// (as Encode takes it) and the item's conversion keeps it (an ordinal 0..255 after the
// truncation float_to_ordinal makes, an int after float_to_int's, a float after
// double_to_float). *range, when given, says what the item takes.
bool WriteFits(int conversion, HostElement element, const QVariant& value, QString* range = nullptr);

class VuRadItemTags {
public:
    enum Role { ReadItem, WriteItem, Trigger };
    struct Event {
        enum Kind { Create, Value, Destroy } kind;
        QString name;
        Role role = ReadItem;
        bool isFloat = false;
        int columns = 1;
        JorvVArray values;   // Create: the values to start with (empty: none)
    };

    // Loop side. Acquire returns the record handle that the item keeps as its publication;
    // a second item of the same name shares the first one's record and shape.
    void* Acquire(const QString& name, Role role, HostElement element, int count, int conversion = 0);
    void Release(void* handle);
    void Read(void* handle, const void* data, unsigned short bytes);
    // Writes the values last written to the tag into data, once per buffer and write, so
    // that a conversion counting in the host data (post_increment) keeps its count; false
    // when there was nothing new for this buffer.
    bool Fill(void* handle, void* data, unsigned short bytes);
    // A trigger written non-zero since the last call: true once, and the tag goes back to 0.
    bool TakeTrigger(void* handle);

    // An element of a write that does not go to the QCS whole (WriteFits).
    struct Unfit {
        int element = -1;
        QString range;
    };
    // Instance side. Write returns false (nothing kept) for values that do not go to the QCS
    // whole (*unfit names the first), for a read item, or for a name no item has.
    bool Write(const QString& name, const JorvVArray& values, Unfit* unfit = nullptr);
    QList<Event> TakeEvents();

    // Called after events were queued (loop thread).
    std::function<void()> eventsQueued;

private:
    struct Record {
        QString name;
        Role role;
        HostElement element;
        int count;
        int conversion = 0;
        int users = 0;
        JorvVArray read;
        JorvVArray written;
        QSet<const void*> filled;   // buffers holding the written values
        bool armed = false;
    };
    void post(Event event);

    std::mutex m_mutex;
    QHash<QString, std::shared_ptr<Record>> m_records;
    QHash<QString, JorvVArray> m_kept;   // last written values, kept over reconnections
    QList<Event> m_events;
};

} // namespace vurad

#endif // VURADITEMTAGS_H
