#pragma once

class INumberImporter;
class TDataModule1;
class TDlgOptoutList;
class TFormMain;

/// Creates the unsubscribe list dialog for the program's life and hands it to the main
/// window's "退订名单" entry. `importer` is the number import dialog.
TDlgOptoutList *InstallOptoutList(TFormMain &form, TDataModule1 &dm, INumberImporter *importer = nullptr);
