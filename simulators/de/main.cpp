// desim: DE actuator controllers behind a serial-to-Ethernet converter, one loopback TCP
// port per converter port, until stopped (SIGINT, SIGTERM).
//
//   desim [--port n] [--ports n] [--echo] [--scanner] [--log]
//
// --port 0 (the default) picks free ports; otherwise port i serves n + i. The first line of
// output is "LISTENING <port> ..." with every port; with --log every request follows as one
// line with its reply; with --scanner every port is a DE scanner interface board that sends a
// profile frame every second. --help says so.

#include "desimulator.h"

#include <simulatorcommandline.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char **argv)
{
    using jvl::DeSimulator;
    using jvl::sim::CommandLine;
    double first = 0;
    double ports = 1;
    bool echo = false;
    bool scanner = false;
    bool log = false;

    CommandLine line("desim", "[--port n] [--ports n] [--echo] [--scanner] [--log]",
                     "DE actuator controllers (the bracketed ASCII request and reply protocol) behind\n"
                     "a serial-to-Ethernet converter: one loopback TCP port per converter port, each\n"
                     "answering every bus address, until SIGINT or SIGTERM. The first line of output\n"
                     "is \"LISTENING <port> ...\" with every port.");
    line.option("--port", CommandLine::Required, "n", "the first port; port i serves n + i (default 0: free ports)",
                CommandLine::number(0, 65535, &first));
    line.option("--ports", CommandLine::Required, "n", "converter ports, 1 to 8 (default 1)",
                CommandLine::number(1, 8, &ports));
    line.option("--echo", CommandLine::None, "", "every port sends back what it receives (a simulated system)",
                [&](const std::string &) { return echo = true; });
    line.option("--scanner", CommandLine::None, "",
                "every port is a DE scanner interface board sending a 100-databox profile frame every second",
                [&](const std::string &) { return scanner = true; });
    line.option("--log", CommandLine::None, "", "prints every request and its reply after the first line",
                [&](const std::string &) { return log = true; });
    int code = 0;
    if (!line.parse(argc, argv, &code))
        return code;

    DeSimulator sim{int(ports)};
    sim.setEcho(echo);
    sim.setScannerMode(scanner);
    if (log) {
        sim.setRequestLog([](const DeSimulator::Request &r) {
            printf("%d> %s -> %s\n", r.port + 1, r.request.c_str(), r.answered ? r.reply.c_str() : "(no reply)");
            fflush(stdout);
        });
    }
    if (!sim.listen(uint16_t(first)))
        return line.fail("cannot serve", sim.errorString());
    std::string announcement = "LISTENING";
    for (int i = 0; i < sim.portCount(); ++i)
        announcement += " " + std::to_string(sim.port(i));
    std::atomic<bool> running{true};
    std::thread board;
    if (scanner) {
        board = std::thread([&sim, &running] {
            DeSimulator::ScannerFrame frame;
            frame.databoxes = 100;
            frame.centre = 50;
            for (int k = 0; k < 100; ++k)
                frame.values.push_back(uint16_t(4000 + 10 * (k % 20)));
            while (running) {
                for (int i = 0; i < sim.portCount(); ++i)
                    sim.sendScannerFrame(i, frame);
                for (int t = 0; t < 20 && running; ++t)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    const int served = line.serve(announcement, [&sim, &running] {
        running = false;
        sim.stop();
    });
    running = false;
    if (board.joinable())
        board.join();
    return served;
}
