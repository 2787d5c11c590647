#include <jorvcore/plugins/plugininterface.h>
#include <jorvcore/plugins/pluginloader.h>

#include <jorvtestsupport/teststorage.h>

#include <opcfake.h>

#include <QtTest/QtTest>

// The plug-in's root object through the real loader: COM is initialised once for all
// instances, with authenticated process security, and undone after the last one.
class tst_OpcDAClient : public QObject
{
    Q_OBJECT

private slots:
    void init() { opcfake::reset(); }
    void twoLoadsInitialiseComOnce();
    void failedComInitialisationFailsTheLoad();
    void cleanupTestCase();

private:
    jvl::test::TestStorage m_storage;   // the instances' databases go here
    jvl::PluginInterface *m_root = nullptr;
};

namespace {
const QString kPlugin = QStringLiteral(JORV_TEST_PLUGIN_DIR "/jorv3opcdaclient.so");
}

void tst_OpcDAClient::twoLoadsInitialiseComOnce()
{
    jvl::PluginLoader file(QStringLiteral("OPC1"), kPlugin, {});
    jvl::PluginInterface *root = file.pluginInterface();
    QVERIFY2(root, qPrintable(file.errorString()));
    m_root = root;
    QCOMPARE(root->RequestLocalPluginDesc(), QString("Generic OPC-DA Client"));
    QVERIFY(root->Load(UNIQUID(9101), QStringLiteral("OPC1"), {}));
    QVERIFY(root->Load(UNIQUID(9102), QStringLiteral("OPC2"), {}));
    QCOMPARE(opcfake::comInitializations(), 1);
    QVERIFY(root->Unload(UNIQUID(9101)));
    QCOMPARE(opcfake::comInitialized(), 1);
    QVERIFY(root->Unload(UNIQUID(9102)));
    QCOMPARE(opcfake::comInitialized(), 0);
    QVERIFY(root->Unload(UNIQUID(9102)));   // unknown now: nothing to undo
    QCOMPARE(opcfake::comInitialized(), 0);
    const QVector<DWORD> levels = opcfake::securityLevels();
    QCOMPARE(levels.size(), 1);
    QVERIFY(levels[0] != opcfake::AuthnNone && levels[0] != opcfake::AuthnDefault);
}

void tst_OpcDAClient::failedComInitialisationFailsTheLoad()
{
    jvl::PluginLoader file(QStringLiteral("OPC3"), kPlugin, {});
    jvl::PluginInterface *root = file.pluginInterface();
    QVERIFY2(root, qPrintable(file.errorString()));
    opcfake::setComInitializeFails(true);
    QVERIFY(!root->Load(UNIQUID(9103), QStringLiteral("OPC3"), {}));
    opcfake::setComInitializeFails(false);
    QVERIFY(root->Load(UNIQUID(9103), QStringLiteral("OPC3"), {}));   // the next load tries again
    QCOMPARE(opcfake::comInitialized(), 1);
    QVERIFY(root->Unload(UNIQUID(9103)));
    QCOMPARE(opcfake::comInitialized(), 0);
}

// No instance was begun through the loader, so no End stops the root's thread: stop it here.
void tst_OpcDAClient::cleanupTestCase()
{
    if (m_root) {
        m_root->quit();
        m_root->wait();
    }
}

QTEST_GUILESS_MAIN(tst_OpcDAClient)
#include "tst_opcdaclient.moc"
