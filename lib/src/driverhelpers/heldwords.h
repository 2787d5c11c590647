#ifndef JORV_HELDWORDS_H
#define JORV_HELDWORDS_H

// The zones whose word a driver computes (a scaled set-point, a converter or analog output)
// and sends held at its field's end when the settings put it beyond: each is named once as
// it comes, and again only after a word of the zone went out within the field. A driver that
// does not send such a word at all names its unsent words the same way.

#include <QtCore/QSet>

namespace jvl {

class HeldWords
{
public:
    // Whether the zone's word, just sent held (or not), is to be named now: true when it is
    // held and its last word was not.
    bool NewlyHeld(int zone, bool held)
    {
        if (!held) {
            m_zones.remove(zone);
            return false;
        }
        if (m_zones.contains(zone))
            return false;
        m_zones.insert(zone);
        return true;
    }

private:
    QSet<int> m_zones;
};

} // namespace jvl

#endif // JORV_HELDWORDS_H
