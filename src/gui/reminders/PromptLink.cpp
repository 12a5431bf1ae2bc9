#include "gui/reminders/PromptLink.h"

#include "gui/widgets/ClickLabel.h"

TClickLabel *MakePromptLink(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new TClickLabel(parent);
    label->setObjectName(name);
    label->setText(text);
    label->setCursor(Qt::PointingHandCursor);
    label->setAttribute(Qt::WA_Hover);
    label->setStyleSheet(QStringLiteral("QLabel{color:navy;} QLabel:hover{color:blue;}"));
    return label;
}
