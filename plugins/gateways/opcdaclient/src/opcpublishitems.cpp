/*
 * Adds the selected items to the OPC group and makes a tag for a plain item or for a set of
 * numbered elements. The constructor does the whole job: it reads two setting tags, sorts the keys
 * into plain items and arrays, and sends both through AddAndRead and then MakePublication. A plain
 * item's first value goes into its tag at creation, an array element's through OpcUpdate
 * afterwards. Items live in the shared item maps, publications in m_publications, and the
 * destructor takes both down in that order of dependence. Constructor, destructor and SyncRefresh
 * hold the plug-in lock; the private methods run under the constructor's.
 */
#include "opcpublishitems.h"

#include "opcdaclientlogging.h"
#include "opcitemmaps.h"
#include "opcitempolicy.h"
#include "opcitemselection.h"
#include "opcpublication.h"
#include "opcserver.h"

#include <jorvcore/base/logtext.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/conversions.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMutexLocker>

namespace opcdaclient {

namespace {

// Compared with >=, so 192 to 255 count as good, whatever the low bits add.
constexpr quint16 kQualityGood = 192;
// Id and description text must both match in ReadProperties before a number is taken as a shape,
// so another server's use of the same id changes nothing.
constexpr DWORD kColumnsProperty = 21271;
constexpr DWORD kRowsProperty = 21272;
// Properties with this id or a larger one are logged as out of range and then passed over.
constexpr DWORD kLargestPropertyId = 1000000;
// Beyond this many values a shape from the server or an array attribute is taken for a
// fault: the tag would hold more than any profile the system knows.
constexpr qint64 kLargestTag = 65536;

// Free functions have no class context of their own, so the one the translations are looked up by
// is spelled out.
QString tr(const char *text)
{
    return QCoreApplication::translate("opcdaclient::VOpcPublishItems", text);
}

// For these two access values PublishPlain makes the tag at its full size but does not fill in the
// value it read.
bool writeOnly(int access)
{
    return access == 2 || access == 6;
}

// A property's value as the log shows it.
QString propertyText(const VARIANT &v)
{
    // Tested first because the array bit makes vt differ from each case below, and an array would
    // otherwise be shown as "unknown".
    if (v.vt & VT_ARRAY)
        return QStringLiteral("empty");
    switch (v.vt) {
    case VT_EMPTY: return QStringLiteral("empty");
    case VT_I1: return QString::number(int(v.cVal));
    case VT_I2: return QString::number(v.iVal);
    case VT_I4: return QString::number(v.lVal);
    case VT_UI1: return QString::number(v.bVal);
    case VT_UI2: return QString::number(v.uiVal);
    // VARIANT_TRUE is -1, so a true value appears as "-1" and not as "1".
    case VT_BOOL: return QString::number(int(v.boolVal));
    case VT_UI4: return QString::number(v.ulVal);
    case VT_I8: return QString::number(v.llVal);
    case VT_UI8: return QString::number(v.ullVal);
    case VT_R4: return QVariant(v.fltVal).toString();
    case VT_R8: return QVariant(v.dblVal).toString();
    case VT_DATE: return jvl::Conversions::VariantTime2QDateTime(v.date).toString(Qt::ISODate);
    case VT_BSTR: return jvl::Conversions::LPCWSTR2QString(v.bstrVal);
    default: return QStringLiteral("unknown");
    }
}

// Matches without regard to case: "Item Description" and "DescText" both pass, but only when the
// property is a string, so a numeric property of that name is left out.
bool isDescription(const OPCPropertyDescription &p)
{
    const QString text = p.description.toLower();
    return p.type == VT_BSTR && (text.startsWith(QLatin1String("desc")) || text.contains(QLatin1String("description")));
}

} // namespace

// The outcome of the first read. When ok is false, AddAndRead has set the quality to 0 and cleared
// the value, so callers may use data.quality without asking ok first.
struct VOpcPublishItems::Read
{
    OPCItemData data;
    bool ok = false;
};

// Publishes everything before it returns; the caller learns the outcome from IsValid and
// ErrorCount. Without a server there is no Log to call, so that one case goes to the logging
// category.
VOpcPublishItems::VOpcPublishItems(jvl::PluginInterface *plugin, jvl::vtype3::JorvDBThread3 *database,
                                   VOpcServer *server, VOpcGroup *group, VOpcItemMaps *maps)
    : m_plugin(plugin), m_database(database), m_server(server), m_group(group), m_maps(maps)
{
    // Held to the end of the constructor, so a SyncRefresh on another thread waits until all tags
    // and items are in place.
    QMutexLocker lock(&PluginLock());
    if (!server) {
        qCDebug(lcOpcDaClient) << "opcdaclient: invalid OPC server object pointer!!!";
        ++m_errors;
        return;
    }
    if (!group || !group->ComGroup() || !maps) {
        server->Log(1, QStringLiteral("invalid other object pointer(s)!!!"));
        ++m_errors;
        return;
    }
    m_valid = true;
    const QString instance = server->InstanceName();
    // The array carries the default into the call, and the setting is taken from it afterwards.
    JorvVArray prefix{QString()};
    m_namePrefixTag = CreateOpcTag(plugin, database, instance, ".OpcItemNamePrefix", true,
                                   tr("Jorv OPC client plugin: OPC item name prefix for publications"), prefix);
    m_namePrefix = prefix.value(0).toString();
    // "Plant" becomes "Plant.", so item "X1" is published as "Plant.X1". An empty prefix stays
    // empty, which keeps names free of a leading dot.
    if (!m_namePrefix.isEmpty() && !m_namePrefix.endsWith(QLatin1Char('.')))
        m_namePrefix += QLatin1Char('.');
    JorvVArray readProperties{true};
    m_readPropertiesTag = CreateOpcTag(plugin, database, instance, ".OpcReadProperties", true,
                                       tr("Jorv OPC client plugin: enable reading OPC item properties"),
                                       readProperties);
    // Must be settled before the loops below, since AddAndRead consults it for each item.
    m_readProperties = readProperties.value(0).toBool();
    server->Log(1, QStringLiteral("OPC item name prefix: %1").arg(jvl::LogSafeText(m_namePrefix)));

    // Arrays are gathered first and built in element order, whatever order their keys sort in.
    QMap<QString, QMap<int, QString>> arrays;
    // The loop walks its own copy of the keys, because AddAndRead assigns into the map while the
    // loop runs.
    const QStringList keys = maps->SelectedItems().keys();
    for (const QString &key : keys) {
        // The log callback is passed here alone. PublishArray parses its keys a second time
        // without it, so nothing is reported twice.
        const OpcItemAttributes attributes =
            ReadItemAttributes(key, [server](const QString &text) { server->Log(2, jvl::LogSafeText(text)); });
        if (attributes.array.isEmpty()) {
            PublishPlain(key, attributes);
            continue;
        }
        const int number = ElementNumber(attributes.itemName);
        int lower = 0, upper = 0;
        // The order of the tests matters: ArrayBounds fills lower and upper before they are
        // compared. Both bounds are inclusive, so with 1 to 8 the elements 1 and 8 stay while 0
        // and 9 are dropped.
        if (number < 0 || !ArrayBounds(attributes.array, lower, upper) || number < lower || number > upper) {
            server->Log(1, QStringLiteral("array element '%1' outside its bounds or without number: skipped")
                               .arg(jvl::LogSafeText(key)));
            continue;
        }
        // One array per name around the element number and attribute.
        QString shape = attributes.itemName;
        // Cuts the digits off the end: "X3" and "X20" both become "X" and meet in one array.
        shape.chop(ElementDigits(attributes.itemName).size());
        // The attribute is part of the group's key, so equal names with different array attributes
        // give separate tags. The inner map is keyed by number; of two keys with the same number
        // the later one stands.
        arrays[shape + QLatin1Char('\n') + attributes.array].insert(number, key);
    }
    // The part after the first line feed is the array attribute. The name before it was needed for
    // the grouping alone.
    for (auto it = arrays.constBegin(); it != arrays.constEnd(); ++it)
        PublishArray(it.key().section(QLatin1Char('\n'), 1), it.value());
}

// Uses the server for logging and the maps for the items, so both must outlive this object.
VOpcPublishItems::~VOpcPublishItems()
{
    QMutexLocker lock(&PluginLock());
    // Publications first: they release the items' write transactions.
    qDeleteAll(m_publications);
    m_publications.clear();
    if (m_maps) {
        // The maps are not owned and keep their keys for the next connect; each pointer is set to
        // null so that nobody finds a deleted item there.
        for (auto it = m_maps->SelectedItems().begin(); it != m_maps->SelectedItems().end(); ++it) {
            if (!it.value())
                continue;
            m_server->Log(1, QStringLiteral("deleting OPC item: '%1'").arg(jvl::LogSafeText(it.key())));
            delete it.value();
            it.value() = nullptr;
        }
    }
    if (m_server) {
        DeleteOpcTag(*m_server, m_namePrefixTag, "deleting OPC item name prefix publication..");
        DeleteOpcTag(*m_server, m_readPropertiesTag, "deleting enable reading OPC item properties..");
    }
}

// Returns null only when the item could not be added. A failed read is counted too, but the item
// is still returned, so its tag is made and later reads can fill it.
COPCItem *VOpcPublishItems::AddAndRead(const QString &key, const OpcItemAttributes &a, UserDataProperty &property,
                                       Read &read)
{
    COPCItem *item = m_group->ComGroup()->AddItem(a.itemName, true);
    if (!item) {
        ++m_errors;
        m_server->Log(1, QStringLiteral("FAILED to add item: '%1' !!!").arg(jvl::LogSafeText(a.itemName)));
        return nullptr;
    }
    // Entered before anything else can go wrong: the destructor deletes the items it finds in this
    // map, and an item missing there would leak.
    m_maps->SelectedItems()[key] = item;
    // Global, so that the peer link offers the item to other hosts: the OPC server plug-in's
    // cloud and remote forms read and write items that way.
    property = UserDataProperty(QStringLiteral("Jorv OPC description..."), 1, 1,
                                jvl::Conversions::VarType2QVariantType(item->canonicalType()), true);
    // The properties come before the value because PublishPlain weighs the stated shape against
    // the size of the value.
    if (m_readProperties) {
        ReadProperties(item, a.itemName, property);
    } else {
        m_server->Log(1, QStringLiteral("disabled reading %1 properties for '%2', data type: %3")
                             .arg(0)
                             .arg(jvl::LogSafeText(a.itemName))
                             .arg(item->canonicalType()));
    }
    // Read from the device and not from the server's cache, which may hold nothing yet for an item
    // just added.
    read.ok = item->ReadValue(read.data, OPC_DS_DEVICE);
    if (!read.ok) {
        ++m_errors;
        m_server->Log(1, QStringLiteral("FAILED to read synchronous data for item: '%1' !!!").arg(jvl::LogSafeText(a.itemName)));
        // Zero lies below kQualityGood, so PublishPlain takes neither size nor values from the
        // cleared variant.
        read.data.quality = 0;
        VariantClear(&read.data.value);
    }
    return item;
}

// Asks for the descriptions first and then for the values, and pairs them by index. A failed query
// is counted but leaves the default description and the 1 x 1 shape, with which the item is still
// published.
void VOpcPublishItems::ReadProperties(COPCItem *item, const QString &name, UserDataProperty &property)
{
    QVector<OPCPropertyDescription> descriptions;
    if (!item->QueryProperties(descriptions) || descriptions.isEmpty()) {
        ++m_errors;
        m_server->Log(1, QStringLiteral("FAILED to get supported properties for '%1' !!!").arg(jvl::LogSafeText(name)));
        return;
    }
    m_server->Log(2, QStringLiteral("reading %1 supported properties for '%2', data type: %3")
                         .arg(descriptions.size())
                         .arg(jvl::LogSafeText(name))
                         .arg(item->canonicalType()));
    // Index of the last matching property, or -1 when none matches.
    int description = -1;
    for (int i = 0; i < descriptions.size(); ++i) {
        const OPCPropertyDescription &p = descriptions.at(i);
        if (isDescription(p))
            description = i;
        m_server->Log(3, QStringLiteral("prop=%1 id=%2 type=%3 description='%4'")
                             .arg(i + 1)
                             .arg(p.id)
                             .arg(p.type)
                             .arg(jvl::LogSafeText(p.description)));
    }
    // The values belong to this method and are deleted on both ways out. Single entries may be
    // null, and the list may be shorter than the descriptions, hence the checks below.
    QVector<OPCPropertyValue *> values;
    if (!item->ReadProperties(descriptions, values)) {
        ++m_errors;
        m_server->Log(1, QStringLiteral("FAILED to get supported properties for '%1' !!!").arg(jvl::LogSafeText(name)));
        qDeleteAll(values);
        return;
    }
    if (description >= 0 && description < values.size() && values.at(description))
        property.description = propertyText(values.at(description)->value);
    for (int i = 0; i < descriptions.size() && i < values.size(); ++i) {
        const OPCPropertyDescription &p = descriptions.at(i);
        if (!values.at(i)) {
            m_server->Log(1, QStringLiteral("FAILED to get value for property: '%1' !!!").arg(jvl::LogSafeText(p.description)));
            continue;
        }
        if (p.id >= kLargestPropertyId) {
            m_server->Log(1, QStringLiteral("property '%1' out of range ( >= 1000000 )").arg(jvl::LogSafeText(p.description)));
            continue;
        }
        const QString text = propertyText(values.at(i)->value);
        m_server->Log(1, QStringLiteral("prop: %1 id: '%2' value: %3").arg(jvl::LogSafeText(p.description)).arg(p.id).arg(jvl::LogSafeText(text)));
        bool ok = false;
        // The number is parsed back from the log text, so the property's variant type does not
        // matter: a real 4.0 prints as "4" and passes, while 4.5, a date or "unknown" ends here.
        const int number = text.toInt(&ok);
        if (!ok)
            continue;
        if (p.id == kColumnsProperty && p.description == QLatin1String("Number Of Columns"))
            property.columns = number;
        else if (p.id == kRowsProperty && p.description == QLatin1String("Number Of Rows"))
            property.rows = number;
    }
    qDeleteAll(values);
    // A shape the server states is taken only within reason.
    if (property.columns < 1 || property.rows < 1 || qint64(property.columns) * property.rows > kLargestTag) {
        m_server->Log(1, QStringLiteral("shape %1 x %2 stated for '%3' refused").arg(property.rows).arg(property.columns).arg(jvl::LogSafeText(name)));
        property.columns = 1;
        property.rows = 1;
    }
}

// Returns null when the tag could not be published; counting and logging that is left to the
// callers, who know the key.
VOpcPublication *VOpcPublishItems::MakePublication(const QString &name, const UserDataProperty &property,
                                                   JorvVArray &values, COPCItem *item, quint16 quality,
                                                   const OpcItemAttributes &a)
{
    auto *publication = new VOpcPublication(m_plugin, m_database, m_server, name, property, values, item, quality,
                                            &m_group->Delivery(), m_group->IgnoreRefresh(), a.maximumSize,
                                            a.access, a.offset, a.slope);
    // Deleted before it reaches the list, so m_publications holds published tags only.
    if (!publication->isPublished()) {
        delete publication;
        return nullptr;
    }
    m_publications.append(publication);
    return publication;
}

// Takes the shape from the properties, widens it when the value read is larger, fills in the
// values and makes the tag from them.
void VOpcPublishItems::PublishPlain(const QString &key, const OpcItemAttributes &a)
{
    UserDataProperty property;
    Read read;
    COPCItem *item = AddAndRead(key, a, property, read);
    if (!item)
        return;
    const bool good = read.data.quality >= kQualityGood;
    int lower = 0;
    if (good) {
        // Also hands back the lower bound of an array value, which serves below as the offset of
        // the first element.
        const int size = jvl::Conversions::VariantSize(&read.data.value, &lower);
        // A 1 x 1 shape with a value of 10 elements becomes 1 x 10, or 1 x 8 with a maximum size
        // of 8. A stated 2 x 5 already holds 10 and is kept, as is any shape when the value
        // exceeds kLargestTag.
        if (property.rows * property.columns < size && size <= kLargestTag) {
            property.columns = a.maximumSize > 0 ? qMin(size, a.maximumSize) : size;
            property.rows = 1;
        }
    }
    // Cannot overflow: both ways to a shape, the stated one and the one from the value, are held
    // to kLargestTag.
    const int count = property.rows * property.columns;
    m_server->Log(1, QStringLiteral("synchronous read quality: %1, item size: %2").arg(read.data.quality).arg(count));
    JorvVArray values;
    values.resize(count);
    if (good && !writeOnly(a.access)) {
        JorvVArray read_;
        const int n = jvl::Conversions::Variant2JorvVArray(&read.data.value, read_, lower);
        const bool scaled = OpcScalingActive(a.offset, a.slope);
        // With lower 1, four values and count 5, read_ 0 to 3 land in values 1 to 4. Elements past
        // count are dropped, as happens when the maximum size cut the tag, and a negative lower
        // bound copies nothing.
        for (int k = 0; k < n && lower >= 0 && lower + k < count; ++k)
            values[lower + k] = scaled ? OpcScaleValue(read_.at(k), read.data.value.vt, a.offset, a.slope) : read_.at(k);
    }
    VOpcPublication *publication = MakePublication(m_namePrefix + a.itemName, property, values, item,
                                                   read.data.quality, a);
    // The item itself stays in the map, and the destructor deletes it.
    if (!publication) {
        ++m_errors;
        m_server->Log(1, QStringLiteral("FAILED to create publication for item: '%1' !!!").arg(jvl::LogSafeText(key)));
        return;
    }
    m_server->Log(2, QStringLiteral("created publication: '%1' for item: '%2' size: %3")
                         .arg(jvl::LogSafeText(publication->getName()), jvl::LogSafeText(key))
                         .arg(publication->getCount()));
}

// The first element that can be added creates the tag at the full width of the bounds, and the
// following ones join it. An element that was not selected or not added leaves its place unfilled.
void VOpcPublishItems::PublishArray(const QString &array, const QMap<int, QString> &elements)
{
    int lower = 0, upper = 0;
    // The result needs no check: the constructor admits only elements whose attribute ArrayBounds
    // could read.
    ArrayBounds(array, lower, upper);
    // Widened before the subtraction, so bounds far apart cannot overflow; 1 to 8 gives 8. The int
    // casts below rely on the limit test that follows.
    const qint64 size = qint64(upper) - lower + 1;
    if (size > kLargestTag) {
        m_server->Log(1, QStringLiteral("array attribute '%1' of %2 elements refused").arg(jvl::LogSafeText(array)).arg(size));
        return;
    }
    const QVariant serverName(m_server->SelectedServerName());
    VOpcPublication *publication = nullptr;
    for (auto it = elements.constBegin(); it != elements.constEnd(); ++it) {
        const QString &key = it.value();
        const OpcItemAttributes a = ReadItemAttributes(key);
        UserDataProperty property;
        Read read;
        COPCItem *item = AddAndRead(key, a, property, read);
        if (!item)
            continue;
        if (!publication) {
            // Overrides whatever shape the first element's own properties stated; its description
            // is kept for the whole array.
            property.rows = 1;
            property.columns = int(size);
            JorvVArray empty;
            empty.resize(int(size));
            QString name = a.itemName;
            // "X3" gives "XArray", which with the prefix "Plant." is published as "Plant.XArray".
            name.replace(ElementDigits(a.itemName), QStringLiteral("Array"));
            // Maximum size, access, offset and slope are handed over here once, from the first
            // element; those joining later bring only their item.
            publication = MakePublication(m_namePrefix + name, property, empty, item, read.data.quality, a);
            // Gives up the whole array: the remaining elements are not even added to the group.
            if (!publication) {
                ++m_errors;
                m_server->Log(1, QStringLiteral("FAILED to create array for: '%1' !!!").arg(jvl::LogSafeText(key)));
                return;
            }
            m_server->Log(2, QStringLiteral("created array: '%1' for item: '%2' size: %3")
                                 .arg(jvl::LogSafeText(publication->getName()), jvl::LogSafeText(key))
                                 .arg(size));
        } else {
            publication->AddItem(item);
            m_server->Log(2, QStringLiteral("found array: '%1' for item: '%2' size: %3")
                                 .arg(jvl::LogSafeText(publication->getName()), jvl::LogSafeText(key))
                                 .arg(size));
        }
        // Set before OpcUpdate, which gets the item but no index. Element 3 under a lower bound of
        // 1 takes index 2.
        item->arrayIndex = it.key() - lower;
        // The first read takes the way of every later one: scaled, stored as an element.
        if (read.ok)
            publication->OpcUpdate(&read.data.value, serverName, read.data.quality, item);
    }
}

// Reads the published items from the device in key order. The first failed read ends the round
// with false, leaving the items after it unread.
bool VOpcPublishItems::SyncRefresh()
{
    QMutexLocker lock(&PluginLock());
    if (!m_maps || !m_server)
        return false;
    const QVariant serverName(m_server->SelectedServerName());
    for (auto it = m_maps->SelectedItems().constBegin(); it != m_maps->SelectedItems().constEnd(); ++it) {
        COPCItem *item = it.value();
        if (!item || !item->publication)
            continue;
        VOpcPublication *publication = item->publication;
        // An item that is not readable is still read until its quality is good once; from then on
        // it is passed over.
        if (!publication->Readable() && publication->Quality() >= kQualityGood)
            continue;
        OPCItemData data;
        if (!item->ReadValue(data, OPC_DS_DEVICE)) {
            m_server->Log(1, QStringLiteral("FAILED to read synchronous data for item: '%1' !!!").arg(jvl::LogSafeText(it.key())));
            return false;
        }
        if (publication->OpcUpdate(&data.value, serverName, data.quality, item) > 0)
            m_server->Log(2, QStringLiteral("synchronous read -----> '%1'").arg(jvl::LogSafeText(it.key())));
    }
    return true;
}

} // namespace opcdaclient
