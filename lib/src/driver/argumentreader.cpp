/*
 * Finds argument words by wildcard key, checks their values and collects a line for each fault.
 * Every read goes through indexOf, which marks the word it finds as understood, so complainUnread
 * belongs after the last read.
 */
#include <jorvlib/argumentreader.h>

#include <QtCore/QRegExp>

#include <algorithm>

namespace jvl {

namespace {

QString ValueOf(const QString &word)
{
    // The last "=" counts: "a=b=5" gives "5", and "a=" gives an empty text.
    const int equals = word.lastIndexOf(QLatin1Char('='));
    return equals < 0 ? QString() : word.mid(equals + 1).trimmed();
}

} // namespace

ArgumentReader::ArgumentReader(const QStringList &arguments)
    : m_words(arguments), m_understood(arguments.size(), false)
{
}

int ArgumentReader::indexOf(const QString &key)
{
    const QRegExp pattern(key, Qt::CaseSensitive, QRegExp::Wildcard);
    for (int i = 0; i < m_words.size(); ++i) {
        if (pattern.indexIn(m_words.at(i)) >= 0) {
            // Only the first match is marked. A second word with the same key stays unread, and
            // complainUnread reports it.
            m_understood[i] = true;
            return i;
        }
    }
    return -1;
}

bool ArgumentReader::has(const QString &key)
{
    return indexOf(key) >= 0;
}

QString ArgumentReader::text(const QString &key)
{
    const int i = indexOf(key);
    return i < 0 ? QString() : ValueOf(m_words.at(i));
}

QString ArgumentReader::word(const QString &key)
{
    const int i = indexOf(key);
    return i < 0 ? QString() : m_words.at(i).trimmed();
}

int ArgumentReader::integer(const QString &key, int minimum, int maximum, int fallback)
{
    if (indexOf(key) < 0)
        return fallback;
    const QString fault = integerFault(key, minimum, maximum);
    // integerFault has already parsed this same text, so the conversion cannot fail here.
    if (fault.isEmpty())
        return text(key).toInt();
    complain(key, fault, QString::number(fallback));
    return fallback;
}

QString ArgumentReader::integerFault(const QString &key, int minimum, int maximum)
{
    if (indexOf(key) < 0)
        return QString();
    const QString value = text(key);
    bool ok = false;
    // With base 10 fixed, "0x10" is refused. An empty value or one too large for an int also
    // clears ok.
    const int number = value.toInt(&ok, 10);
    if (!ok)
        return QStringLiteral("'%1' is not a whole number").arg(value);
    if (number < minimum || number > maximum)
        return QStringLiteral("%1 lies outside %2 to %3").arg(number).arg(minimum).arg(maximum);
    return QString();
}

void ArgumentReader::complain(const QString &key, const QString &what, const QString &usedInstead)
{
    // Without a matching word the line names the key instead.
    const QString written = word(key);
    m_lines << QStringLiteral("argument word '%1': %2, %3 used instead")
                   .arg(written.isEmpty() ? key : written, what, usedInstead);
}

void ArgumentReader::complainUnread(const QStringList &alsoKnown)
{
    for (int i = 0; i < m_words.size(); ++i) {
        const QString word = m_words.at(i).trimmed();
        if (m_understood.at(i) || word.isEmpty() || word.contains(QLatin1String("--mt")))
            continue;
        const bool known = std::any_of(alsoKnown.begin(), alsoKnown.end(),
                                       [&word](const QString &k) { return word.contains(k); });
        if (!known)
            m_lines << QStringLiteral("argument word '%1' not understood, ignored").arg(word);
    }
}

} // namespace jvl
