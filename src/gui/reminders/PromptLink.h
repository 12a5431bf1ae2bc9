#pragma once

class QString;
class QWidget;
class TClickLabel;

/// A clickable navy text of the reminder panels that turns blue under the mouse.
TClickLabel *MakePromptLink(const QString &name, const QString &text, QWidget *parent);
