#ifndef JORV_TST_PROBE_H
#define JORV_TST_PROBE_H

// Shared by the test plug-ins and the tests that load them: a plug-in reports each step
// to a sink object that the test hangs on the application object, so the records outlive
// the plug-in's root object. Plain Qt meta-calls, so the plug-ins need no test symbols.

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QThread>
#include <QtCore/QVariant>

namespace probe {

constexpr const char *SinkProperty = "jorvTestProbeSink";

inline QObject *sink()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app ? app->property(SinkProperty).value<QObject *>() : nullptr;
}

// "main" for the application's thread, "plugin" for the root object's own thread.
inline QString threadName(const QObject *root)
{
    QThread *current = QThread::currentThread();
    if (QCoreApplication::instance() && current == QCoreApplication::instance()->thread())
        return QStringLiteral("main");
    if (current == root)
        return QStringLiteral("plugin");
    return QStringLiteral("other");
}

inline void record(const QObject *root, const QString &op, int id, const QString &detail = QString())
{
    if (QObject *s = sink()) {
        QMetaObject::invokeMethod(s, "record", Qt::DirectConnection, Q_ARG(QString, op), Q_ARG(int, id),
                                  Q_ARG(QString, threadName(root)),
                                  Q_ARG(QString, QString::number(quintptr(root), 16)), Q_ARG(QString, detail));
    }
}

// Blocks until the test opens the gate (at most 30 s, so a broken test cannot hang).
inline void waitGate()
{
    if (QObject *s = sink())
        QMetaObject::invokeMethod(s, "waitGate", Qt::DirectConnection);
}

// Hands an object that the plug-in leaves behind to the test, which deletes it later.
inline void keep(QObject *object)
{
    if (QObject *s = sink())
        QMetaObject::invokeMethod(s, "keep", Qt::DirectConnection, Q_ARG(QObject *, object));
}

} // namespace probe

#endif // JORV_TST_PROBE_H
