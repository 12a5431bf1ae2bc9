#pragma once

class TDataModule1;
class TFormMain;
class TFrmCustomer;
class TFrmSendSmsNormal;

/// Creates the customer page and installs it as the window's "客户资料" page: the window calls
/// its InitDatas and ShowCustomPrompts, its changes reload the window's group tree, and
/// "添加到发送" hands the selected numbers to `sendNormal` (when given) and shows that tab.
TFrmCustomer *InstallFrmCustomer(TFormMain &form, TDataModule1 &dm, TFrmSendSmsNormal *sendNormal);
