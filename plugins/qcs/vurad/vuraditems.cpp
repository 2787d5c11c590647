/*
 * Parses an item file of bracketed sections into nodes of read and write items for an ODX link,
 * binds the items to host data and publications, and hands the nodes to the ODX library as
 * transfer requests. The order matters: the pools are allocated, the file is read, LookupList
 * binds, RegisterList registers, and the library then calls back. ReadCallback converts QCS data
 * to host data and publishes it, while WriteCallback fetches the tag's value and converts it the
 * other way. Nodes hold raw pointers into the two pools, so FreeLists has to run before the pools
 * are reset or reallocated.
 */
#include "vuraditems.h"

#include "vuraditemtags.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vurad {

namespace {

struct Internal {
    const char* name;
    unsigned short size;
};
// The position here is also the slot in internalValues, and the constructor takes slot 6
// (lJorvMaint) by number, so entries cannot be reordered. The size is the host data size in bytes
// that LookupList gives the item.
const Internal internals[8] = {{"lTrue", 1},          {"lJorvHeartBeat", 2}, {"lMxWatchDog", 2},
                               {"lMxWatchDog2", 2},   {"lMxJorvControl", 2}, {"lMxJorvControl2", 2},
                               {"lJorvMaint", 1},     {"lJorvMaint2", 1}};

// A result of -1 also tells FreeLists that a symbol's data is heap memory and not a slot of
// internalValues.
int internalIndex(const char* name)
{
    for (int i = 0; i < 8; ++i)
        if (std::strcmp(name, internals[i].name) == 0)
            return i;
    return -1;
}

// Indexed by list id. Ids start at 1, so slot 0 stays blank.
const char* listNames[VuRadItemStore::ListCount + 1] = {
    "", "Lookup RR", "Lookup WR", "Lookup RO", "Lookup WO", "Lookup ROnce", "Lookup WOnce",
    "Lookup RNew", "Lookup WNew", "Lookup WT", "Lookup VO", "Lookup VNT"};

// Writes up to width characters plus a terminator, so the target needs width + 1 bytes: a width of
// 38 needs 39. Longer names are cut without notice.
void copyName(char* to, size_t width, const QString& from)
{
    const QByteArray latin = from.toLatin1();
    const size_t n = std::min<size_t>(latin.size(), width);
    std::memcpy(to, latin.constData(), n);
    to[n] = '\0';
}

// A rate or size field: a 16-bit unsigned decimal, 0 when the field is no number. A number
// that no 16-bit unsigned holds (70000, -5, 1.5) is no rate: false, and the line is
// invalid, rather than read as 0 or cut.
bool toRate(const QString& field, unsigned short* rate)
{
    bool ok = false;
    const uint v = field.toUInt(&ok);
    if (ok && v <= 0xffff) {
        *rate = static_cast<unsigned short>(v);
        return true;
    }
    // Tells a number that does not fit from plain text: 1.5 fails toUInt but parses as a double
    // and is refused, while "abc" or an empty field parses as neither and gives 0.
    field.toDouble(&ok);
    if (ok)
        return false;
    *rate = 0;
    return true;
}

// Request names come from process-wide counters, one per request kind.
QByteArray requestName(std::atomic<int>& counter, const char* format)
{
    // Holds 17 characters and the terminator. "Write Rate " takes 11 of them, which leaves room
    // for six digits.
    char name[18];
    std::snprintf(name, sizeof name, format, counter++);
    return QByteArray(name);
}

std::atomic<int> readRateCounter{1}, readOrdCounter{1}, readOnceCounter{1}, readFlagCounter{1},
    writeRateCounter{1}, writeFlagCounter{1}, writeOnceCounter{1};

// The item file's size, else the QCS data size; never more than the QCS buffer holds,
// whatever the item file says.
unsigned short transferSize(const OdxItem& item, const OdxSymbol& symbol)
{
    // With a QCS size of 10, a file size of 4 gives 4, a file size of 20 gives 10, and a file size
    // of 0 (field left out) gives 10.
    return std::min(symbol.size ? symbol.size : item.qcsDataSize, item.qcsDataSize);
}

const char* orNull(const char* text)
{
    return text[0] ? text : nullptr;
}

} // namespace

// Slot 6 is lJorvMaint, so maintenance follows that value as the link changes it. The default log
// function captures this object, so it is tied to this store's address.
VuRadItemStore::VuRadItemStore()
{
    maintenance = reinterpret_cast<const unsigned char*>(&internalValues[6]);
    log = [this](const QString& text, int level) { OdxLog(text, level); };
}

// Destroys remaining publications through destroyPublication, so whatever that callback uses must
// still exist at this point.
VuRadItemStore::~VuRadItemStore()
{
    FreeLists(3);
}

// Sets both pools to their full size at once, because nodes and items keep raw pointers into them
// and a later growth would move the elements. No node may still refer to the old pools when this
// runs.
bool VuRadItemStore::AllocatePools()
{
    itemPool.assign(PoolSize, OdxItem{});
    symbolPool.assign(PoolSize, OdxSymbol{});
    itemCount = symbolCount = 0;
    return itemPool.size() == size_t(PoolSize) && symbolPool.size() == size_t(PoolSize);
}

// Clears the elements in place, so their addresses stay the same. The data and publication
// pointers are overwritten without being released, so FreeLists(3) has to come first.
void VuRadItemStore::ResetPools()
{
    std::fill(itemPool.begin(), itemPool.end(), OdxItem{});
    std::fill(symbolPool.begin(), symbolPool.end(), OdxSymbol{});
    itemCount = symbolCount = 0;
}

void VuRadItemStore::SetServerName(const char* name)
{
    copyName(serverName, 18, QString::fromLatin1(name ? name : ""));
}

void VuRadItemStore::SetClientName(const char* name)
{
    copyName(clientName, 18, QString::fromLatin1(name ? name : ""));
}

// A name that is not in the table yields slot 0, the value of lTrue, so a caller that writes must
// pass a listed name.
int& VuRadItemStore::InternalValue(const QString& name)
{
    const int i = internalIndex(name.toLatin1().constData());
    return internalValues[i < 0 ? 0 : i];
}

// Returns an empty string for a name that is refused; callers test for that before they use the
// path.
QString VuRadItemStore::ResolveInStorage(const QString& name) const
{
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.contains(QLatin1Char('\\')))
        return QString();
    const QString base = QDir::cleanPath(QDir(storageDirectory.isEmpty() ? QStringLiteral(".") : storageDirectory)
                                             .absolutePath());
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + name);
    // The comparison includes the trailing slash so that a sibling with the same beginning does
    // not match: with base /data/odx, the name ../odx2/a.cfg becomes /data/odx2/a.cfg and is
    // refused.
    if (!path.startsWith(base + QLatin1Char('/')))
        return QString();
    return path;
}

// Stops at the first invalid line and returns false, but nodes and items added up to then stay in
// the lists and pools until the caller clears them.
bool VuRadItemStore::ReadInputFile(const QString& name)
{
    const QString path = ResolveInStorage(name);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        std::printf("Error opening %s\n", name.toLocal8Bit().constData());
        std::fflush(stdout);
        return false;
    }
    section = NoSection;
    sectionNode = nullptr;
    const QByteArray all = file.readAll();
    int pos = 0;
    while (pos < all.size()) {
        // Skips blank lines and indentation, and also the line end left over when a line had
        // exactly 119 characters before it.
        while (pos < all.size() && std::isspace(static_cast<unsigned char>(all.at(pos))))
            ++pos;
        if (pos >= all.size())
            break;
        // A line holds at most 119 characters with its line end; the rest reads as a new line.
        int end = pos;
        while (end < all.size() && end - pos < 119 && all.at(end) != '\n')
            ++end;
        // Takes the line end along only if it fits: 118 characters and the line end make 119. A
        // line of 130 characters is read as 119 and then 11, and the second part is parsed on its
        // own, even after a # comment.
        if (end < all.size() && all.at(end) == '\n' && end - pos < 119)
            ++end;
        const QString raw = QString::fromLatin1(all.mid(pos, end - pos));
        pos = end;
        if (raw.startsWith(QLatin1Char('#')))
            continue;
        const QString line = raw.simplified();
        const bool ok = line.startsWith(QLatin1Char('[')) ? readHeader(line) : readEntry(line);
        if (!ok) {
            std::printf("Invalid line in input file:\n%s\n", raw.trimmed().toLatin1().constData());
            std::fflush(stdout);
            return false;
        }
    }
    return true;
}

// Each node is allocated separately, so its address survives growth of the list. sectionNode and
// the trigger items rely on that.
VuRadNode* VuRadItemStore::addNode(int id)
{
    lists[id].push_back(std::make_unique<VuRadNode>());
    return lists[id].back().get();
}

// Starts a section: entries that follow go to sectionNode until the next header. Ordinal and
// new-data headers also add items of their own in other lists.
bool VuRadItemStore::readHeader(const QString& line)
{
    QStringList fields;
    QString field;
    for (int i = 1; i < line.size(); ++i) {
        const QChar ch = line.at(i);
        // Empty fields are dropped, so "[Read_Rate, 500]" gives Read_Rate and 500. A positional
        // field therefore cannot be left blank to reach a later one.
        if (ch == QLatin1Char(' ') || ch == QLatin1Char(',') || ch == QLatin1Char(']')) {
            if (!field.isEmpty())
                fields << field;
            field.clear();
            if (ch == QLatin1Char(']'))
                break;
        } else {
            field += ch;
        }
    }
    if (!line.contains(QLatin1Char(']')) || fields.isEmpty())
        return false;
    const QString name = fields.at(0);
    auto field1 = [&](int i) { return i < fields.size() ? fields.at(i) : QString(); };
    // Only the first letter counts: T, F or A. ReadOrdinalRequest later turns it into the
    // library's number.
    auto kindOk = [&](const QString& k) {
        return !k.isEmpty() && (k.at(0) == QLatin1Char('T') || k.at(0) == QLatin1Char('F') || k.at(0) == QLatin1Char('A'));
    };
    sectionNode = nullptr;
    if (name == QLatin1String("ODX_Server")) {
        section = ServerSection;
    } else if (name == QLatin1String("ODX_Client")) {
        section = ClientSection;
    } else if (name == QLatin1String("Control_Mode")) {
        section = ControlSection;
    } else if (name == QLatin1String("Read_Rate") || name == QLatin1String("Write_Rate")) {
        if (field1(1).isEmpty())
            return false;
        const bool write = name.startsWith(QLatin1Char('W'));
        unsigned short rate = 0;
        // The rate is checked before the node is added, so a refused header leaves no node behind.
        if (!toRate(field1(1), &rate))
            return false;
        sectionNode = addNode(write ? WriteRate : ReadRate);
        sectionNode->rate = rate;
        if (write)
            copyName(sectionNode->triggerName, 39, field1(2));
        section = write ? WriteSection : ReadSection;
    } else if (name == QLatin1String("Read_Ordinal") || name == QLatin1String("Write_Ordinal")) {
        if (field1(1).isEmpty() || !kindOk(field1(2)))
            return false;
        const bool write = name.startsWith(QLatin1Char('W'));
        const QString symbol = field1(1);
        const char kind = field1(2).at(0).toLatin1();
        // The ordinal symbol also becomes an item in the OrdinalValues list, so that it is looked
        // up like other symbols. It has no callback, as its value is not transferred through this
        // store.
        if (!write) {
            sectionNode = addNode(ReadOrdinal);
            copyName(sectionNode->symbolName, 39, symbol);
            sectionNode->kind = kind;
            if (!addItem(addNode(OrdinalValues), symbol, QString(), 0, 0, nullptr))
                return false;
            section = ReadSection;
        } else {
            sectionNode = addNode(WriteOrdinal);
            copyName(sectionNode->triggerName, 39, field1(3));
            if (!addItem(addNode(OrdinalValues), symbol, QString(), 0, 0, nullptr))
                return false;
            VuRadNode* trigger = addNode(WriteTrigger);
            copyName(trigger->symbolName, 39, symbol);
            trigger->kind = kind;
            OdxItem* item = addItem(trigger, symbol, QString(), 0, 0, TriggerCallback);
            if (!item)
                return false;
            // Redirects the trigger item from its pool symbol to the write node's flag.
            // TriggerCallback raises this flag, and it is the same one WriteFlagRequest passes to
            // the library. SymbolOf returns null for the item from here on, so it gets no host
            // data or publication.
            item->symbol = &sectionNode->triggerFlag;
            section = WriteSection;
        }
    } else if (name == QLatin1String("Read_Once") || name == QLatin1String("Write_Once")) {
        const bool write = name.startsWith(QLatin1Char('W'));
        sectionNode = addNode(write ? WriteOnce : ReadOnce);
        section = write ? WriteSection : ReadSection;
    } else if (name == QLatin1String("Read_New") || name == QLatin1String("Write_New")) {
        if (field1(1).isEmpty())
            return false;
        const bool write = name.startsWith(QLatin1Char('W'));
        sectionNode = addNode(write ? WriteNew : ReadNew);
        copyName(sectionNode->symbolName, 39, field1(1));
        if (write)
            copyName(sectionNode->triggerName, 39, field1(3));
        VuRadNode* node = sectionNode;
        // The trigger item lives in its own list so that LookupList gives it a publication.
        // UpdateHostClient finds that publication through triggerItem.
        node->triggerItem = addItem(addNode(NewDataTrigger), field1(1), QString(), 0, 0, nullptr);
        if (!node->triggerItem)
            return false;
        section = write ? WriteSection : ReadSection;
    } else {
        return false;
    }
    return true;
}

bool VuRadItemStore::readEntry(const QString& line)
{
    // Unlike in a header, empty fields count here: "a,b,,4" has an empty mode and size 4. For the
    // same reason "a, b" splits into three fields with an empty host name. A line of a single word
    // is invalid.
    const QStringList fields = line.split(QRegularExpression(QStringLiteral("[ ,]")));
    if (fields.size() < 2 || fields.at(0).isEmpty())
        return false;
    auto field = [&](int i) { return i < fields.size() ? fields.at(i) : QString(); };
    switch (section) {
    case NoSection:
        return false;
    case ServerSection:
        copyName(serverName, 19, fields.at(0));
        return true;
    case ClientSection:
        copyName(clientName, 19, fields.at(0));
        return true;
    case ControlSection:
        // Once the item file has been read, the flag word holds the current control side, and
        // reading the file again must not set it back to the file's value.
        if (flags && (*flags & OdxFlagItemFileRead))
            return true;
        // Compares with names already known, so the server and client names must be set before
        // this section, or the line matches neither and is invalid.
        if (fields.at(0) == ServerName() && !ServerName().isEmpty()) {
            if (flags)
                *flags |= OdxFlagQcsInControl;
            return true;
        }
        if (fields.at(0) == ClientName() && !ClientName().isEmpty()) {
            if (flags)
                *flags &= ~OdxFlagQcsInControl;
            return true;
        }
        return false;
    case ReadSection:
    case WriteSection:
        break;
    }
    if (!sectionNode)
        return false;
    // The mode picks items at parse time: the server's name takes the item only while the QCS is
    // in control, the client's name only while it is not, and "Both" or an empty field always.
    // After a change of control the file has to be read again for the choice to follow.
    const QString mode = field(2);
    const bool qcsInControl = flags && (*flags & OdxFlagQcsInControl);
    bool taken = true;
    if (!mode.isEmpty()) {
        if (mode == ServerName() && !mode.isEmpty())
            taken = qcsInControl;
        else if (mode == ClientName())
            taken = !qcsInControl;
        else if (mode != QLatin1String("Both"))
            return false;
    }
    unsigned short size = 0;
    if (!toRate(field(3), &size))
        return false;
    int conversion = 0;
    if (!field(4).isEmpty()) {
        conversion = Find(field(4));
        if (conversion < 0)
            return false;
    }
    const QString host = field(1);
    if (section == WriteSection) {
        if (host.isEmpty())
            return false;
        const bool heartbeat = host == QLatin1String("lJorvHeartBeat");
        // Without force, an enabled link takes every write except lJorvHeartBeat, and a disabled
        // link takes only lJorvHeartBeat. The mode still applies in both cases; with force, the
        // mode alone decides.
        if (!forceFlag)
            taken = taken && (enableFlag ? !heartbeat : heartbeat);
    }
    // An item left out is still a valid line, and its fields have been checked by now, so errors
    // show up whichever side is in control.
    if (!taken)
        return true;
    return addItem(sectionNode, fields.at(0), host, size, conversion,
                   section == WriteSection ? WriteCallback : ReadCallback)
           != nullptr;
}

// Takes the next slot of both pools and returns null when either is full, which makes the line or
// header invalid. An empty host name falls back to the QCS name.
OdxItem* VuRadItemStore::addItem(VuRadNode* node, const QString& qcsSymbol, const QString& hostSymbol,
                                 unsigned short size, int conversion, OdxItemCallback callback)
{
    if (itemCount >= itemPool.size() || symbolCount >= symbolPool.size())
        return nullptr;
    OdxItem* item = &itemPool[itemCount++];
    copyName(item->qcsName, 38, qcsSymbol);
    // A node stores only its first item and a count, so its items must be adjacent: first at slot
    // 5 with count 3 means slots 5 to 7. No item may be added to another node between two entries
    // of a section.
    if (!node->first)
        node->first = item;
    ++node->count;
    item->callback = callback;
    OdxSymbol* symbol = &symbolPool[symbolCount++];
    copyName(symbol->name, 38, hostSymbol.isEmpty() ? qcsSymbol : hostSymbol);
    symbol->size = size;
    symbol->conversion = conversion;
    item->symbol = symbol;
    return item;
}

// Callers treat null as "no pool symbol" and skip the item, so this check has to come before any
// use of item->symbol as an OdxSymbol.
OdxSymbol* VuRadItemStore::SymbolOf(const OdxItem* item) const
{
    // Trigger items point at a node's trigger flag, not into the symbol pool.
    if (!item || !item->symbol || symbolPool.empty())
        return nullptr;
    auto* symbol = static_cast<OdxSymbol*>(item->symbol);
    if (symbol < symbolPool.data() || symbol >= symbolPool.data() + symbolPool.size())
        return nullptr;
    return symbol;
}

// Bit 1 of mode looks the nodes up in the library, and bit 2 binds the host side. Bit 2 works from
// qcsDataSize and the symbol's data, so these must be set by then. The first non-zero status ends
// the call and leaves later nodes untouched.
int VuRadItemStore::LookupList(int id, int mode, unsigned short* flagsWord)
{
    if (id < 1 || id > ListCount)
        return 0;
    for (const auto& node : lists[id]) {
        if (!node->first || node->count == 0)
            continue;
        if (mode & 1) {
            const int status = odx_lookup_symbols_array(context, listNames[id], 1, 0, flagsWord, node->count,
                                                        node->first);
            if (status != 0)
                return status;
        }
        if (mode & 2) {
            for (unsigned short i = 0; i < node->count; ++i) {
                OdxItem* item = node->first + i;
                OdxSymbol* symbol = SymbolOf(item);
                if (!symbol)
                    continue;
                const int internal = internalIndex(symbol->name);
                // An internal value is used in place: the data points into this store, no
                // publication is made, and FreeLists must not free it.
                if (internal >= 0) {
                    symbol->data = &internalValues[internal];
                    item->hostDataSize = internals[internal].size;
                    continue;
                }
                QString tag = QString::fromLatin1(symbol->name);
                // A leading dot stands for the instance: ".Speed" with the id "Q1" becomes
                // "Q1.Speed".
                if (tag.startsWith(QLatin1Char('.')))
                    tag.prepend(instanceId);
                // The host data holds the conversion's host elements for the item's transfer
                // size; the library's buffer holds the QCS data size, so a larger one is ours.
                const bool write = item->callback == WriteCallback;
                const bool trigger = id == NewDataTrigger;
                unsigned short host = 0;
                if (symbol->data && !trigger) {
                    host = HostDataSize(symbol->conversion, write, transferSize(*item, *symbol), zones, databoxes);
                    if (host > item->qcsDataSize) {
                        // If the conversion needs 20 bytes and the QCS size is 10, a zeroed buffer
                        // of 20 replaces the old one. When the allocation fails, the host size
                        // drops to the QCS size, so that conversions stay within the buffer
                        // already there.
                        if (void* larger = std::calloc(1, host)) {
                            std::free(symbol->data);
                            symbol->data = larger;
                        } else {
                            host = item->qcsDataSize;
                        }
                    }
                }
                item->hostDataSize = host;
                // A repeated lookup keeps the publication it finds. A new one is made only after
                // FreeLists has cleared the pointer.
                if (!symbol->publication && createPublication)
                    symbol->publication = createPublication({tag, write, trigger, symbol->conversion, host});
            }
        }
    }
    return 0;
}

// Calls the given request function for each node that has items and stops at the first non-zero
// status; requests registered before that stay registered.
int VuRadItemStore::RegisterList(int id, unsigned short* flagsWord, Request request)
{
    if (id < 1 || id > ListCount || !request)
        return 0;
    for (const auto& node : lists[id]) {
        if (!node->first || node->count == 0)
            continue;
        const int status = request(*this, *node, flagsWord);
        if (status != 0)
            return status;
    }
    return 0;
}

int VuRadItemStore::ReadRateRequest(VuRadItemStore& s, VuRadNode& n, unsigned short* f)
{
    const QByteArray name = requestName(readRateCounter, "Read Rate %d");
    return odx_read_symbols_array(s.context, nullptr, 0, 0, name.constData(), nullptr, 64, 1, n.rate, f, n.count,
                                  n.first);
}

int VuRadItemStore::ReadOrdinalRequest(VuRadItemStore& s, VuRadNode& n, unsigned short* f)
{
    const QByteArray name = requestName(readOrdCounter, "Read Ord %d");
    // readHeader admits only T, F and A, so the remaining value 1 stands for T.
    const int kind = n.kind == 'A' ? 3 : n.kind == 'F' ? 2 : 1;
    return odx_read_symbols_array(s.context, nullptr, 0, 0, name.constData(), n.symbolName, kind, 1, 0, f, n.count,
                                  n.first);
}

int VuRadItemStore::ReadOnceRequest(VuRadItemStore& s, VuRadNode& n, unsigned short* f)
{
    const QByteArray name = requestName(readOnceCounter, "Read Once %d");
    return odx_read_symbols_array(s.context, nullptr, 0, 1, name.constData(), nullptr, 32, 0, 0, f, n.count, n.first);
}

int VuRadItemStore::ReadFlagRequest(VuRadItemStore& s, VuRadNode& n, unsigned short* f)
{
    const QByteArray name = requestName(readFlagCounter, "Read Flag %d");
    // The flag starts raised, whereas WriteFlagRequest leaves it as it is. UpdateHostClient raises
    // the same flag again for each trigger taken from the tag.
    n.triggerFlag = 1;
    return odx_read_symbols_array(s.context, &n.triggerFlag, 0, 0, name.constData(), nullptr, 32, 1, 0, f, n.count,
                                  n.first);
}

int VuRadItemStore::WriteRateRequest(VuRadItemStore& s, VuRadNode& n, unsigned short* f)
{
    const QByteArray name = requestName(writeRateCounter, "Write Rate %d");
    return odx_write_symbols_array(s.context, nullptr, 0, 0, name.constData(), orNull(n.triggerName), 1, 1, &n.rate,
                                   f, n.count, n.first);
}

int VuRadItemStore::WriteFlagRequest(VuRadItemStore& s, VuRadNode& n, unsigned short* f)
{
    const QByteArray name = requestName(writeFlagCounter, "Write Flag %d");
    return odx_write_symbols_array(s.context, &n.triggerFlag, 0, 0, name.constData(), orNull(n.triggerName), 1, 1,
                                   nullptr, f, n.count, n.first);
}

int VuRadItemStore::WriteOnceRequest(VuRadItemStore& s, VuRadNode& n, unsigned short* f)
{
    const QByteArray name = requestName(writeOnceCounter, "Write Once %d");
    return odx_write_symbols_array(s.context, nullptr, 0, 1, name.constData(), orNull(n.name), 1, 0, nullptr, f,
                                   n.count, n.first);
}

// Publishes only after a successful conversion, so a failed one leaves the tag at its last value.
// The read is counted and 1 returned even then, because the count shows that data arrived.
// Internal values have no publication and are just stored.
int VuRadItemStore::ReadCallback(void* instance, OdxItem* item, void* buffer, void*)
{
    auto* self = static_cast<VuRadItemStore*>(instance);
    OdxSymbol* symbol = self ? self->SymbolOf(item) : nullptr;
    if (!self || !symbol || !buffer)
        return 0;
    const unsigned short n = transferSize(*item, *symbol);
    if (symbol->data && self->Convert(symbol->conversion, symbol->data, buffer, item->hostDataSize, n)
        && symbol->publication && self->readValue)
        self->readValue(symbol->publication, symbol->data, item->hostDataSize);
    // Data came from the QCS: a read.
    if (self->countRead)
        self->countRead();
    return 1;
}

// Refreshes the host data from the tag first, then converts it into the library's buffer. Without
// host data or after a failed conversion it returns 0, and the write is not counted.
int VuRadItemStore::WriteCallback(void* instance, OdxItem* item, void* buffer, void*)
{
    auto* self = static_cast<VuRadItemStore*>(instance);
    OdxSymbol* symbol = self ? self->SymbolOf(item) : nullptr;
    if (!self || !symbol || !buffer)
        return 0;
    const unsigned short n = transferSize(*item, *symbol);
    if (symbol->data && symbol->publication && self->fillValue)
        self->fillValue(symbol->publication, symbol->data, item->hostDataSize);
    // Clears the whole QCS size, because the conversion is given only the transfer size: with 10
    // and 4 bytes, the last 6 would otherwise hold old contents.
    std::memset(buffer, 0, item->qcsDataSize);
    const int result = symbol->data ? self->Convert(symbol->conversion, buffer, symbol->data, n, item->hostDataSize) : 0;
    // Data went to the QCS: a write.
    if (result && self->countWrite)
        self->countWrite();
    return result;
}

// Writes an int through item->symbol, so it may only serve items that readHeader has pointed at a
// node's trigger flag. On a pool symbol it would overwrite the symbol itself.
int VuRadItemStore::TriggerCallback(void* instance, OdxItem* item, void*, void*)
{
    if (!instance || !item || !item->symbol)
        return 0;
    *static_cast<int*>(item->symbol) = 1;
    return 1;
}

// Each limit counts nodes from the front of its list, on every call. The publication is fetched
// anew each time, because LookupList and FreeLists create and destroy it in between.
int VuRadItemStore::UpdateHostClient(int, int readNewMax, int writeNewMax)
{
    auto update = [this](int id, int max) {
        int done = 0;
        for (const auto& node : lists[id]) {
            if (done++ >= max)
                break;
            OdxSymbol* symbol = SymbolOf(node->triggerItem);
            node->triggerPublication = symbol ? symbol->publication : nullptr;
            // A trigger written to the tag lets the library transfer the node once more.
            if (node->triggerPublication && takeTrigger && takeTrigger(node->triggerPublication))
                node->triggerFlag = 1;
        }
    };
    update(ReadNew, readNewMax);
    update(WriteNew, writeNewMax);
    return 0;
}

// Bit 1 releases host data and publications but keeps the nodes, so LookupList can bind them
// again. Bit 2 drops the nodes. With 3 the release comes first, since it needs the nodes to reach
// the symbols. The pool counters are not touched; ResetPools does that.
void VuRadItemStore::FreeLists(int how)
{
    if (how & 1) {
        for (int id = 1; id <= ListCount; ++id) {
            for (const auto& node : lists[id]) {
                for (unsigned short i = 0; node->first && i < node->count; ++i) {
                    OdxItem* item = node->first + i;
                    OdxSymbol* symbol = SymbolOf(item);
                    if (!symbol)
                        continue;
                    if (symbol->data && internalIndex(symbol->name) < 0)
                        std::free(symbol->data);
                    if (symbol->publication && destroyPublication)
                        destroyPublication(symbol->publication);
                    symbol->data = nullptr;
                    symbol->publication = nullptr;
                    item->hostDataSize = 0;
                }
                node->triggerPublication = nullptr;
            }
        }
    }
    if (how & 2) {
        for (auto& list : lists)
            list.clear();
        sectionNode = nullptr;
    }
}

// Display and file have separate limits, and a line goes to each one whose limit is at least its
// level: level 2 with a display limit of 1 and a file limit of 3 goes to the file only.
void VuRadItemStore::OdxLog(const QString& text, int level)
{
    char stamp[20] = {};
    odx_build_odx_timestamp(stamp);
    stamp[19] = '\0';
    const QByteArray line = QByteArray(stamp) + "  " + text.toLatin1() + '\n';
    if (level <= logDisplayLevel) {
        std::fwrite(line.constData(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    if (level <= logLevel && !logFileName.isEmpty()) {
        // The file is opened and closed for each line, so a new name from OpenLogFile takes effect
        // with the next line.
        logFile.setFileName(logFileName);
        if (logFile.open(QIODevice::Append)) {
            logFile.write(line);
            logFile.close();
        }
    }
}

// Picks the first number without a file: if 001 and 002 exist, it is 003. The file itself appears
// only when OdxLog writes its first line. If the name is refused or no number is free, logFileName
// stays empty and nothing goes to a file.
void VuRadItemStore::OpenLogFile(const QString& base)
{
    logFileName.clear();
    for (int number = 1; number < 100000; ++number) {
        const QString path = ResolveInStorage(QString::asprintf("%s.%03d.log", base.toLatin1().constData(), number));
        if (path.isEmpty())
            return;
        if (!QFileInfo::exists(path)) {
            logFileName = path;
            return;
        }
    }
}

} // namespace vurad
