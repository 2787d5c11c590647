#ifndef JORV_MOXASTATUS_H
#define JORV_MOXASTATUS_H

#include <jorvmoxa/jorv3moxa_global.h>

#include <jorvcore/base/logtext.h>

#include <QtCore/QString>

namespace moxa {

// The installed MXIO library's version word (four 4-bit fields, most significant first) and
// build date, read once at construction.
class JORV3MOXA_EXPORT MoxaDllInfo
{
public:
    MoxaDllInfo();

    int dllVersion() const { return m_version; }
    int dllBuildDate() const { return m_buildDate; }
    // "System: Dll version: 2.5.0.0, build date: 2018-10-17"
    QString dllInfo() const;

private:
    int m_version = 0;
    int m_buildDate = 0;
};

// An MXIO result code turned into a result, an error text and a link status. The code,
// function name and text describe the last call handed to checkError or checkStatus. Nothing
// here throws; a failed call is a false result and one debug line, of a call that fails again
// and again only the 1st, 10th, 100th... (logRepeated).
class JORV3MOXA_EXPORT MoxaStatus
{
public:
    // The status of links and channels throughout the library; the E4200 plug-ins publish
    // these values.
    enum MoxaStatusEnum {
        NoErrorStatus = 0,
        OpenInputStatus = 1,        // the channel's reading marks an open input
        ErrorStatus = 2,            // link time-out (2001) or a failed module read or write
        DisconnectedStatus = 4,     // no link yet, link given up, or socket lost (2005)
        InvalidAddressStatus = 16,  // bad rack, slot or channel, or an invalid rack array
    };

    MoxaStatus() = default;
    virtual ~MoxaStatus() = default;
    MoxaStatus(const MoxaStatus &) = default;
    MoxaStatus &operator=(const MoxaStatus &) = default;

    // Stores the code and evaluates it: true only for 0. 2001 calls TimeoutError, 2005
    // DisconnectError, 0 NoError; a non-zero code writes the line
    // Function "<function>" execution failure: "<text>"; a code without a text keeps the
    // previous text.
    bool checkError(int code, const QString &function);
    bool checkError(const QString &function);
    // Stores the code; 0 for 0 and 2 for anything else, without text, hook or log line.
    MoxaStatusEnum checkStatus(int code);

    int returnCode() const { return m_returnCode; }
    bool returnCodeOK() const { return m_returnCode == 0; }
    QString functionName() const { return m_functionName; }
    QString errorMessage() const { return m_errorMessage; }

    // The name of an MXIO result code ("EIO_TIME_OUT"); empty for 0 and unknown codes.
    static QString codeText(int code);

    // What this object's lines begin with: the prefix of the instance that owns the rack
    // ("e4200aoai:AOAI1:"), so that a log of many racks tells whose each line is.
    void setLogPrefix(const QString &prefix) { m_logPrefix = prefix; }
    QString logLine(const QString &text) const;
    // A debug line of a kind that a fault repeats on every poll (a failed call, module or
    // rack, the reconnection it causes): of each kind only the 1st, 10th, 100th... are
    // written, with the count (jvl::RepeatedLines).
    void logRepeated(const QString &kind, const QString &text) const;
    // Once per poll that went through: ends the kinds not repeated during the last ten, so
    // that the next fault is written from its start while one back every few polls stays one
    // run.
    void endQuietLines() const;

protected:
    virtual void NoError() {}
    virtual void TimeoutError() {}
    virtual void DisconnectError() {}

private:
    int m_returnCode = 0;
    QString m_functionName;
    QString m_errorMessage;
    QString m_logPrefix;
    mutable jvl::RepeatedLines m_repeatedLines;
};

} // namespace moxa

#endif // JORV_MOXASTATUS_H
