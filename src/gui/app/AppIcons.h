#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

/// The client's own pictures, compiled into the program ("login", "serviceqq", ...).
class TAppIcons final
{
public:
    static QPixmap Pixmap(const QString &name);
    static QIcon Icon(const QString &name);
};
