/*
 * Builds the OK and Cancel row of the customer dialogs. The layout is returned without a parent,
 * so the caller must add it to the dialog.
 */
#include "gui/customers/DialogButtons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

QHBoxLayout *MakeOkCancelRow(QDialog *dialog, const QString &okCaption, QWidget *leading)
{
    auto *btnOk = new QPushButton(okCaption, dialog);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    auto *btnCancel = new QPushButton(QStringLiteral("取消(&C)"), dialog);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // This keeps Cancel from becoming the default button when it has the focus, so Enter still
    // accepts the dialog.
    btnCancel->setAutoDefault(false);
    QObject::connect(btnOk, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(btnCancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    if (leading)
        buttons->addWidget(leading);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    return buttons;
}
