#include <QtTest/QtTest>

#include <jorvmoxa/moxaaddress.h>
#include <jorvmoxa/moxaarray.h>
#include <jorvmoxa/moxaethernet.h>
#include <jorvmoxa/moxamodules.h>
#include <jorvmoxa/moxarack.h>
#include <jorvtestsupport/logcapture.h>

#include <mxio.h>
#include <mxiostandin.h>

using namespace moxa;

namespace {

const QString kRack = QStringLiteral("127.0.0.1");

// A status object that counts the hooks it is given.
class HookedStatus : public MoxaStatus
{
public:
    int noError = 0, timeout = 0, disconnect = 0;

protected:
    void NoError() override { ++noError; }
    void TimeoutError() override { ++timeout; }
    void DisconnectError() override { ++disconnect; }
};

} // namespace

// The MOXA I/O library: result texts, connection states, addresses, module caches, racks
// and the rack array, each against the stand-in's racks.
class tst_MoxaLibrary : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so every one of them must
    // script its own racks.
    void init() { mxiostandin::reset(); }
    void statusTexts_data();
    void statusTexts();
    void dllInfo();
    void addressTexts_data();
    void addressTexts();
    void connectionStates();
    void lostSocketDropsHandle();
    void cachedDigitalOutputsFlushOnce();
    void cacheBeyondModuleRefused();
    void channelsAfterGapArePolled();
    void openInput();
    void rackShape();
    void rackDownAtStartIsBuiltWhenUp();
    void rackWithoutModulesNeverPollsAsSuccess();
    void arrayWithEmptyAddressIsInvalid();
    void arrayPollSkipsRackAtTimeout();
};

// Each row gives a code, the text expected after it and how often the time-out and disconnect
// hooks must have run. Only 2001 and 2005 reach a hook.
void tst_MoxaLibrary::statusTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("timeouts");
    QTest::addColumn<int>("disconnects");
    QTest::newRow("time-out") << 2001 << "EIO_TIME_OUT" << 1 << 0;
    QTest::newRow("lost socket") << 2005 << "EIO_SOCKET_DISCONNECT" << 0 << 1;
    QTest::newRow("slave failure") << 1004 << "SLAVE_DEVICE_FAILURE" << 0 << 0;
    QTest::newRow("serial") << 3012 << "SIO_TRANSMISSION_MODE_ERROR" << 0 << 0;
    QTest::newRow("range") << 4009 << "INPUT_VALUE_OUT_OF_RANGE" << 0 << 0;
    // A code without a text keeps the previous one.
    QTest::newRow("unknown 1005") << 1005 << "HANDLE_ERROR" << 0 << 0;
}

// The first failure, 4002, fills in a text, so that the row for a code without one has something
// to keep.
void tst_MoxaLibrary::statusTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, timeouts);
    QFETCH(int, disconnects);
    HookedStatus s;
    QVERIFY(!s.checkError(4002, QStringLiteral("first")));
    // Capturing starts after the 4002 failure. The line of the row is the first of its kind on
    // this object, so it is written and not held back as a repetition.
    jvl::test::LogCapture log;
    QVERIFY(!s.checkError(code, QStringLiteral("E42_AI_Reads")));
    QCOMPARE(s.errorMessage(), text);
    QCOMPARE(s.returnCode(), code);
    QCOMPARE(s.timeout, timeouts);
    QCOMPARE(s.disconnect, disconnects);
    QVERIFY(log.contains(QStringLiteral("Function \"E42_AI_Reads\" execution failure: \"%1\"").arg(text)));

    QVERIFY(s.checkError(0, QStringLiteral("E42_AI_Reads")));
    QVERIFY(s.errorMessage().isEmpty());
    QCOMPARE(s.noError, 1);
    // checkStatus maps 2005 to the plain error value 2, not to 4, and the unchanged counter shows
    // that it runs no hook.
    QCOMPARE(int(s.checkStatus(2005)), 2);
    QCOMPARE(s.disconnect, disconnects);
    QCOMPARE(int(s.checkStatus(0)), 0);
}

void tst_MoxaLibrary::dllInfo()
{
    QCOMPARE(MoxaDllInfo().dllInfo(), QStringLiteral("System: Dll version: 2.5.0.0, build date: 2018-10-17"));
    mxiostandin::setDllVersion(0x24FF, 0x20190105);
    MoxaDllInfo old;
    QCOMPARE(old.dllVersion(), 0x24FF);
    QCOMPARE(old.dllInfo(), QStringLiteral("System: Dll version: 2.4.15.15, build date: 2019-01-05"));
}

void tst_MoxaLibrary::addressTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rack");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("written");
    // The rack is counted from 1 in the text and from 0 in the object, while slot and channel stay
    // as written: "2:3:1" is rack 1, slot 3, channel 1.
    QTest::newRow("second rack") << "2:3:1" << 1 << 3 << 1 << "2:3:1";
    // Rack 0 and rack 1 in the text both mean index 0, so writing the address back gives "1:3:1"
    // and not the original text.
    QTest::newRow("rack 0 is the first") << "0:3:1" << 0 << 3 << 1 << "1:3:1";
    // One bad or absent part invalidates the whole address: all three numbers become -1, even
    // those that could be read.
    QTest::newRow("two parts") << "1:3" << -1 << -1 << -1 << "-1:-1:-1";
    QTest::newRow("not a number") << "a:3:1" << -1 << -1 << -1 << "-1:-1:-1";
    QTest::newRow("empty part") << "1::1" << -1 << -1 << -1 << "-1:-1:-1";
}

void tst_MoxaLibrary::addressTexts()
{
    QFETCH(QString, text);
    QFETCH(int, rack);
    QFETCH(int, slot);
    QFETCH(int, channel);
    QFETCH(QString, written);
    const MoxaAddress a(text);
    QCOMPARE(a.rack(), rack);
    QCOMPARE(a.slot(), slot);
    QCOMPARE(a.channel(), channel);
    QCOMPARE(a.isValid(), rack >= 0);
    QCOMPARE(a.toString(), written);
}

// Follows one link through its states. With no rack at the address the constructor ends in status
// 2, and disconnect returns false because nothing was open, yet still moves the status to 4.
void tst_MoxaLibrary::connectionStates()
{
    MoxaEthernet down(kRack, 100, 502);
    QVERIFY(!down.linkOK());
    QCOMPARE(int(down.status()), 2);
    QCOMPARE(down.connectionInfo(), QStringLiteral("*** invalid connection to 127.0.0.1 port 502 ***"));
    QVERIFY(!down.disconnect());
    QCOMPARE(int(down.status()), 4);
    unsigned short w1 = 0, w2 = 0;
    // Without a link, readStatus must fail before it reaches the MXIO library, so no call may be
    // recorded.
    mxiostandin::clearCalls();
    QVERIFY(!down.readStatus(w1, w2));
    QVERIFY(mxiostandin::calls().isEmpty());

    mxiostandin::addRack(kRack, {});
    QVERIFY(down.connect());
    QCOMPARE(int(down.status()), 0);
    const int handle = down.linkHandle();
    // A second connect on an open link returns false and keeps the handle, so false does not mean
    // here that the link is down.
    QVERIFY(!down.connect());
    QCOMPARE(down.linkHandle(), handle);
    QCOMPARE(down.connectionInfo(), QStringLiteral("connection to 127.0.0.1 port 502 timeout 100 [ms]"));

    // A time-out changes the status to 2 but keeps the handle, which is why linkOK stays true and
    // disconnect still has something to close.
    mxiostandin::injectResult(QStringLiteral("E42_ReadStatus"), 2001);
    QVERIFY(!down.readStatus(w1, w2));
    QCOMPARE(int(down.status()), 2);
    QVERIFY(down.linkOK());
    QVERIFY(down.disconnect());
    QCOMPARE(int(down.status()), 4);
    QCOMPARE(mxiostandin::openHandles(kRack), 0);
}

// Unlike a time-out, code 2005 from a module read gives up the handle: it becomes -1, and both the
// rack and its channel report 4 until connect succeeds again.
void tst_MoxaLibrary::lostSocketDropsHandle()
{
    mxiostandin::addRack(kRack, {0x3400});
    MoxaE4200Rack rack(kRack, 100, 502, false, 0);
    QVERIFY(rack.linkOK());
    mxiostandin::injectResult(QStringLiteral("E42_AI_Reads"), 2005);
    double values[4] = {};
    int count = 0;
    QVERIFY(!rack.readAIO(1, values, count, 0));
    QVERIFY(!rack.linkOK());
    QCOMPARE(rack.linkHandle(), -1);
    QCOMPARE(int(rack.status()), 4);
    QCOMPARE(int(rack.status(1, 0)), 4);
    QVERIFY(rack.connect());
    QCOMPARE(int(rack.status()), 0);
}

void tst_MoxaLibrary::cachedDigitalOutputsFlushOnce()
{
    mxiostandin::addRack(kRack, {0x2800});
    MoxaE4200Array array({kRack}, 100, 502, false);
    mxiostandin::clearCalls();
    // Arguments are rack, slot, bits, first channel and count. Bits 0x5 from channel 2 set
    // channels 2 and 4, so the module ends up with 0x5 << 2 = 0x14.
    QVERIFY(array.cacheDO(0, 1, 0x5, 2, 3));
    QVERIFY(mxiostandin::calls().isEmpty());
    QVERIFY(array.flush());
    const QVector<mxiostandin::Call> writes = mxiostandin::calls(QStringLiteral("E42_DO_Writes"));
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.first().slot, 1);
    QCOMPARE(writes.first().first, 2);
    QCOMPARE(writes.first().count, 3);
    QCOMPARE(mxiostandin::digitalBits(kRack, 1), quint32(0x5 << 2));
    // Nothing newly cached: nothing written.
    QVERIFY(array.flush());
    QCOMPARE(mxiostandin::calls(QStringLiteral("E42_DO_Writes")).size(), 1);
}

// Three values from channel 2 would need channels 2 to 4, which reaches past the module. The whole
// request is refused, and flush then succeeds without writing even the channels that would fit.
void tst_MoxaLibrary::cacheBeyondModuleRefused()
{
    mxiostandin::addRack(kRack, {0x4402});
    MoxaE4200Array array({kRack}, 100, 502, false);
    const double values[3] = {5.0, 6.0, 7.0};
    QVERIFY(!array.cacheAO(0, 1, values, 2, 3));
    mxiostandin::clearCalls();
    QVERIFY(array.flush());
    QVERIFY(mxiostandin::calls(QStringLiteral("E42_AO_Writes")).isEmpty());
}

void tst_MoxaLibrary::channelsAfterGapArePolled()
{
    mxiostandin::addRack(kRack, {0x1600});
    MoxaE4200Array array({kRack}, 100, 502, false);
    // The mask 0x0F0F marks channels 0 to 3 and 8 to 11. One read of 12 channels from 0 covers
    // both groups and the gap between them.
    QVERIFY(array.setInUse(0, 1, 0x0F0Ful, true));
    mxiostandin::setDigitalBits(kRack, 1, 0x0A05);
    mxiostandin::clearCalls();
    QVERIFY(array.poll());
    const QVector<mxiostandin::Call> reads = mxiostandin::calls(QStringLiteral("E42_DI_Reads"));
    QCOMPARE(reads.size(), 1);
    QCOMPARE(reads.first().first, 0);
    QCOMPARE(reads.first().count, 12);
    unsigned long bits = 0;
    // Four channels from channel 8 of 0x0A05 are the third hex digit, shifted down to bit 0: 0xA.
    QVERIFY(array.dataDIO(MoxaAddress(0, 1, 8), bits, 4));
    QCOMPARE(bits, 0xAul);
}

// The open mark belongs to a single channel: channel 1 beside it and the output module in slot 2
// are not open. Channel 9 lies beyond the module, so its status is 16, an invalid address.
void tst_MoxaLibrary::openInput()
{
    mxiostandin::addRack(kRack, {0x3400, 0x4402});
    mxiostandin::setOpenInput(kRack, 1, 2, true);
    MoxaE4200Array array({kRack}, 100, 502, false);
    QVERIFY(array.isOpen(MoxaAddress(0, 1, 2)));
    QVERIFY(!array.isOpen(MoxaAddress(0, 1, 1)));
    QVERIFY(!array.isOpen(MoxaAddress(0, 2, 0)));
    QCOMPARE(int(array.status(MoxaAddress(0, 1, 9))), 16);
}

void tst_MoxaLibrary::rackShape()
{
    mxiostandin::addRack(kRack, {0x2800, 0x3400, 0x7804});
    MoxaE4200Array array({kRack}, 100, 502, false);
    // Three modules and the CPU in slot 0 make four slots.
    QCOMPARE(array.nbrSlots(0), 4);
    QVERIFY(array.isCPU(0, 0));
    QVERIFY(!array.isDO(0, 0));
    QVERIFY(array.isDO(0, 1));
    QCOMPARE(array.shortName(0, 2), QStringLiteral("AI4"));
    QCOMPARE(array.shortName(0, 3), QStringLiteral("???8"));
    QCOMPARE(array.description(0, 2),
             QStringLiteral("slot #2: module type: 3400 ==> 4 analog inputs, 0 to 20 mA, 12-bit, removable terminal block"));
    QCOMPARE(array.firmwareInfo(0), QStringLiteral("firmware revision: 1.2.3.4, build date: 2018-10-17"));
    QCOMPARE(array.description(0, 3),
             QStringLiteral("slot #3: module type: 7804 ==> Potential distributor, 8 ch, 0 VDC"));
    // The return value is false although the array is in use afterwards, so it must not be read as
    // whether the setting was taken.
    QVERIFY(!array.setInUse(true));
    QVERIFY(array.inUse());
}

// A rack that cannot be reached at construction has no slots at all, not even the CPU. The first
// successful connect finds its modules, so the same array can be used without building it again.
void tst_MoxaLibrary::rackDownAtStartIsBuiltWhenUp()
{
    mxiostandin::addRack(kRack, {0x4402});
    mxiostandin::setReachable(kRack, false);
    MoxaE4200Array array({kRack}, 100, 502, false);
    QCOMPARE(array.nbrSlots(0), 0);
    QVERIFY(!array.poll());
    QVERIFY(!array.connect(0));

    mxiostandin::setReachable(kRack, true);
    QVERIFY(array.connect(0));
    QCOMPARE(array.nbrSlots(0), 2);
    QVERIFY(array.isAO(0, 1));
    QVERIFY(array.poll());
}

// A rack with only its CPU is connected and has status 0, but poll and flush return false because
// there is no module to serve.
void tst_MoxaLibrary::rackWithoutModulesNeverPollsAsSuccess()
{
    mxiostandin::addRack(kRack, {});
    MoxaE4200Array array({kRack}, 100, 502, false);
    QCOMPARE(array.nbrSlots(0), 1);
    QCOMPARE(int(array.status(0)), 0);
    QVERIFY(!array.poll());
    QVERIFY(!array.flush());
}

void tst_MoxaLibrary::arrayWithEmptyAddressIsInvalid()
{
    mxiostandin::addRack(kRack, {0x4402});
    MoxaE4200Array array({kRack, QString()}, 100, 502, false);
    QVERIFY(!array.isValid());
    QCOMPARE(array.nbrRacks(), 2);
    QCOMPARE(int(array.status(0)), 16);
    QVERIFY(!array.poll());
    QVERIFY(!array.linkOK(0));
    QCOMPARE(mxiostandin::openHandles(kRack), 1);
}

// After a time-out the rack keeps status 2, and the next poll returns false without the line about
// a failed rack. Polling succeeds again only after an explicit disconnect and connect.
void tst_MoxaLibrary::arrayPollSkipsRackAtTimeout()
{
    mxiostandin::addRack(kRack, {0x3400});
    MoxaE4200Array array({kRack}, 100, 502, false);
    QVERIFY(array.setInUse(MoxaAddress(0, 1, 0), 1, true));
    mxiostandin::injectResult(QStringLiteral("E42_AI_Reads"), 2001);
    QVERIFY(!array.poll());
    QCOMPARE(int(array.status(0)), 2);
    // Created after the first failing poll, so that only the lines of the second are examined.
    jvl::test::LogCapture log;
    QVERIFY(!array.poll());
    QVERIFY(!log.contains(QStringLiteral("FAILED to poll rack")));
    QVERIFY(array.disconnect(0));
    QVERIFY(!array.poll(0));
    QVERIFY(array.connect(0));
    QVERIFY(array.poll(0));
}

// Runs the tests without an application object. The class with Q_OBJECT is defined in this source
// file, so the moc output has to be included after it.
QTEST_APPLESS_MAIN(tst_MoxaLibrary)
#include "tst_moxalibrary.moc"
