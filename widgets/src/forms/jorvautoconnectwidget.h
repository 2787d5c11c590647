#ifndef JORVAUTOCONNECTWIDGET_H
#define JORVAUTOCONNECTWIDGET_H

#include <jorvwidgets/jorv3widgets_global.h>

#include <jorvcore/base/jorvids.h>

#include <QtCore/QMap>
#include <QtWidgets/QWidget>

class JorvWidgetBase;
class JorvWidgetSubscription;
namespace jvl { class PluginInterface; }

// Placed on every GUI form: binds every data-bound widget among its parent's descendants
// to the tags of one plug-in instance. Relative names are resolved against the instance
// prefix (a leading "." puts a name under the prefix, each leading "^" first drops the
// prefix's last dotted part). It owns one subscription per distinct tag, and keeps the
// form's widget-properties file: it hands each widget its saved string when connecting and
// writes a widget's string when the widget asks. GUI thread only.
class JORV3WIDGETS_EXPORT JorvAutoConnectWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString prefix READ prefix WRITE setPrefix DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QString ipaddress READ ipaddress WRITE setIpAddress DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QString serviceport READ serviceport WRITE setServicePort DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(bool pluginModel READ pluginModel WRITE setPluginModel DESIGNABLE true SCRIPTABLE true STORED true)

public:
    explicit JorvAutoConnectWidget(QWidget *parent = nullptr);
    ~JorvAutoConnectWidget() override;

    QString prefix() const { return m_prefix; }
    QString ipaddress() const { return m_ipAddress; }
    QString serviceport() const { return m_servicePort; }
    bool pluginModel() const { return m_pluginModel; }
    // The plug-in's local name and ":"; empty before the first AutoConnect.
    virtual const char *debugMsgPrefix();

    // A form's tag name resolved against a prefix: ".X" under it, "^" drops one dotted part
    // of it first, anything else is absolute.
    static QString resolveTagName(QString name, QString prefix);
    // The properties file name for a prefix and plug-in (without the directory and ".ini");
    // empty when the prefix may not become part of a file name.
    static QString propertiesFileName(const QString &prefix, const QString &pluginName);

    // The subscriptions by resolved tag name; owned.
    QStringList subscribedNames() const { return m_subscriptions.keys(); }

public slots:
    void setPrefix(QString prefix);
    void setPluginModel(bool model) { m_pluginModel = model; }
    void setIpAddress(QString ip) { m_ipAddress = ip; }
    void setServicePort(QString sp) { m_servicePort = sp; }
    void AutoConnect(jvl::PluginInterface *jorvInterface, QString pluginPrefix);
    void AutoDisconnect();
    void PluginUnloading(PLUGINID pluginId);
    void savePropertiesSlot(QString widgetProperties);

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Calls fn(widget, base) for every data-bound descendant of the parent widget, one
    // widget class after the other in the system's pass order.
    template <typename Fn>
    void forEachBoundWidget(Fn fn) const;
    void readProperties();
    // Unbinds every widget first, so that none keeps a pointer to a deleted subscription.
    void releaseSubscriptions();

    QMap<QString, JorvWidgetSubscription *> m_subscriptions;  // owned
    jvl::PluginInterface *m_plugin = nullptr;                 // not owned
    QString m_prefix;
    QByteArray m_debugPrefix;
    QString m_propertiesFileName;  // empty: no file (not connected, or a refused prefix)
    QMap<QString, QString> m_savedProperties;
    bool m_pluginModel = true;
    QString m_servicePort = QStringLiteral("4801");
    QString m_ipAddress = QStringLiteral("localhost");
};

#endif // JORVAUTOCONNECTWIDGET_H
