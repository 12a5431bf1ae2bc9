#pragma once

#include <QString>

class QCoreApplication;
class QTranslator;

/// Loads Qt's own Chinese texts (file dialogs, their overwrite prompt, standard buttons, context
/// menus). The translator, owned by `app`; null when the translation files are not installed
/// (Qt then speaks English).
QTranslator *InstallQtTranslations(QCoreApplication &app);

/// The application title from the parameter AppTitle: the main window's caption and the
/// sign-in dialog's heading. Every other window keeps its own exact caption, so the title is
/// deliberately not Qt's application display name (which Qt appends to every window title).
void SetApplicationTitle(const QString &title);
QString ApplicationTitle();
