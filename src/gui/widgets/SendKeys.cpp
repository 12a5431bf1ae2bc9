/*
 * Makes Ctrl+Enter in a text box click a send button through an event filter parented to the box;
 * the button is held by QPointer, so once it is deleted the keys do nothing.
 */
#include "gui/widgets/SendKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPointer>

namespace {

class TCtrlEnterFilter final : public QObject
{
public:
    TCtrlEnterFilter(QObject *parent, QAbstractButton *send) : QObject(parent), m_send(send) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The text box would take Ctrl+Enter as a line break, so it is caught before it and
        // before the window's shortcuts.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Dropping the keypad flag lets the numeric pad's Enter match; any other modifier,
            // such as Shift, does not.
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            if (enter && mods == Qt::ControlModifier) {
                // Accepting the override keeps window shortcuts from taking the keys, so the
                // KeyPress reaches this filter.
                if (event->type() == QEvent::ShortcutOverride) {
                    event->accept();
                    return true;
                }
                if (m_send && m_send->isEnabled() && m_send->isVisible())
                    m_send->click();
                // Eaten even when the button cannot be clicked, so no line break appears.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QAbstractButton> m_send;
};

} // namespace

void SendOnCtrlEnter(QWidget *text, QAbstractButton *send)
{
    text->installEventFilter(new TCtrlEnterFilter(text, send));
}
