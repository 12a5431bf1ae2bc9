#pragma once

#include <QtGlobal>

#include <functional>

class TDataModule1;
class TFormMain;
class TFrmPrompt;
class TSmsInterface;

/// Creates the reminder page and installs it as the window's "本月提醒" page: the window calls
/// its InitDatas; today's count opens today's records, a field name opens that field's
/// customers, a row's settings link opens "自动提醒设置", and a row's "today" link prepares the
/// reminder message on the sending page. `editFieldDefines` (may be empty) runs the customer
/// page's field definitions for the link "点击这里启用更多自定义字段"; the rows are rebuilt after it.
TFrmPrompt *InstallFrmPrompt(TFormMain &form, TDataModule1 &dm, TSmsInterface &sms,
                             std::function<void()> editFieldDefines = {});

/// Puts the reminder message of field row `id` on the sending page: the normal tab with the
/// numbers of today's customers, or, with the appellation option, the variable tab with
/// today's customers from the customer records.
void PrepareReminderSms(TFormMain &form, TDataModule1 &dm, qint64 id);
