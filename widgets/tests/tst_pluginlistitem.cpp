/*
 * Loads test plug-ins from shared libraries, wraps each loader in a list item and checks what the
 * item shows and hands out. Each test builds the loader, calls LoadRun() and only then creates the
 * item, so the item meets a load that has already succeeded or failed. DeleteWidgetItem() finishes
 * each test: it takes the item out of its list and ends the plug-in instance.
 */
#include <QtTest/QtTest>

#include <jorvcore/plugins/plugininterface.h>
#include <jorvcore/plugins/pluginloader.h>
#include <jorvwidgets/pluginqlistwidgetitem.h>

#include <QtWidgets/QListWidget>

// List items of loaded plug-in instances: their colours, texts and the unload they run.
class tst_PluginListItem : public QObject
{
    Q_OBJECT
private:
    static QString plugin(const char *name)
    {
        // JORV_TEST_PLUGIN_DIR has to be a string literal, as it is joined with "/" while
        // compiling.
        return QStringLiteral(JORV_TEST_PLUGIN_DIR "/") + QLatin1String(name) + QStringLiteral(".so");
    }

private slots:
    void colours_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("type");
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QString>("toolTip");

        const QString desc = "Life-cycle probe for tests";
        QTest::newRow("plug-in of a list") << plugin("jorv3tstlifecycle") << int(PluginQListWidgetItem::PluginItem)
                                           << QColor(Qt::black) << QColor(Qt::green) << desc;
        QTest::newRow("peer plug-in") << plugin("jorv3tstlifecycle") << int(PluginQListWidgetItem::PeerItem)
                                      << QColor(Qt::black) << QColor(Qt::yellow) << desc;
        // A failed load outranks the item type: both failing rows expect red on black and an empty
        // tool tip, although the second one is a PeerItem that would otherwise be yellow.
        QTest::newRow("Qt plug-in of another kind") << plugin("jorv3tstforeign") << int(PluginQListWidgetItem::PluginItem)
                                                    << QColor(Qt::red) << QColor(Qt::black) << QString();
        QTest::newRow("missing file") << plugin("jorv3nosuchplugin") << int(PluginQListWidgetItem::PeerItem)
                                      << QColor(Qt::red) << QColor(Qt::black) << QString();
    }
    void colours()
    {
        QFETCH(QString, file);
        QFETCH(int, type);
        QFETCH(QColor, foreground);
        QFETCH(QColor, background);
        QFETCH(QString, toolTip);

        QListWidget list;
        auto *loader = new jvl::PluginLoader("Line1", file, {"--mt"});
        loader->LoadRun();
        auto *item = new PluginQListWidgetItem(loader, type);
        list.insertItem(0, item);

        QCOMPARE(item->type(), type);
        QCOMPARE(item->text(), file);
        QCOMPARE(item->foreground().color(), foreground);
        QCOMPARE(item->background().color(), background);
        QCOMPARE(item->background().style(), Qt::SolidPattern);
        QCOMPARE(item->toolTip(), toolTip);
        QCOMPARE(item->getInstanceID(), QString("Line1"));
        QCOMPARE(item->getArguments(), QStringList{"--mt"});
        QCOMPARE(item->getUniqueId(), loader->GetUniqueID());
        QCOMPARE(item->getPluginName(), jvl::PluginLoader::PluginNameFromFilename(file));

        // A copy keeps the loader; the original still ends it.
        PluginQListWidgetItem copy(*item);
        // Both items hold the same loader pointer, not a loader each.
        QCOMPARE(copy.getLoader(), loader);
        QCOMPARE(copy.text(), file);
        QCOMPARE(copy.type(), type);

        // No takeItem() is needed before this; the call empties the list itself.
        PluginQListWidgetItem::DeleteWidgetItem(item);
        QCOMPARE(list.count(), 0);
    }

    // Deleting the item ends the instance: the root object goes with its last instance.
    void deleteEndsTheInstance()
    {
        QListWidget list;
        auto *loader = new jvl::PluginLoader("Line2", plugin("jorv3tstlifecycle"), {});
        loader->LoadRun();
        // A QPointer turns null when its object is destroyed, which makes the check at the end
        // possible; a plain pointer would dangle.
        QPointer<jvl::PluginInterface> root = loader->pluginInterface();
        QVERIFY(root);
        // With a count of 1 this is the last instance, so ending it has to take the root object
        // along.
        QCOMPARE(root->getNumberOfInstances(), 1);
        list.addItem(new PluginQListWidgetItem(loader, PluginQListWidgetItem::PluginItem));
        // item() returns the base class; the cast holds because the list contains only the item
        // added above.
        PluginQListWidgetItem::DeleteWidgetItem(static_cast<PluginQListWidgetItem *>(list.item(0)));
        QVERIFY(root.isNull());
    }
};

QTEST_MAIN(tst_PluginListItem)
#include "tst_pluginlistitem.moc"
