/*
 * Gives the host tests a plug-in whose work can be watched from outside, through log lines, a tag,
 * a subscription and a tab page. The instance id ties the calls together: what Load stores under
 * it Unload takes back, and MainThreadLoad and MainThreadUnload do the same for the page. One
 * lookup helper serves both load methods, so they read the same argument words independently of
 * each other.
 */
#include "hosttestplugin.h"

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/tags/publication.h>
#include <jorvcore/tags/subscription.h>

#include <QtCore/QDebug>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTabWidget>

namespace {

// The value of the first "key=value" word, or an empty text.
QString argumentValue(const QStringList &parameters, const QString &key)
{
    for (const QString &p : parameters) {
        // The '=' belongs to the match, so "tab" does not pick up "table=x". For "tab=Main" the
        // value starts at index 4, giving "Main"; "tab=" gives an empty text, which callers treat
        // like a missing word.
        if (p.startsWith(key + QLatin1Char('=')))
            return p.mid(key.size() + 1);
    }
    return QString();
}

QTabWidget *hostTabWidget()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *tabs = top->findChild<QTabWidget *>(QStringLiteral("tabWidgetJorv")))
            return tabs;
    }
    return nullptr;
}

} // namespace

HostTestPlugin::HostTestPlugin() : jvl::PluginInterface(true, nullptr)
{
}

HostTestPlugin::~HostTestPlugin() = default;

const QString HostTestPlugin::RequestLocalPluginDesc()
{
    return QStringLiteral("host test plug-in: logs the life of its instances");
}

bool HostTestPlugin::MainThreadLoad(UNIQUID id, QString prefix, QStringList parameters)
{
    const QString title = argumentValue(parameters, QStringLiteral("tab"));
    if (title.isEmpty() || getJorvCloud()->getGuiType() != jvl::CloudInstance::Gui)
        return true;
    if (QTabWidget *tabs = hostTabWidget()) {
        auto *page = new QLabel(QStringLiteral("%1: %2").arg(prefix, title));
        page->setAlignment(Qt::AlignCenter);
        // Inserted before the last three tabs: with five tabs the page gets index 2. The tab
        // widget becomes the page's parent and may delete it first.
        tabs->insertTab(tabs->count() - 3, page, title);
        m_pages.insert(id, page);
    }
    return true;
}

bool HostTestPlugin::MainThreadUnload(UNIQUID id)
{
    // The pointer is null when the id had no page or the page died with its window; deleting null
    // does nothing.
    delete m_pages.take(id).data();
    return true;
}

bool HostTestPlugin::Load(UNIQUID id, QString prefix, QStringList parameters)
{
    {
        QMutexLocker lock(&m_mutex);
        m_prefixes.insert(id, prefix);
    }
    qDebug().noquote() << "hosttest:" << QStringLiteral("load %1 %2").arg(prefix, parameters.join(QLatin1Char(' ')));
    qDebug().noquote() << "hosttest:" << QStringLiteral("storage of %1: %2").arg(prefix, getJorvCloud()->GetStorageLocation());

    const QString published = argumentValue(parameters, QStringLiteral("publish"));
    if (!published.isEmpty()) {
        auto *tag = new jvl::Publication(this, published,
                                         UserDataProperty(QStringLiteral("host test tag"), 1, 1, QVariant::Double, true));
        tag->Update(QVariant(1.5), 0, QVariant(prefix));
    }
    const QString followed = argumentValue(parameters, QStringLiteral("follow"));
    if (!followed.isEmpty()) {
        auto *subscription = new jvl::Subscription(this, followed);
        connect(subscription, &jvl::Subscription::UserUpdateSignal, this,
                [prefix, followed](const JorvVArray &values, int, const QVariant &) {
                    qDebug().noquote() << "hosttest:"
                             << QStringLiteral("%1 sees %2 %3")
                                    .arg(prefix, followed, values.isEmpty() ? QString() : values.at(0).toString());
                });
        // Subscribing after the connect means that a value arriving at once already has its
        // receiver.
        subscription->Subscribe(QVariant(prefix));
    }
    return jvl::PluginInterface::Load(id, prefix, parameters);
}

bool HostTestPlugin::Unload(UNIQUID id)
{
    QString prefix;
    {
        QMutexLocker lock(&m_mutex);
        prefix = m_prefixes.take(id);
    }
    // For an id that Load did not store, the prefix is empty.
    qDebug().noquote() << "hosttest:" << QStringLiteral("unload %1").arg(prefix);
    return jvl::PluginInterface::Unload(id);
}
