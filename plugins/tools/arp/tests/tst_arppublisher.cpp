/*
 * Runs the ARP publisher plug-in end to end against a fake arp program. initTestCase writes that
 * program into a temporary directory and puts the directory first in PATH, which has to happen
 * before publishesListing loads the plug-in. The listing then passes through the plug-in into the
 * process's cloud, where the test reads it back as a tag and as an event flag. The prefix cases
 * need no loaded plug-in and call arp::Prefix directly.
 */
#include <QtTest/QtTest>

#include "arparguments.h"

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/cloud/veventn.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QTemporaryDir>

using namespace jvl;

namespace {

// Both forms of the listing; 192.168.0.1 is listed under two interfaces, the later wins.
const char kListing[] =
    "\n"
    "Interface: 192.168.0.10 --- 0xb\n"
    "  Internet Address      Physical Address      Type\n"
    "  192.168.0.1           00-11-22-33-44-00     dynamic\n"
    "  192.168.0.20          00-11-22-33-44-20     dynamic\n"
    "\n"
    "Interface: 10.0.0.5 --- 0xc\n"
    "  Internet Address      Physical Address      Type\n"
    "  192.168.0.1           00-11-22-33-44-55     dynamic\n"
    "? (10.0.0.7) at 00:aa:bb:cc:dd:ee [ether] on eth0\n";

QStringList values(const QString &name)
{
    JorvVArray array;
    PropagateCloudInstance()->RequestData(array, name, 0, 0);
    QStringList texts;
    for (const QVariant &v : array)
        texts << v.toString();
    return texts;
}

} // namespace

class tst_ArpPublisher : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_config;
    QTemporaryDir m_bin;
    QString m_plugin;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid() && m_bin.isValid());
        SetConfigurePath(m_config.path());
        // Without JORV_BUILD_DIR the path starts at /plugins, and the check below names the path
        // it did not find.
        m_plugin = qEnvironmentVariable("JORV_BUILD_DIR") + QStringLiteral("/plugins/jorv3voithsnmp.so");
        QVERIFY2(QFileInfo::exists(m_plugin), qPrintable(m_plugin));
        // A fake arp that prints the listing only when asked with "-a" alone.
        QFile fake(m_bin.filePath(QStringLiteral("arp")));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        // Either test failing ends in exit 2 without output; the quoted EOF keeps the shell from
        // expanding the listing.
        fake.write("#!/bin/sh\n[ \"$#\" = 1 ] && [ \"$1\" = \"-a\" ] || exit 2\ncat <<'EOF'\n");
        fake.write(kListing);
        fake.write("EOF\n");
        fake.close();
        fake.setPermissions(fake.permissions() | QFileDevice::ExeOwner);
        // The old PATH stays behind the new directory because the script still needs cat.
        qputenv("PATH", m_bin.path().toLocal8Bit() + ':' + qgetenv("PATH"));
    }

    void prefix_data()
    {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("instance id") << "ARP." << QStringList{} << "ARP.";
        QTest::newRow("no instance id") << "" << QStringList{} << "NULL.";
        // The argument wins over the instance id, x=1 is passed over, and the blanks around key
        // and value are dropped.
        QTest::newRow("argument, key case and blanks") << "ARP." << QStringList{"x=1", " prefix = Net."} << "Net.";
    }
    void prefix()
    {
        QFETCH(QString, instance);
        QFETCH(QStringList, arguments);
        QFETCH(QString, prefix);
        QCOMPARE(arp::Prefix(instance, arguments), prefix);
    }

    // The listing's pairs reach the tag as "mac:ip" and the event flag as the IP -> MAC map.
    void publishesListing()
    {
        auto *loader = new PluginLoader(QStringLiteral("ARP."), m_plugin, QStringList{});
        loader->LoadRun();
        // Four listed entries make three pairs: the address listed twice keeps its later MAC,
        // ending in 55, and the colons of the last entry's MAC become dashes.
        const QStringList expected{"00-11-22-33-44-55:192.168.0.1", "00-11-22-33-44-20:192.168.0.20",
                                   "00-aa-bb-cc-dd-ee:10.0.0.7"};
        QTRY_COMPARE_WITH_TIMEOUT(values(QStringLiteral("ARP.ArpAddress")).size(), 3, 30000);
        const QStringList got = values(QStringLiteral("ARP.ArpAddress"));
        // Compared as sets, since the pairs are kept in a hash, which has no fixed order.
        QCOMPARE(QSet<QString>(got.begin(), got.end()), QSet<QString>(expected.begin(), expected.end()));

        VEventN *flag = PropagateCloudInstance()->getEventFlag(QStringLiteral("ARP.ARP.Network.Members"));
        QVERIFY(flag);
        const QVariantHash map = flag->value().toHash();
        QCOMPARE(map.size(), 3);
        QCOMPARE(map.value("192.168.0.1").toString(), QStringLiteral("00-11-22-33-44-55"));
        QCOMPARE(map.value("10.0.0.7").toString(), QStringLiteral("00-aa-bb-cc-dd-ee"));

        PluginLoader::DeleteLoader(loader);
        // Read without waiting, so the tag has to be gone when DeleteLoader returns.
        QVERIFY(values(QStringLiteral("ARP.ArpAddress")).isEmpty());
    }
};

QTEST_MAIN(tst_ArpPublisher)
#include "tst_arppublisher.moc"
