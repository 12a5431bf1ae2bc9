#pragma once

class QDialog;
class QHBoxLayout;
class QString;
class QWidget;

/// The closing row of the customer dialogs: `leading` (when given) on the left, then the
/// default button "btnOk" with `okCaption`, which accepts the dialog, and "btnCancel", which
/// rejects it, both on the right.
QHBoxLayout *MakeOkCancelRow(QDialog *dialog, const QString &okCaption, QWidget *leading = nullptr);
