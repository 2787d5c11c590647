#ifndef JORV_MOXAABSTRACT_H
#define JORV_MOXAABSTRACT_H

#include <jorvmoxa/moxastatus.h>

#include <QtCore/QString>

namespace moxa {

// What every module object of a rack offers; a rack reaches its slots only through it. The
// base answers every operation a module kind does not have with its failure result. Channel
// numbers count from 0; a count of 0 with first 0 means the whole module where a read takes
// a count.
class JORV3MOXA_EXPORT MoxaAbstract
{
public:
    virtual ~MoxaAbstract() = default;

    virtual unsigned short type() const = 0;
    virtual int nbrChannels() const { return 0; }
    // Whether any channel is marked in use; only channels in use are polled.
    virtual bool inUse() const { return false; }
    virtual bool setInUse(int /*first*/, int /*count*/, bool /*inUse*/) { return false; }
    virtual bool setInUse(unsigned long /*mask*/, bool /*inUse*/) { return false; }
    virtual QString description() const = 0;
    virtual QString shortName() const = 0;

    virtual bool isCPU() const { return false; }
    virtual bool isDI() const { return false; }
    virtual bool isDO() const { return false; }
    // Reads from the module into the read cache (MXIO call) and hands the bits out.
    virtual bool readDIO(unsigned long & /*bits*/, int & /*count*/, int /*first*/) { return false; }
    // Hands out the read cache; no MXIO call.
    virtual bool dataDIO(unsigned long & /*bits*/, int & /*count*/, int /*first*/) { return false; }
    // Writes at once; on success the written channels are no longer pending.
    virtual bool writeDO(const unsigned long & /*bits*/, const int & /*first*/, int /*count*/) { return false; }
    // Stores into the write cache and marks the channels pending for the next flush.
    virtual bool cacheDO(const unsigned long & /*bits*/, const int & /*first*/, int /*count*/) { return false; }

    virtual bool isAI() const { return false; }
    virtual bool isAO() const { return false; }
    virtual bool isAS() const { return false; }
    // Whether the channel's cached reading marks an open input (true outside the module).
    virtual bool isOpen(int /*channel*/) const { return true; }
    virtual bool readAIO(double * /*values*/, int & /*count*/, int /*first*/) { return false; }
    virtual bool dataAIO(double * /*values*/, int & /*count*/, int /*first*/) { return false; }
    virtual bool writeAO(const double * /*values*/, int /*first*/, int /*count*/) { return false; }
    virtual bool cacheAO(const double * /*values*/, int /*first*/, int /*count*/) { return false; }

    // Reads the channels in use into the read cache; true when none is in use.
    virtual bool poll() { return true; }
    // Writes the pending channels in one write; true when none is pending.
    virtual bool flush() { return true; }

    // 16 for a channel outside the module; otherwise 0, or the module's last read or write
    // result (and 1 for an open input) in the I/O kinds.
    virtual MoxaStatus::MoxaStatusEnum status(int channel) const
    {
        return channel >= 0 && channel < nbrChannels() ? MoxaStatus::NoErrorStatus
                                                       : MoxaStatus::InvalidAddressStatus;
    }
};

} // namespace moxa

#endif // JORV_MOXAABSTRACT_H
