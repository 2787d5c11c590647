/*
 * Turns the integer codes of MXIO calls into something callers can act on: a bool, a remembered
 * code and function name, an error text and at most one hook call. A caller runs an MXIO function
 * and passes its result to checkError, which stores it, looks up the text, lets a derived class
 * react through the hook and then hands a failure to the log. checkStatus is the quiet path that
 * stores the code alone. The log functions are const and share one mutable record of repeated
 * lines, so even they change the object.
 */
#include "moxastatus.h"

#include "moxalogging.h"

#include <mxio.h>

#include <QtCore/QHash>

namespace moxa {

MoxaDllInfo::MoxaDllInfo()
    : m_version(MXIO_GetDllVersion()), m_buildDate(int(MXIO_GetDllBuildDate()))
{
}

// The version is read as four hex digits, each printed in decimal: 0x24FF gives 2.4.15.15. The
// date holds its decimal digits as hex digits, so it is printed in base 16: 0x20190105 gives
// 2019-01-05.
QString MoxaDllInfo::dllInfo() const
{
    const auto hex = [](int value, int digits) {
        return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0'));
    };
    // Unsigned, so that the shift by 16 cannot drag a sign bit into the year.
    const unsigned date = unsigned(m_buildDate);
    return QStringLiteral("System: Dll version: %1.%2.%3.%4, build date: %5-%6-%7")
        .arg((m_version >> 12) & 0xF)
        .arg((m_version >> 8) & 0xF)
        .arg((m_version >> 4) & 0xF)
        .arg(m_version & 0xF)
        .arg(hex(int(date >> 16), 4), hex(int((date >> 8) & 0xFF), 2), hex(int(date & 0xFF), 2));
}

QString MoxaStatus::codeText(int code)
{
    // Built on the first call and shared by all objects afterwards. Codes left out, such as 1005,
    // fall through to the null default and yield a null string.
    static const QHash<int, const char *> texts = {
        {1001, "ILLEGAL_FUNCTION"},
        {1002, "ILLEGAL_DATA_ADDRESS"},
        {1003, "ILLEGAL_DATA_VALUE"},
        {1004, "SLAVE_DEVICE_FAILURE"},
        {1006, "SLAVE_DEVICE_BUSY"},
        {2001, "EIO_TIME_OUT"},
        {2002, "EIO_INIT_SOCKETS_FAIL"},
        {2003, "EIO_CREATING_SOCKET_ERROR"},
        {2004, "EIO_RESPONSE_BAD"},
        {2005, "EIO_SOCKET_DISCONNECT"},
        {2006, "PROTOCOL_TYPE_ERROR"},
        {3001, "SIO_OPEN_FAIL"},
        {3002, "SIO_TIME_OUT"},
        {3003, "SIO_CLOSE_FAIL"},
        {3004, "SIO_PURGE_COMM_FAIL"},
        {3005, "SIO_FLUSH_FILE_BUFFERS_FAIL"},
        {3006, "SIO_GET_COMM_STATE_FAIL"},
        {3007, "SIO_SET_COMM_STATE_FAIL"},
        {3008, "SIO_SETUP_COMM_FAIL"},
        {3009, "SIO_SET_COMM_TIME_OUT_FAIL"},
        {3010, "SIO_CLEAR_COMM_FAIL"},
        {3011, "SIO_RESPONSE_BAD"},
        {3012, "SIO_TRANSMISSION_MODE_ERROR"},
        {4001, "PRODUCT_NOT_SUPPORT"},
        {4002, "HANDLE_ERROR"},
        {4003, "SLOT_OUT_OF_RANGE"},
        {4004, "CHANNEL_OUT_OF_RANGE"},
        {4005, "COIL_TYPE_ERROR"},
        {4006, "REGISTER_TYPE_ERROR"},
        {4007, "FUNCTION_NOT_SUPPORT"},
        {4008, "OUTPUT_VALUE_OUT_OF_RANGE"},
        {4009, "INPUT_VALUE_OUT_OF_RANGE"},
    };
    const char *text = texts.value(code, nullptr);
    return text ? QString::fromLatin1(text) : QString();
}

bool MoxaStatus::checkError(int code, const QString &function)
{
    m_returnCode = code;
    return checkError(function);
}

bool MoxaStatus::checkError(const QString &function)
{
    // This overload judges whatever code is already stored, so m_returnCode must be set before it
    // is called.
    m_functionName = function;
    if (m_returnCode == 0) {
        m_errorMessage.clear();
        NoError();
        return true;
    }
    const QString text = codeText(m_returnCode);
    if (!text.isEmpty())
        m_errorMessage = text;
    if (m_returnCode == MXIO_EIO_TIME_OUT)
        TimeoutError();
    else if (m_returnCode == MXIO_EIO_SOCKET_DISCONNECT)
        DisconnectError();
    // The hook has already run when the line is built. The kind joins function and code, so one
    // function failing with 2001 and then 1004 is counted as two separate runs.
    logRepeated(QStringLiteral("%1 %2").arg(m_functionName).arg(m_returnCode),
                QStringLiteral("Function \"%1\" execution failure: \"%2\"").arg(m_functionName, m_errorMessage));
    return false;
}

QString MoxaStatus::logLine(const QString &text) const
{
    return m_logPrefix.isEmpty() ? text : m_logPrefix + QLatin1Char(' ') + text;
}

void MoxaStatus::logRepeated(const QString &kind, const QString &text) const
{
    // A null string means that this repetition is not to be written.
    const QString line = m_repeatedLines.take(kind, text);
    if (!line.isNull())
        qCDebug(lcMoxa).noquote() << logLine(line);
}

void MoxaStatus::endQuietLines() const
{
    m_repeatedLines.endQuiet();
}

MoxaStatus::MoxaStatusEnum MoxaStatus::checkStatus(int code)
{
    m_returnCode = code;
    return code == 0 ? NoErrorStatus : ErrorStatus;
}

} // namespace moxa
