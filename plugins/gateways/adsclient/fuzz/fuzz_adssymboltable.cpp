// Feeds arbitrary bytes as an uploaded symbol table (the first byte is the symbol count) and
// decodes the rest as a value of every type an entry names. No entry may claim texts beyond
// the data, and no value more elements than its bytes hold.
#include "adssymboltable.h"
#include "adsvaluetype.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray table(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    const QList<jvl::AdsSymbolEntry> entries = jvl::ParseSymbolTable(table, data[0]);
    for (const jvl::AdsSymbolEntry &e : entries) {
        if (e.name.size() + e.type.size() + e.comment.size() > table.size())
            __builtin_trap();
        const jvl::AdsValueType type = jvl::AdsValueType::FromName(e.type);
        const JorvVArray values = type.Decode(table, e.size);
        if (type.elementSize > 0 && values.size() > table.size() / type.elementSize)
            __builtin_trap();
    }
    return 0;
}
