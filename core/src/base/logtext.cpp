/*
 * Makes text fit for a single log line and thins out repeated lines. RepeatedLines counts
 * occurrences per kind, lets LogThisRepeat choose which are written, and forgets a kind when it is
 * ended or has stayed quiet long enough.
 */
#include <jorvcore/base/logtext.h>

namespace jvl {

namespace {

bool needsEscape(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line
           || category == QChar::Separator_Paragraph;
}

} // namespace

QString LogSafeText(const QString &text)
{
    // Text that needs no escape, the usual case, is returned as it is without building a new
    // string.
    int i = 0;
    while (i < text.size() && !needsEscape(text.at(i)))
        ++i;
    if (i == text.size())
        return text;
    QString out = text.left(i);
    out.reserve(text.size() + 8);
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!needsEscape(c)) {
            out.append(c);
        } else if (c == QLatin1Char('\n')) {
            out.append(QLatin1String("\\n"));
        } else if (c == QLatin1Char('\r')) {
            out.append(QLatin1String("\\r"));
        } else if (c == QLatin1Char('\t')) {
            out.append(QLatin1String("\\t"));
        } else if (c.unicode() < 0x100) {
            out.append(QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')));
        } else {
            out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
        }
    }
    return out;
}

bool LogThisRepeat(quint64 occurrence)
{
    // Zero must leave here, since it stays divisible by 10 and the loop below would never end.
    if (occurrence == 0)
        return false;
    // Strips trailing zeros: 100 becomes 10, then 1, and is written; 20 becomes 2 and is not.
    while (occurrence % 10 == 0)
        occurrence /= 10;
    return occurrence == 1;
}

QString RepeatedLines::take(const QString &kind, const QString &text)
{
    const quint64 occurrence = ++m_counts[kind];
    m_taken.insert(kind);
    if (!LogThisRepeat(occurrence))
        return QString();
    return occurrence == 1 ? text : text + QStringLiteral(" (%1 so far)").arg(occurrence);
}

quint64 RepeatedLines::end(const QString &kind)
{
    m_quiet.remove(kind);
    return m_counts.take(kind);
}

void RepeatedLines::endAll()
{
    m_counts.clear();
    m_taken.clear();
    m_quiet.clear();
}

void RepeatedLines::endQuiet(int calls)
{
    for (auto i = m_counts.begin(); i != m_counts.end();) {
        int &quiet = m_quiet[i.key()];
        // With calls at 10, a kind taken before this call has quiet 0; ten further calls without
        // it count 1 to 10, and the tenth erases it.
        quiet = m_taken.contains(i.key()) ? 0 : quiet + 1;
        if (quiet >= calls) {
            m_quiet.remove(i.key());
            i = m_counts.erase(i);
        } else {
            ++i;
        }
    }
    m_taken.clear();
}

quint64 RepeatedLines::count(const QString &kind) const
{
    return m_counts.value(kind);
}

} // namespace jvl
