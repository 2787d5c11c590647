/*
 * Registers the wire types of the router link with Qt's meta-type system and turns a header's type
 * code into the cloud's type number.
 */
#include <jorvlib/qnxtypes.h>

#include <QtCore/QVariant>

namespace jvl {
namespace QXX {

void RegisterQnxMetaTypes()
{
    qRegisterMetaType<PblHdr>("PblHdr");
    qRegisterMetaType<PblId>("PblId");
    qRegisterMetaType<ArticleType>("ArticleType");
    qRegisterMetaType<long>("long");
}

int CloudTypeOfCode(quint8 code)
{
    switch (code) {
    case CodeUInt8:
    case CodeUInt16:
    case CodeUInt32:
        return QVariant::Int;
    case CodeFloat:
        return QMetaType::Float;
    case CodeDouble:
        return QVariant::Double;
    case CodeBytes:
        return QVariant::UserType;
    // The unknown code 8 and the write kind 12 both end here.
    default:
        return QVariant::Invalid;
    }
}

} // namespace QXX
} // namespace jvl
