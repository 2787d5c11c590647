/*
 * Holds the channel state of one module: the values last read, the values to be written and the
 * channels in use. setWriteCache stores outputs and widens one pending run, writeCache hands that
 * run out without clearing it, and updateWriteCache stores values and narrows it. Digital bits and
 * analog values have separate caches but share the pending run. No lock is taken here.
 */
#include "moxamodule.h"

#include "moxalogging.h"

#include <algorithm>

namespace moxa {

MoxaModule::MoxaModule(int rack, int slot, MoxaEthernet *connection, unsigned short type)
    : MoxaAddress(rack, slot, channelCount(type)), m_connection(connection), m_type(type)
{
}

// Takes the count from the second hex digit of the type word, where 6 means 16 and 3 means 32:
// 0x2800 gives 8, 0x1600 gives 16.
int MoxaModule::channelCount(unsigned short type)
{
    const int n = (type >> 8) & 0x0F;
    return n == 6 ? 16 : n == 3 ? 32 : n;
}

bool MoxaModule::isCPUType(unsigned short type)
{
    return type == 0x4200 || type == 0x4010 || type == 0x4020 || type == 0x4021;
}

// A count of 0 means all channels. Count 4 from first 2 gives ones 0xF, shifted to 0x3C; a bad
// range gives an empty mask.
unsigned long MoxaModule::bitMask(int count, int first) const
{
    if (count == 0)
        count = channelCount();
    if (count <= 0 || first < 0 || first >= kMaxChannels)
        return 0;
    // Shifting a 32-bit unsigned long by its full width is undefined, so a full count takes the
    // constant.
    const unsigned long ones = count >= kMaxChannels ? 0xFFFFFFFFul : ((1ul << count) - 1ul);
    return (ones << first) & 0xFFFFFFFFul;
}

bool MoxaModule::setReadCache(const unsigned long &bits, const int &count, const int &first)
{
    const int n = count == 0 ? channelCount() : count;
    if (!inside(first, n))
        return false;
    const unsigned long mask = bitMask(n, first);
    // Bit 0 of bits belongs to channel first. With first 4, count 2 and bits 1, the mask is 0x30:
    // channel 4 is set, channel 5 cleared, the rest kept.
    m_readBits = (m_readBits & ~mask) | ((bits << first) & mask);
    return true;
}

bool MoxaModule::readCache(unsigned long &bits, const int &count, const int &first) const
{
    const int n = count == 0 ? channelCount() : count;
    if (!inside(first, n))
        return false;
    bits = (m_readBits & bitMask(n, first)) >> first;
    return true;
}

bool MoxaModule::setReadCache(const double *values, const int &count, const int &first)
{
    // Here a count of 0 does not stand for all channels, unlike in the bit version.
    if (!values || !inside(first, count))
        return false;
    std::copy(values, values + count, m_readValues + first);
    return true;
}

bool MoxaModule::readCache(double *values, const int &count, const int &first) const
{
    if (!values || !inside(first, count))
        return false;
    std::copy(m_readValues + first, m_readValues + first + count, values);
    return true;
}

bool MoxaModule::setWriteCache(const unsigned long &bits, const int &first, const int &count, bool keepPending)
{
    const int n = count == 0 ? channelCount() : count;
    if (!inside(first, n) || n < 1)
        return false;
    const unsigned long mask = bitMask(n, first);
    m_writeBits = (m_writeBits & ~mask) | ((bits << first) & mask);
    // The pending channels form a single run without gaps. Caching channel 1 and then channel 5
    // makes 1 to 5 pending, so 2 to 4 go out with their cached values.
    if (!keepPending) {
        m_firstPending = std::min(m_firstPending, first);
        m_lastPending = std::max(m_lastPending, first + n - 1);
    }
    return true;
}

bool MoxaModule::setWriteCache(const double *values, const int &first, const int &count, bool keepPending)
{
    if (!values || !inside(first, count) || count < 1)
        return false;
    std::copy(values, values + count, m_writeValues + first);
    if (!keepPending) {
        m_firstPending = std::min(m_firstPending, first);
        m_lastPending = std::max(m_lastPending, first + count - 1);
    }
    return true;
}

// A write strictly inside the run changes nothing, because one run cannot have a hole: with 0 to 7
// pending, writing 3 to 4 leaves 0 to 7.
void MoxaModule::narrowPending(int first, int count)
{
    const int last = first + count - 1;
    if (first <= m_firstPending) {
        if (last >= m_lastPending) {
            // These values mark an empty run and let the min and max in setWriteCache start
            // afresh.
            m_firstPending = kMaxChannels;
            m_lastPending = -1;
        } else {
            m_firstPending = std::max(m_firstPending, last);
        }
    } else if (last >= m_lastPending) {
        m_lastPending = std::min(m_lastPending, first);
    }
}

bool MoxaModule::updateWriteCache(const unsigned long &bits, const int &first, const int &count)
{
    if (!setWriteCache(bits, first, count, true))
        return false;
    // The 0 must be resolved first, as narrowPending computes the last channel from the count.
    narrowPending(first, count == 0 ? channelCount() : count);
    return true;
}

bool MoxaModule::updateWriteCache(const double *values, const int &first, const int &count)
{
    if (!setWriteCache(values, first, count, true))
        return false;
    narrowPending(first, count);
    return true;
}

bool MoxaModule::writeCache(unsigned long &bits, int &first, int &count) const
{
    if (!pending())
        return false;
    first = m_firstPending;
    count = m_lastPending - m_firstPending + 1;
    bits = (m_writeBits & bitMask(count, first)) >> first;
    return true;
}

bool MoxaModule::writeCache(double *values, int &first, int &count) const
{
    if (!pending() || !values)
        return false;
    // The caller's buffer must have room for the whole run, whose length it learns only from
    // count.
    first = m_firstPending;
    count = m_lastPending - m_firstPending + 1;
    std::copy(m_writeValues + first, m_writeValues + first + count, values);
    return true;
}

// Keeps a fresh read from hiding outputs that are cached but not yet written. Both caches are
// overlaid, since the run does not tell bits from values.
void MoxaModule::overlayPendingOnRead()
{
    if (!pending())
        return;
    const unsigned long mask = bitMask(m_lastPending - m_firstPending + 1, m_firstPending);
    m_readBits = (m_readBits & ~mask) | (m_writeBits & mask);
    std::copy(m_writeValues + m_firstPending, m_writeValues + m_lastPending + 1, m_readValues + m_firstPending);
}

bool MoxaModule::markInUse(unsigned long mask, bool inUse)
{
    const int n = channelCount();
    if (n <= 0 || (mask & ~bitMask(n, 0)) != 0)
        return false;
    if (inUse)
        m_inUseMask |= mask;
    else
        m_inUseMask &= ~mask;
    // Start values of an empty span; if no bit is set they remain, and inUseRun returns false.
    m_firstInUse = n;
    m_lastInUse = -1;
    for (int c = 0; c < n; ++c) {
        if (m_inUseMask & (1ul << c)) {
            m_firstInUse = std::min(m_firstInUse, c);
            m_lastInUse = c;
        }
    }
    const QString text = QStringLiteral("Channels in use: %1, first: %2, last: %3")
                             .arg(m_inUseMask, n, 2, QLatin1Char('0'))
                             .arg(m_firstInUse)
                             .arg(m_lastInUse);
    qCDebug(lcMoxa).noquote() << (m_connection ? m_connection->logLine(text) : text);
    return true;
}

bool MoxaModule::markInUse(int first, int count, bool inUse)
{
    const int n = count == 0 ? channelCount() : count;
    if (!inside(first, n) || n < 1)
        return false;
    return markInUse(bitMask(n, first), inUse);
}

// Gives the span from the first to the last used channel, unused ones between included: channels 1
// and 5 give first 1, count 5.
bool MoxaModule::inUseRun(int &count, int &first) const
{
    if (m_lastInUse < m_firstInUse)
        return false;
    count = m_lastInUse - m_firstInUse + 1;
    first = m_firstInUse;
    return true;
}

bool MoxaModule::cachedOpen(int channel) const
{
    if (channel < 0 || channel >= channelCount())
        return true;
    const double v = m_readValues[channel];
    // Written as a negation so that NaN, which fails every comparison, is caught too; converting
    // it or a huge value to an integer would be undefined.
    if (!(v > -2147483648.0 && v < 2147483648.0))
        return false;
    // Compares the low 16 bits only, so 32768.0 and -32768.0 both count as open.
    return (static_cast<long long>(v) & 0xFFFF) == 0x8000;
}

} // namespace moxa
