/*
 * Keeps the application title in a file-local string that the setter and getter share, and
 * installs Qt's Chinese translator; if loading or installing fails, the translator is deleted at
 * once, so only a working one stays owned by the application.
 */
#include "gui/app/AppSetup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
QString g_title = QStringLiteral("Telvoro");
}

QTranslator *InstallQtTranslations(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

void SetApplicationTitle(const QString &title)
{
    g_title = title;
}

QString ApplicationTitle()
{
    return g_title;
}
