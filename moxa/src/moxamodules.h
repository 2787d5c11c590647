#ifndef JORV_MOXAMODULES_H
#define JORV_MOXAMODULES_H

// The module kinds of an E4200 rack. A rack builds one per slot from the type word MXIO
// reports; every MXIO call of a module goes through the rack's connection, under its lock.
// The I/O kinds read their channels once when built (outputs read back into the write cache
// too, so nothing is pending at first).

#include <jorvmoxa/moxaabstract.h>
#include <jorvmoxa/moxamodule.h>

#include <stdint.h>

namespace moxa {

// The rack's CPU in slot 0: firmware revision, build date and slot count, read when built.
class JORV3MOXA_EXPORT MoxaE4200CPU : public MoxaAbstract, public MoxaModule
{
public:
    MoxaE4200CPU(MoxaEthernet *connection, unsigned short type, int rack);

    unsigned short type() const override { return moduleType(); }
    int nbrChannels() const override { return 1; }
    QString description() const override;
    QString shortName() const override { return QStringLiteral("CPU"); }
    bool isCPU() const override { return true; }

    // The slots, slot 0 included; 0 when the count could not be read.
    int nbrSlots() const { return m_slots; }
    QString firmwareInfo() const;
    bool readModuleType(int slot, unsigned short &type);

private:
    int m_slots = 0;
    uint8_t m_revision[4] = {};
    uint16_t m_date[2] = {};
};

// Passive and unknown modules: a description, nothing to read or write.
class JORV3MOXA_EXPORT MoxaUnknown : public MoxaAbstract, public MoxaModule
{
public:
    MoxaUnknown(unsigned char slot, MoxaEthernet *connection, unsigned short type, int rack);

    unsigned short type() const override { return moduleType(); }
    int nbrChannels() const override { return channelCount(); }
    QString description() const override;
    QString shortName() const override;
};

// What the I/O kinds share: channels in use, the poll of the channels in use, the status
// of a channel.
class JORV3MOXA_EXPORT MoxaIOModule : public MoxaAbstract, public MoxaModule
{
public:
    unsigned short type() const override { return moduleType(); }
    int nbrChannels() const override { return channelCount(); }
    bool inUse() const override { return anyInUse(); }
    bool setInUse(int first, int count, bool inUse) override { return markInUse(first, count, inUse); }
    bool setInUse(unsigned long mask, bool inUse) override { return markInUse(mask, inUse); }
    QString description() const override;
    QString shortName() const override;
    bool poll() override;
    MoxaStatus::MoxaStatusEnum status(int channel) const override;

protected:
    // kind: "DI", "DO", "AI", "AO" or "AS"; readName: its MXIO read; overlayPending: a read
    // shows the pending writes over what it read.
    MoxaIOModule(const char *kind, const char *readName, bool overlayPending, unsigned char slot,
                 MoxaEthernet *connection, unsigned short type, int rack);
    // Reads count channels from first with the module's own read.
    virtual bool readRun(int count, int first) = 0;
    // The connection's lock taken, the handle held (else status 4): the MXIO call's result
    // sets the module status and is checked under the function's name.
    template <typename Call>
    bool call(const char *function, Call mxioCall);
    // The write's line ("digital" or "analog"), its range checked, then call.
    template <typename Call>
    bool write(const char *what, const char *function, int first, int count, Call mxioCall);
    // A read's range: count 0 with first 0 is the whole module.
    bool readRange(int &count, int first);
    // The read cache's bits or values, while the handle is held.
    template <typename Out>
    bool fromReadCache(Out &&out, int &count, int first);

    const char *m_readName;
    bool m_overlayPending;

private:
    const char *m_kind;
};

class JORV3MOXA_EXPORT MoxaDigitalModule : public MoxaIOModule
{
public:
    using Read = int (*)(int, uint8_t, uint8_t, uint8_t, uint32_t *);
    bool readDIO(unsigned long &bits, int &count, int first) override;
    bool dataDIO(unsigned long &bits, int &count, int first) override;

protected:
    MoxaDigitalModule(const char *kind, const char *readName, Read read, bool overlayPending,
                      unsigned char slot, MoxaEthernet *connection, unsigned short type, int rack);
    bool readRun(int count, int first) override;

private:
    Read m_read;
};

class JORV3MOXA_EXPORT MoxaAnalogModule : public MoxaIOModule
{
public:
    using Read = int (*)(int, uint8_t, uint8_t, uint8_t, double *);
    bool isOpen(int channel) const override { return cachedOpen(channel); }
    bool readAIO(double *values, int &count, int first) override;
    bool dataAIO(double *values, int &count, int first) override;

protected:
    // read null: no MXIO call, the caller's values count as read.
    MoxaAnalogModule(const char *kind, const char *readName, Read read, bool overlayPending,
                     unsigned char slot, MoxaEthernet *connection, unsigned short type, int rack);
    bool readRun(int count, int first) override;

private:
    Read m_read;
};

class JORV3MOXA_EXPORT MoxaM1xxxDI : public MoxaDigitalModule
{
public:
    MoxaM1xxxDI(unsigned char slot, MoxaEthernet *connection, unsigned short type, int rack);
    bool isDI() const override { return true; }
};

class JORV3MOXA_EXPORT MoxaM2xxxDO : public MoxaDigitalModule
{
public:
    MoxaM2xxxDO(unsigned char slot, MoxaEthernet *connection, unsigned short type, int rack, bool overlayPending);
    bool isDO() const override { return true; }
    bool writeDO(const unsigned long &bits, const int &first, int count) override;
    bool cacheDO(const unsigned long &bits, const int &first, int count) override;
    bool flush() override;
};

class JORV3MOXA_EXPORT MoxaM3xxxAI : public MoxaAnalogModule
{
public:
    MoxaM3xxxAI(unsigned char slot, MoxaEthernet *connection, unsigned short type, int rack);
    bool isAI() const override { return true; }
};

class JORV3MOXA_EXPORT MoxaM4xxxAO : public MoxaAnalogModule
{
public:
    MoxaM4xxxAO(unsigned char slot, MoxaEthernet *connection, unsigned short type, int rack, bool overlayPending);
    bool isAO() const override { return true; }
    bool isOpen(int) const override { return false; }
    bool writeAO(const double *values, int first, int count) override;
    bool cacheAO(const double *values, int first, int count) override;
    bool flush() override;
};

class JORV3MOXA_EXPORT MoxaM6xxxAS : public MoxaAnalogModule
{
public:
    MoxaM6xxxAS(unsigned char slot, MoxaEthernet *connection, unsigned short type, int rack);
    bool isAS() const override { return true; }
};

// The text of a type word in a kind's table ("CPU", "??", "DI", "DO", "AI", "AO", "AS"), or
// that kind's "unknown" text.
QString ModuleDescription(const char *kind, unsigned short type);
// The range an analog output module of that type drives (mA or V, as its description says);
// false for a type it does not know.
JORV3MOXA_EXPORT bool AnalogOutputRange(unsigned short type, double *low, double *high);
// "Initializing slot #%1: module type: %2 ==> %3"
// with the connection's prefix.
void LogModuleInit(const MoxaEthernet *connection, int slot, unsigned short type, const QString &description);

} // namespace moxa

#endif // JORV_MOXAMODULES_H
