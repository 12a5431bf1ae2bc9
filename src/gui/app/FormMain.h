#pragma once

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QWidget;
class TClickLabel;
class IPage;
class ISendTab;
class TDataModule1;
class TDlgAbout;
class TDlgLogin;
class TSendSession;
struct TSendRequest;
class TDlgSetting;
class TSmsInterface;
class TTarnImageButton;
namespace Ui {
class FormMain;
}

/// The client's main window: runs the sign-in before it is first shown, switches between the
/// six work pages from its navigation column, and carries the menus, toolbar, status bar, tray
/// icon, service buttons, notice panel and the day-change timer. It refreshes the balance,
/// backs the database up and restores it.
///
/// The work pages are supplied by their subsystems through InstallPage / InstallSendTab; until
/// then each shows a placeholder with its title.
class TFormMain final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormMain)

public:
    enum TPageIndex
    {
        PagePrompt = 0,
        PageSendSms = 1,
        PageCustomer = 2,
        PageSmsRecords = 3,
        PageLuckDraw = 4,
        PageStatistics = 5
    };
    static constexpr int PageCount = 6;
    static constexpr int SendTabNormal = 0;
    static constexpr int SendTabVar = 1;
    /// How often the day-change timer looks at the date.
    static constexpr int DayTimerIntervalMs = 300000;

    /// Commands whose dialogs belong to other subsystems.
    enum class TCommand { QueryReport, SmsNotes, SubAccount, QueryMobileCode, OptoutList };

    /// Shows the sign-in dialog and returns its result; tests drive the dialog themselves.
    using TSignInRunner = std::function<int(TDlgLogin &)>;

    TFormMain(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent = nullptr);
    ~TFormMain() override;

    /// The creation sequence: the sign-in (modal), then the pages, the first refreshes and the
    /// long-lived dialogs. False when the user cancelled the sign-in: the program then ends.
    /// `dlgLogin` is a sign-in dialog made (and maybe shown) before the window; the window
    /// adopts it. Without one the window makes its own.
    bool Start(std::unique_ptr<TDlgLogin> dlgLogin = nullptr);
    /// The size the window opens at on a screen whose free area is `available`: roomy where the
    /// screen allows, at least what every page needs (1024x700) unless the screen is smaller.
    static QSize StartupSize(const QSize &available);
    /// Puts the window where the signed-in user left it (size, place, column widths), or at the
    /// start-up size in the middle of `available` when nothing is kept; always inside `available`.
    void RestoreWindowState(const QRect &available);
    /// Keeps the size, place and column widths for the signed-in user.
    void SaveWindowState();
    void SetSignInRunner(TSignInRunner runner) { m_signInRunner = std::move(runner); }

    /// Puts `page` at its place in the page stack (the window owns its widget from now on).
    void InstallPage(TPageIndex index, IPage &page);
    /// Puts `page` at tab `tab` of the sending page (the window owns its widget from now on).
    void InstallSendTab(int tab, ISendTab &page);
    void SetCommand(TCommand command, std::function<void()> run);
    /// Reloads treeCustomerType (the customer group tree loader).
    void SetCustomerTreeLoader(std::function<void()> loader) { m_treeLoader = std::move(loader); }

    QTreeWidget *CustomerTree() const;
    QTabWidget *SendTabs() const;
    QLabel *SendProgressPanel() const;
    /// The entries of the group tree's pop-up menu: add the current group, the current group
    /// with its sub-groups, and all customers.
    QAction *TreeAddCurrentAction() const;
    QAction *TreeAddCurrentAndChildrenAction() const;
    QAction *TreeAddAllAction() const;

    // The four message boxes, for pages that reach them through the window.
    static void MsgWarn(const QString &msg);
    static void MsgInfo(const QString &msg);
    static void MsgErr(const QString &msg);
    static bool MsgConf(const QString &msg);

    /// Refreshes the products and balances on a worker, the status bar and the sending tabs
    /// after the answer; errors always show, success only when not silent. `then` follows on
    /// this thread once the answer was shown, whatever it was. While a refresh runs, its menu
    /// entry and button are disabled, and a further call only waits for that refresh.
    void QueryBalence(bool bsilence, std::function<void()> then = {});
    bool BalanceQueryRunning() const { return !m_balanceWaiters.empty(); }
    void RefreshStatusBar();
    /// Resets every page for the signed-in account.
    void InitAfterSignIn();
    /// Selects the page of navigation link `index`; the current page's link does nothing.
    void Navigate(TPageIndex index);
    TPageIndex CurrentPage() const;
    /// Whether a gateway request that the window started (the agent check after a sign-in, a
    /// balance refresh) is still on its way.
    bool BackgroundRequestRunning() const;
    /// Shows send records for today (the reminder page's link on today's count).
    void ShowTodayRecords();
    /// Shows the customer page with the reminders of date field `fieldName` (a click on a
    /// reminder's field name).
    void ShowCustomerPrompts(const QString &fieldName);
    /// Customers or groups changed: reloads the group tree of the sending page.
    void CustomerChanged();
    /// Shows the normal sending tab with `numbers` (the customer page's selection) added to
    /// its recipients, unless the tab is busy.
    void AddNumbersToSend(const QStringList &numbers);
    /// Puts stored send `id` back on the normal sending tab (a variable send only shows the
    /// sending page).
    void ResendSms(qint64 id);
    /// Shows the normal sending tab with a new message to `numbers` (separated by line breaks).
    void SendSms(const QString &numbers);
    /// Shows the normal sending tab with `text` to `numbers` (the part of a stored send that is
    /// to go out again), ready for its send button.
    void ResendSmsTo(const QString &text, const QStringList &numbers);
    /// Sends part of a stored variable send again from the variable tab (`request` from
    /// TSendSession::ResendRequest).
    void ResendVar(const TSendRequest &request);
    /// Shows the customer-group panel of the sending page, loading the tree when it is empty.
    void ShowCustomersPanel();
    /// Shows `text` in the progress panel over the sending tabs, painted at once.
    void ShowSendProgress(const QString &text);
    void HideSendProgress();
    /// A send's batches are through: while the window is hidden in the tray, the tray shows
    /// `summary` as a notification.
    void NotifySendFinished(const QString &summary);
    /// The text of the last tray notification.
    QString TrayMessage() const { return m_trayMessage; }
    QSystemTrayIcon *TrayIcon() const { return m_tray; }
    /// F5: reloads what the current page shows.
    void RefreshCurrentPage();

    void Backup();
    void Restore();
    /// Shows the sign-in dialog again to switch accounts.
    void SwitchUser();
    void ShowSettings();
    void ShowModifyPassword();
    void ShowAbout();

    /// The date (yyyy-MM-dd) the reminder page was last refreshed for by the day timer.
    QString LastDay() const { return FLastDay; }
    /// After a restore the program must start again (once this process released its lock).
    bool RestartRequested() const { return m_restartRequested; }
    QTimer *DayTimer() const { return m_timerSystemTime; }

public slots:
    void TimerSystemTimeTimer();

signals:
    /// The window closed after the confirmation (or for a restart): the program ends.
    void Closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// The free area of the screen the window is on.
    QRect AvailableArea() const;
    void ConnectMenus();
    void SetUpToolbar();
    void SetUpLeftColumn();
    void SetUpSendPage();
    void BuildPages();
    void BuildStatusBar();
    void BuildTray();
    void FillServiceQQs();
    void ShowNotice();
    void UpdateSubAccountButton();
    void SendTabChanged(int index);
    void CenterSendProgress();
    /// Hands groups from the group panel to the current sending tab.
    void AddGroupsToSend(const QList<qint64> &typeIds);
    void ShowFromTray();
    void RunCommand(TCommand command, const QString &title);
    void CloseForRestart();
    /// True (after showing the busy text) while a send runs.
    bool RefuseWhileSending();
    /// Stops the running send after its batch in flight and closes the window once it ended.
    void QuitAfterSend(TSendSession *session);
    /// The page installed at `index`, or one that does nothing.
    IPage &PageAt(TPageIndex index) const;
    /// The sending tab installed at `tab`, or one that does nothing.
    ISendTab &SendTabAt(int tab) const;

    TDataModule1 &m_dm;
    TSmsInterface &m_sms;
    std::unique_ptr<Ui::FormMain> m_ui;
    QString FLastDay;
    TClickLabel *FLastLabel = nullptr;

    std::unique_ptr<TDlgLogin> m_dlgLogin;
    std::unique_ptr<TDlgSetting> m_dlgSetting;
    std::unique_ptr<TDlgAbout> m_dlgAbout;
    TSignInRunner m_signInRunner;

    std::array<TClickLabel *, PageCount> m_links{};
    std::array<IPage *, PageCount> m_pages{};
    std::array<ISendTab *, 2> m_sendTabs{};
    std::function<void()> m_treeLoader;
    std::array<std::function<void()>, 5> m_commands;

    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_noticeReply = nullptr;
    std::array<QLabel *, 3> m_statusPanels{};
    QSystemTrayIcon *m_tray = nullptr;
    QString m_trayMessage;
    QTimer *m_timerSystemTime = nullptr;
    bool m_agentCheckRunning = false;
    /// What follows the running balance refresh; empty while none runs.
    std::vector<std::function<void()>> m_balanceWaiters;

    /// Width of the customer-group panel while it is hidden (a hidden widget has no size).
    int m_customersWidth = 0;
    bool m_closeConfirmed = false;
    bool m_quitWhenSent = false; ///< the window closes once the running send ended
    bool m_restartRequested = false;
};
