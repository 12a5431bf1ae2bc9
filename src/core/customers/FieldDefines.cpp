/*
 * Builds the default customer field definitions once and serves them in two ways: as the rows a
 * new user gets, and as the list of CustomerInfo column names that may appear in SQL text.
 */
#include "core/customers/FieldDefines.h"
#include "core/customers/CustomerTexts.h"

namespace {
QList<TFieldDefine> MakeDefaults()
{
    const QString table = QStringLiteral("CustomerInfo");
    const QString on = QStringLiteral("1");
    const QString off = QStringLiteral("0");
    QList<TFieldDefine> rows;
    // Each standard field is shown and switched on, not custom and not reminded, with no custom
    // name. Its letter serves as both the workbook and the text column and is empty for fields
    // such as Sex or Fax.
    auto standard = [&](const char16_t *field, const char16_t *title, bool isDate, const char16_t *column) {
        const QString col = QString::fromUtf16(column);
        rows.append({table, QString::fromUtf16(field), QString(), QString::fromUtf16(title), on, on, off,
                     isDate ? on : off, col, col, off});
    };
    standard(u"MobileNumber", CustomerTexts::MobileField, false, u"A");
    standard(u"Name", CustomerTexts::NameField, false, u"B");
    standard(u"Sex", u"性别", false, u"");
    standard(u"Appellation", CustomerTexts::AppellationField, false, u"C");
    standard(u"Company", u"工作单位", false, u"D");
    standard(u"Telephone", u"固定电话", false, u"E");
    standard(u"QQ", u"QQ", false, u"F");
    standard(u"Birthday", u"生日", true, u"G");
    standard(u"Fax", u"传真", false, u"");
    standard(u"Email", u"Email", false, u"");
    standard(u"PostCode", u"邮编", false, u"");
    standard(u"Address", u"地址", false, u"H");
    standard(u"Memo", u"备注", false, u"I");
    // Custom fields start hidden and switched off. Fields 1 to 10 are text fields and 11 to 20 are
    // date fields, numbered from 1 again, so i = 11 gives CustomField11 titled 日期字段1.
    for (int i = 1; i <= 20; ++i) {
        const bool isDate = i > 10;
        const QString name = isDate ? QStringLiteral("日期字段%1").arg(i - 10) : QStringLiteral("文本字段%1").arg(i);
        rows.append({table, QStringLiteral("CustomField%1").arg(i), name, name, off, off, on, isDate ? on : off,
                     QString(), QString(), off});
    }
    return rows;
}
} // namespace

const QList<TFieldDefine> &DefaultFieldDefines()
{
    // Built on the first call and then kept for the rest of the program's life.
    static const QList<TFieldDefine> rows = MakeDefaults();
    return rows;
}

bool IsCustomerFieldName(const QString &name)
{
    for (const TFieldDefine &d : DefaultFieldDefines())
        if (d.FieldName == name)
            return true;
    return false;
}
