#ifndef JORV_TESTSUPPORT_LOGCAPTURE_H
#define JORV_TESTSUPPORT_LOGCAPTURE_H

// The log lines of a test process, from any thread, kept for the test to read; every line
// still reaches the handler that was installed before. Captures may overlap: each sees the
// lines logged while it lives.

#include <QtCore/QPair>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

namespace jvl {
namespace test {

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The lines so far, from the first-th on.
    QStringList lines(int first = 0) const;
    int size() const;
    void clear();
    // Lines matching the pattern so far.
    int count(const QRegularExpression &pattern) const;
    // The lines that contain the text, in order.
    QStringList matching(const QString &text) const;
    bool contains(const QString &text) const;
    // Of the lines that contain the text, the one written most often without the count a
    // repeated line carries (" (n so far)"), and how often. Each run of a repeated line
    // writes its text bare once, so one written bare again and again is a run that ended
    // while its fault went on.
    QPair<QString, int> mostOftenBare(const QString &text) const;

private:
    friend struct LogCaptureRegistry;
    QStringList m_lines;  // guarded by the registry's lock
};

} // namespace test
} // namespace jvl

// One capture for the whole process, for tests that install it in initTestCase and read it
// by position: `const int first = logcapture::count(); ...; logcapture::lines(first)`.
namespace logcapture {

// Starts the process's capture; a second call does nothing.
void install();
QStringList lines(int first = 0);
int count();

} // namespace logcapture

#endif // JORV_TESTSUPPORT_LOGCAPTURE_H
