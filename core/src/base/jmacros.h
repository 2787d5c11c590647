#ifndef JORV_JMACROS_H
#define JORV_JMACROS_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <exception>
#include <utility>

namespace jvl {
namespace jmacros {

// The error type that core code throws; its message says what went wrong. A host's
// event dispatch catches it and logs the message.
class Exception : public std::exception
{
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_what(m_message.toLocal8Bit()) {}

    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

} // namespace jmacros
} // namespace jvl

#endif // JORV_JMACROS_H
