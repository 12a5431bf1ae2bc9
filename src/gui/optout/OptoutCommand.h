#pragma once

#include <QStringList>

#include <functional>

class TDataModule1;
class TDlgOptoutList;
class TFormMain;

/// Creates the unsubscribe list dialog for the program's life and hands it to the main
/// window's "退订名单" entry. `importNumbers` is the number import (TDlgImportMobileNumber).
TDlgOptoutList *InstallOptoutList(TFormMain &form, TDataModule1 &dm,
                                  std::function<bool(QStringList &numbers)> importNumbers);
