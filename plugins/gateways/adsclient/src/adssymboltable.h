#ifndef JORV_ADSCLIENT_ADSSYMBOLTABLE_H
#define JORV_ADSCLIENT_ADSSYMBOLTABLE_H

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

namespace jvl {

// One entry of an uploaded ADS symbol table.
struct AdsSymbolEntry
{
    QString name;
    QString type;  // PLC type name: INT, ARRAY [0..9] OF REAL, STRING(80)
    QString comment;
    uint32_t indexGroup = 0;
    uint32_t indexOffset = 0;
    uint32_t size = 0;
};

// The entries of an uploaded table, at most count of them: each starts entryLength bytes
// after the one before. The walk ends at an entry length of 0, at the end of the data, or at
// an entry whose texts do not fit its length or the data (problem then says which).
QList<AdsSymbolEntry> ParseSymbolTable(const QByteArray &table, uint32_t count, QString *problem = nullptr);

} // namespace jvl

#endif // JORV_ADSCLIENT_ADSSYMBOLTABLE_H
