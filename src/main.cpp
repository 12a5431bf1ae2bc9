#include "core/app/DataPaths.h"
#include "core/app/LogHandler.h"
#include "core/app/SingleInstance.h"
#include "core/db/DataModule.h"
#include "core/db/Migration.h"
#include "core/gateway/HttpTransport.h"
#include "core/gateway/SmsInterface.h"

#include "core/gateway/GatewayPaths.h"
#include "gui/app/AppIcons.h"
#include "gui/app/AppSetup.h"
#include "gui/app/DlgLogin.h"
#include "gui/widgets/FileChooser.h"
#include "gui/app/FormMain.h"
#include "gui/app/FormUpdate.h"
#include "gui/widgets/MessageService.h"
#include "gui/customers/CustomerExportMenu.h"
#include "gui/customers/CustomerPage.h"
#include "gui/customers/FrmCustomer.h"
#include "gui/optout/OptoutCommand.h"
#include "gui/records/RecordsPage.h"
#include "gui/records/StatisticsPage.h"
#include "gui/reminders/PromptPage.h"
#include "gui/sending/SendPage.h"
#include "gui/subaccounts/SubAccountCommand.h"
#include "gui/templates/DlgSmsNotes.h"
#include "gui/tools/DlgImportMobileNumber.h"
#include "gui/tools/ToolPages.h"
#include "core/util/Texts.h"

#include "TelvoroVersion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QStyle>
#include <QWindow>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

constexpr char kUsage[] = "Usage: telvoro [--data-dir DIR]\n"
                          "\n"
                          "Desktop client of the SMS gateway.\n"
                          "\n"
                          "Options:\n"
                          "  --data-dir DIR   data folder (database, backups, logs, errmsgs.ini); also\n"
                          "                   TELVORO_DATA_DIR. Default: the program's folder when it\n"
                          "                   is writable, else the user's application data folder\n"
                          "  -h, --help       this text\n"
                          "  -v, --version    the version\n";

// Answers --help and --version before anything needs a display; -1 when neither was asked.
int AnswerInformationOptions(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data-dir") == 0) {
            ++i; // its value is no option
            continue;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::fputs("telvoro " TELVORO_VERSION "\n", stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    return -1;
}

// Loads the style and the fonts (with the Chinese ones, whose files are large) the first
// window will draw with.
void PrepareFirstWindow()
{
    QApplication::style();
    const QFontMetrics metrics(QApplication::font());
    metrics.horizontalAdvance(QStringLiteral("系统登录用户名密码"));
}

// Shows `dialog` and returns once it is on the screen and painted (or after a second).
void ShowPainted(QDialog &dialog)
{
    dialog.show();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1000 && !(dialog.windowHandle() && dialog.windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    dialog.repaint();
}

} // namespace

int main(int argc, char **argv)
{
    if (const int rc = AnswerInformationOptions(argc, argv); rc >= 0)
        return rc;

    // The one gateway client of the process; it outlives every window.
    TSmsInterface sms;

    // Only one copy per user session. The lock is held until the very end so a restarted copy
    // (after a restore) starts only once this one has let go.
    TSingleInstance instance;
    const bool refused = !instance.TryAcquire();

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Telvoro"));
    QApplication::setApplicationName(QStringLiteral("Telvoro"));
    // Ties the window to the installed menu entry (its icon and name on Wayland docks).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.telvoro.Telvoro"));
    // Every window, the sign-in dialog first, shows the menu entry's picture in the task bar.
    QApplication::setWindowIcon(TAppIcons::Icon(QStringLiteral("app")));
    QApplication::setQuitOnLastWindowClosed(false);
    if (refused) {
        QMessageBox box(QMessageBox::Information, TSingleInstance::RefusedTitle.toString(),
                        TSingleInstance::RefusedText.toString(), QMessageBox::NoButton);
        box.addButton(S(CommonTexts::Ok), QMessageBox::AcceptRole);
        box.exec();
        return 0;
    }
    // Dates are always written and read with the fixed formats of DateText.h; the locale only
    // decides what the widgets show by themselves.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    InstallQtTranslations(app);

    TDataPaths::Init(TDataPaths::DataDirArgument(argc, argv));
    TLogHandler::Init(QString(), QString());
    TLogHandler::Info(QStringLiteral("Telvoro " TELVORO_VERSION " started; data folder ") + TDataPaths::DataDir());
    TDataPaths::InstallDeploymentFiles();

    // An old unencrypted file is copied on a worker while its progress window paints. If that
    // fails the old file is still in place, untouched: say why and stop, so nothing starts on
    // an empty database.
    QString migrationError;
    if (!TFormUpdate::RunMigration(TDataPaths::DataDir(), &migrationError)) {
        MsgErr(S(CommonTexts::DbError) + migrationError);
        return 1;
    }
    // Indexes that a newer version adds to a file full of customers take seconds to build:
    // opening leaves them out, and they are built next behind the progress window.
    DeferIndexBuilds(true);
    // Opening the file (the key derivation, the schema check) runs on a worker while this
    // thread loads what the first window needs: the style and the fonts.
    std::unique_ptr<TDataModule1> opened;
    std::thread opener([&opened] { opened = std::make_unique<TDataModule1>(); });
    PrepareFirstWindow();
    opener.join();
    TDataModule1 &dm = *opened;
    if (!dm.IsOpen()) {
        MsgErr(S(CommonTexts::DbError) + dm.LastError());
        return 1;
    }
    // Without the index everything still works, only slower; the next start tries again.
    TFormUpdate::RunIndexBuild(TDataPaths::DataDir());
    sms.SetPaths(TGatewayPaths::Read(dm));
    // File dialogs remember their last folders in the system parameters.
    TFileChooser::SetParams(&dm);
    const auto forgetParams = qScopeGuard([] { TFileChooser::SetParams(nullptr); });

    SetApplicationTitle(dm.GetSystemParamStr(QStringLiteral("AppTitle"), QStringLiteral("Telvoro")));

    // The sign-in dialog is on the screen first; the main window and its pages are built while
    // the user reads it and types: the dialog does not wait for them.
    auto dlgLogin = std::make_unique<TDlgLogin>(dm, sms);
    ShowPainted(*dlgLogin);
    TFormMain formMain(dm, sms);
    const auto installPages = [&formMain, &dm, &sms] {
        // The template library and the number import live for the whole run and are reused.
        auto *dlgSmsNotes = new TDlgSmsNotes(dm, &formMain);
        auto *dlgImportNumbers = new TDlgImportMobileNumber(&formMain);
        formMain.SetCommand(TFormMain::TCommand::SmsNotes, [dlgSmsNotes] { dlgSmsNotes->Manage(); });
        InstallSendSmsNormal(formMain, dm, sms, dlgSmsNotes, dlgImportNumbers);
        TFrmCustomer *customerPage = InstallFrmCustomer(formMain, dm);
        InstallCustomerImportExport(*customerPage, dm);
        InstallFrmPrompt(formMain, dm, sms, [customerPage] { customerPage->EditFieldDefines(); });
        InstallSmsRecords(formMain, dm, sms);
        InstallStatistics(formMain, dm, sms);
        InstallSendSmsVar(formMain, dm, sms, dlgSmsNotes);
        InstallLuckDraw(formMain, dlgImportNumbers);
        InstallQueryMobileCode(formMain, dm);
        InstallSubAccounts(formMain, dm, sms);
        InstallOptoutList(formMain, dm, dlgImportNumbers);
    };
    installPages();
    if (!formMain.Start(std::move(dlgLogin)))
        return 0;
    QObject::connect(&formMain, &TFormMain::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    formMain.show();
    const int rc = QApplication::exec();
    // The window is gone: queries still waiting for the gateway on the thread pool stop now
    // instead of keeping the program alive until their time-out.
    THttpTransport::AbortQueries();

    instance.Release();
    if (formMain.RestartRequested())
        QProcess::startDetached(QApplication::applicationFilePath(), QApplication::arguments().mid(1));
    return rc;
}
