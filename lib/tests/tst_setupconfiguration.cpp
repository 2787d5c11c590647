/*
 * Checks that plug-in lists survive the way between memory and the ini file, from both sides. Some
 * tests write the file themselves, as raw bytes or through QSettings, and look at what
 * SetupConfiguration loads. Others change a list through its own methods and look at the file, or
 * at a second SetupConfiguration that reads it afresh. The tests share one ini path, which is only
 * right once initTestCase has set HOME and the application names, and init removes that file
 * before each test function and data row.
 */
#include <QtTest/QtTest>

#include <jorvcore/settings/jorvsettings.h>
#include <jorvlib/setupconfiguration.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

using jvl::PluginA;
using jvl::SetupConfiguration;

// Plug-in lists in the host's ini file, under a temporary HOME.
class tst_SetupConfiguration : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and deletes its folder when destroyed, so the ini files in
    // it go too.
    QTemporaryDir m_home;

    // Asked anew on each call instead of being stored, because the path depends on the environment
    // that initTestCase sets up.
    static QString ini() { return jvl::GetConfigureAppIni(); }

    // A file that can't be opened gives the same empty result as an empty file.
    static QByteArray iniText()
    {
        QFile f(ini());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Bypasses SetupConfiguration, so a test decides the order of the elements and which keys are
    // left out. The QSettings object writes its changes out when it is destroyed at the end,
    // before the caller loads the list.
    static void writeRaw(const QString &group, const QList<QMap<QString, QVariant>> &elements)
    {
        QSettings s(ini(), QSettings::IniFormat);
        s.beginGroup(group);
        s.beginWriteArray("plugins", elements.size());
        for (int i = 0; i < elements.size(); ++i) {
            // QSettings counts array elements from 1 in the file, so index 0 here becomes
            // plugins\1.
            s.setArrayIndex(i);
            for (auto it = elements[i].cbegin(); it != elements[i].cend(); ++it)
                s.setValue(it.key(), it.value());
        }
        s.endArray();
        s.endGroup();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toLocal8Bit());
        jvl::SetConfigureApp("jorv3");
        jvl::SetStorageRoot("jorv3");
        // Guards the user's own settings: init deletes this path, so it must lie in the temporary
        // folder. If a check here fails, Qt Test runs none of the tests.
        QVERIFY(ini().startsWith(m_home.path()));
    }

    void init()
    {
        // The result is ignored because the file may not exist yet.
        QFile::remove(ini());
    }

    void absentGroupIsEmpty()
    {
        SetupConfiguration list;
        QCOMPARE(list.group(), QStringLiteral("StandardPlugins"));
        QVERIFY(list.pluginList().isEmpty());
        QVERIFY(!QFile::exists(ini()));   // reading writes nothing
    }

    void loadsInKeyOrderWithDefaults()
    {
        // Written as B, A and one without an instance. Loading sorts by instance, dot and file
        // name, and the missing instance becomes the text "null", so the order read is A, B, null.
        writeRaw("StandardPlugins",
                 {{{"name", "jorv3serial.so"}, {"instance", "B"}, {"arguments", QStringList{"HOST=127.0.0.1", "--mt"}}},
                  {{"name", "jorv3serial.so"}, {"instance", "A"}},
                  {{"name", "jorv3logger.so"}}});
        SetupConfiguration list;
        QCOMPARE(list.instanceNames(),
                 (QStringList{"A.jorv3serial.so", "B.jorv3serial.so", "null.jorv3logger.so"}));
        const QList<PluginA> entries = list.pluginList();
        QCOMPARE(entries[0].instance, QStringLiteral("A"));
        QVERIFY(entries[0].arguments.isEmpty());
        QCOMPARE(entries[1].arguments, (QStringList{"HOST=127.0.0.1", "--mt"}));
        QCOMPARE(entries[2].instance, QStringLiteral("null"));
    }

    // A damaged list loads what it can name and says what it skipped; nothing named "null"
    // is loaded for an element that lost its file.
    void damagedListsWarn_data()
    {
        // The text column holds the file's raw bytes. The warnings are regular expressions, which
        // is why literal brackets and parentheses are escaped in them.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("warnings");
        const QByteArray head = "[StandardPlugins]\n";
        // Without its '=' the first name line gives no name key, so element 1 has an instance but
        // no file. Element 2 must still load.
        QTest::newRow("line without '='")
            << head + "plugins\\size=2\nplugins\\1\\name jorv3serial\nplugins\\1\\instance=A\n"
                      "plugins\\2\\name=p\nplugins\\2\\instance=B\n"
            << QStringList{"B.p"} << QStringList{"element 1 of plug-in list \\[StandardPlugins\\] .* no plug-in file"};
        // The size promises two elements, but the file has keys for the first only.
        QTest::newRow("element missing")
            << head + "plugins\\size=2\nplugins\\1\\name=p\nplugins\\1\\instance=A\n" << QStringList{"A.p"}
            << QStringList{"element 2 of .* no plug-in file"};
        QTest::newRow("empty file name")
            << head + "plugins\\size=1\nplugins\\1\\name=\nplugins\\1\\instance=A\n" << QStringList()
            << QStringList{"element 1 of .* no plug-in file"};
        QTest::newRow("empty instance id")
            << head + "plugins\\size=1\nplugins\\1\\name=p\nplugins\\1\\instance=\n" << QStringList()
            << QStringList{"element 1 of .* an empty instance id"};
        // The C++ literal puts a backslash and an n into the file, and QSettings turns these into
        // a real line feed on reading. The check therefore has to look at the decoded name.
        QTest::newRow("control character in the file name")
            << head + "plugins\\size=1\nplugins\\1\\name=p\\nx\nplugins\\1\\instance=A\n" << QStringList()
            << QStringList{"element 1 of .* a control character \\(U\\+[0-9a-f]{4}\\) in its file name"};
        // An entry is identified by instance and plug-in together: the second A.p is dropped,
        // while A.q shares only the instance and stays.
        QTest::newRow("same instance and plug-in twice")
            << head + "plugins\\size=3\nplugins\\1\\name=p\nplugins\\1\\instance=A\n"
                      "plugins\\2\\name=p\nplugins\\2\\instance=A\nplugins\\3\\name=q\nplugins\\3\\instance=A\n"
            << QStringList{"A.p", "A.q"}
            << QStringList{"element 2 of plug-in list \\[StandardPlugins\\] .* repeats instance <A> of plug-in p; "
                           "only the first is loaded"};
        // The literal is split before the 1 because a hex escape would otherwise take that digit
        // as part of itself.
        QTest::newRow("UTF-8 instance id")
            << head + "plugins\\size=1\nplugins\\1\\name=p\nplugins\\1\\instance=TW\xc3\x84\xe2\x82\xac\xc3\xbc" "1\n"
            << QStringList{QString::fromUtf8("TW\xc3\x84\xe2\x82\xac\xc3\xbc" "1.p")} << QStringList();
        QTest::newRow("negative count")
            << head + "plugins\\size=-3\nplugins\\1\\name=p\n" << QStringList()
            << QStringList{"\\[StandardPlugins\\] .* has the entry count '-3'; no entry is read"};
        QTest::newRow("unreadable count")
            << head + "plugins\\size=two\nplugins\\1\\name=p\n" << QStringList()
            << QStringList{"has the entry count 'two'; no entry is read"};
        // Elements 1 and 10 must each be reported, and a closing message must give the total of
        // 12. Further warnings would not fail the row.
        QTest::newRow("count beyond the elements")
            << head + "plugins\\size=12\n" << QStringList()
            << QStringList{"element 1 of", "element 10 of", "12 elements of plug-in list \\[StandardPlugins\\] .* skipped in all"};
        // The header lacks its closing bracket, yet the group is still recognised: the entry loads
        // and the error is only reported.
        QTest::newRow("broken section header")
            << QByteArray("[StandardPlugins\nplugins\\size=1\nplugins\\1\\name=p\nplugins\\1\\instance=A\n")
            << QStringList{"A.p"} << QStringList{"has a syntax error"};
    }
    void damagedListsWarn()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, names);
        QFETCH(QStringList, warnings);
        QFile f(ini());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A comment of the row's own: Qt's settings cache takes a file of the same size and
        // time for the one it read before.
        f.write(QByteArray("; ") + QTest::currentDataTag() + '\n' + text);
        f.close();
        // Expected messages must be registered before the list is loaded. Qt Test also fails the
        // row when one of them never arrives.
        for (const QString &warning : warnings)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        QCOMPARE(SetupConfiguration().instanceNames(), names);
    }

    // Of two elements for one instance and plug-in the first is loaded with its own
    // arguments, and reading the list changes nothing in the file.
    void repeatedEntryLoadsTheFirst()
    {
        const QByteArray text = "[StandardPlugins]\nplugins\\size=2\n"
                                "plugins\\1\\name=p\nplugins\\1\\instance=A\nplugins\\1\\arguments=ZONES=10\n"
                                "plugins\\2\\name=p\nplugins\\2\\instance=A\nplugins\\2\\arguments=ZONES=3\n";
        QFile f(ini());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
        // Closing writes the buffered bytes out, so the list loaded below sees the whole file.
        f.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("element 2 of .* repeats instance <A> of plug-in p"));
        const QList<PluginA> entries = SetupConfiguration().pluginList();
        QCOMPARE(entries.size(), 1);
        // The file holds a plain string, which comes back as a list of one argument.
        QCOMPARE(entries[0].arguments, QStringList{"ZONES=10"});
        QCOMPARE(iniText(), text);
    }

    void keyOrderIsCaseSensitive()
    {
        // Upper-case C has a lower character code than lower-case b and so comes first. An order
        // that ignored case would put b first.
        writeRaw("StandardPlugins", {{{"name", "p"}, {"instance", "b"}}, {{"name", "p"}, {"instance", "C"}}});
        SetupConfiguration list;
        QCOMPARE(list.instanceNames(), (QStringList{"C.p", "b.p"}));
    }

    void addWritesTheIniLayout()
    {
        SetupConfiguration list;
        // The comma inside "a,b" is also the separator of lists in ini files. It must come back as
        // part of one argument, giving two arguments and not three.
        QVERIFY(list.AddPlugin("PM1.CD", "jorv3cdcontrol", {"--mt", "a,b"}));
        QVERIFY(list.AddPlugin("PM1.ACT", "jorv3jserial", {"HOST=127.0.0.1"}));
        QVERIFY(list.AddPlugin("PM1.CD", "jorv3jserial", {}));   // same file, other instance
        // Arguments are not part of the key, so different ones do not make this a new entry.
        QVERIFY(!list.AddPlugin("PM1.CD", "jorv3cdcontrol", {"other"}));   // same key refused

        QSettings s(ini(), QSettings::IniFormat);
        QCOMPARE(s.value("StandardPlugins/plugins/size").toInt(), 3);
        // The array follows key order, not the order of the calls: PM1.ACT was added second but is
        // element 1, and PM1.CD with jorv3cdcontrol was added first but is element 2.
        QCOMPARE(s.value("StandardPlugins/plugins/1/instance").toString(), QStringLiteral("PM1.ACT"));
        QCOMPARE(s.value("StandardPlugins/plugins/2/name").toString(), QStringLiteral("jorv3cdcontrol"));
        QCOMPARE(s.value("StandardPlugins/plugins/2/arguments").toStringList(), (QStringList{"--mt", "a,b"}));
        QCOMPARE(s.value("StandardPlugins/plugins/3/name").toString(), QStringLiteral("jorv3jserial"));
        // Looks at the bytes themselves, since reading through QSettings would not show how the
        // keys are spelt in the file.
        const QByteArray text = iniText();
        QVERIFY2(text.contains("[StandardPlugins]"), text.constData());
        QVERIFY2(text.contains("plugins\\1\\instance=PM1.ACT"), text.constData());
        QVERIFY2(text.contains("plugins\\size=3"), text.constData());

        SetupConfiguration again;
        QCOMPARE(again.instanceNames(), list.instanceNames());
        QCOMPARE(again.pluginList()[1].arguments, (QStringList{"--mt", "a,b"}));
    }

    void refusedChangesWriteNothing()
    {
        SetupConfiguration list;
        QVERIFY(list.AddPlugin("A", "p", {}));
        // With the file gone, any write by the refused calls below would show up as a new file.
        QFile::remove(ini());
        QVERIFY(!list.AddPlugin("A", "p", {}));
        QVERIFY(!list.RemovePlugin("B", "p"));
        QVERIFY(!list.RemovePlugin("B.p"));
        QVERIFY(!QFile::exists(ini()));
    }

    void removeShrinksTheArray()
    {
        SetupConfiguration list;
        QVERIFY(list.AddPlugin("A", "p", {}));
        QVERIFY(list.AddPlugin("B", "p", {}));
        QVERIFY(list.AddPlugin("C", "p", {}));
        QVERIFY(list.RemovePlugin("C", "p"));
        // The one-argument form takes the combined key, the same text that instanceNames gives.
        QVERIFY(list.RemovePlugin("A.p"));
        QSettings s(ini(), QSettings::IniFormat);
        QCOMPARE(s.value("StandardPlugins/plugins/size").toInt(), 1);
        // B was element 2 and moves up to 1 once A is gone.
        QCOMPARE(s.value("StandardPlugins/plugins/1/instance").toString(), QStringLiteral("B"));
        // A smaller size alone is not enough: the keys of the former third element must be gone
        // from the file too.
        QVERIFY(!s.contains("StandardPlugins/plugins/3/instance"));
        QCOMPARE(SetupConfiguration().instanceNames(), QStringList{"B.p"});
    }

    void filesRelativeToProgram_data()
    {
        const QString app = QCoreApplication::applicationDirPath();
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::newRow("below the program") << app + "/plugins/jorv3serial.so" << "plugins/jorv3serial.so";
        QTest::newRow("beside the program's folder") << app + "/../plugins/jorv3serial.so"
                                                    << "../plugins/jorv3serial.so";
        // A path from the program's folder up to the root would be no shorter than the absolute
        // name, so the name is kept as given.
        QTest::newRow("relative form no shorter") << "/jorv3serial.so" << "/jorv3serial.so";
        QTest::newRow("bare name") << "jorv3serial" << "jorv3serial";
    }
    void filesRelativeToProgram()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        SetupConfiguration list;
        QVERIFY(list.AddPlugin("I", file, {}));
        QCOMPARE(list.pluginList().first().name, name);
        QCOMPARE(list.instanceNames().first(), "I." + name);
        QVERIFY(list.RemovePlugin("I", file));   // made relative the same way
        QVERIFY(list.pluginList().isEmpty());
    }

    void clearSaveEmptiesTheGroup()
    {
        SetupConfiguration list;
        QVERIFY(list.AddPlugin("A", "p", {}));
        list.clear();   // memory only
        // A new object reads the file, which still has the entry after clear.
        QCOMPARE(SetupConfiguration().pluginList().size(), 1);
        list.clearSave();
        QVERIFY(SetupConfiguration().pluginList().isEmpty());
        QCOMPARE(QSettings(ini(), QSettings::IniFormat).value("StandardPlugins/plugins/size").toInt(), 0);
    }

    void groupsAreIndependent()
    {
        SetupConfiguration list;
        QVERIFY(list.AddPlugin("A", "p", {}));
        QVERIFY(list.SaveToDifferentCloudInstance("DaemonPlugins"));
        // Saving under another group makes a copy there and leaves the list tied to its own group.
        QCOMPARE(list.group(), QStringLiteral("StandardPlugins"));
        QCOMPARE(SetupConfiguration("DaemonPlugins").instanceNames(), QStringList{"A.p"});

        // A changed group takes the whole list, old entries included, at the next write.
        QVERIFY(list.ChangeCloudInstance("Other"));
        QVERIFY(!QSettings(ini(), QSettings::IniFormat).contains("Other/plugins/size"));
        QVERIFY(list.AddPlugin("B", "p", {}));
        QCOMPARE(SetupConfiguration("Other").instanceNames(), (QStringList{"A.p", "B.p"}));
        // B went to the group Other only, so the old group still has the state from before the
        // change.
        QCOMPARE(SetupConfiguration().instanceNames(), QStringList{"A.p"});

        // Loading a second group adds to the entries held.
        SetupConfiguration merged("DaemonPlugins");
        QVERIFY(merged.LoadNewCloudInstance("Other"));
        QCOMPARE(merged.group(), QStringLiteral("Other"));
        // A.p is in both groups but is held once, as the key is the same.
        QCOMPARE(merged.instanceNames(), (QStringList{"A.p", "B.p"}));
    }
};

// Creates a QCoreApplication without any GUI, which applicationDirPath needs.
QTEST_GUILESS_MAIN(tst_SetupConfiguration)
#include "tst_setupconfiguration.moc"
