// Every text the host window and its help browser give to translate is in each of the
// host's catalogues.
#include <jorvtestsupport/cataloguecheck.h>

#include <QtCore/QDir>
#include <QtTest/QtTest>

class tst_HostCatalogues : public QObject
{
    Q_OBJECT

private slots:
    void everyTextInEveryCatalogue()
    {
        const QDir root(QStringLiteral(JORV_SOURCE_DIR));
        const QDir translations(root.filePath(QStringLiteral("translations")));
        QStringList catalogues;
        for (const QString &name : translations.entryList({QStringLiteral("jorv3_*.ts")}, QDir::Files))
            catalogues << translations.filePath(name);
        QCOMPARE(catalogues.size(), 15);

        QStringList sources;
        for (const char *folder : {"hosts/jorv3", "hosts/common"}) {
            const QDir dir(root.filePath(QLatin1String(folder)));
            for (const QString &name : dir.entryList({QStringLiteral("*.cpp"), QStringLiteral("*.ui")}, QDir::Files))
                sources << dir.filePath(name);
        }
        QVERIFY(sources.size() > 10);
        // The printing texts of the help browser among them.
        QVERIFY(jvl::test::TranslatableTexts(root.filePath(QStringLiteral("hosts/jorv3/jorvmainwindow_help.cpp")))
                    .contains(QStringLiteral("Help page printed to %1")));
        const QStringList missing = jvl::test::MissingCatalogueTexts(catalogues, sources);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(tst_HostCatalogues)
#include "tst_hostcatalogues.moc"
