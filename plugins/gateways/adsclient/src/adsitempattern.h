#ifndef JORV_ADSCLIENT_ADSITEMPATTERN_H
#define JORV_ADSCLIENT_ADSITEMPATTERN_H

#include <QtCore/QRegExp>
#include <QtCore/QString>

namespace jvl {

// Access rights of an item pattern; -1 for a suffix none of these names.
enum AdsAccess { AdsNoAccess = 0, AdsReadOnly = 1, AdsWriteOnly = 2, AdsReadWrite = 3 };

// "<pattern>[:NO|RO|WO|RW]": the suffix (exactly one of the four) sets the access right and
// is cut off; another suffix stays part of the pattern and gives the right -1; without a
// suffix the right is read and write. The pattern matches whole symbol names, case
// sensitively, with wildcards or as a fixed text.
struct AdsItemPattern
{
    QString text;
    QRegExp pattern;
    int access = AdsReadWrite;

    static AdsItemPattern Parse(const QString &item, bool wildcards);
    bool matches(const QString &name) const { return pattern.exactMatch(name); }
};

} // namespace jvl

#endif // JORV_ADSCLIENT_ADSITEMPATTERN_H
