#pragma once

#include <QString>

/// A text constant as a QString. Every texts header of the program defines its texts as
/// char16_t arrays in a namespace; callers write `S(CommonTexts::DbError) + detail`.
inline QString S(const char16_t *text)
{
    return QString::fromUtf16(text);
}

/// Texts that several subsystems show in the same words. A subsystem's own texts live in its
/// own texts header (core/<subsystem>/<Subsystem>Texts.h); each text is written once.
namespace CommonTexts
{
// Failures, shown before the error's own text.
inline constexpr char16_t DbError[] = u"操作数据库出错>>";
inline constexpr char16_t QueryFailed[] = u"查询失败>>";
inline constexpr char16_t ExportFailed[] = u"导出失败>>";
inline constexpr char16_t SaveFileFailedFor[] = u"保存文件失败>>";
inline constexpr char16_t DeleteFailed[] = u"删除失败>>";
inline constexpr char16_t ClearFailed[] = u"清除失败>>";
inline constexpr char16_t ImportFailed[] = u"导入失败>>";

// Files.
inline constexpr char16_t OpenFileFailed[] = u"打开文件失败！";
inline constexpr char16_t CannotOpenFile[] = u"无法打开文件！";
inline constexpr char16_t CannotOpenChosenFile[] = u"无法打开选择的文件！";
inline constexpr char16_t FileHasNoData[] = u"选择的文件无数据！";
inline constexpr char16_t ChooseFileToImport[] = u"请选择要导入的文件！";
inline constexpr char16_t SaveFileFailed[] = u"保存文件失败！";
inline constexpr char16_t NothingToExport[] = u"无记录可导出！";
inline constexpr char16_t ExportDone[] = u"导出文件完成！";
// A text file that cannot be read as it stands: "第3行：双引号没有闭合".
inline constexpr char16_t LineProblem[] = u"第%1行：%2";
inline constexpr char16_t QuoteNotClosed[] = u"双引号没有闭合";
inline constexpr char16_t LineTooLong[] = u"内容超过%1个字符，无法读取";
inline constexpr char16_t LineUnreadable[] = u"读取文件出错";
inline constexpr char16_t NothingImported[] = u"，没有导入任何记录。";

// Numbers and dates.
inline constexpr char16_t InvalidMobile[] = u"无效手机号码！";
inline constexpr char16_t NoNumbersFound[] = u"未识别到手机号码！";
inline constexpr char16_t NumberCount[] = u"共%1个号码";
inline constexpr char16_t EndBeforeStart[] = u"结束日期应大于等于起始日期！";
inline constexpr char16_t Total[] = u"总计：";

// Columns.
inline constexpr char16_t Id[] = u"编号";
inline constexpr char16_t Date[] = u"日期";
inline constexpr char16_t MessageCount[] = u"条数";

// Settings.
inline constexpr char16_t Auto[] = u"自动";
inline constexpr char16_t AllCustomersFileName[] = u"所有客户资料";

// Gateway products.
inline constexpr char16_t ChooseProduct[] = u"请选择产品！";

// Rows and groups.
inline constexpr char16_t ChooseRowsToDelete[] = u"请选择要删除的行！";
inline constexpr char16_t OperationFailed[] = u"操作失败！";
inline constexpr char16_t InputTitle[] = u"输入...";
inline constexpr char16_t EnterGroupName[] = u"请输入分组名称：";
inline constexpr char16_t ChooseGroupToModify[] = u"请选择要修改的分组！";
inline constexpr char16_t ChooseGroupToDelete[] = u"请选择要删除的分组！";
inline constexpr char16_t ChooseOwningGroup[] = u"请选择所属的分组！";
inline constexpr char16_t ConfirmDeleteGroup[] = u"确认要删除分组'";

// Buttons, captions and file filters.
inline constexpr char16_t Ok[] = u"确定";
inline constexpr char16_t Cancel[] = u"取消";
inline constexpr char16_t OkButton[] = u"确定(&O)";
inline constexpr char16_t CancelButton[] = u"取消(&C)";
inline constexpr char16_t Prompt[] = u"提示";
inline constexpr char16_t NotAvailable[] = u"：此功能尚未提供！";
inline constexpr char16_t ChooseImportFile[] = u"选择导入的文件...";
inline constexpr char16_t TextFiles[] = u"文本文件(*.txt)";
inline constexpr char16_t ExcelFiles[] = u"Excel文件(*.xls *.xlsx)";
inline constexpr char16_t XlsxFiles[] = u"Excel文件(*.xlsx)";
} // namespace CommonTexts
