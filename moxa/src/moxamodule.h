#ifndef JORV_MOXAMODULE_H
#define JORV_MOXAMODULE_H

#include <jorvmoxa/moxaaddress.h>
#include <jorvmoxa/moxastatus.h>

namespace moxa {

class MoxaEthernet;

// The state every module keeps: type word, channel count (the address's channel part), the
// rack's connection (not owned), the last read or write result, the channels in use and the
// read and write caches with the range that waits to be written. Every store or read of a
// cache returns false and changes nothing when first + count lies beyond the module.
class JORV3MOXA_EXPORT MoxaModule : public MoxaAddress
{
public:
    static constexpr int kMaxChannels = 32;

    MoxaModule(int rack, int slot, MoxaEthernet *connection, unsigned short type);

    // Bits 8-11 of the type word, 6 meaning 16 and 3 meaning 32.
    static int channelCount(unsigned short type);
    static bool isCPUType(unsigned short type);
    static bool isDIType(unsigned short type) { return (type >> 12) == 1; }
    static bool isDOType(unsigned short type) { return (type >> 12) == 2; }
    static bool isAIType(unsigned short type) { return (type >> 12) == 3; }
    static bool isAOType(unsigned short type) { return (type >> 12) == 4 && !isCPUType(type); }
    static bool isASType(unsigned short type) { return (type >> 12) == 6; }
    static bool isRTDType(unsigned short type) { return (type & 0xF0FF) == 0x6000; }
    static bool isTCType(unsigned short type) { return type == 0x6001; }

    int channelCount() const { return channel(); }
    unsigned short moduleType() const { return m_type; }
    void setType(unsigned short type) { m_type = type; }
    MoxaStatus::MoxaStatusEnum moduleStatus() const { return m_status; }
    void setStatus(MoxaStatus::MoxaStatusEnum status) { m_status = status; }
    MoxaEthernet *connection() const { return m_connection; }

    // count one-bits shifted up by first; count 0 means the channel count.
    unsigned long bitMask(int count, int first) const;

    // Digital caches: bits 0..count-1 at channel first (count 0: the channel count).
    bool setReadCache(const unsigned long &bits, const int &count, const int &first);
    bool readCache(unsigned long &bits, const int &count, const int &first) const;
    bool setReadCache(const double *values, const int &count, const int &first);
    bool readCache(double *values, const int &count, const int &first) const;
    // Stores into the write cache; unless keepPending, widens the pending range by it.
    bool setWriteCache(const unsigned long &bits, const int &first, const int &count, bool keepPending);
    bool setWriteCache(const double *values, const int &first, const int &count, bool keepPending);
    // Stores what was written and narrows the pending range by it.
    bool updateWriteCache(const unsigned long &bits, const int &first, const int &count);
    bool updateWriteCache(const double *values, const int &first, const int &count);
    // The pending range and its cached bits or values; false when nothing is pending.
    bool writeCache(unsigned long &bits, int &first, int &count) const;
    bool writeCache(double *values, int &first, int &count) const;
    bool pending() const { return m_lastPending >= m_firstPending; }

    // Marks channels in use (or clears them); refuses channels beyond the module. The
    // channels polled run from the lowest to the highest one in use, across gaps.
    bool markInUse(unsigned long mask, bool inUse);
    bool markInUse(int first, int count, bool inUse);
    // The run to poll; false when no channel is in use.
    bool inUseRun(int &count, int &first) const;
    bool anyInUse() const { return m_inUseMask != 0; }

    // Whether the cached analog reading of the channel marks an open input (integer part
    // with the 16-bit pattern 0x8000); true outside the module.
    bool cachedOpen(int channel) const;

protected:
    // Copies the pending range of the write cache over the read cache.
    void overlayPendingOnRead();

private:
    bool inside(int first, int count) const { return first >= 0 && count >= 0 && first + count <= channelCount(); }
    void narrowPending(int first, int count);

    MoxaEthernet *m_connection = nullptr;
    unsigned short m_type = 0;
    MoxaStatus::MoxaStatusEnum m_status = MoxaStatus::NoErrorStatus;
    unsigned long m_inUseMask = 0;
    int m_firstInUse = kMaxChannels;
    int m_lastInUse = -1;
    int m_firstPending = kMaxChannels;
    int m_lastPending = -1;
    unsigned long m_writeBits = 0;
    unsigned long m_readBits = 0;
    double m_writeValues[kMaxChannels] = {};
    double m_readValues[kMaxChannels] = {};
};

} // namespace moxa

#endif // JORV_MOXAMODULE_H
