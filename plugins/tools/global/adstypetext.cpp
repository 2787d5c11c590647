/*
 * Turns a PLC type text and a byte size into a type code, a value type, an element size and a
 * count, with the last word choosing the type and the first marking an array.
 */
#include "adstypetext.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace jvl {

namespace {

struct Known
{
    const char *word;
    int code;
    QVariant::Type type;
    unsigned size;
};

const Known KnownTypes[] = {
    {"SINT", 1, QVariant::Int, 1},   {"INT", 2, QVariant::Int, 2},    {"DINT", 3, QVariant::Int, 4},
    {"USINT", 4, QVariant::UInt, 1}, {"UINT", 5, QVariant::UInt, 2},  {"UDINT", 6, QVariant::UInt, 4},
    {"REAL", 7, QVariant::Double, 4}, {"LREAL", 8, QVariant::Double, 8}, {"BOOL", 9, QVariant::Bool, 1},
};

} // namespace

AdsTypeText AdsTypeText::Parse(const QString &typeText, int byteSize)
{
    AdsTypeText result;
    const QStringList words = typeText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A text without a word is an unknown type of one value.
    if (words.isEmpty())
        return result;
    const QString &last = words.last();
    for (const Known &known : KnownTypes) {
        if (last == QLatin1String(known.word)) {
            result.code = known.code;
            result.valueType = known.type;
            result.elementSize = known.size;
            break;
        }
    }
    if (result.code == 0 && last.startsWith(QLatin1String("STRING"))) {
        result.code = 10;
        result.valueType = QVariant::String;
        // STRING(80) gives 80 + 1 = 81 bytes. A bare STRING captures nothing, so toUInt fails and
        // the size stays 1.
        static const QRegularExpression length(QStringLiteral("^[^(]*\\((\\d+)\\)"));
        bool ok = false;
        const unsigned characters = length.match(last).captured(1).toUInt(&ok);
        if (ok)
            result.elementSize = characters + 1;
    }
    // The bounds in the brackets are not read: 324 bytes of STRING(80) give 324 / 81 = 4 values.
    // The zero check guards the division, since a length of 4294967295 plus one wraps to 0.
    if (words.size() >= 2 && words.first() == QLatin1String("ARRAY") && result.elementSize != 0 && byteSize >= 0)
        result.values = int(unsigned(byteSize) / result.elementSize);
    return result;
}

} // namespace jvl
