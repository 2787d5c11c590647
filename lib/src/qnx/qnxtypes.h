#ifndef JORV_QNXTYPES_H
#define JORV_QNXTYPES_H

#include <jorvlib/jorv3lib_global.h>

#include <QtCore/QMetaType>
#include <QtCore/QtGlobal>

namespace jvl {
namespace QXX {

// Value type code of a router article; 8 means "not known yet".
typedef unsigned char ArticleType;

// Value type codes of the router and their element widths on the wire.
enum ValueTypeCode : quint8 {
    CodeUInt8 = 0,
    CodeUInt16 = 1,
    CodeUInt32 = 2,
    CodeFloat = 3,
    CodeDouble = 4,
    CodeBytes = 5,   // byte strings of the element size the message gives
    CodeWriteByValue = 12   // write kind only: the code follows the first value's type
};
constexpr ArticleType UnknownArticleType = 8;

#pragma pack(push, 1)
// Header of a name the router offers, as it lies on the wire (little-endian numbers).
// The bridge reads only the type code and the element count; the rest travels with
// sigNameFound unchanged.
struct PblHdr
{
    quint8 type;
    qint32 first;
    char text[257];   // null-terminated, at most 256 characters
    qint32 second;
    qint32 third;
    qint32 count;     // elements of the article
    quint8 last;
};

// The router's identification of the publisher behind a subscription: opaque, stored
// when the router sends it and sent back unchanged with every write.
struct PblId
{
    char bytes[163];
};
#pragma pack(pop)

static_assert(sizeof(PblHdr) == 275, "PblHdr is 275 bytes on the wire");
static_assert(sizeof(PblId) == 163, "PblId is 163 bytes on the wire");

// Registers PblHdr, PblId, "ArticleType" and "long" for queued signals. Cheap to call again.
JORV3LIB_EXPORT void RegisterQnxMetaTypes();

// The QVariant type a name of this header code becomes in the cloud: int for the integer
// codes, float, double, 1024 for byte strings, 0 (invalid) for any other code.
JORV3LIB_EXPORT int CloudTypeOfCode(quint8 code);

} // namespace QXX
} // namespace jvl

Q_DECLARE_METATYPE(jvl::QXX::PblHdr)
Q_DECLARE_METATYPE(jvl::QXX::PblId)

#endif // JORV_QNXTYPES_H
