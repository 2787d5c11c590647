#ifndef JORV_HELDWORDS_H
#define JORV_HELDWORDS_H

// The zones whose word a driver computes (a scaled set-point, a converter or analog output)
// and sends held at its field's end when the settings put it beyond: each is named once as
// it comes, and again only after a word of the zone went out within the field. A driver that
// does not send such a word at all names its unsent words the same way.

#include <jorvlib/elementconversions.h>

#include <QtCore/QSet>
#include <QtCore/QtGlobal>

#include <cmath>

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

// What a non-finite word gives: 0, or (for an infinity) the field's nearer end.
enum class NonFinite { Zero, InfinityAtEnd };

// A word the driver computed and rounded as it rounds it, held within the field's range: the
// nearer end when it lies beyond. *held (when given) says whether it was held; a word that is
// not finite counts as held.
inline qint64 HeldWithin(double rounded, const elements::WireField &field, bool *held,
                         NonFinite nonFinite = NonFinite::Zero)
{
    const bool zero = std::isnan(rounded) || (std::isinf(rounded) && nonFinite == NonFinite::Zero);
    const double within = zero ? 0.0 : qBound(double(field.lowest), rounded, double(field.highest));
    if (held)
        *held = within != rounded;
    return qint64(within);
}

} // namespace jvl

#endif // JORV_HELDWORDS_H
