// The jorv3odx stand-in: scripted start-ups and update statuses, callbacks during the
// update with the QCS data sizes from look-up, and the injected wait.

#include "jorv3odx.h"
#include "odxstandin.h"

#include <QtTest>
#include <cstdlib>
#include <cstring>

namespace {

// Collects what readCallback sees. A test puts its address in context.instance, and it comes back
// as the callback's first argument, so it must outlive the updates that use that context.
struct Seen {
    int reads = 0;
    QByteArray lastRead;
};

// Copies the delivered bytes at once, so the test can compare them after the update has returned.
// The length is item->qcsDataSize, which keeps zero bytes inside the value.
int readCallback(void* instance, OdxItem* item, void* buffer, void*)
{
    auto* seen = static_cast<Seen*>(instance);
    ++seen->reads;
    seen->lastRead = QByteArray(static_cast<const char*>(buffer), item->qcsDataSize);
    return 1;
}

// Fills the whole transfer buffer with a recognisable byte. With the size 2 that look-up gives
// OUT, Written must return exactly 5a 5a.
int writeCallback(void*, OdxItem* item, void* buffer, void*)
{
    std::memset(buffer, 0x5a, item->qcsDataSize);
    return 1;
}

} // namespace

class TestOdxStandIn : public QObject {
    Q_OBJECT
private slots:
    void init() { jorv::odx::Reset(); }

    void startupFailsAsScripted()
    {
        OdxContext context{};
        unsigned short flags = 0;
        int debug = 1;
        // Two start-ups return 7 and the third succeeds with 0.
        jorv::odx::FailStartups(2, 7);
        QCOMPARE(odx_startup_odx(&context, 0, "MxLink 1", 0, 0, 1, 1, &debug, &flags), 7);
        QCOMPARE(odx_startup_odx(&context, 0, "MxLink 1", 0, 0, 1, 1, &debug, &flags), 7);
        QCOMPARE(odx_startup_odx(&context, 0, "MxLink 1", 0, 0, 1, 1, &debug, &flags), 0);
        QVERIFY(jorv::odx::Started());
        // Failed attempts are counted too: 2 failures and 1 success make 3. The count is taken
        // before the refused call below.
        QCOMPARE(jorv::odx::StartupCount(), 3);
        // A link name longer than 11 characters is refused.
        QVERIFY(odx_startup_odx(&context, 0, "MxLink 123456", 0, 0, 1, 1, &debug, &flags) != 0);
    }

    void updateRunsCallbacksWithScriptedData()
    {
        Seen seen;
        OdxContext context{};
        context.instance = &seen;
        unsigned short flags = 0;
        int waited = -1;
        // The injected wait records the time asked for instead of sleeping. The initial -1 would
        // show that it was never called.
        jorv::odx::SetWait([&waited](int ms) { waited = ms; });
        // PROFILE is 8 bytes long but gets a value of 2. The other 6 must arrive as zeros, which
        // the comparison of lastRead checks further down.
        jorv::odx::SetSymbol(QStringLiteral("PROFILE"), 8, QByteArray("\x01\x02", 2));
        jorv::odx::SetSymbol(QStringLiteral("OUT"), 2);

        OdxSymbol symbols[2] = {};
        std::strcpy(symbols[0].name, ".Profile");
        std::strcpy(symbols[1].name, "lJorvHeartBeat");
        OdxItem items[2] = {};
        std::strcpy(items[0].qcsName, "PROFILE");
        items[0].symbol = &symbols[0];
        items[0].callback = readCallback;
        std::strcpy(items[1].qcsName, "OUT");
        items[1].symbol = &symbols[1];
        items[1].callback = writeCallback;

        // Look-up comes before registration because it fills in qcsDataSize, and both callbacks
        // take their length from it.
        QCOMPARE(odx_lookup_symbols_array(&context, "Lookup RR", 1, 0, &flags, 1, &items[0]), 0);
        QCOMPARE(odx_lookup_symbols_array(&context, "Lookup WR", 1, 0, &flags, 1, &items[1]), 0);
        QCOMPARE(items[0].qcsDataSize, 8);
        QCOMPARE(items[1].qcsDataSize, 2);
        QVERIFY(symbols[0].data != nullptr);          // tag item: the library's buffer
        QVERIFY(symbols[1].data == nullptr);          // internal item: the caller's value
        // Registering transfers nothing yet: seen.reads is still 0 after the failing update. The
        // null trigger leaves the item untriggered, so a successful update transfers it.
        QCOMPARE(odx_read_symbols_array(&context, nullptr, 0, 0, "Read Rate 1", nullptr, 64, 1, 1000, &flags, 1,
                                        &items[0]),
                 0);
        QCOMPARE(odx_write_symbols_array(&context, nullptr, 0, 0, "Write Rate 1", nullptr, 1, 1, nullptr, &flags,
                                         1, &items[1]),
                 0);
        QCOMPARE(jorv::odx::RegisteredItemCount(), 2);

        // The queued status is used up by one update: the first returns 9 and calls no callback,
        // the second returns 0 and transfers.
        jorv::odx::QueueUpdateStatus(9);
        QCOMPARE(odx_update_odx_client(&context, 1000, 50, 50, &flags), 9);
        QCOMPARE(seen.reads, 0);
        QCOMPARE(waited, 1000);
        QCOMPARE(odx_update_odx_client(&context, 1000, 50, 50, &flags), 0);
        QCOMPARE(seen.reads, 1);
        // The explicit length 8 matters, as a plain string constructor would stop at the first
        // zero byte.
        QCOMPARE(seen.lastRead, QByteArray("\x01\x02\0\0\0\0\0\0", 8));
        QCOMPARE(jorv::odx::Written(QStringLiteral("OUT")), QByteArray("\x5a\x5a", 2));

        odx_shutdown_odx(&context, &flags);
        QCOMPARE(jorv::odx::RegisteredItemCount(), 0);
        // Look-up allocated this buffer for the tag item, and the test releases it once shutdown
        // has dropped the registrations.
        std::free(symbols[0].data);
    }

    void triggeredRegistrationTransfersOncePerTrigger()
    {
        Seen seen;
        OdxContext context{};
        context.instance = &seen;
        unsigned short flags = 0;
        jorv::odx::SetWait([](int) {});
        OdxItem item{};
        std::strcpy(item.qcsName, "NEW");
        item.callback = readCallback;
        // The registration takes the address of the trigger, so later assignments act on it. The
        // first update transfers and sets it to 0, the second finds 0 and skips, and setting it to
        // 1 again gives the second read.
        int trigger = 1;
        QCOMPARE(odx_read_symbols_array(&context, &trigger, 0, 0, "Read Flag 1", nullptr, 32, 1, 0, &flags, 1, &item),
                 0);
        odx_update_odx_client(&context, 1000, 50, 50, &flags);
        odx_update_odx_client(&context, 1000, 50, 50, &flags);
        QCOMPARE(seen.reads, 1);
        QCOMPARE(trigger, 0);
        trigger = 1;
        odx_update_odx_client(&context, 1000, 50, 50, &flags);
        QCOMPARE(seen.reads, 2);
        // Shutdown comes before item and trigger go out of scope, as the registration was given
        // their addresses.
        odx_shutdown_odx(&context, &flags);
    }

    void lookupFailsAsScripted()
    {
        OdxContext context{};
        unsigned short flags = 0;
        OdxItem item{};
        std::strcpy(item.qcsName, "MISSING");
        // Look-up must hand back the scripted code 12 unchanged.
        jorv::odx::FailLookup(QStringLiteral("MISSING"), 12);
        QCOMPARE(odx_lookup_symbols_array(&context, "Lookup RR", 1, 0, &flags, 1, &item), 12);
    }

    void timestampFitsItsBuffer()
    {
        char buffer[20] = {};
        odx_build_odx_timestamp(buffer);
        QVERIFY(std::strlen(buffer) > 0);
        // At most 19 characters leave room for the terminating zero in the 20 bytes.
        QVERIFY(std::strlen(buffer) < 20);
    }
};

QTEST_GUILESS_MAIN(TestOdxStandIn)
#include "tst_odxstandin.moc"
