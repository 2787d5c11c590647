// The address table: one rack:slot:channel text per element of .Actuator.Addresses, checked
// against the modules found. An element that does not fit is refused alone; only a table
// without any valid element (as a fresh one) is filled from the modules found.
#include "e4200instance.h"

#include <jorvlib/bridgepublication.h>

namespace jvl {

// Runs once from Start and again from AdoptRacksBuiltLate. The first call creates the tag; later
// calls only read its present values, so addresses edited since then are checked too.
void E4200Instance::SetUpAddresses()
{
    JorvVArray table;
    if (!m_addressTag)
        m_addressTag = CreateE4200Tag(AddressesSpec(), table);
    else
        m_addressTag->RequestData(table, 0, 0);
    if (!m_addressTag)
        return;

    bool anyValid = false;
    for (const QVariant &text : qAsConst(table))
        anyValid = anyValid || moxa::MoxaAddress(text.toString()).isValid();
    // The filled table is published only when FillAddresses changed something.
    if (!anyValid && m_racks->isValid()) {
        JorvVArray filled = table;
        FillAddresses(filled);
        if (filled != table) {
            Publish(m_addressTag, filled);
            table = filled;
        }
    }

    // Every element starts with a default address. One that is refused or still waiting keeps it,
    // which is how Served tells that it has no output.
    m_addresses.fill(moxa::MoxaAddress(), table.size());
    QMap<moxa::MoxaAddress, int> seen;
    for (int i = 0; i < table.size(); ++i) {
        const QString text = table.at(i).toString();
        const moxa::MoxaAddress a(text);
        const int zone = ZoneOfElement(i) + 1;
        // A rack without slots has not been built yet, so its addresses can't be judged. They stay
        // in the tag and are checked again once the rack shows its slots.
        if (a.isValid() && a.rack() < m_nbrRacks && m_racks->nbrSlots(a.rack()) == 0) {
            Log(1, QStringLiteral("*** address triple <%1> for zone #%2 waits for rack #%3 ***")
                       .arg(text)
                       .arg(zone)
                       .arg(a.rack() + 1));
            continue;
        }
        // The order matters: the rack is checked before its slots are asked for, and the slot
        // before its channels. Slot 0 is never accepted, so a rack with two slots takes addresses
        // in slot 1 only.
        const bool fits = a.isValid() && a.rack() < m_nbrRacks && a.slot() >= 1
                          && a.slot() < m_racks->nbrSlots(a.rack())
                          && a.channel() < m_racks->nbrChannels(a.rack(), a.slot()) && AddressFits(i, a);
        if (!fits) {
            Log(1, QStringLiteral("*** invalid address triple <%1> for zone #%2 ***").arg(text).arg(zone));
            continue;
        }
        m_racks->setInUse(a, 1, true);
        m_addresses[i] = a;
        // A repeated triple is stored like the first one; the map only decides which line is
        // logged.
        if (seen.contains(a)) {
            Log(1, QStringLiteral("*** address triple <%1> for zone #%2 already in use ***").arg(a.toString()).arg(zone));
        } else {
            seen.insert(a, i);
            Log(1, ValidAddressLine(i, a));
        }
    }
    // The slot counts this table was checked against, for AdoptRacksBuiltLate to compare with.
    for (int r = 0; r < m_nbrRacks && r < m_knownSlots.size(); ++r)
        m_knownSlots[r] = m_racks->nbrSlots(r);
}

// Detects racks built since the last check by their changed slot count, then renews the info tags
// and, for zoned kinds, the whole address table.
void E4200Instance::AdoptRacksBuiltLate()
{
    bool built = false;
    for (int r = 0; r < m_nbrRacks && r < m_knownSlots.size(); ++r)
        built = built || m_racks->nbrSlots(r) != m_knownSlots.at(r);
    if (!built)
        return;
    RefreshInfoTags();
    if (m_kind.zoned)
        SetUpAddresses();
}

} // namespace jvl
