#include "gui/app/AppIcons.h"

// The resource file lives in a static library, so its registration must be pulled in
// explicitly before the first picture is loaded.
static void InitTelvoroResources()
{
    Q_INIT_RESOURCE(telvoro);
}

QPixmap TAppIcons::Pixmap(const QString &name)
{
    static const bool registered = (InitTelvoroResources(), true);
    Q_UNUSED(registered);
    return QPixmap(QStringLiteral(":/icons/") + name + QStringLiteral(".png"));
}

QIcon TAppIcons::Icon(const QString &name)
{
    return QIcon(Pixmap(name));
}
