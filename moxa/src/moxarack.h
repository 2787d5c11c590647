#ifndef JORV_MOXARACK_H
#define JORV_MOXARACK_H

#include <jorvmoxa/moxaabstract.h>
#include <jorvmoxa/moxaethernet.h>

#include <QtCore/QVector>

namespace moxa {

class MoxaE4200CPU;

// One ioLogik E4200 rack: its connection, its CPU and one module object per slot, found
// from the type words the CPU reports. A rack without a link when it is made is built at
// its first successful connect. The rack owns its modules.
//
// Slot operations go to the slot's module; a slot outside the table or without a module
// gives the failure result (false, 0, "???" or the invalid text). Reads, writes and the I/O
// kind tests take slot 1 and up only.
class JORV3MOXA_EXPORT MoxaE4200Rack : public MoxaEthernet
{
public:
    MoxaE4200Rack(const QString &ip, unsigned int timeout, unsigned short port, bool overlayPending, int rack,
                  const QString &logPrefix = QString());
    ~MoxaE4200Rack() override;

    // MoxaEthernet::connect, then the build of a rack that was down when it was made.
    bool connect();
    using MoxaEthernet::status;
    // Whether the CPU and the slots are known.
    bool isBuilt() const { return m_cpu != nullptr; }
    int rackIndex() const { return m_rack; }

    bool readDIO(int slot, unsigned long &bits, int &count, int first);
    bool dataDIO(int slot, unsigned long &bits, int &count, int first);
    bool writeDO(int slot, unsigned long bits, int first, int count);
    bool cacheDO(int slot, unsigned long bits, int first, int count);
    bool readAIO(int slot, double *values, int &count, int first);
    bool dataAIO(int slot, double *values, int &count, int first);
    bool writeAO(int slot, const double *values, int first, int count);
    bool cacheAO(int slot, const double *values, int first, int count);
    bool isDI(int slot) const;
    bool isDO(int slot) const;
    bool isAI(int slot) const;
    bool isAO(int slot) const;
    bool isAS(int slot) const;
    bool isOpen(int slot, int channel) const;
    bool poll(int slot);
    bool flush(int slot);

    bool isCPU(int slot) const;
    unsigned short type(int slot) const;
    int nbrChannels(int slot) const;
    bool inUse(int slot) const;
    bool setInUse(int slot, int first, int count, bool inUse);
    bool setInUse(int slot, unsigned long mask, bool inUse);
    QString shortName(int slot) const;
    // "slot #%1: module type: %2 ==> %3"
    QString description(int slot) const;
    // 16 for a bad slot or channel, else the link status when not 0, else 0.
    MoxaStatusEnum status(int slot, int channel) const;

    // Every I/O module; false without a handle, without any I/O module, or when a module
    // failed (logged, the others still served).
    bool poll();
    bool flush();
    bool inUse() const;
    // Every slot, all channels; true only if every slot took it.
    bool setInUse(bool inUse);
    // The CPU's slot count (slot 0 included), 0 before the rack is built.
    int nbrSlots() const;
    QString firmwareInfo() const;

private:
    void build();
    MoxaAbstract *ioModule(int slot) const;
    MoxaAbstract *anyModule(int slot) const;
    bool visit(bool poll);

    MoxaE4200CPU *m_cpu = nullptr;      // owned
    QVector<MoxaAbstract *> m_slots;    // owned, except the CPU's entry
    int m_rack;
    bool m_overlayPending;
};

} // namespace moxa

#endif // JORV_MOXARACK_H
