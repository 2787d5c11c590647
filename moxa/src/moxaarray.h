#ifndef JORV_MOXAARRAY_H
#define JORV_MOXAARRAY_H

#include <jorvmoxa/moxaaddress.h>
#include <jorvmoxa/moxastatus.h>

#include <QtCore/QStringList>
#include <QtCore/QVector>

namespace moxa {

class MoxaE4200Rack;

// The racks of one E4200 plug-in instance, one per IP address, and all the plug-ins use of
// the library besides MoxaDllInfo and MoxaAddress. Channels are addressed by rack index and
// slot or by a MoxaAddress (whose channel is the first channel). Every call fails with its
// failure result (false, 0, 16 or an invalid text) when the array is invalid (an empty
// address was given), the rack index or address is bad, or the slot holds no module. Not
// locked: one instance calls its array from its own thread.
class JORV3MOXA_EXPORT MoxaE4200Array
{
public:
    // A valid array of no racks.
    MoxaE4200Array() = default;
    // Builds and connects every rack, also when one address is empty.
    // logPrefix: what every line of its racks and modules begins with (the owner's prefix).
    MoxaE4200Array(const QStringList &ips, unsigned int timeout, unsigned short port, bool overlayPending,
                   const QString &logPrefix = QString());
    virtual ~MoxaE4200Array();
    MoxaE4200Array(const MoxaE4200Array &) = delete;
    MoxaE4200Array &operator=(const MoxaE4200Array &) = delete;

    bool isValid() const { return m_valid; }
    int nbrRacks() const { return m_racks.size(); }

    // A rack down when the array was made is built at its first successful connect.
    bool connect(int rack);
    bool disconnect(int rack);
    bool reset(int rack);
    bool restart(int rack);
    bool clearStatus(int rack);
    bool clearSafeStatus(int rack);
    bool checkConnection(int rack, unsigned long timeout, unsigned char &state);
    bool readStatus(int rack, unsigned short &word1, unsigned short &word2);
    bool linkOK(int rack) const;
    MoxaStatus::MoxaStatusEnum status(int rack) const;
    QString connectionInfo(int rack) const;
    QString firmwareInfo(int rack) const;
    int nbrSlots(int rack) const;
    bool inUse(int rack) const;
    bool setInUse(int rack, bool inUse);
    // Only while the rack's link status is 0.
    bool poll(int rack);
    bool flush(int rack);
    bool poll(int rack, int slot);
    bool flush(int rack, int slot);

    bool isCPU(int rack, int slot) const;
    bool isDI(int rack, int slot) const;
    bool isDO(int rack, int slot) const;
    bool isAI(int rack, int slot) const;
    bool isAO(int rack, int slot) const;
    bool isAS(int rack, int slot) const;
    int nbrChannels(int rack, int slot) const;
    unsigned short type(int rack, int slot) const;
    QString description(int rack, int slot) const;
    QString shortName(int rack, int slot) const;
    bool inUse(int rack, int slot) const;
    bool setInUse(int rack, int slot, int first, int count, bool inUse);
    bool setInUse(int rack, int slot, unsigned long mask, bool inUse);
    bool readDIO(int rack, int slot, unsigned long &bits, int &count, int first);
    bool dataDIO(int rack, int slot, unsigned long &bits, int &count, int first);
    bool writeDO(int rack, int slot, unsigned long bits, int first, int count);
    bool cacheDO(int rack, int slot, unsigned long bits, int first, int count);
    bool readAIO(int rack, int slot, double *values, int &count, int first);
    bool dataAIO(int rack, int slot, double *values, int &count, int first);
    bool writeAO(int rack, int slot, const double *values, int first, int count);
    bool cacheAO(int rack, int slot, const double *values, int first, int count);
    bool isOpen(int rack, int slot, int channel) const;

    bool readDIO(const MoxaAddress &address, unsigned long &bits, int count);
    bool dataDIO(const MoxaAddress &address, unsigned long &bits, int count);
    bool writeDO(const MoxaAddress &address, unsigned long bits, int count);
    bool cacheDO(const MoxaAddress &address, unsigned long bits, int count);
    bool readAIO(const MoxaAddress &address, double *values, int count);
    bool dataAIO(const MoxaAddress &address, double *values, int count);
    bool writeAO(const MoxaAddress &address, const double *values, int count);
    bool cacheAO(const MoxaAddress &address, const double *values, int count);
    bool setInUse(const MoxaAddress &address, int count, bool inUse);
    bool isOpen(const MoxaAddress &address) const;
    MoxaStatus::MoxaStatusEnum status(const MoxaAddress &address) const;

    // Every rack; false when any rack is down, failed or served no I/O (a failure of a rack
    // whose link is up is logged). True with no racks.
    bool poll();
    bool flush();
    bool inUse() const;
    bool setInUse(bool inUse);

private:
    MoxaE4200Rack *rackAt(int rack) const;
    MoxaE4200Rack *rackOf(const MoxaAddress &address) const;
    bool visit(bool poll);

    bool m_valid = true;
    QVector<MoxaE4200Rack *> m_racks;  // owned; null for an empty address
};

} // namespace moxa

#endif // JORV_MOXAARRAY_H
