/*
 * Edits one customer record in a dialog that is reused across showings. The constructor pairs each
 * standard line edit with its column. Every showing the program starts rebuilds the custom-field
 * rows from the definitions, then either empties the inputs (ID <= 0) or reads the stored
 * customer. Reading and writing both go through TCustomerStore and use one column order: kInputs,
 * then Sex, then the custom rows. accept saves through SaveCustomer, reports to OnRecordChanged,
 * and then closes or, when adding with save-and-continue ticked, empties the inputs and stays
 * open.
 */
#include "gui/customers/DlgCustomerInfo.h"

#include "ui_DlgCustomerInfo.h"

#include "gui/customers/FrmCustomField.h"

#include "core/app/Common.h"
#include "core/app/DateText.h"
#include "gui/widgets/MessageService.h"
#include "core/customers/CustomerStore.h"
#include "core/customers/FieldDefinesEdit.h"
#include "core/util/Texts.h"

#include "gui/widgets/DateInput.h"
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

const QString kMobileNumber = QStringLiteral("MobileNumber");
const QString kBirthday = QStringLiteral("Birthday");
const QString kMemo = QStringLiteral("Memo");
const QString kSex = QStringLiteral("Sex");
// The stored sex values; edtSex always carries the one that FieldValues writes, and the radio
// buttons only set it.
const QString kMan = QStringLiteral("1");
const QString kWoman = QStringLiteral("2");

// The standard inputs in the order of the field list; Birthday and Memo have their own widgets.
struct TInput
{
    const char *name;
    const char16_t *caption;
    const char16_t *column;
};
// The order here fixes the order of FieldList and FieldValues; name must match the form's object
// name, because the constructor finds the line edits by it.
constexpr TInput kInputs[] = {
    {"edtMobileNumber", u"手机：", u"MobileNumber"}, {"edtName", u"姓名：", u"Name"},
    {"edtAppellation", u"称呼：", u"Appellation"},   {"ddtBirthday", u"生日：", u"Birthday"},
    {"edtFax", u"传真：", u"Fax"},                   {"edtTelephone", u"电话：", u"Telephone"},
    {"edtEmail", u"Email：", u"Email"},              {"edtQQ", u"QQ：", u"QQ"},
    {"edtCompany", u"单位：", u"Company"},           {"edtPostCode", u"邮编：", u"PostCode"},
    {"edtAddress", u"地址：", u"Address"},           {"memMemo", u"备注：", u"Memo"},
};

} // namespace

TDlgCustomerInfo::TDlgCustomerInfo(TDataModule1 &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_ui(std::make_unique<Ui::DlgCustomerInfo>())
{
    m_ui->setupUi(this);
    // Birthday and Memo are skipped because they are not line edits, so m_edits holds the
    // remaining ten columns in kInputs order.
    for (const TInput &input : kInputs) {
        const QString column = QString::fromUtf16(input.column);
        if (column != kBirthday && column != kMemo)
            m_edits.append({column, findChild<QLineEdit *>(QString::fromLatin1(input.name))});
    }
    // Only digits are accepted, but an empty text passes, so an empty number is left to the
    // store's EmptyNumber result.
    m_ui->edtMobileNumber->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_ui->edtMobileNumber));
    // Each button writes its value only when it turns on, so exactly one value is in edtSex after
    // any choice.
    connect(m_ui->optMan, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_ui->edtSex->setText(kMan);
    });
    connect(m_ui->optMale, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_ui->edtSex->setText(kWoman);
    });
    connect(m_ui->btnFieldDefines, &QPushButton::clicked, this, &TDlgCustomerInfo::btnFieldDefinesClick);
}

TDlgCustomerInfo::~TDlgCustomerInfo() = default;

void TDlgCustomerInfo::showEvent(QShowEvent *event)
{
    // Prepare runs only for shows the program starts (show or exec), not when the window system
    // shows the window again, for example after a restore, so typed values survive that.
    if (!event->spontaneous())
        Prepare();
    QDialog::showEvent(event);
}

void TDlgCustomerInfo::Prepare()
{
    // The custom rows are rebuilt before the inputs are emptied or loaded, because both of those
    // steps fill the custom rows.
    FieldsChanged = false;
    m_ui->pcCustomer->setCurrentIndex(0);
    LoadCustomFields();
    // ID <= 0 means a new customer; an edit unchecks and hides save-and-continue so the box never
    // carries over into the next add.
    if (ID <= 0) {
        m_ui->chkSaveContinue->show();
        setWindowTitle(QStringLiteral("增加客户资料"));
        ClearInputs();
    } else {
        m_ui->chkSaveContinue->setChecked(false);
        m_ui->chkSaveContinue->hide();
        setWindowTitle(QStringLiteral("修改客户资料"));
        LoadCustomer();
    }
    m_ui->edtMobileNumber->setFocus();
}

void TDlgCustomerInfo::LoadCustomer()
{
    QStringList values;
    TCustomerStore store(m_dm);
    const QStringList fields = FieldList();
    // When the read fails, the inputs keep whatever they held from the previous showing.
    if (!store.ReadCustomer(ID, fields, values))
        return;
    // A field that is missing from fields gives indexOf -1, and QList::value(-1) returns an empty
    // string, so absent columns read as empty.
    const auto value = [&fields, &values](const QString &field) { return values.value(int(fields.indexOf(field))); };
    for (const auto &[column, edit] : std::as_const(m_edits))
        edit->setText(value(column));
    m_ui->memMemo->setPlainText(value(kMemo));
    m_ui->ddtBirthday->SetText(value(kBirthday));
    for (TFrmCustomField *row : std::as_const(m_customFields))
        row->SetValue(value(row->FieldName()));
    // Anything but "1" (also an empty value) shows as "女"; choosing sets the holder.
    QRadioButton *choice = value(kSex) == kMan ? m_ui->optMan : m_ui->optMale;
    // A button that is already checked emits no toggled, so edtSex is set directly; this writes
    // the raw stored value, which means a stored "" stays "" while optMale shows.
    if (!choice->isChecked())
        choice->setChecked(true);
    else
        m_ui->edtSex->setText(value(kSex));
}

void TDlgCustomerInfo::LoadCustomFields()
{
    // Typed values are kept by field name, so editing the definitions in the middle of typing
    // loses only the values of rows that disappear.
    QHash<QString, QString> kept;
    for (TFrmCustomField *row : std::as_const(m_customFields)) {
        kept.insert(row->FieldName(), row->GetValue());
        m_ui->layoutCustomRows->removeWidget(row);
        delete row;
    }
    m_customFields.clear();

    QList<TFieldDefineRow> defines;
    LoadFieldDefineRows(m_dm, defines);
    int widest = 0;
    QWidget *host = m_ui->pnlCustomFields;
    for (const TFieldDefineRow &define : std::as_const(defines)) {
        // A row is built only for a definition where both Custom() and Shown() hold, in the order
        // LoadFieldDefineRows returns them.
        if (!define.Custom() || !define.Shown())
            continue;
        auto *row = new TFrmCustomField(define.FieldName, host);
        row->SetField(define.Title, define.Date());
        if (kept.contains(define.FieldName))
            row->SetValue(kept.value(define.FieldName));
        // Inserting at the current row count keeps the rows in definition order, ahead of anything
        // placed after them in the layout.
        m_ui->layoutCustomRows->insertWidget(int(m_customFields.size()), row);
        m_customFields.append(row);
        // A second pass lines up every input at the widest caption; for example, captions 40 and
        // 64 pixels wide both get position 64.
        widest = qMax(widest, row->CaptionWidth());
    }
    for (TFrmCustomField *row : std::as_const(m_customFields))
        row->SetPosition(widest);
}

void TDlgCustomerInfo::ClearInputs()
{
    for (const auto &edit : std::as_const(m_edits))
        edit.second->clear();
    m_ui->memMemo->clear();
    // No birthday until the user enters one.
    m_ui->ddtBirthday->Clear();
    // edtSex is set as well because optMan may already be checked, in which case no toggled signal
    // would fire.
    m_ui->optMan->setChecked(true);
    m_ui->edtSex->setText(kMan);
    for (TFrmCustomField *row : std::as_const(m_customFields))
        row->Clear();
}

// LoadCustomer finds values by their position in this list, so its order must match the store's
// reading order.
QStringList TDlgCustomerInfo::FieldList() const
{
    QStringList fields;
    for (const TInput &input : kInputs)
        fields << QString::fromUtf16(input.column);
    fields << kSex;
    for (TFrmCustomField *row : m_customFields)
        fields << row->FieldName();
    return fields;
}

QList<std::pair<QString, QString>> TDlgCustomerInfo::FieldValues() const
{
    QList<std::pair<QString, QString>> values;
    for (const TInput &input : kInputs) {
        const QString column = QString::fromUtf16(input.column);
        if (column == kBirthday) {
            values.append({column, m_ui->ddtBirthday->Text()});
        } else if (column == kMemo) {
            values.append({column, m_ui->memMemo->toPlainText()});
        } else {
            // Ordinary columns look up their edit by column name; the edit adds its value only
            // when its column matches.
            for (const auto &[edtColumn, edit] : m_edits) {
                if (edtColumn == column)
                    values.append({column, edit->text()});
            }
        }
    }
    values.append({kSex, m_ui->edtSex->text()});
    for (TFrmCustomField *row : m_customFields)
        values.append({row->FieldName(), row->GetValue()});
    return values;
}

bool TDlgCustomerInfo::SaveCustomer()
{
    using TSave = TCustomerStore::TSaveResult;
    TCustomerStore store(m_dm);
    // The store gets a local copy, so ID, and with it the add or edit choice in accept, stays as
    // it was whatever the store does with id.
    qint64 id = ID;
    switch (store.SaveCustomer(id, TypeId, FieldValues())) {
    case TSave::Saved:
        return true;
    case TSave::EmptyNumber:
        MsgWarn(QStringLiteral("手机号码不能为空！"));
        break;
    case TSave::InvalidNumber:
        MsgWarn(S(CommonTexts::InvalidMobile));
        break;
    case TSave::DuplicateNumber:
        MsgWarn(QStringLiteral("手机号码已存在！"));
        break;
    // The user is taken back to the number input with its text selected, ready to retype.
    case TSave::NotUnique:
        MsgInfo(QStringLiteral("手机号码不能重复！"));
        m_ui->pcCustomer->setCurrentIndex(0);
        m_ui->edtMobileNumber->setFocus();
        m_ui->edtMobileNumber->selectAll();
        break;
    case TSave::Failed:
        MsgErr(QStringLiteral("保存失败>>") + store.LastError());
        break;
    }
    return false;
}

void TDlgCustomerInfo::accept()
{
    if (!SaveCustomer())
        return;
    // A new customer is reported with nullptr and an edit with this dialog, as OnRecordChanged
    // documents.
    if (OnRecordChanged)
        OnRecordChanged(ID <= 0 ? nullptr : this);
    // After save-and-continue, ID is still <= 0, so the next OK adds another customer.
    if (ID <= 0 && m_ui->chkSaveContinue->isChecked()) {
        ClearInputs();
        m_ui->pcCustomer->setCurrentIndex(0);
        m_ui->edtMobileNumber->setFocus();
        return;
    }
    QDialog::accept();
}

void TDlgCustomerInfo::btnFieldDefinesClick()
{
    // With no EditFieldDefines set, or when the definitions were not saved, nothing changes;
    // otherwise FieldsChanged tells the caller and the custom rows are rebuilt, keeping typed
    // values.
    if (!EditFieldDefines || !EditFieldDefines())
        return;
    FieldsChanged = true;
    LoadCustomFields();
}
