// A small host for the peer tests: its own cloud, a few tags and a peer connection point
// serving them. Commands arrive on stdin, one per line; answers go to stdout.
//
//   jorv_test_peerhost --port P [--allow SUBNETS] [--scramble KEY] [--value V] [--config DIR]
//
// Tags: PeerTest.Global.Value (double, starts at V, default 1.5), PeerTest.Global.Array
// (five ints 10..14), PeerTest.Global.ReadOnly (refuses writes, 7.0) and
// PeerTest.Local.Value (not global, 3.0).
// Commands: "set NAME INDEX DOUBLE", "add NAME DOUBLE" (a new global double tag),
// "clamp NAME MAX" (a new global double tag at 0 whose own update slot publishes MAX again
// whenever an update carries more, as an Update<Tag> handler undoes a refused write),
// "burst ROUNDS NAME..." (each tag updated with 1..ROUNDS, in one pass of the event loop),
// "remove NAME", "quit"; as the joining host: "join PORT" (a link to 127.0.0.1:PORT),
// "watch NAME" (a subscription to a tag of any host, its updates printed as "seen NAME
// INDEX VALUE") and "write NAME INDEX DOUBLE" (a write request of a watched tag). Output:
// "READY", then "completed NAME INDEX VALUE" and "rejected NAME INDEX VALUE" for every
// write that reaches a tag, "ok" after each command.
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/peer/multipeer.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvcore/tags/publication.h>
#include <jorvcore/tags/staticsubscription.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QMap>
#include <QtCore/QSettings>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTextStream>
#include <QtCore/QTimer>

#include <cstdio>
#include <unistd.h>

using namespace jvl;

namespace {

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QMap<QString, Publication *> g_tags;
QMap<QString, StaticSubscription *> g_watches;

Publication *makeTag(bool autoUpdate, const QString &name, int type, bool global, const JorvVArray &values)
{
    auto *p = new Publication(autoUpdate, nullptr, name,
                              UserDataProperty(QStringLiteral("peer test tag"), values.size(), 1, type, global));
    JorvVArray v = values;
    p->Update(v, 0, QVariant(QStringLiteral("peerhost")));
    QObject::connect(p, &Publication::RequestedUpdateCompleted, [name](const JorvVArray &i1, int index, const QVariant &) {
        say(QStringLiteral("completed %1 %2 %3").arg(name).arg(index).arg(i1.isEmpty() ? QString() : i1[0].toString()));
    });
    QObject::connect(p, &Publication::RequestedUpdateRejected, [name](const JorvVArray &i1, int index, const QVariant &) {
        say(QStringLiteral("rejected %1 %2 %3").arg(name).arg(index).arg(i1.isEmpty() ? QString() : i1[0].toString()));
    });
    g_tags.insert(name, p);
    return p;
}

void command(const QString &line)
{
    const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty())
        return;
    if (w[0] == QLatin1String("quit")) {
        QCoreApplication::quit();
        return;
    }
    if (w[0] == QLatin1String("set") && w.size() == 4 && g_tags.contains(w[1])) {
        g_tags[w[1]]->Update(QVariant(w[3].toDouble()), w[2].toInt(), QVariant(QStringLiteral("peerhost")));
    } else if (w[0] == QLatin1String("add") && w.size() == 3 && !g_tags.contains(w[1])) {
        makeTag(true, w[1], QVariant::Double, true, JorvVArray{w[2].toDouble()});
    } else if (w[0] == QLatin1String("clamp") && w.size() == 3 && !g_tags.contains(w[1])) {
        Publication *p = makeTag(true, w[1], QVariant::Double, true, JorvVArray{0.0});
        const double max = w[2].toDouble();
        QObject::connect(p, &Publication::NotifyUpdatePluginsSignal,
                         [p, max](PLUGINID, JORVID, const JorvVArray &values, int index, int, const QVariant &) {
                             if (index == 0 && !values.isEmpty() && values[0].toDouble() > max)
                                 p->Update(QVariant(max), 0, QVariant(QStringLiteral("clamp")));
                         });
    } else if ((w[0] == QLatin1String("burst") || w[0] == QLatin1String("burst-remove")) && w.size() >= 3) {
        // All in this one pass of the event loop: the link sends them together; with
        // burst-remove the first tag then goes down, in the same pass.
        const int rounds = w[1].toInt();
        for (int r = 1; r <= rounds; ++r)
            for (int i = 2; i < w.size(); ++i)
                if (Publication *p = g_tags.value(w[i]))
                    p->Update(QVariant(double(r)), 0, QVariant(QStringLiteral("peerhost")));
        if (w[0] == QLatin1String("burst-remove"))
            delete g_tags.take(w[2]);
    } else if (w[0] == QLatin1String("remove") && w.size() == 2 && g_tags.contains(w[1])) {
        delete g_tags.take(w[1]);
    } else if (w[0] == QLatin1String("join") && w.size() == 2) {
        PropagateCloudInstance()->AddPeerConnectionPoint(QStringLiteral("DEST=127.0.0.1:%1").arg(w[1]));
    } else if (w[0] == QLatin1String("watch") && w.size() == 2 && !g_watches.contains(w[1])) {
        auto *s = new StaticSubscription(nullptr, w[1]);
        QObject::connect(s, &SubscriberAbstract::UserAllUpdatesSignal,
                         [](const QString &name, const JorvVArray &values, int index, const QVariant &) {
                             say(QStringLiteral("seen %1 %2 %3").arg(name).arg(index)
                                     .arg(values.isEmpty() ? QString() : values[0].toString()));
                         });
        s->Subscribe(QVariant(QStringLiteral("peerhost")));
        g_watches.insert(w[1], s);
    } else if (w[0] == QLatin1String("write") && w.size() == 4 && g_watches.contains(w[1])) {
        g_watches[w[1]]->RequestUpdate(QVariant(w[3].toDouble()), w[2].toInt());
    } else {
        say(QStringLiteral("error %1").arg(line));
        return;
    }
    say(QStringLiteral("ok"));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A small host for the peer tests: its own cloud, a few tags and a peer connection point\n"
        "serving them; commands on stdin, answers on stdout (see the head of peerhost.cpp)."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("port"), QStringLiteral("port")});
    parser.addOption({QStringLiteral("allow"), QStringLiteral("allowed peers"), QStringLiteral("subnets")});
    parser.addOption({QStringLiteral("scramble"), QStringLiteral("scramble key"), QStringLiteral("key")});
    parser.addOption({QStringLiteral("value"), QStringLiteral("start value"), QStringLiteral("value")});
    parser.addOption({QStringLiteral("config"), QStringLiteral("configuration path"), QStringLiteral("dir")});
    parser.process(app);

    if (parser.isSet(QStringLiteral("config")))
        SetConfigurePath(parser.value(QStringLiteral("config")));
    {
        JorvSettings ini(QString{});
        QSettings *s = ini.scfg();
        s->beginGroup(QStringLiteral("PeerLink"));
        s->remove(QString());
        if (parser.isSet(QStringLiteral("allow")))
            s->setValue(QStringLiteral("AllowedPeers"), parser.value(QStringLiteral("allow")).split(QLatin1Char(',')));
        if (parser.isSet(QStringLiteral("scramble"))) {
            s->setValue(QStringLiteral("Scramble"), true);
            s->setValue(QStringLiteral("ScrambleKey"), parser.value(QStringLiteral("scramble")));
        }
        s->endGroup();
    }

    CloudInstance *cloud = PropagateCloudInstance(&app);
    jvl::UCON::MultiPeer::InstallAsPeerPlugin(cloud);
    const double start = parser.isSet(QStringLiteral("value")) ? parser.value(QStringLiteral("value")).toDouble() : 1.5;
    makeTag(true, QStringLiteral("PeerTest.Global.Value"), QVariant::Double, true, JorvVArray{start});
    makeTag(true, QStringLiteral("PeerTest.Global.Array"), QVariant::Int, true, JorvVArray{10, 11, 12, 13, 14});
    makeTag(false, QStringLiteral("PeerTest.Global.ReadOnly"), QVariant::Double, true, JorvVArray{7.0});
    makeTag(true, QStringLiteral("PeerTest.Local.Value"), QVariant::Double, false, JorvVArray{3.0});

    const QString port = parser.value(QStringLiteral("port"));
    cloud->AddPeerConnectionPoint(QStringLiteral("DEST=NULL:%1").arg(port));

    // Ready once the daemon's connections tag exists: it is made right after listening.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QList<Sper> names;
        cloud->getAllPublicationNameInfo(names);
        for (const Sper &s : qAsConst(names)) {
            if (s.name.contains(QStringLiteral(".MultiPeerDaemon.connections.%1.").arg(port))) {
                poll.stop();
                say(QStringLiteral("READY"));
                return;
            }
        }
    });
    poll.start(5);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buf, int(n));
        int nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            command(line);
        }
    });

    const int rc = app.exec();
    qDeleteAll(g_watches);
    g_watches.clear();
    qDeleteAll(g_tags);
    g_tags.clear();
    cloud->DisablePeerPossibilities();
    return rc;
}
