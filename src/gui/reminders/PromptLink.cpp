/*
 * Gives a reminder link a hand cursor and a navy colour that turns blue on hover.
 */
#include "gui/reminders/PromptLink.h"

#include "gui/widgets/ClickLabel.h"

void StylePromptLink(TClickLabel *label)
{
    label->setCursor(Qt::PointingHandCursor);
    label->setAttribute(Qt::WA_Hover);
    label->setStyleSheet(QStringLiteral("QLabel{color:navy;} QLabel:hover{color:blue;}"));
}
