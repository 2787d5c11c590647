#ifndef JORV_GLOBAL_ADSTYPETEXT_H
#define JORV_GLOBAL_ADSTYPETEXT_H

#include <QtCore/QString>

namespace jvl {

// What a PLC type text ("ARRAY [0..9] OF INT", "STRING(80)", "REAL") gives a typed test tag:
// the type code (1 SINT .. 9 BOOL, 10 STRING, 0 unknown), the value type (a QVariant type
// number, 0 when unknown), the size of one element in bytes and the number of values (the
// byte size over the element size for an ARRAY, else 1).
struct AdsTypeText
{
    int code = 0;
    int valueType = 0;
    unsigned elementSize = 1;
    int values = 1;

    static AdsTypeText Parse(const QString &typeText, int byteSize);
};

} // namespace jvl

#endif // JORV_GLOBAL_ADSTYPETEXT_H
