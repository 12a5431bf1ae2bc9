/*
 * Binds the settings dialog's controls to system parameters by name. Each editable control placed
 * directly on the base or send-check panel edits the parameter named by its object name after the
 * first three characters. The constructor attaches core defaults for the send checks as a dynamic
 * property. showEvent reloads every control through GetSystemParamStr, falling back to the tag or
 * that default. accept checks the record-keeping days before SaveParams writes all values in one
 * SaveSystemParams call. The anonymous helpers convert between each widget kind and the stored
 * string, so loading and saving use the same formats.
 */
#include "gui/app/DlgSetting.h"

#include "gui/app/MessageService.h"
#include "ui_DlgSetting.h"

#include "core/db/DataModule.h"
#include "core/db/SystemParams.h"
#include "core/sending/SendChecks.h"
#include "core/util/Texts.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QIntValidator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimeEdit>

namespace {

// Full timestamps for date-time controls; ShowValue parses and CollectValue writes this same
// format, so a saved value reads back into the control.
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// Times of day (the allowed sending hours) are stored as "HH:mm".
const QString kTimeFormat = QStringLiteral("HH:mm");
// Name of the dynamic property holding a text default; the constructor sets it from
// SendChecks::Defaults and DefaultOf reads it.
const char *const kDefaultText = "defaultText";

// Reads the designer "tag" property as an int; a control without one gives 0, since an invalid
// QVariant converts to 0.
int TagOf(const QWidget *control)
{
    return control->property("tag").toInt();
}

// The tag when greater than 0; otherwise a text default the dialog gave the control.
QString DefaultOf(const QWidget *control)
{
    const int tag = TagOf(control);
    // Example: tag 30 gives "30" even when a text default is also set; tag 0 falls back to the
    // property, or to an empty string when none was set.
    return tag > 0 ? QString::number(tag) : control->property(kDefaultText).toString();
}

// Only these widget kinds count as editing a parameter; QTimeEdit passes through its QDateTimeEdit
// base.
bool IsMappedKind(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QSpinBox *>(w)
        || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w)
        || qobject_cast<const QCheckBox *>(w) || qobject_cast<const QDateTimeEdit *>(w);
}

void ShowValue(QWidget *w, const QString &value)
{
    // QTimeEdit is tested before QDateTimeEdit because it is a subclass and would otherwise be
    // read with the full timestamp format. A checkbox is checked only for exactly "1", so any
    // other text shows it unchecked.
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->setText(value);
    else if (auto *spin = qobject_cast<QSpinBox *>(w))
        spin->setValue(value.toInt());
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        plain->setPlainText(value);
    else if (auto *text = qobject_cast<QTextEdit *>(w))
        text->setPlainText(value);
    else if (auto *check = qobject_cast<QCheckBox *>(w))
        check->setChecked(value == QLatin1String("1"));
    else if (auto *tm = qobject_cast<QTimeEdit *>(w)) {
        const QTime when = QTime::fromString(value.trimmed(), kTimeFormat);
        // An empty or unparsable time leaves the control showing whatever it had.
        if (when.isValid())
            tm->setTime(when);
    } else if (auto *dt = qobject_cast<QDateTimeEdit *>(w)) {
        const QDateTime when = QDateTime::fromString(value.trimmed(), kDateTimeFormat);
        // An empty or malformed timestamp keeps the control's previous date-time instead of
        // resetting it.
        if (!value.isEmpty() && when.isValid())
            dt->setDateTime(when);
    }
}

// Inverse of ShowValue: checkboxes give "1" or "0", spin boxes their decimal value, time controls
// "HH:mm"; a widget of any other kind gives an empty string.
QString CollectValue(const QWidget *w)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->text();
    if (auto *spin = qobject_cast<const QSpinBox *>(w))
        return QString::number(spin->value());
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return plain->toPlainText();
    if (auto *text = qobject_cast<const QTextEdit *>(w))
        return text->toPlainText();
    if (auto *check = qobject_cast<const QCheckBox *>(w))
        return check->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    // Tested before QDateTimeEdit for the same subclass reason as in ShowValue.
    if (auto *tm = qobject_cast<const QTimeEdit *>(w))
        return tm->time().toString(kTimeFormat);
    if (auto *dt = qobject_cast<const QDateTimeEdit *>(w))
        return dt->dateTime().toString(kDateTimeFormat);
    return {};
}

} // namespace

TDlgSetting::TDlgSetting(TDataModule1 &dm, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_ui(std::make_unique<Ui::DlgSetting>())
{
    m_ui->setupUi(this);
    // Typed input is limited to 0..99999; accept still rejects 0 and an empty field when automatic
    // deletion is on.
    m_ui->edtRecordSaveDays->setValidator(new QIntValidator(0, 99999, m_ui->edtRecordSaveDays));
    // Only direct children of these two panels are mapped; the list must be set before the
    // defaults loop below, which goes through MappedControls.
    m_panels = {m_ui->pnlBase, m_ui->pnlSendCheck};
    // The checks before a send and the unsubscribe words have their defaults in the core.
    for (const auto &[param, value] : SendChecks::Defaults()) {
        // Defaults are matched to controls by parameter name; a default with no matching control
        // is dropped.
        for (QWidget *w : MappedControls()) {
            if (ParamNameOf(w) == param)
                w->setProperty(kDefaultText, value);
        }
    }
    connect(m_ui->btnOk, &QPushButton::clicked, this, &TDlgSetting::accept);
    // btnOk goes through the overridden accept, so checking and saving run before the dialog
    // closes.
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &TDlgSetting::reject);
}

TDlgSetting::~TDlgSetting() = default;

// Example: chkMinTrayIcon maps to MinTrayIcon. A name of three characters or fewer, or a widget of
// a kind IsMappedKind rejects, maps to nothing.
QString TDlgSetting::ParamNameOf(const QWidget *control)
{
    if (!IsMappedKind(control) || control->objectName().size() <= 3)
        return {};
    return control->objectName().mid(3);
}

QList<QWidget *> TDlgSetting::MappedControls() const
{
    QList<QWidget *> controls;
    for (QWidget *panel : m_panels) {
        // FindDirectChildrenOnly means a control nested inside another container on a panel is not
        // mapped.
        for (QWidget *w : panel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!ParamNameOf(w).isEmpty())
                controls.append(w);
        }
    }
    return controls;
}

// Each control gets its stored value, or DefaultOf when GetSystemParamStr finds no stored value.
void TDlgSetting::LoadParams()
{
    for (QWidget *w : MappedControls())
        ShowValue(w, m_dm.GetSystemParamStr(ParamNameOf(w), DefaultOf(w)));
}

bool TDlgSetting::SaveParams()
{
    // Every mapped control is written, whether or not the user changed it.
    QList<std::pair<QString, QString>> params;
    for (const QWidget *w : MappedControls())
        params.append({ParamNameOf(w), CollectValue(w)});
    QString error;
    if (SaveSystemParams(m_dm, params, &error))
        return true;
    // Nothing was written: the dialog stays open with the user's choices.
    MsgErr(S(CommonTexts::DbError) + error);
    return false;
}

// The same dialog object is reused, so reloading on each show throws away edits left from a
// cancelled earlier session.
void TDlgSetting::showEvent(QShowEvent *event)
{
    LoadParams();
    QDialog::showEvent(event);
}

void TDlgSetting::accept()
{
    QLineEdit *days = m_ui->edtRecordSaveDays;
    // The days field is checked only when automatic deletion is on; otherwise its text is saved as
    // it stands.
    if (m_ui->chkAutoDeleteRecords->isChecked()) {
        bool ok = false;
        const int n = days->text().trimmed().toInt(&ok);
        // A field without a number counts as invalid, like 0.
        if (!ok || n <= 0) {
            MsgInfo(QStringLiteral("历史记录保存天数无效！"));
            days->setFocus();
            return;
        }
        // Example: with tag 30 and input 7, 7 < 30 asks the user to confirm; a field with tag 0
        // never asks, because n is already above 0 here.
        if (n < TagOf(days)
            && !MsgConf(QStringLiteral("确认历史记录只保留") + days->text() + QStringLiteral("天？"))) {
            days->setFocus();
            return;
        }
    }
    // On failure SaveParams has already shown the error, and the dialog stays open.
    if (SaveParams())
        QDialog::accept();
}
