#ifndef JORV_HANDLERSTEPS_H
#define JORV_HANDLERSTEPS_H

// Steps the drivers' tag handlers share: element conversions of array writes, the setup
// listing of an instance's tags (names from DriverInstance::TagNames), and a steam box's
// address table and simulated setpoints.

#include <jorvlib/bridgepublication.h>
#include <jorvlib/driverarrays.h>
#include <jorvlib/driverinstance.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/random15.h>
#include <jorvlib/tagtable.h>

#include <QtCore/QSet>
#include <QtCore/QVariant>
#include <QtCore/QVector>

#include <cmath>
#include <limits>

namespace jvl {

// One written element as the held type; false (held value unchanged) when it does not
// convert (see elementconversions.h). Every value converts to bool and to text.
inline bool ConvertElement(const QVariant &v, int &out)
{
    return elements::ToInt(v, &out);
}

inline bool ConvertElement(const QVariant &v, double &out)
{
    return elements::ToDouble(v, &out);
}

inline bool ConvertElement(const QVariant &v, bool &out)
{
    out = v.toBool();
    return true;
}

inline bool ConvertElement(const QVariant &v, QString &out)
{
    out = v.toString();
    return true;
}

// Element k of a write goes to position index + k; positions beyond the array and
// elements that do not convert are skipped. False for a negative index or no values.
template <typename T, typename Array>
bool StoreElements(Array &array, const TagUpdate &u)
{
    if (u.index < 0 || u.values.isEmpty())
        return false;
    for (int k = 0; k < u.values.size() && u.index + k < int(array.size()); ++k) {
        T value;
        if (ConvertElement(u.values.at(k), value))
            array[u.index + k] = value;
    }
    return true;
}

// What a write does with an element that is no number at all (elements::IsNumber: a text such
// as "x"). RefuseWrite refuses the write whole; LeavePosition leaves that element's position as
// it is, with one line, and takes the others, as the drivers take a window of zone elements
// one by one. A number that does not fit its field refuses the write whole either way.
enum class NonNumbers { RefuseWrite, LeavePosition };

// Raw output words written from outside, 16-bit patterns: element k goes to position
// index + k. A signed number of 16 bits stands for its bits (-1 is every output of the word).
// A write with an element that is no 16-bit pattern (65536, 0.5) is refused whole, never
// cut into other outputs: one line, and the tag shows the words in force again. An element
// that is no number at all is refused the same way, or with LeavePosition leaves its word as
// it is, with one line. False for a refused write or a negative index.
template <typename Array>
bool StoreWordsWhole(const DriverInstance &instance, Array &array, const TagUpdate &u,
                     NonNumbers nonNumbers = NonNumbers::RefuseWrite)
{
    if (u.index < 0)
        return false;
    Array words = array;
    QVector<int> left;
    for (int k = 0; k < u.values.size() && u.index + k < int(words.size()); ++k) {
        if (nonNumbers == NonNumbers::LeavePosition && !elements::IsNumber(u.values.at(k))) {
            left.append(k);
            continue;
        }
        quint16 word = 0;
        if (!elements::ToBits(u.values.at(k), &word)) {
            instance.Log(1, QStringLiteral("*** %1 [%2] <%3> is no 16-bit word: digital outputs write refused ***")
                                .arg(u.tag->getName()).arg(u.index + k).arg(u.values.at(k).toString()));
            u.tag->UpdateChanged(array, 0, 0, QVariant(QString()), 2);
            return false;
        }
        words[u.index + k] = word;
    }
    array = words;
    for (int k : left)
        instance.Log(1, elements::NoNumberLine(u.tag->getName(), u.index + k, u.values.at(k),
                                               QStringLiteral("its word")));
    if (!left.isEmpty())
        u.tag->UpdateChanged(array, 0, 0, QVariant(QString()), 2);
    return true;
}

// One line for an element of a write that does not fit the field of the frame or register it
// goes out in (`what`, such as "the high byte of register 0xAC13"): the write is refused whole
// and nothing of it is sent.
inline void LogUnfitElement(const DriverInstance &instance, const QString &tagName, int element,
                            const QVariant &value, const elements::WireField &field, const QString &what)
{
    instance.Log(1, elements::UnfitElementLine(tagName, element, value, field, what));
}

// The elements of a write at index as their field holds them (see elements::ToField), in
// *taken; false at the first element that does not fit, after its line. With LeavePosition an
// element that is no number is named (`whose` position is left: "its zone", "its word"), its
// position is added to *left and its entry in *taken is 0.
inline bool TakeFieldsWhole(const DriverInstance &instance, const QString &tagName, const JorvVArray &values,
                            int index, const elements::WireField &field, const QString &what,
                            QVector<qint64> *taken, NonNumbers nonNumbers = NonNumbers::RefuseWrite,
                            QSet<int> *left = nullptr, const QString &whose = QStringLiteral("its zone"))
{
    taken->clear();
    QSet<int> noNumbers;
    for (int k = 0; k < values.size(); ++k) {
        if (nonNumbers == NonNumbers::LeavePosition && !elements::IsNumber(values.at(k))) {
            noNumbers.insert(index + k);
            taken->append(0);
            continue;
        }
        qint64 number = 0;
        if (!elements::ToField(values.at(k), field, &number)) {
            LogUnfitElement(instance, tagName, index + k, values.at(k), field, what);
            return false;
        }
        taken->append(number);
    }
    // Only a write that is taken names what it leaves.
    for (int k = 0; k < values.size(); ++k)
        if (noNumbers.contains(index + k))
            instance.Log(1, elements::NoNumberLine(tagName, index + k, values.at(k), whose));
    if (left)
        *left = noNumbers;
    return true;
}

// Element k of a write goes to position index + k when every element fits the field; a write
// with an element that does not is refused whole, with one line, and the tag shows the values
// in force again. With LeavePosition an element that is no number leaves its position as it
// is and the tag shows the values in force. False for a refused write or a negative index.
template <typename Array>
bool StoreFieldsWhole(const DriverInstance &instance, BridgePublication *tag, Array &array, const JorvVArray &values,
                      int index, const elements::WireField &field, const QString &what,
                      NonNumbers nonNumbers = NonNumbers::RefuseWrite,
                      const QString &whose = QStringLiteral("its zone"))
{
    if (index < 0)
        return false;
    QVector<qint64> taken;
    QSet<int> left;
    if (!TakeFieldsWhole(instance, tag->getName(), values, index, field, what, &taken, nonNumbers, &left, whose)) {
        tag->UpdateChanged(array, 0, 0, QVariant(QString()), 2);
        return false;
    }
    for (int k = 0; k < taken.size() && index + k < int(array.size()); ++k)
        if (!left.contains(index + k))
            array[index + k] = typename Array::value_type(taken.at(k));
    if (!left.isEmpty())
        tag->UpdateChanged(array, 0, 0, QVariant(QString()), 2);
    return true;
}

template <typename Array>
bool StoreFieldsWhole(const DriverInstance &instance, Array &array, const TagUpdate &u,
                      const elements::WireField &field, const QString &what,
                      NonNumbers nonNumbers = NonNumbers::RefuseWrite,
                      const QString &whose = QStringLiteral("its zone"))
{
    return StoreFieldsWhole(instance, u.tag, array, u.values, u.index, field, what, nonNumbers, whose);
}

// Publishes the names of every other tag of the instance to the listing tag, with the
// user data "publisher".
inline void PublishTagNames(const DriverInstance &instance, BridgePublication *listing)
{
    JorvVArray names = instance.TagNames(listing);
    if (!names.isEmpty())
        listing->Update(names, 0, QStringLiteral("publisher"));
}

// How a driver's lines name zone z: "zone #<z + 1>" or "zone <z>".
enum class ZoneNumbers { FromOne, FromZero };

// The words of a steam box sequencer's line for a converter word that the scaling settings put
// beyond its field, sent held at its end: "zone #<z + 1>'s position <p> scales beyond the
// converter word (<range>): <word> sent" ("zone <z>'s" by FromZero; "the minimum position"
// for zone -1, the closing word).
inline QString HeldConverterText(ZoneNumbers numbers, int zone, double position, const elements::WireField &field,
                                 qint64 word)
{
    const QString whose = zone < 0                           ? QStringLiteral("the minimum")
                          : numbers == ZoneNumbers::FromOne ? QStringLiteral("zone #%1's").arg(zone + 1)
                                                            : QStringLiteral("zone %1's").arg(zone);
    return QStringLiteral("%1 position %2 scales beyond the converter word (%3): %4 sent")
        .arg(whose).arg(position).arg(field.Describe()).arg(word);
}

// A steam box's address table, three entries a zone: its group, the digital output word of
// its valve and the valve's bit. Element k of a write goes to position index + k, taken as an
// int as the elements convert (a double is rounded). An entry that does not convert (a text,
// or a number beyond an int, which would be cut into another zone's valve) leaves its position
// as it is, with one line, and the tag shows the entry in force again; where no entry is in
// force (the positions in *unreadable, all of them until the stored table is first read) it
// is taken as -1, which drives nothing, never 0, which would be zone 0's valve. A channel that
// is no bit of a 16-bit output word is stored and left to the sequencers, which drive no valve
// for it. Each gets a line at `level`, the channel's only while `sequencersRun` (their zone
// lists, fixed when they are built, name those read at the start).
inline void StoreValveAddresses(const DriverInstance &instance, int level, ZoneNumbers numbers,
                                JorvIntArray &table, QSet<int> *unreadable, const TagUpdate &u,
                                bool sequencersRun)
{
    if (u.index < 0 || u.values.isEmpty())
        return;
    const QString zone = numbers == ZoneNumbers::FromOne ? QStringLiteral("zone #") : QStringLiteral("zone ");
    const int first = numbers == ZoneNumbers::FromOne ? 1 : 0;
    const QString noNumber = QStringLiteral("*** %1 [%2] <%3> is no whole number: ") + zone
                             + QStringLiteral("%4's address is left out, its valve is not driven ***");
    const QString keptNumber = QStringLiteral("*** %1 [%2] <%3> is no whole number: ") + zone
                               + QStringLiteral("%4's address is left as it is ***");
    const QString noBit = QStringLiteral("*** %1 [%2] <%3> is no bit of a 16-bit output word (0..15): ") + zone
                          + QStringLiteral("%4's valve is not driven ***");
    QVector<int> kept;
    for (int k = 0; k < u.values.size() && u.index + k < table.size(); ++k) {
        const int position = u.index + k;
        const QVariant &value = u.values.at(k);
        int number = 0;
        if (!elements::ToInt(value, &number)) {
            const bool inForce = !unreadable->contains(position);
            if (inForce)
                kept.append(position);
            else
                table[position] = -1;
            instance.Log(level, (inForce ? keptNumber : noNumber).arg(u.tag->getName()).arg(position)
                                    .arg(value.toString()).arg(position / 3 + first));
            continue;
        }
        table[position] = number;
        unreadable->remove(position);
        if (position % 3 == 2 && (number < 0 || number > 15) && sequencersRun)
            instance.Log(level, noBit.arg(u.tag->getName()).arg(position).arg(value.toString())
                                    .arg(position / 3 + first));
    }
    for (int position : kept)
        u.tag->UpdateValue(table[position], position, QVariant());
}

// Every position of a steam box's address table of `entries` entries, none of them in force
// yet (see StoreValveAddresses).
inline QSet<int> NoValveAddresses(int entries)
{
    QSet<int> positions;
    for (int k = 0; k < entries; ++k)
        positions.insert(k);
    return positions;
}

// Simulated setpoints: each zone drawn around the middle of the position range with a
// tenth of the range as standard deviation, then put on the converter's grid.
inline JorvVArray SimulatedSetpoints(algo::Random15 &random, int zones, double minimum, double maximum,
                                     double slope)
{
    JorvVArray values;
    const double span = maximum - minimum;
    for (int z = 0; z < zones; ++z) {
        const double v = minimum + 0.5 * span + 0.1 * span * random.normal();
        values << QVariant(std::floor(v * slope + 0.5) / slope);
    }
    return values;
}

} // namespace jvl

#endif // JORV_HANDLERSTEPS_H
