#ifndef JORV_MOXAADDRESS_H
#define JORV_MOXAADDRESS_H

#include <jorvmoxa/jorv3moxa_global.h>

#include <QtCore/QString>

namespace moxa {

// One channel of a rack array: rack index (from 0), slot (1 is the first I/O module) and
// channel (from 0). Written "rack:slot:channel" with the rack counted from 1; a text that is
// not three decimal numbers gives the invalid address -1:-1:-1. Valid when all three are 0 or
// more.
class JORV3MOXA_EXPORT MoxaAddress
{
public:
    MoxaAddress() = default;
    MoxaAddress(int rack, int slot, int channel) : m_rack(rack), m_slot(slot), m_channel(channel) {}
    explicit MoxaAddress(const QString &text);

    bool isValid() const { return m_rack >= 0 && m_slot >= 0 && m_channel >= 0; }
    QString toString() const;
    void toTriple(int &rack, int &slot, int &channel) const;
    bool sameModule(const MoxaAddress &other) const { return m_rack == other.m_rack && m_slot == other.m_slot; }

    int rack() const { return m_rack; }
    int slot() const { return m_slot; }
    int channel() const { return m_channel; }
    void setRack(int rack) { m_rack = rack; }
    void setSlot(int slot) { m_slot = slot; }
    void setChannel(int channel) { m_channel = channel; }

    bool operator==(const MoxaAddress &o) const
    {
        return m_rack == o.m_rack && m_slot == o.m_slot && m_channel == o.m_channel;
    }
    bool operator<(const MoxaAddress &o) const
    {
        if (m_rack != o.m_rack)
            return m_rack < o.m_rack;
        if (m_slot != o.m_slot)
            return m_slot < o.m_slot;
        return m_channel < o.m_channel;
    }

private:
    int m_rack = -1;
    int m_slot = -1;
    int m_channel = -1;
};

} // namespace moxa

#endif // JORV_MOXAADDRESS_H
