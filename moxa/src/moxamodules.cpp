/*
 * Talks to the modules of an E4200 rack through MXIO and mirrors their channels in the caches of
 * MoxaModule. A read checks its range, runs the MXIO function through call under the connection's
 * lock, then stores the result in the read cache, where the data methods find it without device
 * traffic. A direct write goes to the device first and updates the write cache on success; a
 * cached write waits there until flush sends the pending range. Constructors of the I/O kinds
 * already read the device, so the connection has to be usable before a module is made.
 */
#include "moxamodules.h"

#include "moxaethernet.h"
#include "moxalogging.h"

#include <mxio.h>

#include <QtCore/QReadWriteLock>

namespace moxa {

// A null connection is accepted and gives the line without a prefix. The type is padded to four
// hex digits, so 0x0010 appears as 0010.
void LogModuleInit(const MoxaEthernet *connection, int slot, unsigned short type, const QString &description)
{
    const QString text = QStringLiteral("Initializing slot #%1: module type: %2 ==> %3")
                             .arg(slot)
                             .arg(type, 4, 16, QLatin1Char('0'))
                             .arg(description);
    qCDebug(lcMoxa).noquote() << (connection ? connection->logLine(text) : text);
}

// CPU

MoxaE4200CPU::MoxaE4200CPU(MoxaEthernet *connection, unsigned short type, int rack)
    : MoxaModule(rack, 0, connection, type)
{
    LogModuleInit(connection, 0, type, description());
    // One lock spans the three reads, so no other user of this lock gets in between. Any early
    // return leaves m_slots at 0, and the creator learns of a failed read from the connection's
    // return code.
    QWriteLocker locker(connection->lock());
    if (!connection->linkOK())
        return;
    const int h = connection->linkHandle();
    if (!connection->checkError(E42_ReadFirmwareRevision(h, m_revision), QStringLiteral("E42_ReadFirmwareRevision")))
        return;
    if (!connection->checkError(E42_ReadFirmwareDate(h, m_date), QStringLiteral("E42_ReadFirmwareDate")))
        return;
    // The reported amount leaves out slot 0, hence the added one: an amount of 3 gives 4 slots,
    // numbered 0 to 3.
    uint16_t amount = 0;
    m_slots = connection->checkError(E42_ReadSlotAmount(h, &amount), QStringLiteral("E42_ReadSlotAmount"))
                  ? int(amount) + 1
                  : 0;
}

QString MoxaE4200CPU::description() const
{
    return ModuleDescription("CPU", moduleType());
}

QString MoxaE4200CPU::firmwareInfo() const
{
    const auto hex = [](int value, int digits) {
        return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0'));
    };
    // The date words are printed by their hex digits, not converted to decimal: m_date[1] = 0x2012
    // and m_date[0] = 0x0315 give 2012-03-15. If the constructor's reads did not succeed, the
    // zeros from the initialisers show instead.
    return QStringLiteral("firmware revision: %1.%2.%3.%4, build date: %5-%6-%7")
        .arg(m_revision[0])
        .arg(m_revision[1])
        .arg(m_revision[2])
        .arg(m_revision[3])
        .arg(hex(m_date[1], 4), hex(m_date[0] >> 8, 2), hex(m_date[0] & 0xFF, 2));
}

bool MoxaE4200CPU::readModuleType(int slot, unsigned short &type)
{
    MoxaEthernet *c = connection();
    QWriteLocker locker(c->lock());
    // The slot is checked before the cast to uint8_t, which would turn 256 into 0 and ask for the
    // wrong slot. The caller's type is left untouched on every failure.
    if (!c->linkOK() || slot < 0 || slot > 255)
        return false;
    uint16_t word = 0;
    const bool ok = c->checkError(MXIO_GetModuleType(c->linkHandle(), uint8_t(slot), &word),
                                  QStringLiteral("MXIO_GetModuleType"));
    if (ok)
        type = word;
    return ok;
}

// Unknown

MoxaUnknown::MoxaUnknown(unsigned char slot, MoxaEthernet *connection, unsigned short type, int rack)
    : MoxaModule(rack, slot, connection, type)
{
    LogModuleInit(connection, slot, type, description());
}

QString MoxaUnknown::description() const
{
    return ModuleDescription("??", moduleType());
}

QString MoxaUnknown::shortName() const
{
    return QStringLiteral("???%1").arg(channelCount());
}

// I/O modules

MoxaIOModule::MoxaIOModule(const char *kind, const char *readName, bool overlayPending, unsigned char slot,
                           MoxaEthernet *connection, unsigned short type, int rack)
    : MoxaModule(rack, slot, connection, type), m_readName(readName), m_overlayPending(overlayPending), m_kind(kind)
{
    // While a constructor runs, description() resolves to the version of this class, which needs
    // m_kind to be set already.
    LogModuleInit(connection, slot, type, description());
}

QString MoxaIOModule::description() const
{
    return ModuleDescription(m_kind, moduleType());
}

QString MoxaIOModule::shortName() const
{
    return QStringLiteral("%1%2").arg(QLatin1String(m_kind)).arg(channelCount());
}

// With no channel in use this succeeds without device traffic. Otherwise one read covers the whole
// run: channels 2 and 5 in use give first 2 and count 4, so 3 and 4 are read as well.
bool MoxaIOModule::poll()
{
    int count = 0;
    int first = 0;
    if (!inUseRun(count, first))
        return true;
    return readRun(count, first);
}

MoxaStatus::MoxaStatusEnum MoxaIOModule::status(int channel) const
{
    // The range test has to come first, because cachedOpen answers true outside the module and a
    // bad channel would pass for an open input.
    if (channel < 0 || channel >= channelCount())
        return MoxaStatus::InvalidAddressStatus;
    if ((isAO() || isAS()) && isOpen(channel))
        return MoxaStatus::OpenInputStatus;
    return moduleStatus();
}

// Link check, handle, MXIO call and error check happen under one lock, so the handle cannot change
// hands midway and the error is reported for this very call. Without a link the MXIO function is
// not run and the status becomes disconnected. The callable receives the handle and returns the
// MXIO result.
template <typename Call>
bool MoxaIOModule::call(const char *function, Call mxioCall)
{
    MoxaEthernet *c = connection();
    QWriteLocker locker(c->lock());
    if (!c->linkOK()) {
        setStatus(MoxaStatus::DisconnectedStatus);
        return false;
    }
    setStatus(c->checkStatus(mxioCall(c->linkHandle())));
    return c->checkError(QLatin1String(function));
}

template <typename Call>
bool MoxaIOModule::write(const char *what, const char *function, int first, int count, Call mxioCall)
{
    qCDebug(lcMoxaIo).noquote() << connection()->logLine(QStringLiteral("Writing %1 %2 channels at slot #%3 starting with channel #%4")
                                                             .arg(count)
                                                             .arg(QLatin1String(what))
                                                             .arg(slot())
                                                             .arg(first));
    // Checked before the callable narrows first and count to uint8_t. Unlike in a read, count 0
    // does not mean the whole module but is refused, and a refusal leaves the module status as it
    // was.
    if (first < 0 || count < 1 || first + count > channelCount())
        return false;
    return call(function, mxioCall);
}

// Replaces count in place, so the caller learns how many channels were read. On 16 channels, count
// 0 with first 0 becomes 16, while count 4 with first 14 is refused because 18 exceeds 16. A
// refusal sets the error status.
bool MoxaIOModule::readRange(int &count, int first)
{
    if (count == 0 && first == 0)
        count = channelCount();
    if (first >= 0 && count >= 1 && first + count <= channelCount())
        return true;
    setStatus(MoxaStatus::ErrorStatus);
    return false;
}

template <typename Out>
bool MoxaIOModule::fromReadCache(Out &&out, int &count, int first)
{
    if (count == 0 && first == 0)
        count = channelCount();
    // Needs the link although it reads memory, so that cached data is not handed out as current
    // while the rack is disconnected.
    return connection()->linkOK() && readCache(out, count, first);
}

// Digital

MoxaDigitalModule::MoxaDigitalModule(const char *kind, const char *readName, Read read, bool overlayPending,
                                     unsigned char slot, MoxaEthernet *connection, unsigned short type, int rack)
    : MoxaIOModule(kind, readName, overlayPending, slot, connection, type, rack), m_read(read)
{
}

bool MoxaDigitalModule::readDIO(unsigned long &bits, int &count, int first)
{
    if (!readRange(count, first))
        return false;
    // MXIO fills exactly 32 bits, whereas unsigned long is 64 bits wide on some platforms, so the
    // result is widened afterwards and reaches the caller on success only.
    uint32_t read = 0;
    const uint8_t slotNumber = uint8_t(slot());
    const bool ok = call(m_readName, [&](int h) {
        return m_read(h, slotNumber, uint8_t(first), uint8_t(count), &read);
    });
    if (!ok)
        return false;
    bits = read;
    // The overlay must follow the store, which would otherwise overwrite it. It changes the cache
    // alone: the caller's bits stay as the device reported them, while dataDIO shows the pending
    // ones.
    setReadCache(bits, count, first);
    if (m_overlayPending)
        overlayPendingOnRead();
    return true;
}

bool MoxaDigitalModule::dataDIO(unsigned long &bits, int &count, int first)
{
    return fromReadCache(bits, count, first);
}

// The bits are dropped here; what counts is the refreshed read cache and the module status.
bool MoxaDigitalModule::readRun(int count, int first)
{
    unsigned long bits = 0;
    return readDIO(bits, count, first);
}

MoxaM1xxxDI::MoxaM1xxxDI(unsigned char slot, MoxaEthernet *connection, unsigned short type, int rack)
    : MoxaDigitalModule("DI", "E42_DI_Reads", &E42_DI_Reads, false, slot, connection, type, rack)
{
    readRun(0, 0);
}

MoxaM2xxxDO::MoxaM2xxxDO(unsigned char slot, MoxaEthernet *connection, unsigned short type, int rack,
                         bool overlayPending)
    : MoxaDigitalModule("DO", "E42_DO_Reads", &E42_DO_Reads, overlayPending, slot, connection, type, rack)
{
    unsigned long bits = 0;
    int count = 0;
    // Seeds the write cache with the outputs' present state without marking it pending, so a first
    // flush sends nothing. Mind the argument order: the write cache takes first before count, the
    // read cache count before first, and the compiler cannot tell the two ints apart.
    if (readDIO(bits, count, 0))
        setWriteCache(bits, 0, count, true);
}

bool MoxaM2xxxDO::writeDO(const unsigned long &bits, const int &first, int count)
{
    const uint8_t slotNumber = uint8_t(slot());
    if (!write("digital", "E42_DO_Writes", first, count, [&](int h) {
            return E42_DO_Writes(h, slotNumber, uint8_t(first), uint8_t(count), uint32_t(bits));
        }))
        return false;
    // Reached only after a successful write, so a failed one keeps its pending range for the next
    // flush.
    return updateWriteCache(bits, first, count);
}

bool MoxaM2xxxDO::cacheDO(const unsigned long &bits, const int &first, int count)
{
    // The pending channels form one range: caching channel 1 and then channel 6 makes flush write
    // 1 to 6, with 2 to 5 taken from the write cache. The state seeded by the constructor keeps
    // those in between at their values.
    return setWriteCache(bits, first, count, false);
}

bool MoxaM2xxxDO::flush()
{
    unsigned long bits = 0;
    int first = 0;
    int count = 0;
    // Nothing pending counts as success. Otherwise writeDO also narrows the pending range once the
    // device has accepted the write.
    if (!writeCache(bits, first, count))
        return true;
    return writeDO(bits, first, count);
}

// Analog

MoxaAnalogModule::MoxaAnalogModule(const char *kind, const char *readName, Read read, bool overlayPending,
                                   unsigned char slot, MoxaEthernet *connection, unsigned short type, int rack)
    : MoxaIOModule(kind, readName, overlayPending, slot, connection, type, rack), m_read(read)
{
}

// The buffer must hold count values, or channelCount() values when count and first are both 0.
// With a null m_read the link is not consulted and the caller's values go into the cache as they
// are.
bool MoxaAnalogModule::readAIO(double *values, int &count, int first)
{
    if (!values || !readRange(count, first))
        return false;
    if (m_read) {
        const uint8_t slotNumber = uint8_t(slot());
        if (!call(m_readName, [&](int h) { return m_read(h, slotNumber, uint8_t(first), uint8_t(count), values); }))
            return false;
    }
    setReadCache(values, count, first);
    if (m_overlayPending)
        overlayPendingOnRead();
    return true;
}

bool MoxaAnalogModule::dataAIO(double *values, int &count, int first)
{
    return fromReadCache(values, count, first);
}

bool MoxaAnalogModule::readRun(int count, int first)
{
    double values[kMaxChannels] = {};
    // Resolved before the cache is copied, so that the copy and the read cover the same channels.
    if (count == 0 && first == 0)
        count = channelCount();
    // A read without an MXIO call keeps what the cache holds.
    readCache(values, count, first);
    return readAIO(values, count, first);
}

MoxaM3xxxAI::MoxaM3xxxAI(unsigned char slot, MoxaEthernet *connection, unsigned short type, int rack)
    : MoxaAnalogModule("AI", "E42_AI_Reads", &E42_AI_Reads, false, slot, connection, type, rack)
{
    readRun(0, 0);
}

MoxaM4xxxAO::MoxaM4xxxAO(unsigned char slot, MoxaEthernet *connection, unsigned short type, int rack,
                         bool overlayPending)
    : MoxaAnalogModule("AO", "E42_AO_Reads", &E42_AO_Reads, overlayPending, slot, connection, type, rack)
{
    double values[kMaxChannels] = {};
    int count = 0;
    // As for digital outputs, the present values become the base of the write cache and nothing is
    // pending.
    if (readAIO(values, count, 0))
        setWriteCache(values, 0, count, true);
}

bool MoxaM4xxxAO::writeAO(const double *values, int first, int count)
{
    const uint8_t slotNumber = uint8_t(slot());
    // The null test comes first, so a call without values ends before anything is logged or sent.
    if (!values || !write("analog", "E42_AO_Writes", first, count, [&](int h) {
            return E42_AO_Writes(h, slotNumber, uint8_t(first), uint8_t(count), values);
        }))
        return false;
    return updateWriteCache(values, first, count);
}

bool MoxaM4xxxAO::cacheAO(const double *values, int first, int count)
{
    return setWriteCache(values, first, count, false);
}

bool MoxaM4xxxAO::flush()
{
    double values[kMaxChannels] = {};
    int first = 0;
    int count = 0;
    if (!writeCache(values, first, count))
        return true;
    return writeAO(values, first, count);
}

namespace {

// The RTD test ignores the channel digit: 0x6600 masked with 0xF0FF is 0x6000 and matches. Types
// that match neither test get null, which makes readAIO skip the device.
MoxaAnalogModule::Read specialRead(unsigned short type)
{
    if (MoxaModule::isRTDType(type))
        return &E42_RTD_Reads;
    if (MoxaModule::isTCType(type))
        return &E42_TC_Reads;
    return nullptr;
}

} // namespace

// The name falls back to E42_TC_Reads for a type without a read function too; it goes unused then,
// since readAIO passes it on only when it makes a call.
MoxaM6xxxAS::MoxaM6xxxAS(unsigned char slot, MoxaEthernet *connection, unsigned short type, int rack)
    : MoxaAnalogModule("AS", isRTDType(type) ? "E42_RTD_Reads" : "E42_TC_Reads", specialRead(type), false, slot,
                       connection, type, rack)
{
    readRun(0, 0);
}

} // namespace moxa
