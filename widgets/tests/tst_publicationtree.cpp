/*
 * Checks how a tree model built from text lays out its rows and columns, which edits the model and
 * its items accept or refuse, and what a publication list item carries. The layout tests flatten a
 * whole model into one string through a recursive helper and compare it with a hand-written form,
 * and the editing test uses the same helper to check several changes at once. Each test builds its
 * own objects and the class has no fields, so no model or item passes from one test to the next.
 */
#include <QtTest/QtTest>

#include <jorvcore/base/jorvmetatypes.h>
#include <jorvwidgets/parsetree.h>
#include <jorvwidgets/pubqlistwidgetitem.h>
#include <jorvwidgets/treeitem.h>
#include <jorvwidgets/treemodel.h>

#include <QtWidgets/QListWidget>

// The publication list item and the tree model built from dotted, indented text.
class tst_PublicationTree : public QObject
{
    Q_OBJECT
private:
    // The model as text: column texts joined by "|", children in parentheses.
    static QString dump(const QAbstractItemModel &model, const QModelIndex &parent = QModelIndex())
    {
        QStringList rows;
        for (int row = 0; row < model.rowCount(parent); ++row) {
            QStringList columns;
            for (int column = 0; column < model.columnCount(parent); ++column)
                columns << model.index(row, column, parent).data().toString();
            // Children hang under column 0, so the recursion goes down through that index whatever
            // the number of columns. A leaf gets no parentheses, which also ends the recursion.
            const QModelIndex index = model.index(row, 0, parent);
            QString text = columns.join(QLatin1Char('|'));
            if (model.rowCount(index) > 0)
                text += QLatin1Char('(') + dump(model, index) + QLatin1Char(')');
            rows << text;
        }
        return rows.join(QLatin1Char(','));
    }

private slots:
    // Qt Test calls this before tree() and then runs tree() once per row. In the text a dot ends a
    // line and leading spaces give the depth. With two columns an empty second one still leaves
    // its "|", so a lone "A" becomes "A|".
    void tree_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("children by indentation") << "Pumps.  P1.  P2.Valves" << "Pumps|(P1|,P2|),Valves|";
        QTest::newRow("deeper first line stays on top") << "  A.B" << "A|,B|";
        QTest::newRow("three levels and back") << "A. B.  C.D" << "A|(B|(C|)),D|";
        // E has one space like B, so it closes C's level and becomes B's sibling under A.
        QTest::newRow("back one level") << "A. B.  C. E" << "A|(B|(C|),E|)";
        QTest::newRow("tab-separated columns") << "Pumps\tpump group" << "Pumps|pump group";
        QTest::newRow("extra columns dropped") << "a\tb\tc" << "a|b";
        // The line of two spaces counts as empty too, so it opens no level and B stays at the top.
        QTest::newRow("empty lines skipped") << "..A..  .B" << "A|,B|";
        QTest::newRow("empty text") << "" << "";
    }
    void tree()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The two header texts fix the column count, which is why a third tab-separated text is
        // dropped.
        TreeModel model({"Publications", "Publications"}, text);
        QCOMPARE(dump(model), expected);
    }

    void editing()
    {
        TreeModel model({"Name", "Value"}, "A. B.C");
        const QModelIndex a = model.index(0, 0);
        const QModelIndex b = model.index(0, 0, a);
        QCOMPARE(model.parent(b), a);
        QVERIFY(!model.parent(a).isValid());
        QVERIFY(model.flags(b) & Qt::ItemIsEditable);
        QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(model.setData(model.index(0, 1, a), "1.5"));
        QCOMPARE(changed.count(), 1);
        // Only the default edit role changes an item; the display role is refused.
        QVERIFY(!model.setData(a, "x", Qt::DisplayRole));
        QVERIFY(model.setHeaderData(1, Qt::Horizontal, "Reading"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("Reading"));
        QVERIFY(!model.setHeaderData(1, Qt::Vertical, "x"));

        QVERIFY(model.insertRows(1, 2, a));
        QCOMPARE(model.rowCount(a), 3);
        QVERIFY(model.insertColumns(2, 1));
        QCOMPARE(model.columnCount(), 3);
        // The column was inserted without a parent but appears at every level: B gains an empty
        // third text, and the two new rows after it are empty in all three.
        QCOMPARE(dump(model), QString("A||(B|1.5|,||,||),C||"));

        // Taking away the last column takes the rows with it.
        QVERIFY(model.removeColumns(0, 3));
        QCOMPARE(model.columnCount(), 0);
        QCOMPARE(model.rowCount(), 0);
    }

    void treeItemEdges()
    {
        TreeItem root({"h1", "h2"});
        // The arguments are position, count and columns. Without children only position 0 is
        // valid, so both -1 and 1 are refused.
        QVERIFY(!root.insertChildren(-1, 1, 2));
        QVERIFY(!root.insertChildren(1, 1, 2));
        QVERIFY(root.insertChildren(0, 2, 2));
        // With two children, removing two from position 1 would reach past the end, and nothing is
        // removed.
        QVERIFY(!root.removeChildren(1, 2));
        QVERIFY(!root.setData(2, "x"));
        QVERIFY(!root.insertColumns(3, 1));
        QVERIFY(!root.removeColumns(1, 2));
        QCOMPARE(root.childNumber(), 0);
        QCOMPARE(root.child(1)->childNumber(), 1);
        QCOMPARE(root.child(2), nullptr);
        QVERIFY(!root.data(5).isValid());

        // A copy sees the same children but leaves deleting them to the original.
        {
            TreeItem copy(root);
            QCOMPARE(copy.child(0), root.child(0));
            QCOMPARE(copy.parent(), root.parent());
        }
        // Reading a child after the copy is gone shows that the copy's destructor left it alone.
        QCOMPARE(root.child(0)->columnCount(), 2);
        TreeItem orphan({"x"}, &root);
        // It names root as parent but is not among root's children, hence -1, while an item
        // without a parent reports 0.
        QCOMPARE(orphan.childNumber(), -1);
    }

    void parseTree()
    {
        jvl::RegisterJorvMetaTypes();
        ParseTree tree;
        QCOMPARE(tree.model()->columnCount(), 2);
        QCOMPARE(tree.model()->rowCount(), 0);
        QCOMPARE(tree.model()->headerData(0, Qt::Horizontal).toString(), QString("Publications"));
        QCOMPARE(tree.model()->headerData(1, Qt::Horizontal).toString(), QString("Publications"));
        QCOMPARE(static_cast<QAbstractItemModel *>(tree.model()), static_cast<QTreeView &>(tree).model());
    }

    void publicationItem()
    {
        QListWidget list;
        const UserDataProperty property("a tag", 3, 1, QVariant::Double, true);
        // The list owns both items created with it as parent and deletes them, so the test must
        // not.
        auto *full = new jvl::PubQListWidgetItem("Line1.Act.Position", 4, 17, property, JorvVArray{1.0, 2.0, 3.0}, &list);
        QCOMPARE(full->type(), 1000);
        QCOMPARE(full->text(), QString("Line1.Act.Position"));
        QCOMPARE(full->pluginId, 4);
        QCOMPARE(full->entryId, 17);
        QCOMPARE(full->values.size(), 3);
        QVERIFY(full->name.isEmpty());
        QCOMPARE(list.count(), 1);

        auto *named = new jvl::PubQListWidgetItem("shown text", "Line1.Setup.Zones", property, &list);
        QCOMPARE(named->pluginId, 0);
        QCOMPARE(named->entryId, 0);
        QVERIFY(named->values.isEmpty());
        QCOMPARE(named->name, QString("Line1.Setup.Zones"));
        QCOMPARE(named->property.description, QString("a tag"));

        const jvl::PubQListWidgetItem copy(*full);
        QCOMPARE(copy.text(), full->text());
        QCOMPARE(copy.pluginId, 4);
        QCOMPARE(copy.entryId, 17);
        QCOMPARE(copy.values.size(), 3);
        QCOMPARE(copy.property.columns, 3);
        // Qt's own copy constructor for list items does not carry the type over, so the derived
        // class has to pass it on.
        QCOMPARE(copy.type(), 1000);
    }
};

QTEST_MAIN(tst_PublicationTree)
#include "tst_publicationtree.moc"
