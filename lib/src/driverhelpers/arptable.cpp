#include "arptable.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

namespace jvl {

namespace {

bool IsIpv4(const QString &word)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch m = form.match(word);
    if (!m.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i) {
        if (m.captured(i).toInt() > 255)
            return false;
    }
    return true;
}

} // namespace

QString ArpMacOfWord(QString word)
{
    static const QRegularExpression form(QStringLiteral("^([0-9a-f]{2}[.:-]){5}([0-9a-f]{2})$"));
    if (word.size() == 16)
        word.prepend(QLatin1Char('0'));
    if (!form.match(word).hasMatch())
        return QString();
    return word.replace(QLatin1Char('.'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
}

ArpPair ParseArpLine(const QString &line)
{
    ArpPair pair;
    const QString simple = line.simplified().toLower();
    if (simple.isEmpty())
        return pair;
    static const QRegularExpression brackets(QStringLiteral("[()\\[\\]]"));
    for (QString word : simple.split(QLatin1Char(' '))) {
        word.remove(brackets);
        if (IsIpv4(word)) {
            pair.ip = word;
        } else {
            const QString mac = ArpMacOfWord(word);
            if (!mac.isEmpty())
                pair.mac = mac;
        }
    }
    if (pair.ip.isEmpty() || pair.mac.isEmpty())
        return ArpPair();
    return pair;
}

} // namespace jvl
