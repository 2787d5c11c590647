/*
 * Fills in the plug-in parameter dialog through its child widgets and checks the name and
 * parameter list it returns. Where a call blocks on a modal dialog, whenModal() is given the
 * answer first and the call follows. Two tests use a PluginParameters object directly, without
 * running it modally, to look at its list and line edit between steps. The settings go to a
 * temporary directory that is set once before the tests.
 */
#include <QtTest/QtTest>

#include <jorvcore/settings/jorvsettings.h>
#include <jorvwidgets/pluginparameters.h>

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include "widgettestutil.h"

using widgettest::whenModal;

// The plug-in parameter dialog, driven the way a user fills it in.
class tst_PluginParameters : public QObject
{
    Q_OBJECT
private:
    // A member, so the directory outlives the single tests and is removed with the test object.
    QTemporaryDir m_config;

    template <typename T>
    static T *child(QWidget *dialog, const char *name)
    {
        T *found = dialog->findChild<T *>(QLatin1String(name));
        // Ends the program instead of returning null, so callers can use the result at once.
        // QVERIFY is no option in a function that returns a value.
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

    static void press(QWidget *dialog, QDialogButtonBox::StandardButton which)
    {
        child<QDialogButtonBox>(dialog, "buttonBoxParametersClose")->button(which)->click();
    }

    // Chooses file in the file dialog that the button opens.
    static void chooseFile(QWidget *dialog, const char *button, const QString &file)
    {
        // The click below does not return until the file dialog is answered, so the answer has to
        // be arranged first. `file` is captured by value because the lambda runs later.
        whenModal("QFileDialog", [file](QWidget *w) { widgettest::answerFileDialog(w, file); });
        child<QPushButton>(dialog, button)->click();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // Has to run before a dialog is built, so that the remembered file path is written to the
        // temporary directory and not to the user's own configuration.
        jvl::SetConfigurePath(m_config.path());
    }

    void answers_data()
    {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QStringList>("expectedParameters");

        // Empty input still succeeds: the name becomes the word "null" and the list holds one
        // entry, "null".
        QTest::newRow("empty gives null and null") << "" << QStringList{} << "" << "null" << QStringList{"null"};
        QTest::newRow("typed but not added is taken") << "Line1" << QStringList{} << "--mt" << "Line1"
                                                      << QStringList{"--mt"};
        QTest::newRow("newest first") << "Line1" << QStringList{"a", "b"} << "" << "Line1" << QStringList{"b", "a"};
        // "a" is added with the button and "c" is only typed; OK takes it along as the newest
        // entry, which gives c, a.
        QTest::newRow("typed goes on top") << "X" << QStringList{"a"} << "c" << "X" << QStringList{"c", "a"};
    }
    void answers()
    {
        QFETCH(QString, instance);
        QFETCH(QStringList, added);
        QFETCH(QString, typed);
        QFETCH(QString, expectedName);
        QFETCH(QStringList, expectedParameters);

        // Capturing by reference works because the lambda runs inside GetArguments() below, while
        // the fetched values still exist.
        whenModal("PluginParameters", [&](QWidget *dialog) {
            child<QLineEdit>(dialog, "lineEditUniquePluginInstance")->setText(instance);
            auto *edit = child<QLineEdit>(dialog, "lineEditPluginParameters");
            for (const QString &parameter : added) {
                edit->setText(parameter);
                child<QPushButton>(dialog, "pushButtonAddParameter")->click();
            }
            // Comes after the adds, so it alone decides whether anything is pending at OK; an
            // empty text adds nothing.
            edit->setText(typed);
            press(dialog, QDialogButtonBox::Ok);
        });
        QString name;
        QStringList parameters;
        QVERIFY(PluginParameters::GetArguments(name, parameters, nullptr));
        QCOMPARE(name, expectedName);
        QCOMPARE(parameters, expectedParameters);
    }

    void cancelChangesNothing()
    {
        whenModal("PluginParameters", [](QWidget *dialog) {
            child<QLineEdit>(dialog, "lineEditUniquePluginInstance")->setText("Line1");
            child<QLineEdit>(dialog, "lineEditPluginParameters")->setText("--mt");
            press(dialog, QDialogButtonBox::Cancel);
        });
        // Starting from non-empty values shows whether a cancelled dialog clears or overwrites its
        // arguments.
        QString name = "before";
        QStringList parameters{"kept"};
        QVERIFY(!PluginParameters::GetArguments(name, parameters, nullptr));
        QCOMPARE(name, QString("before"));
        QCOMPARE(parameters, QStringList{"kept"});
    }

    void deleteRemovesSelectedRows()
    {
        PluginParameters dialog;
        auto *edit = child<QLineEdit>(&dialog, "lineEditPluginParameters");
        auto *list = child<QListWidget>(&dialog, "listWidgetPluginParameters");
        // New entries go on top, so the list reads c, b, a. Rows 0 and 2 are then c and a, and
        // only b is left after the delete.
        for (const char *p : {"a", "b", "c"}) {
            edit->setText(p);
            dialog.slotAddParameter();
        }
        // In single selection mode, selecting the second row would drop the first.
        list->setSelectionMode(QAbstractItemView::MultiSelection);
        list->item(0)->setSelected(true);
        list->item(2)->setSelected(true);
        child<QPushButton>(&dialog, "pushButtonDeleteParameter")->click();
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QString("b"));
    }

    // "&Database" fills the edit and remembers the file for the next dialog; "&File" adds
    // the parameter file to the list at once.
    void fileButtons()
    {
        QTemporaryDir data;
        const QString database = data.filePath("x.db");
        const QString parameterFile = data.filePath("params.txt");
        // Creates both files empty, so that the file dialog has real files to choose.
        for (const QString &f : {database, parameterFile}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        PluginParameters dialog;
        chooseFile(&dialog, "pushButtonAddDatabaseParameters", database);
        // The database button only fills the edit; nothing has been added to the list yet.
        QCOMPARE(child<QLineEdit>(&dialog, "lineEditPluginParameters")->text(), "--database=" + database);
        {
            QSettings ini(jvl::GetConfigureAppIni(), QSettings::IniFormat);
            // Despite the name of the key, the value is the full path of the chosen file, not its
            // directory.
            QCOMPARE(ini.value("DefaultDbxFilePath/DbxFileDir").toString(), database);
        }

        chooseFile(&dialog, "pushButtonAddParametersFile", parameterFile);
        auto *list = child<QListWidget>(&dialog, "listWidgetPluginParameters");
        // The edit still held the --database= text when this button was pressed. It does not end
        // up in the list, which has one entry, and the edit is empty afterwards.
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), "--parameterfile=" + parameterFile);
        QVERIFY(child<QLineEdit>(&dialog, "lineEditPluginParameters")->text().isEmpty());
    }
};

QTEST_MAIN(tst_PluginParameters)
#include "tst_pluginparameters.moc"
