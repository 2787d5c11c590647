#ifndef JORV_OPCDACLIENT_TESTS_OPCINSTANCEFIXTURE_H
#define JORV_OPCDACLIENT_TESTS_OPCINSTANCEFIXTURE_H

// One OPC DA client instance's surroundings without the plug-in: a private home, an instance
// database, the host-name and server-pattern tags the connection would own, and the
// in-memory server with a few items. Tag values are read back as the cloud holds them.

#include <opcfake.h>
#include <opcserver.h>
#include <opcstrings.h>

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/tags/subscription.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/jorvdbthread3.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>

namespace opctest {

inline const QString kInstance = QStringLiteral("PM1");
inline const QString kSim = QStringLiteral("Matrikon.OPC.Simulation.1");

inline VARIANT variantOf(const QVariant &value, VARTYPE type)
{
    VARIANT v;
    VariantInit(&v);
    switch (type) {
    case VT_I4: v.vt = VT_I4; v.lVal = value.toInt(); break;
    case VT_R8: v.vt = VT_R8; v.dblVal = value.toDouble(); break;
    default: break;
    }
    return v;
}

// Sets an item to a scalar of the type.
inline void setItem(const QString &itemId, const QVariant &value, VARTYPE type = VT_R8,
                    DWORD access = opcfake::AccessReadable | opcfake::AccessWritable,
                    WORD quality = opcfake::QualityGood, const QString &progId = kSim)
{
    VARIANT v = variantOf(value, type);
    opcfake::setItem(progId, itemId, v, quality, access);
    VariantClear(&v);
}

// Whether the cloud has a tag of the instance, and its values.
inline bool published(const QString &suffix)
{
    JorvVArray values;
    return jvl::PropagateCloudInstance(nullptr)->RequestData(values, kInstance + suffix, 0, 0);
}

inline JorvVArray valuesOf(const QString &suffix)
{
    JorvVArray values;
    jvl::PropagateCloudInstance(nullptr)->RequestData(values, kInstance + suffix, 0, 0);
    return values;
}

inline QStringList textsOf(const QString &suffix)
{
    QStringList texts;
    for (const QVariant &v : valuesOf(suffix))
        texts << v.toString();
    return texts;
}

// A subscriber of one tag, recording every update it gets (values, index, user data).
class Watch
{
public:
    explicit Watch(const QString &name)
        : subscription(nullptr, name), updates(&subscription, &jvl::SubscriberAbstract::UserUpdateSignal)
    {
        subscription.Subscribe(QVariant());
    }
    QVariant lastUserData() const { return updates.isEmpty() ? QVariant() : updates.last().at(2); }
    JorvVArray lastValues() const
    {
        return updates.isEmpty() ? JorvVArray() : updates.last().at(0).value<JorvVArray>();
    }

    jvl::Subscription subscription;
    QSignalSpy updates;
};

// A subscriber's write of one value to a tag of the instance, as a peer would make it.
inline void write(const QString &suffix, const QVariant &value)
{
    Watch watch(kInstance + suffix);
    watch.subscription.RequestUpdate(value, 0);
}

class Instance
{
public:
    Instance()
    {
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral(".local/share")).toLocal8Bit());
        database = std::make_unique<jvl::vtype3::JorvDBThread3>(
            m_home.filePath(kInstance + QStringLiteral(".opc.db")), QString(), QString(), QString(),
            QStringLiteral("QSQLITE"));
    }
    ~Instance()
    {
        server.reset();
        hostName.reset();
        pattern.reset();
        database.reset();
    }

    // The connection's two setting tags and a server entry made from them.
    opcdaclient::VOpcServer *connect(const QString &host = QString(),
                                     const QString &serverPattern = QStringLiteral("Matrikon.OPC.Sim*"),
                                     int verbose = 3)
    {
        server.reset();
        JorvVArray h{host};
        hostName.reset(opcdaclient::CreateOpcTag(nullptr, database.get(), kInstance, ".OpcHostName", false,
                                                 QStringLiteral("host"), h));
        JorvVArray p{serverPattern};
        pattern.reset(opcdaclient::CreateOpcTag(nullptr, database.get(), kInstance, ".OpcServerPattern",
                                                false, QStringLiteral("pattern"), p));
        server = std::make_unique<opcdaclient::VOpcServer>(nullptr, database.get(), kInstance,
                                                           hostName.get(), pattern.get(), verbose);
        return server.get();
    }

    std::unique_ptr<jvl::vtype3::JorvDBThread3> database;
    std::unique_ptr<jvl::BridgePublication> hostName;
    std::unique_ptr<jvl::BridgePublication> pattern;
    std::unique_ptr<opcdaclient::VOpcServer> server;

private:
    QTemporaryDir m_home;
};

} // namespace opctest

#endif
