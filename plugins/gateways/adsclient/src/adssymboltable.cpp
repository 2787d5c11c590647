#include "adssymboltable.h"

#include <QtCore/QtEndian>

namespace jvl {

namespace {

// Length, group, offset, size, type id, flags (4 bytes each), then the three text lengths.
const int kHeader = 30;

} // namespace

QList<AdsSymbolEntry> ParseSymbolTable(const QByteArray &table, uint32_t count, QString *problem)
{
    QList<AdsSymbolEntry> entries;
    const char *data = table.constData();
    qint64 at = 0;
    for (uint32_t i = 0; i < count && at + kHeader <= table.size(); ++i) {
        const uint32_t length = qFromLittleEndian<uint32_t>(data + at);
        if (length == 0)
            break;
        const qint64 end = at + qMin<qint64>(length, table.size() - at);
        const int nameLength = qFromLittleEndian<uint16_t>(data + at + 24);
        const int typeLength = qFromLittleEndian<uint16_t>(data + at + 26);
        const int commentLength = qFromLittleEndian<uint16_t>(data + at + 28);
        // The texts and their three terminators lie within the entry and the data.
        if (at + kHeader + nameLength + typeLength + commentLength + 3 > end) {
            if (problem)
                *problem = QStringLiteral("symbol entry %1 does not fit its length, rest of the table skipped").arg(i);
            break;
        }
        const char *text = data + at + kHeader;
        AdsSymbolEntry e;
        e.indexGroup = qFromLittleEndian<uint32_t>(data + at + 4);
        e.indexOffset = qFromLittleEndian<uint32_t>(data + at + 8);
        e.size = qFromLittleEndian<uint32_t>(data + at + 12);
        e.name = QString::fromLatin1(text, nameLength);
        e.type = QString::fromLatin1(text + nameLength + 1, typeLength);
        e.comment = QString::fromLatin1(text + nameLength + typeLength + 2, commentLength);
        entries.append(e);
        at = end;
    }
    return entries;
}

} // namespace jvl
