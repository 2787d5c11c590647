// AMS addresses, item patterns and the ADS error texts.
#include "adsaddress.h"
#include "adsitempattern.h"

#include <QtTest/QtTest>

using namespace jvl;

class tst_AdsAddress : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void itemPattern_data();
    void itemPattern();
    void errorText_data();
    void errorText();
    void errorTableClasses();
};

void tst_AdsAddress::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("address");
    QTest::newRow("twincat 3") << "192.168.1.1.1.1:851" << true << "192.168.1.1.1.1:851";
    QTest::newRow("other port") << "5.12.34.56.1.1:801" << true << "5.12.34.56.1.1:801";
    QTest::newRow("third part ignored") << "5.12.34.56.1.1:801:x" << true << "5.12.34.56.1.1:801";
    QTest::newRow("largest part") << "255.1.1.1.1.255:65535" << true << "255.1.1.1.1.255:65535";
    QTest::newRow("part beyond a byte") << "300.1.1.1.1.1:851" << false << "0.0.0.0.0.0:0";
    QTest::newRow("part 256") << "5.12.34.56.1.256:851" << false << "0.0.0.0.0.0:0";
    QTest::newRow("no net id") << ":851" << false << "0.0.0.0.0.0:0";
    QTest::newRow("five parts") << "5.12.34.56.1:801" << false << "0.0.0.0.0.0:0";
    QTest::newRow("seven parts") << "5.12.34.56.1.1.9:801" << false << "0.0.0.0.0.0:0";
    QTest::newRow("seven parts, last empty") << "5.12.34.56.1.1.:801" << false << "0.0.0.0.0.0:0";
    QTest::newRow("empty part") << "5.12..56.1.1:801" << false << "0.0.0.0.0.0:0";
    QTest::newRow("no port") << "5.12.34.56.1.1" << false << "0.0.0.0.0.0:0";
    QTest::newRow("port too big") << "5.12.34.56.1.1:65536" << false << "0.0.0.0.0.0:0";
    QTest::newRow("empty") << "" << false << "0.0.0.0.0.0:0";
}

void tst_AdsAddress::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, address);
    AmsAddr a{};
    QCOMPARE(ParseAmsAddress(text, a), ok);
    QCOMPARE(AmsAddressText(a), address);
}

void tst_AdsAddress::itemPattern_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("wildcards");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("access");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    QTest::newRow("read only") << "MAIN.*:RO" << true << "MAIN.*" << 1 << "MAIN.fbLine.rValue" << true;
    QTest::newRow("write only") << "MAIN.*:WO" << true << "MAIN.*" << 2 << "MAIN.x" << true;
    QTest::newRow("no access") << "MAIN.*:NO" << true << "MAIN.*" << 0 << "MAIN.x" << true;
    QTest::newRow("unknown suffix") << "MAIN.*:XX" << true << "MAIN.*:XX" << -1 << "MAIN.x" << false;
    QTest::newRow("lower-case suffix") << "MAIN.*:ro" << true << "MAIN.*:ro" << -1 << "MAIN.x" << false;
    QTest::newRow("default right") << "MAIN.*" << true << "MAIN.*" << 3 << "MAIN.x" << true;
    QTest::newRow("whole name") << ".CDCONTROL_*" << true << ".CDCONTROL_*" << 3 << "X.CDCONTROL_A" << false;
    QTest::newRow("case sensitive") << ".CDCONTROL_*" << true << ".CDCONTROL_*" << 3 << ".cdcontrol_A" << false;
    QTest::newRow("fixed text") << "MAIN.*" << false << "MAIN.*" << 3 << "MAIN.x" << false;
    QTest::newRow("fixed text matches itself") << "MAIN.*" << false << "MAIN.*" << 3 << "MAIN.*" << true;
}

void tst_AdsAddress::itemPattern()
{
    QFETCH(QString, item);
    QFETCH(bool, wildcards);
    QFETCH(QString, text);
    QFETCH(int, access);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    const AdsItemPattern p = AdsItemPattern::Parse(item, wildcards);
    QCOMPARE(p.text, text);
    QCOMPARE(p.access, access);
    QCOMPARE(p.matches(name), matches);
}

void tst_AdsAddress::errorText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "0: ADS GLOBAL ERROR: no error";
    QTest::newRow("6") << 6 << "6: ADS GLOBAL ERROR: target port not found";
    QTest::newRow("7") << 7 << "7: ADS GLOBAL ERROR: target machine not found";
    QTest::newRow("18") << 18 << "18: ADS GLOBAL ERROR: port disabled";
    QTest::newRow("1798") << 1798 << "1798: ADS DEVICE ERROR: invalid parameter value(s)";
    QTest::newRow("1803") << 1803 << "1803: ADS DEVICE ERROR: invalid parameter value(s)";
    QTest::newRow("1808") << 1808 << "1808: ADS DEVICE ERROR: symbol not found";
    QTest::newRow("1809") << 1809 << "1809: ADS DEVICE ERROR: symbol version invalid";
    QTest::newRow("1826") << 1826 << "1826: ADS DEVICE ERROR: symbol not active -> release handle and try again";
    QTest::newRow("1858") << 1858 << "1858: ADS CLIENT ERROR: polling list\tis empty";
    QTest::newRow("1861") << 1861 << "1861: ADS CLIENT ERROR: timeout elapsed";
    QTest::newRow("1863") << 1863 << "1863: ADS CLIENT ERROR: ???";
    QTest::newRow("1864") << 1864 << "1864: ADS CLIENT ERROR: ads dll";
    QTest::newRow("1865") << 1865 << "1865: ADS CLIENT ERROR: ads dll";
    QTest::newRow("4096") << 4096 << "4096: ADS RTIME ERROR: internal fatal error in the TwinCAT real-time system";
    QTest::newRow("10060") << 10060
                           << "10060: ADS TCPSOCK ERROR: a connection attempt failed because the connected party did "
                              "not properly respond after a period of time, or established connection failed because "
                              "connected host has FAILED to respond.";
    QTest::newRow("10065") << 10065
                           << "10065: ADS TCPSOCK ERROR: no route to a host. A socket operation was attempted to an "
                              "unreachable host";
    QTest::newRow("99") << 99 << "99: ADS UNKNOWN ERROR";
    QTest::newRow("1840") << 1840 << "1840: ADS UNKNOWN ERROR";
    QTest::newRow("-1") << -1 << "-1: ADS UNKNOWN ERROR";
}

void tst_AdsAddress::errorText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(AdsErrorText(code), text);
}

// 122 codes in six classes, each with its class prefix.
void tst_AdsAddress::errorTableClasses()
{
    const struct
    {
        int first;
        int last;
        const char *prefix;
    } ranges[] = {{0, 28, "ADS GLOBAL ERROR: "},     {1280, 1290, "ADS ROUTER ERROR: "},
                  {1792, 1839, "ADS DEVICE ERROR: "},  {1856, 1865, "ADS CLIENT ERROR: "},
                  {1872, 1877, "ADS CLIENT ERROR: "},  {4096, 4103, "ADS RTIME ERROR: "},
                  {4109, 4112, "ADS RTIME ERROR: "},   {4119, 4122, "ADS RTIME ERROR: "},
                  {10060, 10060, "ADS TCPSOCK ERROR: "}, {10065, 10065, "ADS TCPSOCK ERROR: "}};
    int known = 0;
    for (int code = -5; code < 11000; ++code) {
        const QString text = AdsErrorText(code);
        if (!text.endsWith(QLatin1String("ADS UNKNOWN ERROR")))
            ++known;
    }
    QCOMPARE(known, 122);
    for (const auto &r : ranges)
        for (int code = r.first; code <= r.last; ++code)
            QVERIFY2(AdsErrorText(code).startsWith(QStringLiteral("%1: %2").arg(code).arg(QLatin1String(r.prefix))),
                     qPrintable(AdsErrorText(code)));
}

QTEST_GUILESS_MAIN(tst_AdsAddress)
#include "tst_adsaddress.moc"
