/*
 * Converts a channel address between its written form, with racks counted from 1, and the stored
 * triple, with racks counted from 0.
 */
#include "moxaaddress.h"

#include <QtCore/QStringList>

namespace moxa {

MoxaAddress::MoxaAddress(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return;
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).toInt(&ok, 10);
        if (!ok)
            return;
    }
    // "2:1:0" is stored as rack 1; zero and negative racks stay unshifted.
    m_rack = numbers[0] > 0 ? numbers[0] - 1 : numbers[0];
    m_slot = numbers[1];
    m_channel = numbers[2];
}

QString MoxaAddress::toString() const
{
    return QStringLiteral("%1:%2:%3").arg(m_rack >= 0 ? m_rack + 1 : m_rack).arg(m_slot).arg(m_channel);
}

void MoxaAddress::toTriple(int &rack, int &slot, int &channel) const
{
    rack = m_rack;
    slot = m_slot;
    channel = m_channel;
}

} // namespace moxa
