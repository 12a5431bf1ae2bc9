#pragma once

class TDataModule1;
class TFormMain;
class TFrmCustomer;

/// Creates the customer page and installs it as the window's "客户资料" page: the window calls
/// its InitDatas and ShowCustomPrompts, its changes reload the window's group tree, and
/// "添加到发送" hands the selected numbers to the window's normal sending tab.
TFrmCustomer *InstallFrmCustomer(TFormMain &form, TDataModule1 &dm);
