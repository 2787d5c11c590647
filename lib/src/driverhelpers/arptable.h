#ifndef JORV_ARPTABLE_H
#define JORV_ARPTABLE_H

// Lines of the operating system's ARP table listing ("arp -a"), in the Windows form
// ("  192.168.0.1   00-11-22-33-44-55   dynamic") or the parenthesised Unix form
// ("? (192.168.0.1) at 00:11:22:33:44:55 [ether] on eth0"). Header lines ("Interface: ...",
// the column titles) hold no pair and come back empty. Stateless and reentrant.

#include <jorvlib/jorv3lib_global.h>

#include <QtCore/QString>

namespace jvl {

// The IPv4 address and the MAC address of one line, the MAC lower-case with dashes
// ("00-0a-1b-2c-3d-4e"); both empty unless the line holds both.
struct ArpPair
{
    QString ip;
    QString mac;
};
JORV3LIB_EXPORT ArpPair ParseArpLine(const QString &line);

// "00-0a-1b-2c-3d-4e" of one lower-case word with ".", ":" or "-" between its six groups
// (a leading zero may be missing); empty when the word is no MAC address.
JORV3LIB_EXPORT QString ArpMacOfWord(QString word);

} // namespace jvl

#endif // JORV_ARPTABLE_H
