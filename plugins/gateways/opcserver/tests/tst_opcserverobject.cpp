#include <QtTest/QtTest>

#include "jorvopcserver.h"

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/plugininterface.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvcore/tags/publication.h>
#include <jorvlib/conversions.h>

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <memory>

// The server object in the test's own application: its settings and peer connection
// points, which tags become items of which type, the name cache file, and what updates
// and writes of a tag do to its item.
namespace {

// These lists stand at namespace scope because the kit callbacks are plain functions that receive
// no pointer to the test object.
QStringList peerArguments;     // the arguments each peer connection point began with
QStringList created;           // "<handle> <id> <vartype> <elements> <first value>"
QStringList values;            // "<handle> <elements>: v1,v2,..."

// Stands in for the peer plug-in: records the destinations, connects nowhere.
class RecordingPeer : public jvl::PluginInterface
{
public:
    RecordingPeer() : PluginInterface(false, nullptr) {}
    bool MainThreadLoad(UNIQUID, QString, QStringList parameters) override
    {
        // Parameters are joined into one entry, so the size of the list is the number of peers
        // begun.
        peerArguments << parameters.join('|');
        return true;
    }
};

// Scalars and arrays both come out as a list, a scalar as one element. The lower bound is dropped,
// so the lines compare contents only.
QStringList elements(const VARIANT *v)
{
    JorvVArray out;
    int lowerBound = 0;
    jvl::Conversions::Variant2JorvVArray(const_cast<VARIANT *>(v), out, lowerBound);
    QStringList list;
    for (const QVariant &e : out)
        list << e.toString();
    return list;
}

HRESULT createItem(DWORD handle, LPCWSTR id, DWORD, const VARIANT *value, DWORD, DWORD, LONGLONG, LONGLONG)
{
    const QStringList e = elements(value);
    // Handle and vartype are in hexadecimal: ten doubles give "40001 Box.Tag 2005 10 0". An empty
    // list yields an empty last field through value(0) instead of an out-of-range access.
    created << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(handle, 0, 16)
                   .arg(jvl::Conversions::LPCWSTR2QString(id))
                   .arg(value->vt, 0, 16)
                   .arg(e.size())
                   .arg(e.value(0));
    return S_OK;
}

HRESULT setItemValue(DWORD handle, const VARIANT *value, DWORD, FILETIME)
{
    const QStringList e = elements(value);
    values << QStringLiteral("%1 %2: %3").arg(handle, 0, 16).arg(e.size()).arg(e.join(','));
    return S_OK;
}

// The arguments are type, columns, rows, while the constructor takes columns, rows, type. All are
// ints, so the compiler does not notice a swap.
UserDataProperty tagProperty(int type, int columns, int rows)
{
    return UserDataProperty(QStringLiteral("d"), columns, rows, type, true);
}

} // namespace

class tst_OpcServerObject : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;

    // Must match the path the server derives from HOME when no storage path is set.
    QString storage() const { return m_home.path() + "/jorv3/opcserver"; }

    // The lists are emptied before construction because the constructor already starts the peers;
    // clearing afterwards would lose their arguments. The factory has to be in place by then for
    // the same reason.
    std::unique_ptr<jvl::JorvOPCServer> server()
    {
        jvl::CloudInstance *cloud = jvl::PropagateCloudInstance(nullptr);
        cloud->SetPeerPluginFactory([] { return new RecordingPeer; });
        peerArguments.clear();
        created.clear();
        values.clear();
        return std::make_unique<jvl::JorvOPCServer>();
    }

    void writeSettings(const QVariantMap &settings)
    {
        QSettings ini(storage() + "/opcserver.ini", QSettings::IniFormat);
        // Drops the keys of earlier calls, so "threaded" from one call does not leak into the
        // next. The file is written at the latest when ini is destroyed, before the caller builds
        // a server.
        ini.clear();
        for (auto it = settings.cbegin(); it != settings.cend(); ++it)
            ini.setValue(it.key(), it.value());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Has to precede the first server, whose default storage path lies below HOME.
        qputenv("HOME", m_home.path().toLocal8Bit());
        DACallbackTable::Get().CreateItem = &createItem;
        DACallbackTable::Get().SetItemValue = &setItemValue;
    }

    void withoutSettingsJoinsTheDefaultPeer()
    {
        auto s = server();
        QCOMPARE(s->peers(), QStringList{"127.0.0.1:4801"});
        QVERIFY(!s->ThreadedModel());
        QCOMPARE(s->storagePath(), storage());
        QCOMPARE(jvl::GetConfigurePath(), storage());
        QCOMPARE(peerArguments, QStringList{"DEST=127.0.0.1:4801"});
    }

    void peerEntriesWithoutAddressAndPortAreSkipped()
    {
        const QString elsewhere = m_home.path() + "/a/b/store";
        writeSettings({{"peers", QStringList{"NULL:4801", "127.0.0.1:5000:extra", "nocolon"}},
                       {"threaded", true},
                       {"storagepath", elsewhere}});
        auto s = server();
        QCOMPARE(peerArguments, QStringList{"DEST=127.0.0.1:5000"});
        QVERIFY(s->ThreadedModel());
        QCOMPARE(s->storagePath(), elsewhere);
        // Nothing in the test creates a/b/store, so the server must have made the directory and
        // its parents.
        QVERIFY(QFileInfo(elsewhere).isDir());
        // Destroyed explicitly, since assigning the result of server() would build the second
        // server while the first still exists.
        s.reset();
        // The configure path is process-wide; clearing it keeps the next server from finding the
        // first one's directory there.
        jvl::SetConfigurePath(QString());
        writeSettings({{"storagepath", "NULL-here"}, {"peers", QStringList{"NULL:1"}}});
        s = server();
        QCOMPARE(s->storagePath(), storage());
    }

    // The vartype is the OLE code in hexadecimal, with 2000 added for arrays: 2005 is an array of
    // doubles (5), 2003 of 32-bit integers (3). The element count is columns times rows, so the 2
    // by 2 matrix gives 4 and zero rows give no item. The text row ends in a blank because its
    // first value is empty.
    void tagsBecomeItemsOfTheirType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("item");  // "<vartype> <elements> <first>", empty: no item
        QTest::newRow("double array") << int(QVariant::Double) << 1 << 10 << "2005 10 0";
        QTest::newRow("no rows") << int(QVariant::Double) << 1 << 0 << "";
        QTest::newRow("string list") << int(QVariant::StringList) << 1 << 1 << "";
        QTest::newRow("no type") << 0 << 1 << 1 << "";
        QTest::newRow("bool") << int(QVariant::Bool) << 1 << 1 << "b 1 false";
        QTest::newRow("int matrix") << int(QVariant::Int) << 2 << 2 << "2003 4 0";
        QTest::newRow("text") << int(QVariant::String) << 1 << 1 << "8 1 ";
        QTest::newRow("unsigned") << int(QVariant::UInt) << 1 << 1 << "13 1 0";
    }

    void tagsBecomeItemsOfTheirType()
    {
        QFETCH(int, type);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(QString, item);
        auto s = server();
        QString name = "Box.Tag";
        UserDataProperty p = tagProperty(type, columns, rows);
        s->NewPublication(name, p, true);
        s->setRunning(true);
        s->SendCachedNames();
        // The handle 40001 is the one the first name receives.
        QCOMPARE(created, item.isEmpty() ? QStringList() : QStringList{"40001 Box.Tag " + item});
    }

    void theNameCacheFileFollowsNewNames()
    {
        const QString file = storage() + "/OPCServerNameCache.ini";
        {
            // The inner scope destroys ini, which puts the entries on disk before the server is
            // constructed.
            QSettings ini(file, QSettings::IniFormat);
            // A complete entry holds columns, rows, type, description and a flag. The first one
            // here stops after the type, the second has text where the column count belongs.
            ini.setValue("OpcNameCache", QVariantMap{{"Short.Entry", QVariantList{1, 1, QVariant(QVariant::Int)}},
                                                     {"Bad.Shape", QVariantList{"x", 1, QVariant(QVariant::Int), "d", true}}});
        }
        auto s = server();
        QString name = "Box.Value";
        UserDataProperty p = tagProperty(QVariant::Double, 1, 1);
        s->NewPublication(name, p, true);
        s->NewPublication(name, p, false);  // names are never removed
        // The server saves the cache some time after the name arrives, so the test polls for up to
        // 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QSettings(file, QSettings::IniFormat).value("OpcNameCache").toMap().contains(name), 20000);
        const QVariantMap cache = QSettings(file, QSettings::IniFormat).value("OpcNameCache").toMap();
        QCOMPARE(cache.value(name).toList(), QVariantList({1, 1, QVariant(QVariant::Double), "d", true}));
        QCOMPARE(jvl::JorvOPCServer::PropertyOf(cache.value("Bad.Shape")).columns, 0);

        s.reset();
        s = server();  // read back: the entries without a shape give no item
        s->setRunning(true);
        s->SendCachedNames();
        QCOMPARE(created, QStringList{"40001 Box.Value 5 1 0"});
    }

    void updatesAndWritesKeepTheItemWhole()
    {
        // Names cached by an earlier test would become items too, and then neither the single item
        // nor its handle 0x40001 would hold.
        QFile::remove(storage() + "/OPCServerNameCache.ini");
        auto s = server();
        JorvVArray start{1, 2, 3};
        auto *tag = new jvl::Publication(true, nullptr, "Box.Array", tagProperty(QVariant::Int, 10, 1));
        tag->Update(start, 0, QVariant("test"));
        QString name = "Box.Array";
        UserDataProperty p = tagProperty(QVariant::Int, 10, 1);
        s->NewPublication(name, p, true);
        s->setRunning(true);
        s->SendCachedNames();
        QCOMPARE(created.size(), 1);

        QVERIFY(s->JorvAddItem(0x40001));
        // The value arrives through the event loop. It has three elements, though the tag is
        // declared with ten columns, because only three were published.
        QTRY_COMPARE(values, QStringList{"40001 3: 1,2,3"});

        // Values 5..9 of a tag whose item holds 3: the item grows to 10, places 3 and 4 empty.
        JorvVArray later{5, 6, 7, 8, 9};
        tag->Update(later, 5, QVariant("test"));
        QTRY_COMPARE(values.size(), 2);
        QCOMPARE(values.last(), QString("40001 10: 1,2,3,0,0,5,6,7,8,9"));

        // Three values from lower bound 2: written at index 2, the item keeps its ten values.
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_ARRAY | VT_I4;
        v.parray = SafeArrayCreateVector(VT_I4, 2, 3);
        // SafeArrayPutElement counts from the lower bound, so the indices are 2, 3 and 4. The
        // values 42, 43 and 44 show in the result where each one landed.
        for (LONG i = 2; i < 5; ++i) {
            LONG x = 40 + i;
            SafeArrayPutElement(v.parray, &i, &x);
        }
        QCOMPARE(s->JorvWriteItem(0x40001, &v), S_OK);
        // Frees the array before the result is awaited, so the value compared below cannot be read
        // from v.
        VariantClear(&v);
        QTRY_COMPARE(values.size(), 3);
        QCOMPARE(values.last(), QString("40001 10: 1,2,42,43,44,5,6,7,8,9"));

        // The publication going down changes nothing in the kit.
        delete tag;
        // Delivers whatever the deletion queued, so that a stray update would show up in the
        // count.
        QCoreApplication::processEvents();
        QCOMPARE(values.size(), 3);
    }

    void writesWaitForAPublisherThatIsNotThereYet()
    {
        auto s = server();
        QString name = "Box.Late";
        UserDataProperty p = tagProperty(QVariant::Int, 1, 1);
        s->NewPublication(name, p, true);
        s->SendCachedNames();
        for (int i = 0; i < 70; ++i) {
            VARIANT v;
            VariantInit(&v);
            v.vt = VT_I4;
            v.lVal = i;
            // A write is accepted although no publisher exists yet.
            QCOMPARE(s->JorvWriteItem(0x40001, &v), S_OK);
        }
        QCoreApplication::processEvents();

        // The publisher appears: the last 64 writes reach it, in order.
        QList<int> received;
        auto *tag = new jvl::Publication(true, nullptr, name, p);
        // Connected before the first Update, so no write that the new publisher triggers is
        // missed. The lambda refers to the local list, which is why the tag is deleted before the
        // function ends.
        connect(tag, &jvl::Publication::RequestedUpdateCompleted,
                [&received](const JorvVArray &v, int, const QVariant &) { received << v.value(0).toInt(); });
        // Lies outside the written range 0 to 69, so the start value could not pass for a write.
        JorvVArray start{-1};
        tag->Update(start, 0, QVariant("test"));
        QTRY_COMPARE(received.size(), 64);
        // Of 70 writes the oldest 6, values 0 to 5, are dropped, which leaves 6 to 69.
        QCOMPARE(received.first(), 6);
        QCOMPARE(received.last(), 69);
        delete tag;
    }
};

QTEST_GUILESS_MAIN(tst_OpcServerObject)
#include "tst_opcserverobject.moc"
