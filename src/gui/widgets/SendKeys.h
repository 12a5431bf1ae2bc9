#pragma once

class QAbstractButton;
class QWidget;

/// Ctrl+Enter (either Enter key) in the text box `text` presses `send`, as a click would: only
/// while the button is enabled and visible, so the send goes through the same checks. Plain
/// Enter still breaks the line.
void SendOnCtrlEnter(QWidget *text, QAbstractButton *send);
