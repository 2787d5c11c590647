// The Modbus server plug-in loaded through the real loader into a stand-in of the window
// host: its tab, its tags and database, and its window answering libmodbus masters over
// Modbus TCP on loopback and over RTU through a socat pty pair.
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvguitest/guitesthost.h>
#include <jorvguitest/screenshot.h>
#include <jorvlib/jvmodbus.h>
#include <jorvtestsupport/cataloguecheck.h>
#include <jorvtestsupport/cloudtags.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/plugininstance.h>
#include <jorvtestsupport/ptypair.h>
#include <jorvtestsupport/silencecheck.h>
#include <jorvtestsupport/teststorage.h>

#include <QtCore/QDir>
#include <QtCore/QTranslator>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include <atomic>
#include <cerrno>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using jvl::test::LogCapture;
using jvl::test::PluginInstance;
namespace cloudtags = jvl::test::cloudtags;

namespace {

const char kPlugin[] = "jorv3modbus-server";

quint16 FreePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// What a master's call returned, and errno after it.
struct Reply
{
    int rc = -1;
    int error = 0;
    uint16_t word = 0;
    uint8_t bit = 0;
};

// A libmodbus master blocks while it waits: it runs in a thread of its own while this
// thread, where the server lives, goes on handling events.
Reply RunMaster(std::function<jvmodbus_t *()> open, std::function<int(jvmodbus_t *, Reply &)> call)
{
    auto future = std::async(std::launch::async, [open, call] {
        Reply reply;
        jvmodbus_t *ctx = open();
        if (!ctx)
            return reply;
        jvmodbus_set_slave(ctx, 1);
        if (jvmodbus_connect(ctx) == 0) {
            errno = 0;
            reply.rc = call(ctx, reply);
            reply.error = errno;
            jvmodbus_close(ctx);
        } else {
            reply.error = errno;
        }
        jvmodbus_free(ctx);
        return reply;
    });
    // The master gives up after its own response time-out; get() then returns at once.
    if (!QTest::qWaitFor([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000))
        qWarning("the Modbus master is still waiting");
    return future.get();
}

} // namespace

class tst_ModbusServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void docksWithItsTags();
    void standaloneOrTitled_data();
    void standaloneOrTitled();
    void nothingWithoutAWindowHost();
    void tcpMaster();
    void heartBeatStopsWithoutMasters();
    void listensOnlyWhereTold_data();
    void listensOnlyWhereTold();
    void rtuMaster();
    void settingRanges_data();
    void settingRanges();
    void catalogues();

private:
    QWidget *window(const PluginInstance &instance, const QString &name) const;
    // Chooses the connection type, fills the port field and presses Connect.
    static void connectAs(QWidget *window, int type, const QString &port);
    // A master reads a ticked coil and a typed input register, writes 0x00FF to holding
    // register 4, which the window shows, and gets "illegal data address" for address 10.
    static void answersMaster(QWidget *window, const std::function<jvmodbus_t *()> &open);
    template <typename T>
    static T *child(QWidget *window, const char *name)
    {
        return window->findChild<T *>(QLatin1String(name));
    }

    std::unique_ptr<jvl::test::TestStorage> m_storage;
    std::unique_ptr<guitest::TestHostWindow> m_host;
};

void tst_ModbusServer::initTestCase()
{
    m_storage = std::make_unique<jvl::test::TestStorage>();
    QVERIFY(m_storage->isValid());
    m_host = std::make_unique<guitest::TestHostWindow>();
    m_host->show();
}

void tst_ModbusServer::cleanupTestCase()
{
    m_host.reset();
}

QWidget *tst_ModbusServer::window(const PluginInstance &instance, const QString &name) const
{
    QWidget *page = m_host->findChild<QWidget *>(QStringLiteral("tabmodbus-server%1%2").arg(name).arg(instance.id()));
    return page ? page->findChild<QWidget *>(QStringLiteral("ModbusServer")) : nullptr;
}

void tst_ModbusServer::connectAs(QWidget *window, int type, const QString &port)
{
    child<QComboBox>(window, "connectType")->setCurrentIndex(type);
    child<QLineEdit>(window, "portEdit")->setText(port);
    child<QPushButton>(window, "connectButton")->click();
}

void tst_ModbusServer::answersMaster(QWidget *w, const std::function<jvmodbus_t *()> &open)
{
    child<QCheckBox>(w, "coils_3")->click();
    child<QLineEdit>(w, "inReg_2")->setText(QStringLiteral("1F"));
    Reply coil = RunMaster(open, [](jvmodbus_t *ctx, Reply &r) { return jvmodbus_read_bits(ctx, 3, 1, &r.bit); });
    QCOMPARE(coil.rc, 1);
    QCOMPARE(coil.bit, uint8_t(1));
    Reply input = RunMaster(open, [](jvmodbus_t *ctx, Reply &r) { return jvmodbus_read_input_registers(ctx, 2, 1, &r.word); });
    QCOMPARE(input.rc, 1);
    QCOMPARE(input.word, uint16_t(0x1F));

    Reply write = RunMaster(open, [](jvmodbus_t *ctx, Reply &) { return jvmodbus_write_register(ctx, 4, 0x00FF); });
    QCOMPARE(write.rc, 1);
    QTRY_COMPARE(child<QLineEdit>(w, "holdReg_4")->text(), QStringLiteral("ff"));

    Reply beyond = RunMaster(open, [](jvmodbus_t *ctx, Reply &r) { return jvmodbus_read_registers(ctx, 10, 1, &r.word); });
    QCOMPARE(beyond.rc, -1);
    QCOMPARE(QString::fromLocal8Bit(jvmodbus_strerror(beyond.error)), QStringLiteral("Illegal data address"));
}

void tst_ModbusServer::docksWithItsTags()
{
    const int before = m_host->tabs()->count();
    PluginInstance mb(QString::fromLatin1(kPlugin), QStringLiteral("MB1"));
    QVERIFY2(mb.isLoaded(), qPrintable(mb.errorString()));
    QCOMPARE(m_host->tabs()->count(), before + 1);
    const int index = m_host->tabs()->count() - 4;
    QCOMPARE(m_host->tabs()->tabText(index), QStringLiteral("modbus-server <MB1>"));
    QWidget *w = window(mb, QStringLiteral("MB1"));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Modbus server"));

    const QString p = QStringLiteral("MB1.ModbusServer");
    QVERIFY(QFileInfo::exists(m_storage->databaseFile(QStringLiteral("MB1"), QStringLiteral("modbus-server"))));
    QCOMPARE(cloudtags::list(p + ".Setup.Items"),
             (QVariantList{p + ".VerboseLevel", p + ".Link.Settings", p + ".Link.PollCycle", p + ".Link.Timeout"}));
    QCOMPARE(cloudtags::value(p + ".Link.Settings"), QVariant(QStringLiteral("127.0.0.1:502")));
    QCOMPARE(cloudtags::value(p + ".Link.Connected"), QVariant(0));
    QCOMPARE(cloudtags::value(p + ".Link.HeartBeat"), QVariant(-1));

    // Choosing TCP with an empty port field fills it with the link settings; Parameters
    // and listen-only are for serial lines only.
    auto *type = child<QComboBox>(w, "connectType");
    QVERIFY(child<QPushButton>(w, "parametersButton")->isVisibleTo(w));
    type->setCurrentIndex(1);
    QCOMPARE(child<QLineEdit>(w, "portEdit")->text(), QStringLiteral("127.0.0.1:502"));
    QVERIFY(!child<QPushButton>(w, "parametersButton")->isVisibleTo(w));
    QVERIFY(!child<QCheckBox>(w, "listenOnlyBox")->isEnabled());

    m_host->tabs()->setCurrentIndex(index);
    QVERIFY(guitest::saveScreenshot(w, QStringLiteral("modbus-server")));
    // The catalogues come with the plug-in, where the host's language switch finds them.
    for (const char *language : {"de", "en", "es_MX", "fi", "fr", "it", "ko", "ms", "pt_BR", "pt_PT", "ru", "sv",
                                 "tr", "zh_CN", "zh_TW"}) {
        QTranslator catalogue;
        QVERIFY2(catalogue.load(QStringLiteral(":/translations/modbus-server_%1.qm").arg(QLatin1String(language))),
                 language);
    }
    mb.unload();
    QCOMPARE(m_host->tabs()->count(), before);
}

void tst_ModbusServer::standaloneOrTitled_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("title");  // empty: standalone
    QTest::newRow("-s") << QStringList{QStringLiteral("-s")} << QString();
    QTest::newRow("--standalone") << QStringList{QStringLiteral("x"), QStringLiteral("--standalone")} << QString();
    QTest::newRow("-t") << QStringList{QStringLiteral("-t=Line 1")} << QStringLiteral("Line 1");
}

void tst_ModbusServer::standaloneOrTitled()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, title);
    const int before = m_host->tabs()->count();
    PluginInstance mb(QString::fromLatin1(kPlugin), QStringLiteral("MB6"), arguments);
    QVERIFY2(mb.isLoaded(), qPrintable(mb.errorString()));
    if (!title.isEmpty()) {
        QCOMPARE(m_host->tabs()->tabText(m_host->tabs()->count() - 4), title);
        return;
    }
    QCOMPARE(m_host->tabs()->count(), before);
    QWidget *own = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("ModbusServer"))
            own = w;
    }
    QVERIFY(own);
    QVERIFY(own->isVisible());
    const Qt::WindowFlags hints = Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint
                                  | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint;
    QCOMPARE(own->windowFlags() & hints, hints);
    QVERIFY(!(own->windowFlags() & Qt::WindowCloseButtonHint));
}

// A host without a window gets no window, database or tags from an instance.
void tst_ModbusServer::nothingWithoutAWindowHost()
{
    jvl::CloudInstance *cloud = jvl::PropagateCloudInstance();
    cloud->setGuiType(jvl::CloudInstance::NoGui);
    const int before = m_host->tabs()->count();
    {
        PluginInstance mb(QString::fromLatin1(kPlugin), QStringLiteral("MB7"));
        QVERIFY2(mb.isLoaded(), qPrintable(mb.errorString()));
        mb.settle();
        QCOMPARE(m_host->tabs()->count(), before);
        QVERIFY(!cloudtags::published(QStringLiteral("MB7.ModbusServer.VerboseLevel")));
        QVERIFY(!QFileInfo::exists(m_storage->databaseFile(QStringLiteral("MB7"), QStringLiteral("modbus-server"))));
    }
    cloud->setGuiType(jvl::CloudInstance::Gui);
}

void tst_ModbusServer::tcpMaster()
{
    PluginInstance mb(QString::fromLatin1(kPlugin), QStringLiteral("MB2"));
    QVERIFY2(mb.isLoaded(), qPrintable(mb.errorString()));
    QWidget *w = window(mb, QStringLiteral("MB2"));
    QVERIFY(w);
    const QString p = QStringLiteral("MB2.ModbusServer");
    const quint16 port = FreePort();
    QVERIFY(port != 0);
    connectAs(w, 1, QStringLiteral("127.0.0.1:%1").arg(port));
    // The link status follows the device; the heartbeat counts once a master asked.
    QTRY_COMPARE(cloudtags::value(p + ".Link.Connected"), QVariant(1));
    QCOMPARE(child<QPushButton>(w, "connectButton")->text(), QStringLiteral("Disconnect"));

    answersMaster(w, [port] { return jvmodbus_new_tcp("127.0.0.1", port); });
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(cloudtags::value(p + ".Link.HeartBeat").toInt() >= 1, 30000);

    child<QPushButton>(w, "connectButton")->click();
    QTRY_COMPARE(cloudtags::value(p + ".Link.Connected"), QVariant(0));
    QCOMPARE(child<QPushButton>(w, "connectButton")->text(), QStringLiteral("Connect"));
    const int heartBeat = cloudtags::value(p + ".Link.HeartBeat").toInt();
    QTest::qWait(200);  // four heartbeat periods under the test's time scale
    QCOMPARE(cloudtags::value(p + ".Link.HeartBeat").toInt(), heartBeat);
}

// The gateway's device is its masters: the heartbeat counts while they ask, stops within
// the poll cycle plus the link time-out once none does (the server still listening), and
// counts again when one asks again.
void tst_ModbusServer::heartBeatStopsWithoutMasters()
{
    PluginInstance mb(QString::fromLatin1(kPlugin), QStringLiteral("MB4"));
    QVERIFY2(mb.isLoaded(), qPrintable(mb.errorString()));
    QWidget *w = window(mb, QStringLiteral("MB4"));
    QVERIFY(w);
    const QString p = QStringLiteral("MB4.ModbusServer");
    const quint16 port = FreePort();
    QVERIFY(port != 0);
    connectAs(w, 1, QStringLiteral("127.0.0.1:%1").arg(port));
    QTRY_COMPARE(cloudtags::value(p + ".Link.Connected"), QVariant(1));

    // A master that reads a register every few ms while it is not told to keep still; the
    // server closes a connection that stays idle, so it connects again when a read fails.
    std::atomic<bool> quiet{false};
    std::atomic<bool> done{false};
    std::atomic<int> asked{0};
    auto master = std::async(std::launch::async, [&] {
        jvmodbus_t *ctx = jvmodbus_new_tcp("127.0.0.1", port);
        if (!ctx)
            return;
        jvmodbus_set_slave(ctx, 1);
        bool connected = false;
        while (!done) {
            if (!quiet) {
                connected = connected || jvmodbus_connect(ctx) == 0;
                uint16_t word = 0;
                if (connected && jvmodbus_read_registers(ctx, 0, 1, &word) == 1) {
                    ++asked;
                } else if (connected) {
                    jvmodbus_close(ctx);
                    connected = false;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        jvmodbus_close(ctx);
        jvmodbus_free(ctx);
    });
    jvl::test::SilenceCheck check = jvl::test::SilenceCheck::forLink(p, 1);
    check.silence = [&quiet](bool on) { quiet = on; };
    // The server keeps listening: nothing but the heartbeat shows that no master asks.
    check.faultShown = [] { return true; };
    const QString failure = jvl::test::CheckSilence(check);
    done = true;
    master.wait();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(asked > 0);
    child<QPushButton>(w, "connectButton")->click();
    QTRY_COMPARE(cloudtags::value(p + ".Link.Connected"), QVariant(0));
}

void tst_ModbusServer::listensOnlyWhereTold_data()
{
    QTest::addColumn<QString>("address");  // "PORT": the free port
    QTest::addColumn<bool>("listens");
    QTest::newRow("loopback") << QStringLiteral("127.0.0.1:PORT") << true;
    QTest::newRow("no port") << QStringLiteral("127.0.0.1") << false;
    QTest::newRow("no address") << QStringLiteral(":PORT") << false;
}

// A server told 127.0.0.1 is not reached on another loopback address; a text without
// address or port opens nothing.
void tst_ModbusServer::listensOnlyWhereTold()
{
    QFETCH(QString, address);
    QFETCH(bool, listens);
    PluginInstance mb(QString::fromLatin1(kPlugin), QStringLiteral("MB3"));
    QVERIFY2(mb.isLoaded(), qPrintable(mb.errorString()));
    QWidget *w = window(mb, QStringLiteral("MB3"));
    QVERIFY(w);
    const quint16 port = FreePort();
    LogCapture log;
    connectAs(w, 1, QString(address).replace(QLatin1String("PORT"), QString::number(port)));
    const QString p = QStringLiteral("MB3.ModbusServer");
    auto reaches = [port](const char *host) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QLatin1String(host)), port);
        return socket.waitForConnected(2000);
    };
    if (listens) {
        QTRY_COMPARE(cloudtags::value(p + ".Link.Connected"), QVariant(1));
        QVERIFY(reaches("127.0.0.1"));
        QVERIFY(!reaches("127.0.0.2"));
    } else {
        QVERIFY(log.contains(QStringLiteral("names no address and port to listen on")));
        QCOMPARE(cloudtags::value(p + ".Link.Connected"), QVariant(0));
        QCOMPARE(child<QPushButton>(w, "connectButton")->text(), QStringLiteral("Connect"));
    }
}

void tst_ModbusServer::rtuMaster()
{
    jvl::test::PtyPair pty;
    QVERIFY(pty.start());
    PluginInstance mb(QString::fromLatin1(kPlugin), QStringLiteral("MB4"));
    QVERIFY2(mb.isLoaded(), qPrintable(mb.errorString()));
    QWidget *w = window(mb, QStringLiteral("MB4"));
    QVERIFY(w);
    const QString p = QStringLiteral("MB4.ModbusServer");
    // The serial parameters at first: even parity, 19200 baud, 8 data bits, 1 stop bit.
    connectAs(w, 0, pty.first());
    QTRY_COMPARE(cloudtags::value(p + ".Link.Connected"), QVariant(1));

    const QByteArray device = pty.second().toLocal8Bit();
    answersMaster(w, [device] { return jvmodbus_new_rtu(device.constData(), 19200, 'E', 8, 1); });
    if (QTest::currentTestFailed())
        return;

    mb.unload();
    QVERIFY(!cloudtags::published(p + ".Link.Connected") || cloudtags::value(p + ".Link.Connected") == QVariant(0));
}

void tst_ModbusServer::settingRanges_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("accepted");  // written first, taken
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("inForce");
    QTest::newRow("poll cycle below") << QStringLiteral(".Link.PollCycle") << 1000 << 999 << 10000;
    QTest::newRow("poll cycle above") << QStringLiteral(".Link.PollCycle") << 30000 << 30001 << 10000;
    QTest::newRow("timeout above") << QStringLiteral(".Link.Timeout") << 0 << 60001 << 10000;
    QTest::newRow("verbose level above") << QStringLiteral(".VerboseLevel") << 2 << 5 << 2;
}

void tst_ModbusServer::settingRanges()
{
    QFETCH(QString, suffix);
    QFETCH(int, accepted);
    QFETCH(int, written);
    QFETCH(int, inForce);
    PluginInstance mb(QString::fromLatin1(kPlugin), QStringLiteral("MB5"));
    QVERIFY2(mb.isLoaded(), qPrintable(mb.errorString()));
    const QString tag = QStringLiteral("MB5.ModbusServer") + suffix;
    cloudtags::write(tag, 0, JorvVArray{accepted});
    QTRY_COMPARE(cloudtags::value(tag), QVariant(accepted));
    cloudtags::write(tag, 0, JorvVArray{written});
    QTRY_COMPARE(cloudtags::value(tag), QVariant(inForce));
}

void tst_ModbusServer::catalogues()
{
    // Every text of the window, the settings dialog and the instance is in each catalogue.
    const QDir folder(QStringLiteral(JORV_SOURCE_DIR "/plugins/gateways/modbusserver"));
    QStringList sources;
    for (const QString &name : folder.entryList({QStringLiteral("*.cpp"), QStringLiteral("*.ui")}, QDir::Files))
        sources << folder.filePath(name);
    QStringList catalogues;
    const QDir translations(folder.filePath(QStringLiteral("translations")));
    for (const QString &name : translations.entryList({QStringLiteral("modbus-server_*.ts")}, QDir::Files))
        catalogues << translations.filePath(name);
    QCOMPARE(catalogues.size(), 15);
    QVERIFY(jvl::test::TranslatableTexts(folder.filePath(QStringLiteral("settingsdialog.ui")))
                .contains(QStringLiteral("Serial Parameters")));
    const QStringList missing = jvl::test::MissingCatalogueTexts(catalogues, sources);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
}

QTEST_MAIN(tst_ModbusServer)
#include "tst_modbusserver.moc"
