#include "gui/customers/DlgAdSearch.h"

#include "gui/customers/DialogButtons.h"
#include "gui/app/MessageService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The text inputs in the order their conditions are joined.
struct TInput
{
    const char *name;
    const char16_t *caption;
    const char16_t *column;
};
constexpr TInput kInputs[] = {
    {"edtMobileNumber", u"手机：", u"MobileNumber"}, {"edtName", u"姓名：", u"Name"},
    {"edtAppellation", u"称呼：", u"Appellation"},   {"edtFax", u"传真：", u"Fax"},
    {"edtTelephone", u"电话：", u"Telephone"},       {"edtEmail", u"Email：", u"Email"},
    {"edtQQ", u"QQ：", u"QQ"},                       {"edtCompany", u"单位：", u"Company"},
    {"edtPostCode", u"邮编：", u"PostCode"},         {"edtAddress", u"地址：", u"Address"},
};

} // namespace

TDlgAdSearch::TDlgAdSearch(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgAdSearch"));
    setWindowTitle(QStringLiteral("高级查找"));

    auto *conditions = new QGroupBox(QStringLiteral("查询条件"), this);
    auto *form = new QFormLayout(conditions);
    for (const TInput &input : kInputs)
        form->addRow(QString::fromUtf16(input.caption), AddEdit(input.name, QString::fromUtf16(input.column)));
    m_memMemo = new QPlainTextEdit(conditions);
    m_memMemo->setObjectName(QStringLiteral("memMemo"));
    m_memMemo->setTabChangesFocus(true);
    m_memMemo->setFixedHeight(48);
    form->addRow(QStringLiteral("备注："), m_memMemo);
    m_edtSex = new QLineEdit(conditions);
    m_edtSex->setObjectName(QStringLiteral("edtSex"));
    m_edtSex->hide();
    auto *sexRow = new QHBoxLayout;
    auto *sexGroup = new QButtonGroup(this);
    m_optNoSex = AddSexOption("optNoSex", QStringLiteral("不限"), QString());
    for (QRadioButton *opt : {m_optNoSex, AddSexOption("optMan", QStringLiteral("男"), QStringLiteral("1")),
                              AddSexOption("optMale", QStringLiteral("女"), QStringLiteral("2"))}) {
        sexGroup->addButton(opt);
        sexRow->addWidget(opt);
    }
    sexRow->addStretch();
    form->addRow(QStringLiteral("性别："), sexRow);

    auto *options = new QGroupBox(QStringLiteral("查询选项"), this);
    auto *optionsLayout = new QHBoxLayout(options);
    m_optAnd = new QRadioButton(QStringLiteral("满足所有条件"), options);
    m_optAnd->setObjectName(QStringLiteral("optAnd"));
    auto *optOr = new QRadioButton(QStringLiteral("满足任意条件"), options);
    optOr->setObjectName(QStringLiteral("optOr"));
    m_chkLike = new QCheckBox(QStringLiteral("模糊匹配"), options);
    m_chkLike->setObjectName(QStringLiteral("chkLike"));
    m_optAnd->setChecked(true);
    m_chkLike->setChecked(true);
    optionsLayout->addWidget(m_optAnd);
    optionsLayout->addWidget(optOr);
    optionsLayout->addWidget(m_chkLike);

    auto *place = new QGroupBox(QStringLiteral("查询位置"), this);
    auto *placeLayout = new QHBoxLayout(place);
    m_optCurrentType = new QRadioButton(QStringLiteral("当前分组"), place);
    m_optCurrentType->setObjectName(QStringLiteral("optCurrentType"));
    auto *optAllType = new QRadioButton(QStringLiteral("所有分组"), place);
    optAllType->setObjectName(QStringLiteral("optAllType"));
    m_optCurrentType->setChecked(true);
    placeLayout->addWidget(m_optCurrentType);
    placeLayout->addWidget(optAllType);

    auto *btnClear = new QPushButton(QStringLiteral("清除(&L)"), this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setAutoDefault(false);
    connect(btnClear, &QPushButton::clicked, this, &TDlgAdSearch::ClearConditions);
    QHBoxLayout *buttons = MakeOkCancelRow(this, QStringLiteral("确定(O)"), btnClear);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(conditions);
    layout->addWidget(options);
    layout->addWidget(place);
    layout->addLayout(buttons);
    ClearConditions();
}

TDlgAdSearch::~TDlgAdSearch() = default;

QLineEdit *TDlgAdSearch::AddEdit(const char *name, const QString &column)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    m_edits.append({edit, column});
    return edit;
}

QRadioButton *TDlgAdSearch::AddSexOption(const char *name, const QString &caption, const QString &value)
{
    auto *opt = new QRadioButton(caption, this);
    opt->setObjectName(QString::fromLatin1(name));
    connect(opt, &QRadioButton::toggled, this, [this, value](bool on) {
        if (on)
            m_edtSex->setText(value);
    });
    return opt;
}

void TDlgAdSearch::ClearConditions()
{
    for (const auto &edit : std::as_const(m_edits))
        edit.first->clear();
    m_memMemo->clear();
    m_optNoSex->setChecked(true);
    m_edtSex->clear();
}

void TDlgAdSearch::accept()
{
    TAdSearchConditions filter;
    for (const auto &[edit, column] : std::as_const(m_edits))
        filter.Inputs.append({column, edit->text()});
    filter.Inputs.append({QStringLiteral("Memo"), m_memMemo->toPlainText()});
    filter.Inputs.append({QStringLiteral("Sex"), m_edtSex->text()});
    filter.MatchAll = m_optAnd->isChecked();
    filter.Like = m_chkLike->isChecked();
    filter.CurrentType = m_optCurrentType->isChecked();
    filter.TypeId = TypeId;
    if (filter.IsEmpty()) {
        MsgInfo(QStringLiteral("请设置查询条件！"));
        return;
    }
    m_filter = filter;
    QDialog::accept();
}
