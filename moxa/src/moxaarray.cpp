/*
 * Owns one rack object per IP text and passes calls on to the rack named by an index or a channel
 * address. When the lookup finds no rack, the call ends with a fixed failure value. One empty IP
 * text makes every lookup fail, which switches off the array as a whole. Poll and flush first look
 * at the rack's status and leave a rack with a fault alone; the other calls are passed on whatever
 * the status. The poll and flush of the whole array share one loop, which goes on to the next rack
 * after a failure.
 */
#include "moxaarray.h"

#include "moxalogging.h"
#include "moxarack.h"

namespace moxa {

MoxaE4200Array::MoxaE4200Array(const QStringList &ips, unsigned int timeout, unsigned short port,
                               bool overlayPending, const QString &logPrefix)
{
    m_racks.reserve(256);
    for (int i = 0; i < ips.size(); ++i) {
        if (ips.at(i).isEmpty()) {
            m_valid = false;
            // The null entry keeps the later racks at the index of their IP text, though the
            // cleared flag already blocks access to them.
            m_racks.append(nullptr);
        } else {
            m_racks.append(new MoxaE4200Rack(ips.at(i), timeout, port, overlayPending, i, logPrefix));
        }
    }
}

MoxaE4200Array::~MoxaE4200Array()
{
    // The array owns its racks. Null entries do no harm here, since deleting a null pointer does
    // nothing.
    qDeleteAll(m_racks);
}

// The gate for calls by rack index, counted from 0: with three racks, 0 to 2 pass. It hands out a
// non-const rack from a const method, so const methods of the array can call any method of a rack.
MoxaE4200Rack *MoxaE4200Array::rackAt(int rack) const
{
    if (!m_valid || rack < 0 || rack >= m_racks.size())
        return nullptr;
    return m_racks.at(rack);
}

MoxaE4200Rack *MoxaE4200Array::rackOf(const MoxaAddress &address) const
{
    // The slot and channel must not be negative either, so the address that comes from an
    // unreadable text, -1:-1:-1, stops here and reaches no rack.
    return address.isValid() ? rackAt(address.rack()) : nullptr;
}

// Expands to the whole body of a method and returns from it. It picks up the caller's parameter by
// the name rack, so that parameter may not be renamed. The call text is pasted behind the arrow
// and runs only if a rack was found; both results must fit one common type.
#define MOXA_RACK_CALL(call, failure) \
    do { \
        MoxaE4200Rack *r = rackAt(rack); \
        return r ? r->call : failure; \
    } while (false)

// The same for methods that take a parameter named address.
#define MOXA_ADDRESS_CALL(call, failure) \
    do { \
        MoxaE4200Rack *r = rackOf(address); \
        return r ? r->call : failure; \
    } while (false)

bool MoxaE4200Array::connect(int rack) { MOXA_RACK_CALL(connect(), false); }
bool MoxaE4200Array::disconnect(int rack) { MOXA_RACK_CALL(disconnect(), false); }
bool MoxaE4200Array::reset(int rack) { MOXA_RACK_CALL(reset(), false); }
bool MoxaE4200Array::restart(int rack) { MOXA_RACK_CALL(restart(), false); }
bool MoxaE4200Array::clearStatus(int rack) { MOXA_RACK_CALL(clearStatus(), false); }
bool MoxaE4200Array::clearSafeStatus(int rack) { MOXA_RACK_CALL(clearSafeStatus(), false); }

bool MoxaE4200Array::checkConnection(int rack, unsigned long timeout, unsigned char &state)
{
    MOXA_RACK_CALL(checkConnection(timeout, state), false);
}

bool MoxaE4200Array::readStatus(int rack, unsigned short &word1, unsigned short &word2)
{
    MOXA_RACK_CALL(readStatus(word1, word2), false);
}

bool MoxaE4200Array::linkOK(int rack) const { MOXA_RACK_CALL(linkOK(), false); }
MoxaStatus::MoxaStatusEnum MoxaE4200Array::status(int rack) const
{
    // An unknown rack gets the status of an invalid address, so it cannot be taken for a rack
    // without errors.
    MOXA_RACK_CALL(status(), MoxaStatus::InvalidAddressStatus);
}

QString MoxaE4200Array::connectionInfo(int rack) const
{
    MOXA_RACK_CALL(connectionInfo(), QStringLiteral("*** invalid rack, no connection info available ***"));
}

QString MoxaE4200Array::firmwareInfo(int rack) const
{
    MOXA_RACK_CALL(firmwareInfo(), QStringLiteral("*** invalid rack, no firmware info available ***"));
}

int MoxaE4200Array::nbrSlots(int rack) const { MOXA_RACK_CALL(nbrSlots(), 0); }
bool MoxaE4200Array::inUse(int rack) const { MOXA_RACK_CALL(inUse(), false); }
bool MoxaE4200Array::setInUse(int rack, bool inUse) { MOXA_RACK_CALL(setInUse(inUse), false); }

bool MoxaE4200Array::poll(int rack)
{
    MoxaE4200Rack *r = rackAt(rack);
    // The order matters: the rack must exist before its status is asked, and a status other than
    // no error keeps the poll from being tried. False therefore also stands for a rack that was
    // skipped.
    return r && r->status() == MoxaStatus::NoErrorStatus && r->poll();
}

bool MoxaE4200Array::flush(int rack)
{
    MoxaE4200Rack *r = rackAt(rack);
    return r && r->status() == MoxaStatus::NoErrorStatus && r->flush();
}

bool MoxaE4200Array::poll(int rack, int slot)
{
    MoxaE4200Rack *r = rackAt(rack);
    return r && r->status() == MoxaStatus::NoErrorStatus && r->poll(slot);
}

bool MoxaE4200Array::flush(int rack, int slot)
{
    MoxaE4200Rack *r = rackAt(rack);
    return r && r->status() == MoxaStatus::NoErrorStatus && r->flush(slot);
}

bool MoxaE4200Array::isCPU(int rack, int slot) const { MOXA_RACK_CALL(isCPU(slot), false); }
bool MoxaE4200Array::isDI(int rack, int slot) const { MOXA_RACK_CALL(isDI(slot), false); }
bool MoxaE4200Array::isDO(int rack, int slot) const { MOXA_RACK_CALL(isDO(slot), false); }
bool MoxaE4200Array::isAI(int rack, int slot) const { MOXA_RACK_CALL(isAI(slot), false); }
bool MoxaE4200Array::isAO(int rack, int slot) const { MOXA_RACK_CALL(isAO(slot), false); }
bool MoxaE4200Array::isAS(int rack, int slot) const { MOXA_RACK_CALL(isAS(slot), false); }
int MoxaE4200Array::nbrChannels(int rack, int slot) const { MOXA_RACK_CALL(nbrChannels(slot), 0); }
unsigned short MoxaE4200Array::type(int rack, int slot) const { MOXA_RACK_CALL(type(slot), 0); }

QString MoxaE4200Array::description(int rack, int slot) const
{
    MOXA_RACK_CALL(description(slot), QStringLiteral("*** invalid rack, no module type description available ***"));
}

QString MoxaE4200Array::shortName(int rack, int slot) const { MOXA_RACK_CALL(shortName(slot), QStringLiteral("???")); }
bool MoxaE4200Array::inUse(int rack, int slot) const { MOXA_RACK_CALL(inUse(slot), false); }

bool MoxaE4200Array::setInUse(int rack, int slot, int first, int count, bool inUse)
{
    MOXA_RACK_CALL(setInUse(slot, first, count, inUse), false);
}

bool MoxaE4200Array::setInUse(int rack, int slot, unsigned long mask, bool inUse)
{
    MOXA_RACK_CALL(setInUse(slot, mask, inUse), false);
}

bool MoxaE4200Array::readDIO(int rack, int slot, unsigned long &bits, int &count, int first)
{
    // Reads pass the count before the first channel, writes the first channel before the count.
    // Both are ints, so a swap would compile without a word.
    MOXA_RACK_CALL(readDIO(slot, bits, count, first), false);
}

bool MoxaE4200Array::dataDIO(int rack, int slot, unsigned long &bits, int &count, int first)
{
    MOXA_RACK_CALL(dataDIO(slot, bits, count, first), false);
}

bool MoxaE4200Array::writeDO(int rack, int slot, unsigned long bits, int first, int count)
{
    MOXA_RACK_CALL(writeDO(slot, bits, first, count), false);
}

bool MoxaE4200Array::cacheDO(int rack, int slot, unsigned long bits, int first, int count)
{
    MOXA_RACK_CALL(cacheDO(slot, bits, first, count), false);
}

bool MoxaE4200Array::readAIO(int rack, int slot, double *values, int &count, int first)
{
    MOXA_RACK_CALL(readAIO(slot, values, count, first), false);
}

bool MoxaE4200Array::dataAIO(int rack, int slot, double *values, int &count, int first)
{
    MOXA_RACK_CALL(dataAIO(slot, values, count, first), false);
}

bool MoxaE4200Array::writeAO(int rack, int slot, const double *values, int first, int count)
{
    MOXA_RACK_CALL(writeAO(slot, values, first, count), false);
}

bool MoxaE4200Array::cacheAO(int rack, int slot, const double *values, int first, int count)
{
    MOXA_RACK_CALL(cacheAO(slot, values, first, count), false);
}

// False is also the answer for a rack that does not exist, so it does not prove that the input is
// connected.
bool MoxaE4200Array::isOpen(int rack, int slot, int channel) const { MOXA_RACK_CALL(isOpen(slot, channel), false); }

// In the forms by address the channel of the address is the first one read, and count is a copy:
// what the rack stores into it does not reach the caller.
bool MoxaE4200Array::readDIO(const MoxaAddress &address, unsigned long &bits, int count)
{
    MOXA_ADDRESS_CALL(readDIO(address.slot(), bits, count, address.channel()), false);
}

bool MoxaE4200Array::dataDIO(const MoxaAddress &address, unsigned long &bits, int count)
{
    MOXA_ADDRESS_CALL(dataDIO(address.slot(), bits, count, address.channel()), false);
}

bool MoxaE4200Array::writeDO(const MoxaAddress &address, unsigned long bits, int count)
{
    MOXA_ADDRESS_CALL(writeDO(address.slot(), bits, address.channel(), count), false);
}

bool MoxaE4200Array::cacheDO(const MoxaAddress &address, unsigned long bits, int count)
{
    MOXA_ADDRESS_CALL(cacheDO(address.slot(), bits, address.channel(), count), false);
}

bool MoxaE4200Array::readAIO(const MoxaAddress &address, double *values, int count)
{
    MOXA_ADDRESS_CALL(readAIO(address.slot(), values, count, address.channel()), false);
}

bool MoxaE4200Array::dataAIO(const MoxaAddress &address, double *values, int count)
{
    MOXA_ADDRESS_CALL(dataAIO(address.slot(), values, count, address.channel()), false);
}

bool MoxaE4200Array::writeAO(const MoxaAddress &address, const double *values, int count)
{
    MOXA_ADDRESS_CALL(writeAO(address.slot(), values, address.channel(), count), false);
}

bool MoxaE4200Array::cacheAO(const MoxaAddress &address, const double *values, int count)
{
    MOXA_ADDRESS_CALL(cacheAO(address.slot(), values, address.channel(), count), false);
}

bool MoxaE4200Array::setInUse(const MoxaAddress &address, int count, bool inUse)
{
    MOXA_ADDRESS_CALL(setInUse(address.slot(), address.channel(), count, inUse), false);
}

bool MoxaE4200Array::isOpen(const MoxaAddress &address) const
{
    MOXA_ADDRESS_CALL(isOpen(address.slot(), address.channel()), false);
}

MoxaStatus::MoxaStatusEnum MoxaE4200Array::status(const MoxaAddress &address) const
{
    MOXA_ADDRESS_CALL(status(address.slot(), address.channel()), MoxaStatus::InvalidAddressStatus);
}

#undef MOXA_RACK_CALL
#undef MOXA_ADDRESS_CALL

// Polls every rack when the argument is true and flushes every rack otherwise. The result is true
// only if all racks went through; without any rack it is true as well.
bool MoxaE4200Array::visit(bool poll)
{
    bool ok = true;
    for (int i = 0; i < m_racks.size(); ++i) {
        // In an array switched off by an empty IP text every rack is treated as absent, so the
        // loop fails without touching one.
        MoxaE4200Rack *r = m_valid ? m_racks.at(i) : nullptr;
        const bool up = r && r->status() == MoxaStatus::NoErrorStatus;
        if (up && (poll ? r->poll() : r->flush())) {
            // A poll that went through: the faults not seen for a while are over.
            if (poll)
                r->endQuietLines();
            continue;
        }
        ok = false;
        // Logs only when the operation itself failed. A rack that is absent or already has a fault
        // makes the result false without a line here. The message counts racks from 1, as written
        // addresses do: index 0 is logged as #1.
        if (up)
            r->logRepeated(poll ? QStringLiteral("poll rack") : QStringLiteral("flush rack"),
                           (poll ? QStringLiteral("*** FAILED to poll rack #%1 ***")
                                 : QStringLiteral("*** FAILED to flush rack #%1 ***"))
                               .arg(i + 1));
    }
    return ok;
}

bool MoxaE4200Array::poll()
{
    return visit(true);
}

bool MoxaE4200Array::flush()
{
    return visit(false);
}

bool MoxaE4200Array::inUse() const
{
    // One rack in use is enough. Null entries are stepped over, and a switched-off array is never
    // in use.
    for (MoxaE4200Rack *r : m_racks)
        if (m_valid && r && r->inUse())
            return true;
    return false;
}

bool MoxaE4200Array::setInUse(bool inUse)
{
    if (!m_valid)
        return false;
    // Goes on after a failure, so the racks behind a failing one are still set; false may
    // therefore leave some racks changed.
    bool all = true;
    for (MoxaE4200Rack *r : qAsConst(m_racks))
        if (!r || !r->setInUse(inUse))
            all = false;
    return all;
}

} // namespace moxa
