// The operator's window as `scripts/demo.sh --plant` opens it: the window host jorv3 on the
// plant's window list, joined to the daemon over the peer link, on an X server of the test's
// own (Xvfb), read from the screen as the user sees it. Tag-bound widgets show red while
// their publisher is not there; once their values have arrived over the peer link, no table
// of a docked form may stay red.

#include "plantrun.h"

#include "tasowheelline.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int kZones = 10;

// The height of the largest block of the "publisher down" colour on the screen: rows that
// each hold at least minWidth pure red pixels side by side, the grid lines between a table's
// rows (a few rows of another colour) bridged. A line edit or label is one text line high;
// a table is many.
int redBlockHeight(const QImage &screen, int minWidth)
{
    constexpr int kGap = 3;
    int tallest = 0;
    int top = -1;     // first row of the block being measured
    int lastRed = -1;  // its last red row
    for (int y = 0; y < screen.height(); ++y) {
        int widest = 0;
        int width = 0;
        const QRgb *line = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            width = (line[x] & 0xffffff) == 0xff0000 ? width + 1 : 0;
            widest = qMax(widest, width);
        }
        if (widest < minWidth)
            continue;
        if (top < 0 || y - lastRed > kGap + 1)
            top = y;
        lastRed = y;
        tallest = qMax(tallest, lastRed - top + 1);
    }
    return tallest;
}

// Pixels of the screen that are not the X server's black background.
int paintedPixels(const QImage &screen)
{
    int painted = 0;
    for (int y = 0; y < screen.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x)
            painted += (line[x] & 0xffffff) != 0;
    }
    return painted;
}

QImage grabScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

} // namespace

class tst_PlantWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    QString m_build;
    jvl::TasoWheelSimulator m_line;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        m_build = qEnvironmentVariable("JORV_BUILD_DIR");
        QVERIFY(!m_build.isEmpty());
        QVERIFY(planttest::startLine(m_line, kZones));
    }

    // The CD operation form opens first, its "CD Control Quality" table in view: red until
    // the mapped profile's statistics arrive from the daemon, then white.
    void tablesRecoverOverThePeerLink()
    {
        planttest::PlantRun plant(m_home.path());
        QString why;
        // The serial loop's line is not there (its driver keeps retrying): its forms dock all the same.
        QVERIFY2(plant.configure("tasowheel,serialblock",
                                 {{"tasowheel.LINE", m_line.port()}, {"serialblock.LINE", hosttest::freePort()}}, &why),
                 qPrintable(why));
        plant.start("CD1");
        demotest::Figures f;
        // The daemon serves: CD1's statistics are there before the window joins.
        QTRY_VERIFY2_WITH_TIMEOUT(plant.figures(&f) && f.linkStatus == "green" && f.scans >= 1,
                                  plant.watched().constData(), 120000);

        // The window host as demo.sh starts it, on this test's X server.
        auto window = hosttest::windowHostProcess(plant.configuration(), "PlantWindow", plant.destination(), "xcb",
                                                  m_home.path());
        QVERIFY(window);
        window->start();
        QByteArray windowOut;
        const bool docked = hosttest::waitForOutput(
            window.get(), "jorv3cdoperationgui.so <CD1> docked as page 'cdoperationgui <CD1>'", &windowOut, 120000);
        QVERIFY2(docked, windowOut.right(1500).constData());

        // The window is on the screen, its first tab (the CD operation form) in view.
        QTRY_VERIFY_WITH_TIMEOUT(paintedPixels(grabScreen()) > 300000, 60000);
        // The values keep coming: a few more of CD1's scans reach the watcher, and the
        // window, over the same link.
        const int seen = f.scans;
        QTRY_VERIFY2_WITH_TIMEOUT((windowOut += window->readAllStandardOutput(), plant.figures(&f)) && f.scans >= seen + 2,
                                  plant.watched().constData(), 120000);

        // A table is far wider and taller than a line of text.
        constexpr int kTableWidth = 100;
        constexpr int kTextLines = 40;
        QImage screen;
        int block = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((screen = grabScreen(), block = redBlockHeight(screen, kTableWidth)) < kTextLines,
                                  qPrintable(QStringLiteral("a red block %1 pixels high").arg(block)), 30000);
        QDir().mkpath(m_build + "/screenshots");
        screen.save(m_build + "/screenshots/plantwindow.png");

        QCOMPARE(hosttest::stopHost(window.get(), &windowOut), 0);
        QCOMPARE(plant.stop(), 0);
    }
};

namespace {

// The test's X server ends with the test, however the test ends: QTest ends the process
// from within qExec (--help, -functions, an unknown option), and a killed test runs no
// clean-up at all.
class XServerProcess : public QProcess
{
protected:
    void setupChildProcess() override
    {
        // In the child, before exec: the end of the process that started it sends SIGTERM.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != m_parent)   // it ended before the line above
            ::_exit(1);
    }

private:
    const pid_t m_parent = ::getpid();
};

} // namespace

// The window host and this test share an X server of their own, started before the
// application: the test reads the host's window from that server's screen.
int main(int argc, char *argv[])
{
    XServerProcess xserver;
    xserver.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1920x1200x24"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray display;
    while (xserver.waitForReadyRead(30000)) {
        display += xserver.readAllStandardOutput();
        if (display.contains('\n'))
            break;
    }
    if (!display.contains('\n')) {
        std::fprintf(stderr, "tst_plantwindow: Xvfb did not start: %s\n", xserver.readAllStandardError().constData());
        return 1;
    }
    qputenv("DISPLAY", ":" + display.trimmed());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 0;
    {
        QApplication app(argc, argv);
        tst_PlantWindow test;
        result = QTest::qExec(&test, argc, argv);
    }
    xserver.terminate();
    xserver.waitForFinished(10000);
    return result;
}

#include "tst_plantwindow.moc"
