// The router stand-in: symbol upload, handles, notifications on the router thread, writes
// and faults on demand.
#include <adsstandin.h>

#include <QtCore/QMutex>
#include <QtCore/QThread>
#include <QtCore/QtEndian>
#include <QtTest/QtTest>

#include <atomic>

namespace {

// Shared by the test thread and the router thread: mutex guards reports, while caller is set in
// init before any notification exists.
struct Seen
{
    QMutex mutex;
    QList<QPair<uint32_t, QByteArray>> reports;  // user, sample
    std::atomic<bool> onCallerThread{false};
    Qt::HANDLE caller = nullptr;
};

Seen *g_seen = nullptr;

void Callback(const AmsAddr *, const AdsNotificationHeader *n, uint32_t user)
{
    QMutexLocker lock(&g_seen->mutex);
    if (QThread::currentThreadId() == g_seen->caller)
        g_seen->onCallerThread = true;
    // The sample is copied because the router's buffer is gone once the callback returns.
    g_seen->reports.append({user, QByteArray(reinterpret_cast<const char *>(n->data), int(n->cbSampleSize))});
}

} // namespace

// Qt Test runs init before each test slot, so every test starts with the same PLC, two symbols and
// an open port.
class tst_AdsStandIn : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void uploadAndHandles();
    void notificationsOnRouterThread();
    void writesAndFaults();

private:
    Seen m_seen;
    AmsAddr m_plc{};
    int32_t m_port = 0;
};

void tst_AdsStandIn::init()
{
    // Comes before the reports are cleared, so that a delivery from the previous test does not
    // land in the fresh list.
    adsstandin::reset();
    g_seen = &m_seen;
    m_seen.reports.clear();
    m_seen.caller = QThread::currentThreadId();
    m_plc = adsstandin::address(QStringLiteral("5.12.34.56.1.1:851"));
    adsstandin::addPlc(m_plc);
    adsstandin::addSymbol(m_plc, QStringLiteral(".CDCONTROL_Setpoints"), QStringLiteral("ARRAY [0..3] OF INT"), 8,
                          QStringLiteral("set-points"));
    // Lies at offset 8, right after the 8 bytes of the first symbol; 11 bytes are ten characters
    // and the closing zero.
    adsstandin::addSymbol(m_plc, QStringLiteral("MAIN.sName"), QStringLiteral("STRING(10)"), 11);
    m_port = AdsPortOpenEx();
    QVERIFY(m_port != 0);
}

void tst_AdsStandIn::uploadAndHandles()
{
    AdsSymbolUploadInfo info{};
    uint32_t read = 0;
    QCOMPARE(AdsSyncReadReqEx2(m_port, &m_plc, ADSIGRP_SYM_UPLOADINFO, 0, 8, &info, &read), 0);
    QCOMPARE(info.nSymbols, 2u);
    QByteArray table(int(info.nSymSize), '\0');
    QCOMPARE(AdsSyncReadReqEx2(m_port, &m_plc, ADSIGRP_SYM_UPLOAD, 0, info.nSymSize, table.data(), &read), 0);
    QCOMPARE(read, info.nSymSize);
    // The entry length is also the distance to the second entry, here 84.
    const uint32_t first = qFromLittleEndian<uint32_t>(table.constData());
    // The size field follows length, group and offset, 4 bytes each.
    QCOMPARE(qFromLittleEndian<uint32_t>(table.constData() + 12), 8u);
    // Built from a plain pointer, the QByteArray ends at the zero after the name, so this checks
    // the terminator too.
    QCOMPARE(QByteArray(table.constData() + 30), QByteArray(".CDCONTROL_Setpoints"));
    // The type starts after the 20 characters of the name and their zero.
    QCOMPARE(QByteArray(table.constData() + 30 + 21), QByteArray("ARRAY [0..3] OF INT"));
    QCOMPARE(QByteArray(table.constData() + first + 30), QByteArray("MAIN.sName"));

    uint32_t handle = 0;
    const char name[] = "MAIN.sName";
    // sizeof counts the closing zero, so the name is sent with it.
    QCOMPARE(AdsSyncReadWriteReqEx2(m_port, &m_plc, ADSIGRP_SYM_HNDBYNAME, 0, 4, &handle, sizeof name, name, &read), 0);
    QVERIFY(handle != 0);
    const char missing[] = "MAIN.nothing";
    QCOMPARE(AdsSyncReadWriteReqEx2(m_port, &m_plc, ADSIGRP_SYM_HNDBYNAME, 0, 4, &handle, sizeof missing, missing,
                                    &read),
             int32_t(adsstandin::ErrSymbolNotFound));
    // Releases the handle of the first lookup, which relies on the failed one having left the
    // variable alone.
    QCOMPARE(AdsSyncWriteReqEx(m_port, &m_plc, ADSIGRP_SYM_RELEASEHND, 0, 4, &handle), 0);
    QCOMPARE(adsstandin::handles(), 0);

    // Same net id but another port, so the answer is the port error and not the one for an unknown
    // machine.
    AmsAddr other = m_plc;
    other.port = 852;
    QCOMPARE(AdsSyncReadReqEx2(m_port, &other, ADSIGRP_SYM_UPLOADINFO, 0, 8, &info, &read),
             int32_t(adsstandin::ErrTargetPortNotFound));
}

void tst_AdsStandIn::notificationsOnRouterThread()
{
    uint32_t handle = 0;
    uint32_t read = 0;
    const char name[] = ".CDCONTROL_Setpoints";
    QCOMPARE(AdsSyncReadWriteReqEx2(m_port, &m_plc, ADSIGRP_SYM_HNDBYNAME, 0, 4, &handle, sizeof name, name, &read), 0);
    const AdsNotificationAttrib attributes{8, ADSTRANS_SERVERONCHA, 0, 10000000};
    uint32_t notification = 0;
    // The handle goes in twice: as the offset that selects the value, and as the user number by
    // which the reports are recognised below.
    QCOMPARE(AdsSyncAddDeviceNotificationReqEx(m_port, &m_plc, ADSIGRP_SYM_VALBYHND, handle, &attributes, &Callback,
                                               handle, &notification),
             0);
    adsstandin::setValue(m_plc, QString::fromLatin1(name), QByteArray("\x07\x00", 2));
    adsstandin::setValue(m_plc, QString::fromLatin1(name), QByteArray("\x07\x00", 2));  // no change
    QVERIFY(adsstandin::waitIdle());
    {
        // The inner scope frees the mutex before count locks it again; a QMutex is not recursive
        // by default, and the callback needs it too.
        QMutexLocker lock(&m_seen.mutex);
        QCOMPARE(m_seen.reports.size(), 2);  // at once, then the change
        QCOMPARE(m_seen.reports.at(0).first, handle);
        // Two bytes were written, yet the report carries all 8 bytes of the symbol.
        QCOMPARE(m_seen.reports.at(1).second, QByteArray("\x07\0\0\0\0\0\0\0", 8));
        QVERIFY(!m_seen.onCallerThread);
    }

    // A PLC cycle changes the value; a new program ends the old handle's reports.
    adsstandin::setChanging(m_plc, QString::fromLatin1(name), 10);
    const auto count = [this] {
        QMutexLocker lock(&m_seen.mutex);
        return m_seen.reports.size();
    };
    // Two reports are there already, so this waits for at least two more from the periodic change.
    QTRY_VERIFY(count() >= 4);
    // The changes have to stop before the count is taken, or the comparison would depend on
    // timing.
    adsstandin::setChanging(m_plc, QString::fromLatin1(name), 0);
    adsstandin::loadNewProgram(m_plc);
    QVERIFY(adsstandin::waitIdle());
    const int before = count();
    // The value does change, but the handle was taken under version 1 and the PLC is now at 2, so
    // no report may follow.
    adsstandin::setValue(m_plc, QString::fromLatin1(name), QByteArray("\x01", 1));
    QVERIFY(adsstandin::waitIdle());
    QMutexLocker lock(&m_seen.mutex);
    QCOMPARE(m_seen.reports.size(), before);
    // The notification outlived the new program although it had gone silent, so deleting it still
    // succeeds.
    QCOMPARE(AdsSyncDelDeviceNotificationReqEx(m_port, &m_plc, notification), 0);
}

void tst_AdsStandIn::writesAndFaults()
{
    // Group and offset of the second symbol (the first takes 8 bytes).
    QCOMPARE(AdsSyncWriteReqEx(m_port, &m_plc, 0x4040, 8, 3, "abc"), 0);
    // The fourth byte shows that the write left the rest of the string at zero.
    QCOMPARE(adsstandin::value(m_plc, QStringLiteral("MAIN.sName")).left(4), QByteArray("abc\0", 4));
    adsstandin::setHeld(m_plc, QStringLiteral("MAIN.sName"), true);
    // A held symbol accepts the write with result 0 and keeps its old value.
    QCOMPARE(AdsSyncWriteReqEx(m_port, &m_plc, 0x4040, 8, 3, "xyz"), 0);
    QCOMPARE(adsstandin::value(m_plc, QStringLiteral("MAIN.sName")).left(3), QByteArray("abc"));

    // Without a count the error strikes once: the next write fails and the same write after it
    // succeeds.
    adsstandin::injectError(QStringLiteral("AdsSyncWriteReqEx"), adsstandin::ErrTimeout);
    QCOMPARE(AdsSyncWriteReqEx(m_port, &m_plc, 0x4040, 0, 2, "\x01\x00"), int32_t(adsstandin::ErrTimeout));
    QCOMPARE(AdsSyncWriteReqEx(m_port, &m_plc, 0x4040, 0, 2, "\x01\x00"), 0);
    // The log also holds writes without effect: abc, the held xyz, the injected failure at index 2
    // and the repeat.
    QCOMPARE(adsstandin::writes().size(), 4);
    QCOMPARE(adsstandin::writes().at(2).result, int32_t(adsstandin::ErrTimeout));

    uint16_t state = 0, device = 0;
    adsstandin::setRunning(m_plc, false);
    // A stopped PLC still answers a state read but refuses the write below; once unreachable, the
    // state read times out as well.
    QCOMPARE(AdsSyncReadStateReqEx(m_port, &m_plc, &state, &device), 0);
    QCOMPARE(state, uint16_t(ADSSTATE_STOP));
    QCOMPARE(AdsSyncWriteReqEx(m_port, &m_plc, 0x4040, 0, 2, "\x02\x00"), int32_t(adsstandin::ErrInvalidState));
    adsstandin::setReachable(m_plc, false);
    QCOMPARE(AdsSyncReadStateReqEx(m_port, &m_plc, &state, &device), int32_t(adsstandin::ErrTimeout));

    QCOMPARE(AdsPortCloseEx(m_port), 0);
    QCOMPARE(AdsPortCloseEx(m_port), int32_t(adsstandin::ErrPortNotOpen));
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_AdsStandIn)
#include "tst_adsstandin.moc"
