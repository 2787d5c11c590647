#include "adsitempattern.h"

namespace jvl {

AdsItemPattern AdsItemPattern::Parse(const QString &item, bool wildcards)
{
    AdsItemPattern p;
    p.text = item;
    const int colon = item.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        static const char *const rights[] = {"NO", "RO", "WO", "RW"};
        p.access = -1;
        for (int r = 0; r < 4; ++r) {
            if (item.mid(colon + 1) == QLatin1String(rights[r])) {
                p.access = r;
                p.text = item.left(colon);
            }
        }
    }
    p.pattern = QRegExp(p.text, Qt::CaseSensitive, wildcards ? QRegExp::Wildcard : QRegExp::FixedString);
    return p;
}

} // namespace jvl
