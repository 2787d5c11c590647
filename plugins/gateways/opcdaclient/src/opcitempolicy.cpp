#include "opcitempolicy.h"

#include <cmath>

namespace opcdaclient {

QString OpcGroupName(const QString &setting, int connectCounter)
{
    return setting + QLatin1Char('_') + QString::number(connectCounter);
}

unsigned int OpcRevisedRate(unsigned int revised)
{
    return revised ? revised : 1000u;
}

bool OpcScalingActive(double offset, double slope)
{
    return std::fabs(offset) > 1e-6 || std::fabs(slope - 1.0) > 1e-6;
}

QVariant OpcScaleValue(const QVariant &value, VARTYPE type, double offset, double slope)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        return value;
    const double scaled = slope * number + offset;
    switch (type & VT_TYPEMASK) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
        return QVariant(int(std::lrint(scaled)));
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
        return QVariant(uint(std::lrint(scaled < 0 ? 0.0 : scaled)));
    case VT_R4:
    case VT_R8:
        return QVariant(scaled);
    default:
        return value;
    }
}

OpcArrayReceiver::OpcArrayReceiver(int size, int timeoutMs, QObject *parent)
    : QObject(parent), m_size(size)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(timeoutMs);
    connect(&m_timer, &QTimer::timeout, this, &OpcArrayReceiver::timeout);
}

bool OpcArrayReceiver::received(int index)
{
    m_received.insert(index);
    if (m_received.size() < m_size) {
        m_timer.start();
        return false;
    }
    m_received.clear();
    m_timer.stop();
    return true;
}

void OpcArrayReceiver::timeout()
{
    m_timer.stop();
    const int count = m_received.size();
    m_received.clear();
    emit timedOut(count);
}

bool OpcWriteSequencer::request()
{
    if (m_running) {
        ++m_pending;
        return false;
    }
    return true;
}

bool OpcWriteSequencer::completed()
{
    m_running = false;
    if (m_pending == 0)
        return false;
    m_pending = 0;
    return true;
}

} // namespace opcdaclient
