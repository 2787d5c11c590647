/*
 * Finds the modules of one rack and routes slot operations to them. The build, run from the
 * constructor or from the first connect that has a link, creates the CPU object, takes the slot
 * count from it and fills a table with one module object per type word. Slot operations look up
 * that table and forward to the module, with a failure result for a null entry. Rack-wide poll and
 * flush share one walk over the I/O slots. The modules use this object as their connection, so
 * they must not outlive it.
 */
#include "moxarack.h"

#include "moxalogging.h"
#include "moxamodules.h"

namespace moxa {

MoxaE4200Rack::MoxaE4200Rack(const QString &ip, unsigned int timeout, unsigned short port, bool overlayPending,
                             int rack, const QString &logPrefix)
    : MoxaEthernet(ip, timeout, port, logPrefix), m_rack(rack), m_overlayPending(overlayPending)
{
    // Room for the slot numbers 0 to 255 that readModuleType accepts, so a table of that size
    // grows without reallocation.
    m_slots.reserve(256);
    build();
}

MoxaE4200Rack::~MoxaE4200Rack()
{
    // The CPU object is also entered in the table once its slot has been identified, but may be
    // missing there if the build stopped early. Skipping it in the loop and deleting it separately
    // frees it exactly once in both cases.
    for (MoxaAbstract *m : qAsConst(m_slots))
        if (m != m_cpu)
            delete m;
    delete m_cpu;
}

bool MoxaE4200Rack::connect()
{
    if (!MoxaEthernet::connect())
        return false;
    // The result tells about the link, not the build: if build fails, connect still returns true,
    // isBuilt stays false and the next connect tries again.
    if (!isBuilt()) {
        qCDebug(lcMoxa).noquote() << logLine(QStringLiteral("Rack #%1 answers for the first time, reading its modules..")
                                                 .arg(m_rack + 1));
        build();
    }
    return true;
}

void MoxaE4200Rack::build()
{
    // m_cpu doubles as the mark of a finished build, so a later reconnect keeps the existing
    // modules with their caches and channels in use.
    if (!linkOK() || m_cpu)
        return;
    // 0x4200 is a provisional type that lasts until the CPU's own slot reports its word. The
    // constructor does the reading, so its success has to be judged by the connection's return
    // code right afterwards.
    m_cpu = new MoxaE4200CPU(this, 0x4200, -1);
    if (!returnCodeOK()) {
        // Tried again at the next connect.
        delete m_cpu;
        m_cpu = nullptr;
        return;
    }
    // Sizes the table and clears it in one step. Slots the loop does not reach stay null, which
    // the lookups treat as having no module.
    m_slots.fill(nullptr, m_cpu->nbrSlots());
    for (int slot = 0; slot < m_slots.size() && returnCodeOK(); ++slot) {
        unsigned short word = 0;
        if (!m_cpu->readModuleType(slot, word))
            break;
        const unsigned char s = static_cast<unsigned char>(slot);
        // The top hex digit of the word selects the kind and the next one the channel count:
        // 0x1600 is a digital input module with 16 channels. CPU words share the digit 4 with
        // analog outputs, so they are sorted out first. Creating an I/O module reads its channels
        // at once, and the loop condition checks the return code after that.
        if (MoxaModule::isCPUType(word)) {
            m_cpu->setType(word);
            m_slots[slot] = m_cpu;
        } else if (MoxaModule::isDIType(word)) {
            m_slots[slot] = new MoxaM1xxxDI(s, this, word, m_rack);
        } else if (MoxaModule::isDOType(word)) {
            m_slots[slot] = new MoxaM2xxxDO(s, this, word, m_rack, m_overlayPending);
        } else if (MoxaModule::isAIType(word)) {
            m_slots[slot] = new MoxaM3xxxAI(s, this, word, m_rack);
        } else if (MoxaModule::isAOType(word)) {
            m_slots[slot] = new MoxaM4xxxAO(s, this, word, m_rack, m_overlayPending);
        } else if (MoxaModule::isASType(word)) {
            m_slots[slot] = new MoxaM6xxxAS(s, this, word, m_rack);
        } else {
            m_slots[slot] = new MoxaUnknown(s, this, word, m_rack);
        }
    }
}

// Starts at slot 1 to keep the CPU out of reads, writes and kind tests. Null stands both for a
// slot outside the table and for one without a module.
MoxaAbstract *MoxaE4200Rack::ioModule(int slot) const
{
    return slot >= 1 && slot < m_slots.size() ? m_slots.at(slot) : nullptr;
}

MoxaAbstract *MoxaE4200Rack::anyModule(int slot) const
{
    return slot >= 0 && slot < m_slots.size() ? m_slots.at(slot) : nullptr;
}

// The forwarding methods do not test the module's kind; the module's own override decides what
// happens. Since count is passed by reference, a request for the whole module comes back with the
// real channel count.
bool MoxaE4200Rack::readDIO(int slot, unsigned long &bits, int &count, int first)
{
    MoxaAbstract *m = ioModule(slot);
    return m && m->readDIO(bits, count, first);
}

bool MoxaE4200Rack::dataDIO(int slot, unsigned long &bits, int &count, int first)
{
    MoxaAbstract *m = ioModule(slot);
    return m && m->dataDIO(bits, count, first);
}

bool MoxaE4200Rack::writeDO(int slot, unsigned long bits, int first, int count)
{
    MoxaAbstract *m = ioModule(slot);
    return m && m->writeDO(bits, first, count);
}

// Stays in the module's write cache until a flush, whereas writeDO goes to the device at once.
bool MoxaE4200Rack::cacheDO(int slot, unsigned long bits, int first, int count)
{
    MoxaAbstract *m = ioModule(slot);
    return m && m->cacheDO(bits, first, count);
}

bool MoxaE4200Rack::readAIO(int slot, double *values, int &count, int first)
{
    MoxaAbstract *m = ioModule(slot);
    return m && m->readAIO(values, count, first);
}

bool MoxaE4200Rack::dataAIO(int slot, double *values, int &count, int first)
{
    MoxaAbstract *m = ioModule(slot);
    return m && m->dataAIO(values, count, first);
}

bool MoxaE4200Rack::writeAO(int slot, const double *values, int first, int count)
{
    MoxaAbstract *m = ioModule(slot);
    return m && m->writeAO(values, first, count);
}

bool MoxaE4200Rack::cacheAO(int slot, const double *values, int first, int count)
{
    MoxaAbstract *m = ioModule(slot);
    return m && m->cacheAO(values, first, count);
}

bool MoxaE4200Rack::isDI(int slot) const
{
    MoxaAbstract *m = ioModule(slot);
    return m && m->isDI();
}

bool MoxaE4200Rack::isDO(int slot) const
{
    MoxaAbstract *m = ioModule(slot);
    return m && m->isDO();
}

bool MoxaE4200Rack::isAI(int slot) const
{
    MoxaAbstract *m = ioModule(slot);
    return m && m->isAI();
}

bool MoxaE4200Rack::isAO(int slot) const
{
    MoxaAbstract *m = ioModule(slot);
    return m && m->isAO();
}

bool MoxaE4200Rack::isAS(int slot) const
{
    MoxaAbstract *m = ioModule(slot);
    return m && m->isAS();
}

// False can also mean that the slot has no module, so it does not prove a closed input.
bool MoxaE4200Rack::isOpen(int slot, int channel) const
{
    MoxaAbstract *m = ioModule(slot);
    return m && m->isOpen(channel);
}

bool MoxaE4200Rack::poll(int slot)
{
    MoxaAbstract *m = ioModule(slot);
    return m && m->poll();
}

bool MoxaE4200Rack::flush(int slot)
{
    MoxaAbstract *m = ioModule(slot);
    return m && m->flush();
}

bool MoxaE4200Rack::isCPU(int slot) const
{
    MoxaAbstract *m = anyModule(slot);
    return m && m->isCPU();
}

unsigned short MoxaE4200Rack::type(int slot) const
{
    MoxaAbstract *m = anyModule(slot);
    return m ? m->type() : 0;
}

// Zero for a missing module, which makes a loop over the channels of such a slot run no times.
int MoxaE4200Rack::nbrChannels(int slot) const
{
    MoxaAbstract *m = anyModule(slot);
    return m ? m->nbrChannels() : 0;
}

bool MoxaE4200Rack::inUse(int slot) const
{
    MoxaAbstract *m = anyModule(slot);
    return m && m->inUse();
}

bool MoxaE4200Rack::setInUse(int slot, int first, int count, bool inUse)
{
    MoxaAbstract *m = anyModule(slot);
    return m && m->setInUse(first, count, inUse);
}

bool MoxaE4200Rack::setInUse(int slot, unsigned long mask, bool inUse)
{
    MoxaAbstract *m = anyModule(slot);
    return m && m->setInUse(mask, inUse);
}

QString MoxaE4200Rack::shortName(int slot) const
{
    MoxaAbstract *m = anyModule(slot);
    return m ? m->shortName() : QStringLiteral("???");
}

QString MoxaE4200Rack::description(int slot) const
{
    MoxaAbstract *m = anyModule(slot);
    if (!m)
        return QStringLiteral("*** invalid slot, no module type description available ***");
    return QStringLiteral("slot #%1: module type: %2 ==> %3")
        .arg(slot)
        .arg(m->type(), 4, 16, QLatin1Char('0'))
        .arg(m->description());
}

MoxaStatus::MoxaStatusEnum MoxaE4200Rack::status(int slot, int channel) const
{
    MoxaAbstract *m = anyModule(slot);
    if (!m)
        return InvalidAddressStatus;
    // The link's status is tested before the channel, so while the link reports an error a bad
    // channel yields that error, not the invalid address. On a 16-channel module with a good link,
    // channel 15 is accepted and 16 is invalid. The module's own status is not consulted here.
    if (status() != NoErrorStatus)
        return status();
    return channel >= 0 && channel < m->nbrChannels() ? NoErrorStatus : InvalidAddressStatus;
}

// Shared by the rack-wide poll and flush, with the flag choosing the operation. The walk goes on
// after a failed slot, so one bad module does not keep the others from being served, but the
// result is then false.
bool MoxaE4200Rack::visit(bool poll)
{
    if (!linkOK())
        return false;
    bool ok = true;
    bool anyIO = false;
    for (int slot = 1; slot < m_slots.size(); ++slot) {
        MoxaAbstract *m = m_slots.at(slot);
        if (!m)
            continue;
        anyIO = true;
        if (!(poll ? m->poll() : m->flush())) {
            // The first argument is a key made of operation and slot, such as poll slot 3, so
            // failures of different slots or operations are told apart.
            logRepeated(QStringLiteral("%1 slot %2").arg(poll ? "poll" : "flush").arg(slot),
                        (poll ? QStringLiteral("*** FAILED to poll %1 ***")
                              : QStringLiteral("*** FAILED to flush cache of %1 ***"))
                            .arg(m->description()));
            ok = false;
        }
    }
    // A rack that shows no module has served no I/O.
    return ok && anyIO;
}

bool MoxaE4200Rack::poll()
{
    return visit(true);
}

bool MoxaE4200Rack::flush()
{
    return visit(false);
}

bool MoxaE4200Rack::inUse() const
{
    for (MoxaAbstract *m : m_slots)
        if (m && m->inUse())
            return true;
    return false;
}

bool MoxaE4200Rack::setInUse(bool inUse)
{
    bool all = true;
    // There is no early exit: a slot that refuses or has no module makes the result false, yet the
    // slots after it are still marked. Before the build the table is empty and the result is true.
    // qAsConst keeps the loop from detaching the vector.
    for (MoxaAbstract *m : qAsConst(m_slots)) {
        if (!m || !m->setInUse(0, m->nbrChannels(), inUse))
            all = false;
    }
    return all;
}

int MoxaE4200Rack::nbrSlots() const
{
    // Asks the CPU object, which exists only after a successful start of the build.
    return m_cpu ? m_cpu->nbrSlots() : 0;
}

QString MoxaE4200Rack::firmwareInfo() const
{
    return m_cpu ? m_cpu->firmwareInfo() : QStringLiteral("*** invalid rack, no firmware info available ***");
}

} // namespace moxa
