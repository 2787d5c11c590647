#ifndef VURADITEMS_H
#define VURADITEMS_H

// The item store of the ODX client: the item file with its sections and entries, eleven
// item lists of nodes over two fixed pools of 200 item and 200 symbol records, the internal
// symbols, look-up and registration of the lists with jorv3odx, the item callbacks through
// which data moves, and the ODX log. Runs in the client loop's thread.

#include "vuradconvert.h"

#include <jorv3odx.h>

#include <QFile>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace vurad {

struct VuRadNode {
    OdxItem* first = nullptr;
    unsigned short count = 0;
    int rate = 0;
    int triggerFlag = 0;
    char kind = 0;
    char triggerName[40] = {};
    char symbolName[40] = {};
    char name[40] = {};          // nothing fills it; write once hands it on when set
    OdxItem* triggerItem = nullptr;       // new-data nodes: their item in list 11
    void* triggerPublication = nullptr;   // new-data nodes: that item's publication
};

class VuRadItemStore : public VuRadConvert {
public:
    static constexpr int PoolSize = 200;
    static constexpr int ListCount = 11;
    enum List { ReadRate = 1, WriteRate, ReadOrdinal, WriteOrdinal, ReadOnce, WriteOnce, ReadNew, WriteNew,
                WriteTrigger, OrdinalValues, NewDataTrigger };
    using Request = int (*)(VuRadItemStore& store, VuRadNode& node, unsigned short* flags);

    VuRadItemStore();
    ~VuRadItemStore();
    VuRadItemStore(const VuRadItemStore&) = delete;
    VuRadItemStore& operator=(const VuRadItemStore&) = delete;

    bool AllocatePools();
    void ResetPools();
    void SetServerName(const char* name);
    void SetClientName(const char* name);
    QString ServerName() const { return QString::fromLatin1(serverName); }
    QString ClientName() const { return QString::fromLatin1(clientName); }

    // Reads and applies an item file; false (with a message) on a missing file or the first
    // invalid line, keeping what the lines before it added.
    bool ReadInputFile(const QString& path);
    // A file name inside the storage directory, or empty when the name leaves it.
    QString ResolveInStorage(const QString& name) const;

    int LookupList(int id, int mode, unsigned short* flags);
    int RegisterList(int id, unsigned short* flags, Request request);
    int UpdateHostClient(int, int readNewMax, int writeNewMax);
    void FreeLists(int how);

    const std::vector<std::unique_ptr<VuRadNode>>& Nodes(int id) const { return lists[id]; }
    OdxSymbol* SymbolOf(const OdxItem* item) const;
    int& InternalValue(const QString& name);

    // The registration requests of the lists.
    static int ReadRateRequest(VuRadItemStore&, VuRadNode&, unsigned short*);
    static int ReadOrdinalRequest(VuRadItemStore&, VuRadNode&, unsigned short*);
    static int ReadOnceRequest(VuRadItemStore&, VuRadNode&, unsigned short*);
    static int ReadFlagRequest(VuRadItemStore&, VuRadNode&, unsigned short*);
    static int WriteRateRequest(VuRadItemStore&, VuRadNode&, unsigned short*);
    static int WriteFlagRequest(VuRadItemStore&, VuRadNode&, unsigned short*);
    static int WriteOnceRequest(VuRadItemStore&, VuRadNode&, unsigned short*);

    static int ReadCallback(void* instance, OdxItem* item, void* buffer, void*);
    static int WriteCallback(void* instance, OdxItem* item, void* buffer, void*);
    static int TriggerCallback(void* instance, OdxItem* item, void* buffer, void*);

    void OdxLog(const QString& text, int level);
    void OpenLogFile(const QString& base);
    QString LogFileName() const { return logFileName; }

    int logLevel = 0;
    int logDisplayLevel = 0;
    int forceFlag = 0;
    int enableFlag = 1;
    OdxContext* context = nullptr;
    QString instanceId;         // the bare id: prefix of item tags beginning with '.'
    QString storageDirectory;   // item file and log file live here

    // Tag items: create and destroy their publication, move item data into and out of it,
    // take a new-data trigger written to it; count transfers.
    struct TagItem {
        QString name;
        bool write = false;
        bool trigger = false;        // the new-data trigger of a Read_New or Write_New node
        int conversion = 0;
        unsigned short hostSize = 0;
    };
    std::function<void*(const TagItem& tag)> createPublication;
    std::function<void(void* publication)> destroyPublication;
    std::function<void(void* publication, const void* data, unsigned short size)> readValue;
    std::function<void(void* publication, void* data, unsigned short size)> fillValue;
    std::function<bool(void* publication)> takeTrigger;
    std::function<void()> countRead;
    std::function<void()> countWrite;

private:
    bool readHeader(const QString& line);
    bool readEntry(const QString& line);
    VuRadNode* addNode(int id);
    OdxItem* addItem(VuRadNode* node, const QString& qcsSymbol, const QString& hostSymbol, unsigned short size,
                     int conversion, OdxItemCallback callback);

    std::vector<OdxItem> itemPool;
    std::vector<OdxSymbol> symbolPool;
    unsigned short itemCount = 0;
    unsigned short symbolCount = 0;
    std::array<std::vector<std::unique_ptr<VuRadNode>>, ListCount + 1> lists;
    char serverName[20] = {};
    char clientName[20] = {};
    std::array<int, 8> internalValues{{1, 1, 1, 1, 0, 0, 0, 0}};
    enum Section { NoSection, ServerSection, ClientSection, ControlSection, ReadSection, WriteSection };
    Section section = NoSection;
    VuRadNode* sectionNode = nullptr;
    QFile logFile;
    QString logFileName;
};

} // namespace vurad

#endif // VURADITEMS_H
