#ifndef JORV_OPCDACLIENT_OPCITEMSELECTION_H
#define JORV_OPCDACLIENT_OPCITEMSELECTION_H

// Turning the instance's item patterns into the item names the client publishes. A pattern
// is an item name or a wildcard pattern of names followed by attributes, each beginning with
// a colon (":RO", ":50", ":ARRAY[001-350]", ":*2.5", ...). Matching ignores the attributes;
// the selected key is the item name with its pattern's attributes appended, from which the
// publisher reads them again.

#include <functional>

#include <QtCore/QMap>
#include <QtCore/QRegExp>
#include <QtCore/QStringList>

namespace opcdaclient {

// Whether a trailing part beginning with ':' is an attribute and not part of the item name.
bool IsItemAttribute(const QString &part);

// The pattern without its trailing attributes ("Plant:Tank?:RO" gives "Plant:Tank?").
QString StripItemAttributes(const QString &pattern);

// What the attributes of a selected key say about its item. Read from the right; of two
// attributes of one kind the leftmost counts. Only attributes are cut, so an item name with
// a colon of its own ("Plant:Tank3:RO") keeps it.
struct OpcItemAttributes
{
    QString itemName;
    int maximumSize = 0;     // below 1: no limit
    int access = 3;          // 1 RO, 2 WO, 3 RW, 5 RO forced, 6 WO forced
    QString array;           // the ":ARRAY..." attribute as written, empty for a plain item
    double offset = 0.0;
    double slope = 1.0;
};
// note, when given, hears each attribute recognised, with the key as far as it is cut then.
OpcItemAttributes ReadItemAttributes(const QString &key,
                                     const std::function<void(const QString &)> &note = nullptr);

// The decimal digits a name ends in ("BW_Profile.001" gives "001"), and their number, -1
// without digits.
QString ElementDigits(const QString &name);
int ElementNumber(const QString &name);

// The bounds of ":ARRAY[lower-upper]" (case sensitive); false without a valid one.
bool ArrayBounds(const QString &pattern, int &lower, int &upper);

// The pattern map: up to count non-empty patterns, a leading '.' taken under the instance
// name, each with its wildcard expression (an empty one with matching off; an invalid
// expression drops its pattern). *browse tells whether any expression has a wildcard.
QMap<QString, QRegExp> BuildPatternMap(const QStringList &patterns, int count, bool matching,
                                       const QString &instance, bool *browse);

// The selected keys, ascending, from the names the server listed: each name goes to the
// first pattern (in key order) matching it whole; an array pattern takes only names ending
// in an element number within its bounds.
// note, when given, hears each array element selected.
QStringList SelectBrowsedItems(const QMap<QString, QRegExp> &patterns, const QStringList &browsed,
                               const std::function<void(const QString &)> &note = nullptr);

} // namespace opcdaclient

#endif // JORV_OPCDACLIENT_OPCITEMSELECTION_H
