/*
 * Puts one message handler in front of the installed one and copies each logged text to every
 * LogCapture alive, then passes the message on. The captures share a registry whose mutex guards
 * both their list and their lines, as messages may come from any thread. The functions of the
 * logcapture namespace read a single capture that install() creates.
 */
#include "logcapture.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMutex>

namespace jvl {
namespace test {

// The captures alive and the handler they stand in front of; installed with the first
// capture, put back when the last one ends.
struct LogCaptureRegistry
{
    QMutex lock;
    QList<LogCapture *> captures;
    QtMessageHandler previous = nullptr;

    static LogCaptureRegistry &instance()
    {
        static LogCaptureRegistry registry;
        return registry;
    }

    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        LogCaptureRegistry &r = instance();
        QtMessageHandler previous;
        {
            // The lock ends before previous is called, so a slow handler does not hold up other
            // threads, and one that reads a LogCapture cannot deadlock on this non-recursive
            // mutex.
            QMutexLocker locker(&r.lock);
            for (LogCapture *capture : qAsConst(r.captures))
                capture->m_lines << text;
            previous = r.previous;
        }
        if (previous)
            previous(type, context, text);
    }
};

LogCapture::LogCapture()
{
    LogCaptureRegistry &r = LogCaptureRegistry::instance();
    QMutexLocker locker(&r.lock);
    // Only the first capture installs the handler; doing it again would store the handler as its
    // own previous and make it call itself without end.
    if (r.captures.isEmpty())
        r.previous = qInstallMessageHandler(&LogCaptureRegistry::handler);
    r.captures.append(this);
}

LogCapture::~LogCapture()
{
    LogCaptureRegistry &r = LogCaptureRegistry::instance();
    QMutexLocker locker(&r.lock);
    r.captures.removeAll(this);
    // Captures may end in any order, as the old handler returns only when the list is empty.
    if (r.captures.isEmpty())
        qInstallMessageHandler(r.previous);
}

QStringList LogCapture::lines(int first) const
{
    QMutexLocker locker(&LogCaptureRegistry::instance().lock);
    // A first equal to size() gives an empty list, so a size noted earlier selects just the lines
    // logged since, unless clear() ran in between.
    return m_lines.mid(first);
}

int LogCapture::size() const
{
    QMutexLocker locker(&LogCaptureRegistry::instance().lock);
    return m_lines.size();
}

void LogCapture::clear()
{
    QMutexLocker locker(&LogCaptureRegistry::instance().lock);
    m_lines.clear();
}

int LogCapture::count(const QRegularExpression &pattern) const
{
    int n = 0;
    // lines() returns a copy, so the matching runs without the lock.
    for (const QString &line : lines()) {
        if (pattern.match(line).hasMatch())
            ++n;
    }
    return n;
}

QStringList LogCapture::matching(const QString &text) const
{
    return lines().filter(text);
}

bool LogCapture::contains(const QString &text) const
{
    return !matching(text).isEmpty();
}

QPair<QString, int> LogCapture::mostOftenBare(const QString &text) const
{
    // Matches only at the line's end: "x (3 so far)" is skipped, "x" is counted.
    static const QRegularExpression counted(QStringLiteral(" \\(\\d+ so far\\)$"));
    QHash<QString, int> bare;
    QPair<QString, int> most{QString(), 0};
    for (const QString &line : matching(text)) {
        if (counted.match(line).hasMatch())
            continue;
        const int n = ++bare[line];
        // The strict comparison keeps the line that reached the highest count first: for A, B, B,
        // A the result is B with 2. Without a bare line it is an empty text and 0.
        if (n > most.second)
            most = {line, n};
    }
    return most;
}

} // namespace test
} // namespace jvl

namespace logcapture {

namespace {

// Lives until the process ends, as the handler it installs does.
jvl::test::LogCapture *processCapture(bool create)
{
    static jvl::test::LogCapture *capture = nullptr;
    // Readers pass create as false, so asking for lines before install() gives nothing and
    // installs no handler.
    if (!capture && create)
        capture = new jvl::test::LogCapture;
    return capture;
}

} // namespace

void install()
{
    processCapture(true);
}

QStringList lines(int first)
{
    const jvl::test::LogCapture *capture = processCapture(false);
    return capture ? capture->lines(first) : QStringList();
}

int count()
{
    const jvl::test::LogCapture *capture = processCapture(false);
    return capture ? capture->size() : 0;
}

} // namespace logcapture
