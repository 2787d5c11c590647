#ifndef JORV_TESTSUPPORT_PTYPAIR_H
#define JORV_TESTSUPPORT_PTYPAIR_H

// Two linked pseudo-terminals from socat: a driver opens one, its simulator the other.

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

namespace jvl {
namespace test {

class PtyPair
{
public:
    ~PtyPair();
    bool start();
    void stop();
    QString first() const { return m_first; }
    QString second() const { return m_second; }

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    QString m_first;
    QString m_second;
};

} // namespace test
} // namespace jvl

#endif // JORV_TESTSUPPORT_PTYPAIR_H
