// The DE texts on their own: request padding and rounding, the simulated replies, every
// decoder, the form a reply must have to answer its request, and the assignment of replies
// to zones (exact address, link-number clamp).
#include "de485codec.h"

#include <QtTest/QtTest>

#include <cmath>

using jvl::JorvStringArray;
using jvl::JorvVArray;
using jvl::de485::DeCodec;

namespace {

DeCodec Codec(const QStringList &entries, int links = 1)
{
    DeCodec codec;
    codec.SetZoneCount(entries.size());
    for (int i = 0; i < entries.size(); ++i)
        codec.mapping[i] = entries.at(i);
    codec.nbrLinks = links;
    return codec;
}

JorvStringArray Replies(const QStringList &texts)
{
    JorvStringArray a;
    for (const QString &t : texts)
        a.append(t);
    return a;
}

QStringList Texts(const JorvStringArray &a)
{
    QStringList l;
    for (const QString &t : a)
        l << t;
    return l;
}

} // namespace

class TestDe485Codec : public QObject
{
    Q_OBJECT

private slots:
    void rounding_data();
    void rounding();
    void roundsToInt_data();
    void roundsToInt();
    void setPointText_data();
    void setPointText();
    void statusRouting();
    void builderWindow();
    void decoders_data();
    void decoders();
    void replyAnswers_data();
    void replyAnswers();
    void zoneMatching_data();
    void zoneMatching();
    void simulatedSetPointMovesActuator();
};

void TestDe485Codec::rounding_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("r");
    QTest::newRow("2.5") << 2.5 << 3;
    QTest::newRow("-2.5") << -2.5 << -2;
    QTest::newRow("-2.6") << -2.6 << -3;
    QTest::newRow("80.5") << 80.5 << 81;
    QTest::newRow("0.49") << 0.49 << 0;
}

void TestDe485Codec::rounding()
{
    QFETCH(double, x);
    QFETCH(int, r);
    QCOMPARE(DeCodec::Round(x), r);
}

// The edges of what R may take: beyond them the conversion into an int is undefined.
void TestDe485Codec::roundsToInt_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<bool>("fits");
    QTest::newRow("below the top") << 2147483647.49 << true;
    QTest::newRow("rounds past the top") << 2147483647.5 << false;
    QTest::newRow("the bottom's half") << -2147483648.5 << true;
    QTest::newRow("below the bottom") << -2147483648.51 << false;
    QTest::newRow("1e77") << 1e77 << false;
    QTest::newRow("infinite") << qInf() << false;
    QTest::newRow("NaN") << qQNaN() << false;
}

void TestDe485Codec::roundsToInt()
{
    QFETCH(double, x);
    QFETCH(bool, fits);
    QCOMPARE(DeCodec::RoundsToInt(x), fits);
    if (fits)
        QCOMPARE(double(DeCodec::Round(x)), std::floor(x + 0.5));
}

void TestDe485Codec::setPointText_data()
{
    QTest::addColumn<double>("slope");
    QTest::addColumn<double>("offset");
    QTest::addColumn<QVariant>("setpoint");
    QTest::addColumn<QString>("text");
    QTest::newRow("scaled, rounded up") << 2.0 << 10.0 << QVariant(30.25) << "1>[D01:SET POINT:081]";
    QTest::newRow("scaled whole") << 2.0 << 10.0 << QVariant(40) << "1>[D01:SET POINT:100]";
    QTest::newRow("padded") << 1.0 << 0.0 << QVariant(7) << "1>[D01:SET POINT:007]";
    QTest::newRow("wide") << 1.0 << 0.0 << QVariant(1234) << "1>[D01:SET POINT:1234]";
    QTest::newRow("negative") << 1.0 << 0.0 << QVariant(-5) << "1>[D01:SET POINT:-05]";
    QTest::newRow("text number") << 1.0 << 0.0 << QVariant(QStringLiteral("12")) << "1>[D01:SET POINT:012]";
    QTest::newRow("no number") << 1.0 << 0.0 << QVariant(QStringLiteral("x")) << "";
    QTest::newRow("invalid") << 1.0 << 0.0 << QVariant() << "";
}

void TestDe485Codec::setPointText()
{
    QFETCH(double, slope);
    QFETCH(double, offset);
    QFETCH(QVariant, setpoint);
    QFETCH(QString, text);
    DeCodec codec = Codec({QStringLiteral("D01:1")});
    codec.slopes[0] = slope;
    codec.offsets[0] = offset;
    JorvVArray setpoints;
    setpoints.append(setpoint);
    const JorvStringArray batch = codec.ConstructSetPoint(0, 1, setpoints);
    QCOMPARE(batch.size(), 1);
    QCOMPARE(batch.at(0), text);
}

void TestDe485Codec::statusRouting()
{
    DeCodec codec = Codec({QStringLiteral("D01:1"), QString(), QStringLiteral("D03:2")});
    QCOMPARE(Texts(codec.ConstructStatus(0, 3)),
             QStringList({QStringLiteral("1>[D01:STATUS]"), QString(), QStringLiteral("2>[D03:STATUS]")}));
    QCOMPARE(Texts(codec.ConstructVolt(0, 1, false)), QStringList({QStringLiteral("1>[D01:VOLT:OFF]")}));
    // The link number 2 of a one-link system is the last link: its reply matches.
    QCOMPARE(codec.FindReplyZone(QStringLiteral("1>[D03:POSITION:5:5]"), 2), 3);
    QCOMPARE(codec.FindReplyZone(QStringLiteral("2>[D03:POSITION:5:5]"), 2), 0);
}

void TestDe485Codec::builderWindow()
{
    DeCodec codec = Codec({QStringLiteral("D01:1"), QStringLiteral("D02:1")});
    QCOMPARE(Texts(codec.ConstructStatus(1, 2)), QStringList({QStringLiteral("1>[D02:STATUS]"), QString()}));
    QCOMPARE(Texts(codec.ConstructEdge(-1, 2)), QStringList({QString(), QStringLiteral("1>[D01:EDGE]")}));
    QVERIFY(codec.ConstructStatus(0, 0).isEmpty());
}

void TestDe485Codec::decoders_data()
{
    QTest::addColumn<QString>("decoder");
    QTest::addColumn<double>("slope");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QVariant>("first");
    QTest::addColumn<QVariant>("second");
    const QVariant none;
    QTest::newRow("ack") << "ack" << 1.0 << "1>[D01:ACK]" << QVariant(true) << none;
    QTest::newRow("nack") << "ack" << 1.0 << "1>[D01:NACK]" << QVariant(false) << none;
    QTest::newRow("ack lower case") << "ack" << 1.0 << "1>[D01:ack]" << QVariant(false) << none;
    QTest::newRow("no reply") << "ack" << 1.0 << "" << QVariant(false) << none;
    QTest::newRow("limits") << "limits" << 1.0 << "1>[D01:10:90]" << QVariant(10) << QVariant(90);
    QTest::newRow("limits NAK") << "limits" << 1.0 << "1>[D01:NAK]" << none << none;
    QTest::newRow("limits three parts") << "limits" << 1.0 << "1>[D01:10:90:5]" << none << none;
    QTest::newRow("limits lower only") << "limits" << 1.0 << "1>[D01:10:x]" << QVariant(10) << none;
    QTest::newRow("slope offset") << "slope" << 1.0 << "1>[D01:POSITION:9000:-4100]" << QVariant(9000) << QVariant(-4100);
    QTest::newRow("position") << "position" << 1.0 << "1>[D01:POSITION:512:508]" << QVariant(512) << none;
    QTest::newRow("position tiny slope") << "position" << 0.0005 << "1>[D01:POSITION:512:508]" << none << none;
    QTest::newRow("position no bracket") << "position" << 1.0 << "1>[D01:POSITION:512" << none << none;
    // An actuator value beyond an int is refused before it is scaled; so is a position that
    // scaling takes beyond one.
    QTest::newRow("position, 78 digits") << "position" << 1.0 << QStringLiteral("1>[D01:POSITION:1%1:1]").arg(QString(77, QLatin1Char('0')))
                                         << none << none;
    QTest::newRow("position, int's top") << "position" << 1.0 << "1>[D01:POSITION:2147483647:0]" << QVariant(2147483647) << none;
    QTest::newRow("position, int's bottom") << "position" << 1.0 << "1>[D01:POSITION:-2147483648:0]" << QVariant(-2147483648LL)
                                            << none;
    QTest::newRow("position, beyond int's top") << "position" << 1.0 << "1>[D01:POSITION:2147483648:0]" << none << none;
    QTest::newRow("position, beyond int's bottom") << "position" << 1.0 << "1>[D01:POSITION:-2147483649:0]" << none << none;
    QTest::newRow("position, scaled to int's top") << "position" << 0.5 << "1>[D01:POSITION:1073741823.5:0]"
                                                   << QVariant(2147483647) << none;
    QTest::newRow("position, scaled beyond an int") << "position" << 0.5 << "1>[D01:POSITION:1073741824:0]" << none << none;
    QTest::newRow("position, scaled beyond, negative") << "position" << -0.5 << "1>[D01:POSITION:1073741825:0]" << none << none;
    QTest::newRow("adc") << "adc" << 1.0 << "1>[D01:ADC:1000]" << QVariant(0.61) << none;
    QTest::newRow("adc full") << "adc" << 1.0 << "1>[D01:ADC:4095]" << QVariant(2.499) << none;
    QTest::newRow("adc offset") << "ado" << 1.0 << "1>[D01:ADO:-42]" << QVariant(-42) << none;
    QTest::newRow("version") << "text" << 1.0 << "1>[D01:1.99]" << QVariant(QStringLiteral("1.99")) << none;
}

void TestDe485Codec::decoders()
{
    QFETCH(QString, decoder);
    QFETCH(double, slope);
    QFETCH(QString, reply);
    QFETCH(QVariant, first);
    QFETCH(QVariant, second);
    DeCodec codec = Codec({QStringLiteral("D01:1"), QStringLiteral("D02:1")});
    codec.slopes[0] = slope;
    const JorvStringArray replies = Replies({reply});
    JorvVArray a;
    JorvVArray b;
    if (decoder == QLatin1String("ack"))
        a = codec.DecodeAck(replies);
    else if (decoder == QLatin1String("limits"))
        codec.DecodeLimits(replies, a, b);
    else if (decoder == QLatin1String("slope"))
        codec.DecodeSlopeOffset(replies, a, b);
    else if (decoder == QLatin1String("position"))
        a = codec.DecodePosition(replies);
    else if (decoder == QLatin1String("adc"))
        a = codec.DecodeAdcReading(replies);
    else if (decoder == QLatin1String("ado"))
        codec.DecodeAdcOffset(replies, a);
    else
        a = codec.DecodeText(replies);
    QCOMPARE(a.size(), 2);
    QCOMPARE(a.at(0).isValid(), first.isValid());
    if (first.isValid())
        QCOMPARE(a.at(0).toString(), first.toString());
    if (b.size() > 0) {
        QCOMPARE(b.at(0).isValid(), second.isValid());
        if (second.isValid())
            QCOMPARE(b.at(0).toString(), second.toString());
    }
    // The other zone never takes it.
    QVERIFY(!a.at(1).isValid() || a.at(1) == QVariant(false));
}

// The word that answers each command and the fields its decoder reads; a byte lost on the
// line (the middle one, as "drop" loses it) leaves a reply that answers nothing.
void TestDe485Codec::replyAnswers_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("answers");
    QTest::newRow("status") << "[D01:STATUS]" << "[D01:POSITION:50:50]" << true;
    QTest::newRow("status, negative") << "[D01:STATUS]" << "[D01:POSITION:-05:-12]" << true;
    QTest::newRow("status, position only") << "[D01:STATUS]" << "[D01:POSITION:512]" << false;
    QTest::newRow("status, a separator lost") << "[D01:STATUS]" << "[D01:POSITION:5050]" << false;
    QTest::newRow("status, a number more") << "[D01:STATUS]" << "[D01:POSITION:50:50:50]" << false;
    QTest::newRow("status, second no number") << "[D01:STATUS]" << "[D01:POSITION:50:5x]" << false;
    // No actuator reports a value beyond an int.
    QTest::newRow("status, int's edges") << "[D01:STATUS]" << "[D01:POSITION:2147483647:-2147483648]" << true;
    QTest::newRow("status, 78 digits") << "[D01:STATUS]" << QStringLiteral("[D01:POSITION:1%1:1]").arg(QString(77, QLatin1Char('0')))
                                       << false;
    QTest::newRow("status, beyond an int") << "[D01:STATUS]" << "[D01:POSITION:2147483648:50]" << false;
    QTest::newRow("status, second beyond an int") << "[D01:STATUS]" << "[D01:POSITION:50:-2147483649]" << false;
    QTest::newRow("status, infinite") << "[D01:STATUS]" << "[D01:POSITION:inf:50]" << false;
    QTest::newRow("status, a letter lost") << "[D01:STATUS]" << "[D01:POSITON:50:50]" << false;
    QTest::newRow("status, a digit lost") << "[D01:STATUS]" << "[D01:POSITION::50]" << false;
    QTest::newRow("status, no number") << "[D01:STATUS]" << "[D01:POSITION]" << false;
    QTest::newRow("status refused") << "[D01:STATUS]" << "[D01:NAK]" << true;
    QTest::newRow("status acknowledged") << "[D01:STATUS]" << "[D01:ACK]" << false;
    QTest::newRow("adc") << "[D01:ADC]" << "[D01:ADC:2048]" << true;
    QTest::newRow("adc, a letter lost") << "[D01:ADC]" << "[D01:AD:2048]" << false;
    QTest::newRow("slope") << "[A01:GETSLOPE]" << "[A01:POSITION:9000:-4100]" << true;
    QTest::newRow("slope, a letter lost") << "[A01:GETSLOPE]" << "[A01:POSITIO:9000:-4100]" << false;
    QTest::newRow("slope, one number") << "[A01:GETSLOPE]" << "[A01:POSITION:9000]" << false;
    QTest::newRow("limits") << "[D01:GETLIMITS]" << "[D01:5:95]" << true;
    QTest::newRow("limits, a digit lost") << "[D01:GETLIMITS]" << "[D01::95]" << false;
    QTest::newRow("limits refused") << "[D01:GETLIMITS]" << "[D01:NAK]" << true;
    QTest::newRow("adc offset") << "[D01:GETADCOFS]" << "[D01:ADO:-42]" << true;
    QTest::newRow("adc offset, a letter lost") << "[D01:SETADCOFS]" << "[D01:DO:0]" << false;
    QTest::newRow("manual adc offset") << "[D01:SETADCOFSMAN:7]" << "[D01:ADO:7]" << true;
    QTest::newRow("set point") << "[D01:SET POINT:081]" << "[D01:ACK]" << true;
    QTest::newRow("set point refused") << "[D01:SET POINT:081]" << "[D01:NACK]" << true;
    QTest::newRow("set point, a position") << "[D01:SET POINT:081]" << "[D01:POSITION:81:81]" << false;
    QTest::newRow("volts") << "[D01:VOLT:ON]" << "[D01:ACK]" << true;
    QTest::newRow("version") << "[D01:VERSION]" << "[D01:1.99]" << true;
    QTest::newRow("version, no text") << "[D01:VERSION]" << "[D01:]" << false;
    QTest::newRow("no command known") << "[D01:1.99]" << "[D01:NAK]" << true;
}

void TestDe485Codec::replyAnswers()
{
    QFETCH(QString, request);
    QFETCH(QString, reply);
    QFETCH(bool, answers);
    QCOMPARE(DeCodec::ReplyAnswers(request, reply), answers);
    // As the batch collects it, behind its link number.
    QCOMPARE(DeCodec::ReplyAnswers(QStringLiteral("1>") + request, QStringLiteral("1>") + reply), answers);
}

void TestDe485Codec::zoneMatching_data()
{
    QTest::addColumn<QStringList>("mapping");
    QTest::addColumn<int>("links");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("hint");
    QTest::addColumn<int>("zone");  // index + 1, 0 for none
    const QStringList tens = {QStringLiteral("D10:1"), QStringLiteral("D100:1")};
    QTest::newRow("hinted") << tens << 1 << "1>[D10:ACK]" << 0 << 1;
    QTest::newRow("D100 not taken by D10") << tens << 1 << "1>[D100:POSITION:5:5]" << 0 << 2;
    QTest::newRow("D100 hinted") << tens << 1 << "1>[D100:POSITION:5:5]" << 1 << 2;
    QTest::newRow("searched") << tens << 1 << "1>[D10:ACK]" << 1 << 1;
    QTest::newRow("hint past batch") << tens << 1 << "1>[D10:ACK]" << 2 << 0;
    QTest::newRow("empty") << tens << 1 << "" << 0 << 0;
    QTest::newRow("wrong link") << tens << 2 << "2>[D10:ACK]" << 0 << 0;
    QTest::newRow("clamped link") << QStringList({QStringLiteral("D01:5")}) << 4 << "4>[D01:ACK]" << 0 << 1;
    QTest::newRow("unclamped link refused") << QStringList({QStringLiteral("D01:5")}) << 4 << "5>[D01:ACK]" << 0 << 0;
    QTest::newRow("no link number") << QStringList({QStringLiteral("D01")}) << 1 << "1>[D01:ACK]" << 0 << 0;
    QTest::newRow("address in payload") << QStringList({QStringLiteral("D01:1")}) << 1 << "1>[D02:D01]" << 0 << 0;
}

void TestDe485Codec::zoneMatching()
{
    QFETCH(QStringList, mapping);
    QFETCH(int, links);
    QFETCH(QString, reply);
    QFETCH(int, hint);
    QFETCH(int, zone);
    QCOMPARE(Codec(mapping, links).FindReplyZone(reply, hint), zone);
}

void TestDe485Codec::simulatedSetPointMovesActuator()
{
    DeCodec codec = Codec({QStringLiteral("D01:1")});
    jvl::algo::Random15 random(7);
    codec.random = &random;
    codec.simulation = true;
    JorvVArray setpoints;
    setpoints.append(42);
    QCOMPARE(Texts(codec.ConstructSetPoint(0, 1, setpoints)), QStringList({QStringLiteral("1>[D01:ACK]")}));
    QCOMPARE(codec.simulatedPositions.at(0), 42.0);
    const JorvStringArray status = codec.ConstructStatus(0, 1);
    const QStringList fields = DeCodec::ReplyFields(status.at(0));
    QCOMPARE(fields.mid(0, 3), QStringList({QStringLiteral("D01"), QStringLiteral("POSITION"), QStringLiteral("42")}));
    const int noisy = fields.value(3).toInt();
    QVERIFY(noisy >= 32 && noisy <= 51);
    QCOMPARE(codec.DecodePosition(status).at(0).toInt(), 42);
    // A simulated actuator reports no value beyond an int either.
    codec.offsets[0] = 3e9;
    QCOMPARE(Texts(codec.ConstructStatus(0, 1)), QStringList({QString()}));
}

QTEST_APPLESS_MAIN(TestDe485Codec)
#include "tst_de485codec.moc"
