#include "gui/customers/DlgCustomerInfo.h"

#include "gui/customers/DialogButtons.h"
#include "gui/customers/FrmCustomField.h"

#include "core/app/Clock.h"
#include "core/app/Common.h"
#include "core/app/DateText.h"
#include "gui/app/MessageService.h"
#include "core/customers/CustomerStore.h"
#include "core/customers/FieldDefinesEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kMobileNumber = QStringLiteral("MobileNumber");
const QString kBirthday = QStringLiteral("Birthday");
const QString kMemo = QStringLiteral("Memo");
const QString kSex = QStringLiteral("Sex");
const QString kMan = QStringLiteral("1");
const QString kWoman = QStringLiteral("2");

// The standard inputs in the order of the field list; Birthday and Memo have their own widgets.
struct TInput
{
    const char *name;
    const char16_t *caption;
    const char16_t *column;
};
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
    : QDialog(parent), m_dm(dm), m_tabs(new QTabWidget(this))
{
    setObjectName(QStringLiteral("DlgCustomerInfo"));
    setWindowTitle(QStringLiteral("增加客户资料"));

    auto *basic = new QWidget(m_tabs);
    auto *form = new QFormLayout(basic);
    for (const TInput &input : kInputs) {
        const QString column = QString::fromUtf16(input.column);
        const QString caption = QString::fromUtf16(input.caption);
        if (column == kBirthday) {
            m_ddtBirthday = new QDateEdit(basic);
            m_ddtBirthday->setObjectName(QString::fromLatin1(input.name));
            m_ddtBirthday->setDisplayFormat(kStoredDateFormat.toString());
            m_ddtBirthday->setCalendarPopup(true);
            m_ddtBirthday->setMinimumDate(ZeroDate());
            form->addRow(caption, m_ddtBirthday);
            // Sex sits after the birthday on the form; its holder is last in the field list.
            auto *sexRow = new QHBoxLayout;
            m_optMan = new QRadioButton(QStringLiteral("男"), basic);
            m_optMan->setObjectName(QStringLiteral("optMan"));
            m_optMale = new QRadioButton(QStringLiteral("女"), basic);
            m_optMale->setObjectName(QStringLiteral("optMale"));
            auto *sexGroup = new QButtonGroup(this);
            sexGroup->addButton(m_optMan);
            sexGroup->addButton(m_optMale);
            sexRow->addWidget(m_optMan);
            sexRow->addWidget(m_optMale);
            sexRow->addStretch();
            form->addRow(QStringLiteral("性别："), sexRow);
        } else if (column == kMemo) {
            m_memMemo = new QPlainTextEdit(basic);
            m_memMemo->setObjectName(QString::fromLatin1(input.name));
            m_memMemo->setTabChangesFocus(true);
            m_memMemo->setFixedHeight(60);
            form->addRow(caption, m_memMemo);
        } else {
            auto *edit = new QLineEdit(basic);
            edit->setObjectName(QString::fromLatin1(input.name));
            m_edits.append({column, edit});
            form->addRow(caption, edit);
        }
    }
    m_edtMobileNumber = m_edits.constFirst().second;
    m_edtMobileNumber->setMaxLength(11);
    m_edtMobileNumber->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edtMobileNumber));
    m_edtSex = new QLineEdit(basic);
    m_edtSex->setObjectName(QStringLiteral("edtSex"));
    m_edtSex->hide();
    connect(m_optMan, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_edtSex->setText(kMan);
    });
    connect(m_optMale, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_edtSex->setText(kWoman);
    });
    m_tabs->addTab(basic, QStringLiteral("基本信息"));

    auto *custom = new QWidget(m_tabs);
    auto *customLayout = new QVBoxLayout(custom);
    auto *scroll = new QScrollArea(custom);
    scroll->setObjectName(QStringLiteral("sbCustomFields"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *rowsHost = new QWidget(scroll);
    m_customRows = new QVBoxLayout(rowsHost);
    m_customRows->setContentsMargins(0, 0, 0, 0);
    m_customRows->setSpacing(2);
    m_customRows->addStretch();
    scroll->setWidget(rowsHost);
    customLayout->addWidget(scroll, 1);
    auto *btnFieldDefines = new QPushButton(QStringLiteral("字段定义"), custom);
    btnFieldDefines->setObjectName(QStringLiteral("btnFieldDefines"));
    btnFieldDefines->setAutoDefault(false);
    connect(btnFieldDefines, &QPushButton::clicked, this, &TDlgCustomerInfo::btnFieldDefinesClick);
    auto *definesRow = new QHBoxLayout;
    definesRow->addStretch();
    definesRow->addWidget(btnFieldDefines);
    customLayout->addLayout(definesRow);
    m_tabs->addTab(custom, QStringLiteral("自定义信息"));

    m_chkSaveContinue = new QCheckBox(QStringLiteral("保存后继续添加"), this);
    m_chkSaveContinue->setObjectName(QStringLiteral("chkSaveContinue"));
    QHBoxLayout *buttons = MakeOkCancelRow(this, QStringLiteral("确定(O)"), m_chkSaveContinue);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);
    resize(420, 520);
}

TDlgCustomerInfo::~TDlgCustomerInfo() = default;

void TDlgCustomerInfo::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        Prepare();
    QDialog::showEvent(event);
}

void TDlgCustomerInfo::Prepare()
{
    FieldsChanged = false;
    m_tabs->setCurrentIndex(0);
    LoadCustomFields();
    if (ID <= 0) {
        m_chkSaveContinue->show();
        setWindowTitle(QStringLiteral("增加客户资料"));
        ClearInputs();
    } else {
        m_chkSaveContinue->setChecked(false);
        m_chkSaveContinue->hide();
        setWindowTitle(QStringLiteral("修改客户资料"));
        LoadCustomer();
    }
    m_edtMobileNumber->setFocus();
}

void TDlgCustomerInfo::LoadCustomer()
{
    QStringList values;
    TCustomerStore store(m_dm);
    const QStringList fields = FieldList();
    if (!store.ReadCustomer(ID, fields, values))
        return;
    const auto value = [&fields, &values](const QString &field) { return values.value(int(fields.indexOf(field))); };
    for (const auto &[column, edit] : std::as_const(m_edits))
        edit->setText(value(column));
    m_memMemo->setPlainText(value(kMemo));
    m_ddtBirthday->setDate(ParseDateTimeText(value(kBirthday)).date());
    for (TFrmCustomField *row : std::as_const(m_customFields))
        row->SetValue(value(row->FieldName()));
    // Anything but "1" (also an empty value) shows as "女"; choosing sets the holder.
    QRadioButton *choice = value(kSex) == kMan ? m_optMan : m_optMale;
    if (!choice->isChecked())
        choice->setChecked(true);
    else
        m_edtSex->setText(value(kSex));
}

void TDlgCustomerInfo::LoadCustomFields()
{
    QHash<QString, QString> kept;
    for (TFrmCustomField *row : std::as_const(m_customFields)) {
        kept.insert(row->FieldName(), row->GetValue());
        m_customRows->removeWidget(row);
        delete row;
    }
    m_customFields.clear();

    QList<TFieldDefineRow> defines;
    LoadFieldDefineRows(m_dm, defines);
    int widest = 0;
    QWidget *host = m_customRows->parentWidget();
    for (const TFieldDefineRow &define : std::as_const(defines)) {
        if (!define.Custom() || !define.Shown())
            continue;
        auto *row = new TFrmCustomField(define.FieldName, host);
        row->SetField(define.Title, define.Date());
        if (kept.contains(define.FieldName))
            row->SetValue(kept.value(define.FieldName));
        m_customRows->insertWidget(int(m_customFields.size()), row);
        m_customFields.append(row);
        widest = qMax(widest, row->CaptionWidth());
    }
    for (TFrmCustomField *row : std::as_const(m_customFields))
        row->SetPosition(widest);
}

void TDlgCustomerInfo::ClearInputs()
{
    for (const auto &edit : std::as_const(m_edits))
        edit.second->clear();
    m_memMemo->clear();
    m_ddtBirthday->setDate(TClock::Today());
    m_optMan->setChecked(true);
    m_edtSex->setText(kMan);
    for (TFrmCustomField *row : std::as_const(m_customFields))
        row->Clear();
}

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
            values.append({column, DateToText(m_ddtBirthday->date())});
        } else if (column == kMemo) {
            values.append({column, m_memMemo->toPlainText()});
        } else {
            for (const auto &[edtColumn, edit] : m_edits) {
                if (edtColumn == column)
                    values.append({column, edit->text()});
            }
        }
    }
    values.append({kSex, m_edtSex->text()});
    for (TFrmCustomField *row : m_customFields)
        values.append({row->FieldName(), row->GetValue()});
    return values;
}

bool TDlgCustomerInfo::SaveCustomer()
{
    using TSave = TCustomerStore::TSaveResult;
    TCustomerStore store(m_dm);
    qint64 id = ID;
    switch (store.SaveCustomer(id, TypeId, FieldValues())) {
    case TSave::Saved:
        return true;
    case TSave::EmptyNumber:
        MsgWarn(QStringLiteral("手机号码不能为空！"));
        break;
    case TSave::InvalidNumber:
        MsgWarn(QStringLiteral("无效手机号码！"));
        break;
    case TSave::DuplicateNumber:
        MsgWarn(QStringLiteral("手机号码已存在！"));
        break;
    case TSave::NotUnique:
        MsgInfo(QStringLiteral("手机号码不能重复！"));
        m_tabs->setCurrentIndex(0);
        m_edtMobileNumber->setFocus();
        m_edtMobileNumber->selectAll();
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
    if (OnRecordChanged)
        OnRecordChanged(ID <= 0 ? nullptr : this);
    if (ID <= 0 && m_chkSaveContinue->isChecked()) {
        ClearInputs();
        m_tabs->setCurrentIndex(0);
        m_edtMobileNumber->setFocus();
        return;
    }
    QDialog::accept();
}

void TDlgCustomerInfo::btnFieldDefinesClick()
{
    if (!EditFieldDefines || !EditFieldDefines())
        return;
    FieldsChanged = true;
    LoadCustomFields();
}
