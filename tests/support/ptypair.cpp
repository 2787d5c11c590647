#include "ptypair.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

namespace jvl {
namespace test {

PtyPair::~PtyPair()
{
    stop();
}

bool PtyPair::start()
{
    if (!m_dir.isValid())
        return false;
    m_first = m_dir.filePath(QStringLiteral("a"));
    m_second = m_dir.filePath(QStringLiteral("b"));
    m_socat.start(QStringLiteral("socat"), {QStringLiteral("PTY,link=%1,raw,echo=0").arg(m_first),
                                            QStringLiteral("PTY,link=%1,raw,echo=0").arg(m_second)});
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        if (QFileInfo::exists(m_first) && QFileInfo::exists(m_second))
            return true;
        if (m_socat.state() == QProcess::NotRunning && !m_socat.waitForStarted(10))
            return false;
        QThread::msleep(20);
    }
    return false;
}

void PtyPair::stop()
{
    if (m_socat.state() != QProcess::NotRunning) {
        m_socat.terminate();
        if (!m_socat.waitForFinished(3000)) {
            m_socat.kill();
            m_socat.waitForFinished(3000);
        }
    }
}

} // namespace test
} // namespace jvl
