#include "gui/app/FormMain.h"

#include "ui_FormMain.h"

#include "gui/app/AppIcons.h"
#include "gui/app/AppSetup.h"
#include "gui/app/DlgAbout.h"
#include "gui/app/DlgLogin.h"
#include "gui/app/DlgModifyPassword.h"
#include "gui/app/DlgSetting.h"
#include "gui/widgets/FileChooser.h"
#include "gui/widgets/MessageService.h"
#include "gui/app/ServiceQQs.h"
#include "gui/app/UrlOpener.h"
#include "gui/widgets/ClickLabel.h"
#include "gui/widgets/CustomerTypeTree.h"
#include "gui/widgets/Job.h"
#include "gui/widgets/Page.h"
#include "gui/widgets/SendTab.h"
#include "gui/widgets/TarnImageButton.h"


#include "core/app/Clock.h"
#include "core/app/DateText.h"
#include "core/customers/CustomerTexts.h"
#include "core/db/DataModule.h"
#include "core/gateway/SmsInterface.h"
#include "core/optout/OptoutTexts.h"
#include "core/records/RecordTexts.h"
#include "core/sending/SendRecordStore.h"
#include "core/sending/SendSession.h"
#include "core/sending/SendTexts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QSplitter>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QStatusBar>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// One entry per page; kPages is indexed by TPageIndex in BuildPages and InstallPage, so its order
// must match the page indexes.
struct TPageInfo
{
    const char *objectName;
    const char16_t *link; // navigation link caption, also the placeholder's title
};

constexpr TPageInfo kPages[TFormMain::PageCount] = {
    {"Prompt", u"本月提醒"},     {"SendSms", u"短信群发"},  {"Customer", CustomerTexts::Customers},
    {"SmsRecords", u"短信记录"}, {"LuckDraw", u"短信抽奖"}, {"Statistics", RecordTexts::Statistics},
};

// Captions of toolbar buttons that also title what the button opens.
constexpr char16_t kQueryReport[] = u"帐单查询";
constexpr char16_t kSmsNotes[] = u"短信用语";

const QString kDbFilter = QStringLiteral("数据库文件(*.db)");
const QString kDbSuffix = QStringLiteral("db");
const QString kSendFinishedTitle = QStringLiteral("短信发送完成");
// The window opens this large where the screen has room, and never smaller than every page needs
// unless the screen itself is smaller.
constexpr QSize kPreferredSize(1280, 800);
constexpr QSize kMinimumSize(1024, 700);
// Per account: "<name><UserId>"; the widths are "navigation column,customer-group panel".
const QString kGeometryParam = QStringLiteral("WindowGeometry_");
const QString kColumnsParam = QStringLiteral("WindowColumns_");
// Service buttons sit in two columns of this width, with this gap between columns and between
// rows; the host is 2*77+4 = 158 pixels wide.
constexpr int kServiceQQWidth = 77;
constexpr int kServiceQQGap = 4;
// Upper bound for the notice page: it is a short text, never a download.
constexpr qint64 kNoticeMaxBytes = 1024 * 1024;

// Builds a page that only shows its title; the stack or tab widget it is added to becomes its
// parent, and InstallPage or InstallSendTab later deletes it.
QWidget *Placeholder(const QString &title, const QString &objectName)
{
    auto *page = new QWidget;
    page->setObjectName(objectName);
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(title + QStringLiteral("\n\n（此页面尚未提供）"), page);
    label->setObjectName(QStringLiteral("lblPlaceholder"));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #707070; font-size: 14pt;"));
    layout->addWidget(label);
    return page;
}

} // namespace

TFormMain::TFormMain(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent)
    : QMainWindow(parent)
    , m_dm(dm)
    , m_sms(sms)
    , m_ui(std::make_unique<Ui::FormMain>())
{
    m_ui->setupUi(this);
    setWindowIcon(TAppIcons::Icon(QStringLiteral("app")));
    // Link order must follow the page indexes: Navigate and SetUpLeftColumn index this array by
    // TPageIndex.
    m_links = {m_ui->lblPrompt,     m_ui->lblSendSms,  m_ui->lblCustomer,
               m_ui->lblSmsRecords, m_ui->lblLuckDraw, m_ui->lblStatistics};

    ConnectMenus();
    SetUpToolbar();
    SetUpLeftColumn();
    m_ui->splMain->setContentsMargins(4, 4, 4, 4);
    // The navigation column starts wide enough for two service buttons, their gap and margins:
    // 77*2+4+24 = 182 pixels; the pages get the rest.
    m_ui->splMain->setSizes({kServiceQQWidth * 2 + kServiceQQGap + 24, 1000});
    // After each page change the stack announces its new size hint, so the layout around it
    // follows the page now shown.
    connect(m_ui->nbClient, &QStackedWidget::currentChanged, m_ui->nbClient, &QWidget::updateGeometry);
    SetUpSendPage();
    BuildPages();
    BuildStatusBar();
    BuildTray();

    m_network = new QNetworkAccessManager(this);
    m_timerSystemTime = new QTimer(this);
    m_timerSystemTime->setObjectName(QStringLiteral("TimerSystemTime"));
    // Only watches for a change of date; Start starts it after sign-in.
    m_timerSystemTime->setInterval(DayTimerIntervalMs);
    connect(m_timerSystemTime, &QTimer::timeout, this, &TFormMain::TimerSystemTimeTimer);
    auto *refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    refresh->setObjectName(QStringLiteral("scRefresh"));
    connect(refresh, &QShortcut::activated, this, &TFormMain::RefreshCurrentPage);
    // Ctrl+F finds a customer from anywhere in the window, not only from inside that page.
    auto *find = new QShortcut(QKeySequence::Find, this);
    find->setObjectName(QStringLiteral("scFindCustomer"));
    connect(find, &QShortcut::activated, this, [this] {
        Navigate(PageCustomer);
        PageAt(PageCustomer).FocusSearch();
    });
    // eventFilter uses this to remember the customer panel's width when it hides, and to resize
    // the page stack when the panel shows or hides.
    m_ui->pnlCustomers->installEventFilter(this);
}

TFormMain::~TFormMain() = default;

QTreeWidget *TFormMain::CustomerTree() const
{
    return m_ui->treeCustomerType;
}

QTabWidget *TFormMain::SendTabs() const
{
    return m_ui->pcSendSms;
}

QLabel *TFormMain::SendProgressPanel() const
{
    return m_ui->pnlSendProgress;
}

QAction *TFormMain::TreeAddCurrentAction() const
{
    return m_ui->mnuAddCurrent;
}

QAction *TFormMain::TreeAddCurrentAndChildrenAction() const
{
    return m_ui->mnuAddCurrentAndChildren;
}

QAction *TFormMain::TreeAddAllAction() const
{
    return m_ui->mnuAddAll;
}

// ---------------------------------------------------------------------------------------------
// Layout

void TFormMain::ConnectMenus()
{
    connect(m_ui->mnuLogin, &QAction::triggered, this, &TFormMain::SwitchUser);
    connect(m_ui->mnuExit, &QAction::triggered, this, &TFormMain::close);
    connect(m_ui->mnuBackup, &QAction::triggered, this, &TFormMain::Backup);
    connect(m_ui->mnuRestore, &QAction::triggered, this, &TFormMain::Restore);
    connect(m_ui->mnuModifyPassword, &QAction::triggered, this, &TFormMain::ShowModifyPassword);
    // The menu entry announces success; the silent form is used by the sub-account button and
    // refresh.
    connect(m_ui->mnuQueryBalance, &QAction::triggered, this, [this] { QueryBalence(false); });
    connect(m_ui->mnuSystemSetting, &QAction::triggered, this, &TFormMain::ShowSettings);
    connect(m_ui->mnuOptoutList, &QAction::triggered, this,
            [this] { RunCommand(TCommand::OptoutList, S(OptoutTexts::OptoutList)); });
    connect(m_ui->mnuQueryMobileCode, &QAction::triggered, this,
            [this] { RunCommand(TCommand::QueryMobileCode, QStringLiteral("手机归属地查询")); });
    connect(m_ui->mnuAbout, &QAction::triggered, this, &TFormMain::ShowAbout);
    // The menus show these keys beside their entries; they work wherever the focus is.
    m_ui->mnuLogin->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    m_ui->mnuExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_ui->mnuBackup->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    m_ui->mnuAbout->setShortcut(QKeySequence(Qt::Key_F1));
    for (QAction *action : {m_ui->mnuLogin, m_ui->mnuExit, m_ui->mnuBackup, m_ui->mnuAbout})
        action->setShortcutVisibleInContextMenu(true);
}

void TFormMain::SetUpToolbar()
{
    struct TButton
    {
        TTarnImageButton *button;
        const char16_t *text;
        const char *icon;
    };
    const TButton buttons[] = {
        {m_ui->btnLogin, u"用户登录", "login"},         {m_ui->btnQueryReport, kQueryReport, "bill"},
        {m_ui->btnQueryBalance, u"更新余量", "balance"}, {m_ui->btnSubAccountManager, u"子账号", "subaccount"},
        {m_ui->btnSmsNotes, kSmsNotes, "notes"},         {m_ui->btnSystemSetting, u"系统设置", "setting"},
        {m_ui->btnExit, u"退出", "exit"},
    };
    for (const TButton &b : buttons) {
        b.button->SetText(QString::fromUtf16(b.text));
        b.button->SetPicture(TAppIcons::Pixmap(QString::fromLatin1(b.icon)));
        // Buttons are at least 64 pixels wide, so short captions line up; longer captions keep
        // their natural width.
        b.button->setFixedWidth(qMax(64, b.button->sizeHint().width()));
        b.button->setCursor(Qt::PointingHandCursor);
    }
    connect(m_ui->btnLogin, &TTarnImageButton::clicked, this, &TFormMain::SwitchUser);
    connect(m_ui->btnQueryReport, &TTarnImageButton::clicked, this,
            [this] { RunCommand(TCommand::QueryReport, S(kQueryReport)); });
    connect(m_ui->btnQueryBalance, &TTarnImageButton::clicked, this, [this] { QueryBalence(false); });
    // The dialog lists the agent's balances: it opens once they are fresh. The button waits
    // meanwhile, so a second click does not open it twice.
    connect(m_ui->btnSubAccountManager, &TTarnImageButton::clicked, this, [this] {
        m_ui->btnSubAccountManager->setEnabled(false);
        // QueryBalence runs this callback after success and after failure alike, so the button is
        // always enabled again.
        QueryBalence(true, [this] {
            m_ui->btnSubAccountManager->setEnabled(true);
            RunCommand(TCommand::SubAccount, QStringLiteral("子账号管理"));
        });
    });
    connect(m_ui->btnSmsNotes, &TTarnImageButton::clicked, this,
            [this] { RunCommand(TCommand::SmsNotes, S(kSmsNotes)); });
    connect(m_ui->btnSystemSetting, &TTarnImageButton::clicked, this, &TFormMain::ShowSettings);
    connect(m_ui->btnExit, &TTarnImageButton::clicked, this, &TFormMain::close);
}

void TFormMain::SetUpLeftColumn()
{
    for (QLabel *header : {m_ui->lblMenuHeader, m_ui->lblServiceHeader, m_ui->lblNoticeHeader}) {
        header->setStyleSheet(QStringLiteral(
            "QLabel { background: #2f6fb5; color: white; font-weight: bold; padding: 4px 6px; }"));
    }
    for (int i = 0; i < PageCount; ++i) {
        TClickLabel *link = m_links[i];
        link->setContentsMargins(16, 4, 4, 4);
        link->setStyleSheet(QStringLiteral("color: #1a4f8f;"));
        // i is captured by value, so each link navigates to its own page.
        connect(link, &TClickLabel::clicked, this, [this, i] { Navigate(static_cast<TPageIndex>(i)); });
    }
    // Links clicked in the notice are handed to TUrlOpener.
    connect(m_ui->brsNotice, &QTextBrowser::anchorClicked, this,
            [](const QUrl &url) { TUrlOpener::Instance().Open(url); });
}

void TFormMain::BuildPages()
{
    // The sending page comes from the form; the others show a placeholder until installed.
    for (int i = 0; i < PageCount; ++i) {
        if (i != PageSendSms) {
            m_ui->nbClient->insertWidget(
                i, Placeholder(QString::fromUtf16(kPages[i].link), QString::fromLatin1(kPages[i].objectName)));
        }
    }
}

void TFormMain::SetUpSendPage()
{
    // Closing only hides the panel; eventFilter records its width as it hides.
    connect(m_ui->lblCloseCustomers, &TClickLabel::clicked, m_ui->pnlCustomers, &QWidget::hide);
    QTreeWidget *tree = m_ui->treeCustomerType;
    auto *treeMenu = new QMenu(tree);
    treeMenu->setObjectName(QStringLiteral("pmCustomerType"));
    treeMenu->addActions({m_ui->mnuAddCurrent, m_ui->mnuAddCurrentAndChildren, m_ui->mnuAddAll});
    // Enabled state is worked out each time the menu opens: the two per-group entries need a
    // current item; adding all does not.
    connect(treeMenu, &QMenu::aboutToShow, this, [this] {
        const bool selected = m_ui->treeCustomerType->currentItem() != nullptr;
        m_ui->mnuAddCurrent->setEnabled(selected);
        m_ui->mnuAddCurrentAndChildren->setEnabled(selected);
        m_ui->mnuAddAll->setEnabled(true);
    });
    connect(tree, &QWidget::customContextMenuRequested, this, [tree, treeMenu](const QPoint &pos) {
        // A right click selects the group under the mouse, so the menu acts on that group.
        if (QTreeWidgetItem *item = tree->itemAt(pos))
            tree->setCurrentItem(item);
        treeMenu->popup(tree->viewport()->mapToGlobal(pos));
    });
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this, tree](QTreeWidgetItem *item) {
        // Adds the group only when the double-clicked item is the current one.
        if (item && item == tree->currentItem())
            AddGroupsToSend({TCustomerTypeTree::NodeId(item)});
    });
    connect(m_ui->mnuAddCurrent, &QAction::triggered, this, [this, tree] {
        if (QTreeWidgetItem *item = tree->currentItem())
            AddGroupsToSend({TCustomerTypeTree::NodeId(item)});
    });
    connect(m_ui->mnuAddCurrentAndChildren, &QAction::triggered, this, [this, tree] {
        if (QTreeWidgetItem *item = tree->currentItem())
            AddGroupsToSend(TCustomerTypeTree::SubtreeIds(item));
    });
    connect(m_ui->mnuAddAll, &QAction::triggered, this, [this, tree] { AddGroupsToSend(TCustomerTypeTree::AllIds(tree)); });

    // Tab positions double as SendTabNormal and SendTabVar: InstallSendTab and SendTabChanged
    // address the tabs by index.
    m_ui->pcSendSms->addTab(Placeholder(S(SendTexts::NormalSms), QStringLiteral("tsSendSmsNormal")),
                            S(SendTexts::NormalSms));
    m_ui->pcSendSms->addTab(Placeholder(S(SendTexts::VarSms), QStringLiteral("tsSendSmsVar")), S(SendTexts::VarSms));
    connect(m_ui->pcSendSms, &QTabWidget::currentChanged, this, &TFormMain::SendTabChanged);
    // Lets eventFilter recentre the progress label whenever the tab widget moves or resizes.
    m_ui->pcSendSms->installEventFilter(this);
    // Starting widths for the customer panel and the tabs, until RestoreWindowState applies saved
    // widths.
    m_ui->splSendSms->setSizes({190, 800});
}

void TFormMain::BuildStatusBar()
{
    // Panels 0 and 1 (user, today's count) have a fixed width; panel 2 has only a minimum.
    static constexpr int widths[3] = {200, 300, 50};
    static constexpr const char *names[3] = {"stbUser", "stbTodayCount", "stbProducts"};
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(statusBar());
        panel->setObjectName(QString::fromLatin1(names[i]));
        panel->setMinimumWidth(widths[i]);
        if (i < 2)
            panel->setMaximumWidth(widths[i]);
        // The last panel takes the rest of the bar: the product summary can be long.
        statusBar()->addWidget(panel, i == 2 ? 1 : 0);
        // RefreshStatusBar writes these panels by index.
        m_statusPanels[i] = panel;
    }
}

void TFormMain::BuildTray()
{
    // The icon starts hidden; changeEvent shows it when minimising to the tray, and ShowFromTray
    // hides it again.
    m_tray = new QSystemTrayIcon(TAppIcons::Icon(QStringLiteral("app")), this);
    m_tray->setObjectName(QStringLiteral("TrayIcon"));
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pmTray"));
    menu->addActions({m_ui->mnuTrayShow, m_ui->mnuTraySetting});
    menu->addSeparator();
    menu->addAction(m_ui->mnuTrayExit);
    connect(m_ui->mnuTrayShow, &QAction::triggered, this, &TFormMain::ShowFromTray);
    connect(m_ui->mnuTraySetting, &QAction::triggered, this, &TFormMain::ShowSettings);
    connect(m_ui->mnuTrayExit, &QAction::triggered, this, &TFormMain::close);
    m_tray->setContextMenu(menu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            ShowFromTray();
    });
}

// ---------------------------------------------------------------------------------------------
// Creation and sign-in

bool TFormMain::Start(std::unique_ptr<TDlgLogin> dlgLogin)
{
    // FLastDay is the date the day timer compares against to notice a new day.
    FLastDay = DateToText(TClock::Today());
    const QString title = ApplicationTitle();
    setWindowTitle(title);

    // A dialog passed in is used; otherwise one is made with this window as its parent.
    m_dlgLogin = dlgLogin ? std::move(dlgLogin) : std::make_unique<TDlgLogin>(m_dm, m_sms, this);
    // m_signInRunner, when set, takes the place of the modal exec, so the dialog can be answered
    // without a user.
    const int result = m_signInRunner ? m_signInRunner(*m_dlgLogin) : m_dlgLogin->exec();
    // A dialog made before the window becomes its child now that it is hidden: a later change
    // of account shows it over the window.
    if (m_dlgLogin->parentWidget() != this)
        m_dlgLogin->setParent(this, m_dlgLogin->windowFlags());
    // On cancel nothing after sign-in runs (no timer, pages or settings dialog), and the caller
    // gets false.
    if (result != QDialog::Accepted)
        return false;

    // Sends a killed process left unfinished are marked interrupted before any page reads them.
    TSendSession::RecoverInterrupted(m_dm);
    m_timerSystemTime->start();
    Navigate(PagePrompt);
    m_ui->pcSendSms->setCurrentIndex(SendTabNormal);
    InitAfterSignIn();
    m_tray->setToolTip(title);
    // Window geometry is stored per account, so it is restored only once the signed-in UserId is
    // known.
    RestoreWindowState(AvailableArea());

    // These dialogs exist only after a successful Start; ShowSettings and ShowAbout do nothing
    // before that.
    m_dlgSetting = std::make_unique<TDlgSetting>(m_dm, this);
    m_dlgAbout = std::make_unique<TDlgAbout>(m_dm, this);
    return true;
}

bool TFormMain::RefuseWhileSending()
{
    // A send keeps its own account and file; signing in with another account, changing the
    // password or replacing the database under it must wait until it ended.
    if (!TSendSession::AnySendRunning())
        return false;
    MsgWarn(TSendSession::BusyText());
    return true;
}

void TFormMain::SwitchUser()
{
    // Before Start has made the login dialog there is nothing to switch with.
    if (!m_dlgLogin || RefuseWhileSending())
        return;
    // The account leaving keeps its window as it is now.
    SaveWindowState();
    const int result = m_signInRunner ? m_signInRunner(*m_dlgLogin) : m_dlgLogin->exec();
    // Signing in again as the same account keeps the loaded pages; only a changed user reloads
    // them and the saved window.
    if (result == QDialog::Accepted && m_dm.UserChanged) {
        InitAfterSignIn();
        RestoreWindowState(AvailableArea());
    }
    // Runs on every outcome, cancel included.
    UpdateSubAccountButton();
}

void TFormMain::InitAfterSignIn()
{
    ShowSendProgress(QStringLiteral("正在初始化，请稍候..."));
    // The scope guard hides the progress label on every return path.
    const auto hide = qScopeGuard([this] { HideSendProgress(); });

    RefreshStatusBar();
    // The tree reloads only if it was loaded before; an empty tree stays empty until
    // ShowCustomersPanel first loads it.
    if (m_ui->treeCustomerType->topLevelItemCount() > 0 && m_treeLoader)
        m_treeLoader();
    QStringList products;
    // Products are loaded once and handed to both tabs.
    m_sms.LoadProducts(products);
    for (int tab : {SendTabNormal, SendTabVar})
        SendTabAt(tab).ResetForUser(products);
    PageAt(PageCustomer).InitDatas();
    PageAt(PageSmsRecords).Load();
    PageAt(PageStatistics).Load();
    PageAt(PagePrompt).InitDatas();
}

void TFormMain::RefreshStatusBar()
{
    m_statusPanels[0]->setText(QStringLiteral("当前用户：") + m_dm.UserName);
    m_statusPanels[1]->setText(QStringLiteral("今日已发短信[") +
                               QString::number(TSendRecordStore(m_dm).GetTodaySendSmsCount()) + QStringLiteral("]条"));
    m_statusPanels[2]->setText(m_sms.GetProducts());
    m_statusPanels[2]->setToolTip(m_statusPanels[2]->text());
    // Both sending tabs show a product's remaining count: keep them in step with the bar.
    for (int tab : {SendTabNormal, SendTabVar})
        SendTabAt(tab).UpdateRemain();
}

// ---------------------------------------------------------------------------------------------
// Size and place

QRect TFormMain::AvailableArea() const
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, a rectangle of the preferred size at the origin still gives the later
    // bounding a sensible area.
    return screen ? screen->availableGeometry() : QRect(QPoint(), kPreferredSize);
}

QSize TFormMain::StartupSize(const QSize &available)
{
    // Example: 1366x728 available gives 1280x728, then still 1280x728 after expanding to at least
    // 1024x700 and bounding again. An 800x600 screen gives 800x600, because the final bound wins
    // over the minimum.
    return kPreferredSize.boundedTo(available).expandedTo(kMinimumSize).boundedTo(available);
}

void TFormMain::RestoreWindowState(const QRect &available)
{
    const QString user = QString::number(m_dm.UserId);
    // "x,y,width,height,maximised" of the window as the account left it.
    const QStringList saved = m_dm.GetSystemParamStr(kGeometryParam + user, QString()).split(u',');
    QRect place;
    // Anything but exactly five fields leaves place as a null rectangle of width 0, so the default
    // below applies.
    if (saved.size() == 5)
        place = QRect(saved.at(0).toInt(), saved.at(1).toInt(), saved.at(2).toInt(), saved.at(3).toInt());
    // A saved size under 100 pixels either way counts as unusable and is replaced by the startup
    // size, centred on the screen.
    if (place.width() < 100 || place.height() < 100) {
        place = QRect(QPoint(), StartupSize(available.size()));
        place.moveCenter(available.center());
    }
    // Left on a larger or another screen: brought whole onto this one.
    place.setSize(place.size().boundedTo(available.size()));
    // The right and bottom edges are pulled in before the left and top are pushed out, so the
    // top-left corner wins. Example: a 1280-wide window at x=900 in a 0..1279 area moves to x=0.
    place.moveRight(qMin(place.right(), available.right()));
    place.moveBottom(qMin(place.bottom(), available.bottom()));
    place.moveLeft(qMax(place.left(), available.left()));
    place.moveTop(qMax(place.top(), available.top()));
    // Maximised state is cleared so setGeometry sets the normal geometry; it is put back
    // afterwards if it was saved as maximised.
    setWindowState(windowState() & ~Qt::WindowMaximized);
    setGeometry(place);
    if (saved.size() == 5 && saved.at(4) == QLatin1String("1"))
        setWindowState(windowState() | Qt::WindowMaximized);

    const QStringList widths = m_dm.GetSystemParamStr(kColumnsParam + user, QString()).split(u',');
    const int left = widths.value(0).toInt();
    const int customers = widths.value(1).toInt();
    // A stored width of 0 or an unparsable one keeps the current split; the second pane gets the
    // rest of the window width, at least 1.
    if (left > 0)
        m_ui->splMain->setSizes({left, qMax(1, place.width() - left)});
    if (customers > 0) {
        // Kept so SaveWindowState has a width to store while the panel is hidden.
        m_customersWidth = customers;
        m_ui->splSendSms->setSizes({customers, qMax(1, place.width() - customers)});
    }
}

void TFormMain::SaveWindowState()
{
    // Nothing is stored before sign-in or when the database is closed.
    if (m_dm.UserId <= 0 || !m_dm.IsOpen())
        return;
    const QString user = QString::number(m_dm.UserId);
    // For a maximised or minimised window its normal geometry is stored, so leaving maximised
    // later returns to that size.
    const QRect place = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    m_dm.SetSystemParam(kGeometryParam + user, QStringLiteral("%1,%2,%3,%4,%5")
                                                   .arg(place.x())
                                                   .arg(place.y())
                                                   .arg(place.width())
                                                   .arg(place.height())
                                                   .arg(isMaximized() ? 1 : 0));
    const int left = m_ui->splMain->sizes().value(0);
    // A hidden panel has no useful split size, so the last width seen is stored instead.
    const int customers = m_ui->pnlCustomers->isVisible() ? m_ui->splSendSms->sizes().value(0) : m_customersWidth;
    m_dm.SetSystemParam(kColumnsParam + user, QStringLiteral("%1,%2").arg(left).arg(customers));
}

// ---------------------------------------------------------------------------------------------
// Pages

void TFormMain::InstallPage(TPageIndex index, IPage &page)
{
    QWidget *widget = page.Widget();
    // The sending page comes from the form and cannot be replaced; out-of-range indexes and pages
    // without a widget are ignored.
    if (index < 0 || index >= PageCount || index == PageSendSms || !widget)
        return;
    QWidget *old = m_ui->nbClient->widget(index);
    const bool current = m_ui->nbClient->currentIndex() == index;
    widget->setObjectName(QString::fromLatin1(kPages[index].objectName));
    // Inserting at index pushes the old widget to index+1, and removing it brings the new page to
    // index; the old one is deleted later from the event loop.
    m_ui->nbClient->insertWidget(index, widget);
    m_ui->nbClient->removeWidget(old);
    old->deleteLater();
    // Inserting and removing can move the current page, so a page that was showing is made current
    // again.
    if (current)
        m_ui->nbClient->setCurrentIndex(index);
    // From now on PageAt returns this page for the index.
    m_pages[index] = &page;
}

void TFormMain::InstallSendTab(int tab, ISendTab &sendTab)
{
    QWidget *page = sendTab.Widget();
    if (tab < SendTabNormal || tab > SendTabVar || !page)
        return;
    // Blocked so the insert and remove do not call SendTabChanged with a passing index.
    const QSignalBlocker block(m_ui->pcSendSms);
    const int current = m_ui->pcSendSms->currentIndex();
    QWidget *old = m_ui->pcSendSms->widget(tab);
    const QString caption = m_ui->pcSendSms->tabText(tab);
    // The old tab's caption is kept; the old tab moves to tab+1 and is removed there.
    m_ui->pcSendSms->insertTab(tab, page, caption);
    m_ui->pcSendSms->removeTab(tab + 1);
    old->deleteLater();
    m_ui->pcSendSms->setCurrentIndex(current);
    m_sendTabs[static_cast<std::size_t>(tab)] = &sendTab;
}

void TFormMain::SetCommand(TCommand command, std::function<void()> run)
{
    // An empty function clears the command, and RunCommand then shows the not-available message.
    m_commands[static_cast<std::size_t>(command)] = std::move(run);
}

void TFormMain::RunCommand(TCommand command, const QString &title)
{
    const auto &run = m_commands[static_cast<std::size_t>(command)];
    if (run)
        run();
    else
        MsgInfo(title + S(CommonTexts::NotAvailable));
}

IPage &TFormMain::PageAt(TPageIndex index) const
{
    // Stands in for a page not installed (tests, a window still being put together).
    class TNoPage final : public IPage
    {
    public:
        QWidget *Widget() override { return nullptr; }
    };
    static TNoPage none;
    IPage *page = index >= 0 && index < PageCount ? m_pages[index] : nullptr;
    return page ? *page : none;
}

ISendTab &TFormMain::SendTabAt(int tab) const
{
    // Stands in for a tab not installed.
    class TNoSendTab final : public ISendTab
    {
    public:
        QWidget *Widget() override { return nullptr; }
    };
    static TNoSendTab none;
    ISendTab *page = tab >= SendTabNormal && tab <= SendTabVar ? m_sendTabs[static_cast<std::size_t>(tab)] : nullptr;
    return page ? *page : none;
}

void TFormMain::Navigate(TPageIndex index)
{
    if (index < 0 || index >= PageCount)
        return;
    TClickLabel *link = m_links[index];
    // Opening the page already shown does nothing, not even a reload.
    if (link == FLastLabel)
        return;
    if (FLastLabel) {
        QFont font = FLastLabel->font();
        font.setBold(false);
        FLastLabel->setFont(font);
    }
    m_ui->nbClient->setCurrentIndex(index);
    FLastLabel = link;
    QFont font = link->font();
    font.setBold(true);
    link->setFont(font);
    // Only the prompt and record pages reload each time they are opened.
    if (index == PagePrompt)
        PageAt(PagePrompt).InitDatas();
    else if (index == PageSmsRecords)
        PageAt(PageSmsRecords).Load();
}

TFormMain::TPageIndex TFormMain::CurrentPage() const
{
    return static_cast<TPageIndex>(m_ui->nbClient->currentIndex());
}

void TFormMain::ShowTodayRecords()
{
    Navigate(PageSmsRecords);
    PageAt(PageSmsRecords).QueryToday();
}

void TFormMain::ShowCustomerPrompts(const QString &fieldName)
{
    Navigate(PageCustomer);
    PageAt(PageCustomer).ShowCustomPrompts(fieldName);
}

void TFormMain::CustomerChanged()
{
    if (m_treeLoader)
        m_treeLoader();
}

void TFormMain::AddNumbersToSend(const QStringList &numbers)
{
    m_ui->pcSendSms->setCurrentIndex(SendTabNormal);
    // Switches page only when the tab took the numbers.
    if (SendTabAt(SendTabNormal).AddNumbers(numbers))
        Navigate(PageSendSms);
}

void TFormMain::AddGroupsToSend(const QList<qint64> &typeIds)
{
    const int tab = m_ui->pcSendSms->currentIndex();
    // Groups go to the current tab; with no tab current (-1) nothing is added.
    if (tab < SendTabNormal || tab > SendTabVar)
        return;
    SendTabAt(tab).AddCustomerTypesToSend(typeIds);
}

void TFormMain::ResendSms(qint64 id)
{
    // The send page is shown first; the tab switch and hiding of the group panel follow only when
    // the tab accepted the resend.
    Navigate(PageSendSms);
    if (!SendTabAt(SendTabNormal).ResendSms(id))
        return;
    m_ui->pcSendSms->setCurrentIndex(SendTabNormal);
    m_ui->pnlCustomers->hide();
}

void TFormMain::ResendSmsTo(const QString &text, const QStringList &numbers)
{
    Navigate(PageSendSms);
    if (!SendTabAt(SendTabNormal).Fill(text, numbers))
        return;
    m_ui->pcSendSms->setCurrentIndex(SendTabNormal);
    m_ui->pnlCustomers->hide();
}

void TFormMain::ResendVar(const TSendRequest &request)
{
    Navigate(PageSendSms);
    if (!SendTabAt(SendTabVar).Resend(request))
        return;
    m_ui->pcSendSms->setCurrentIndex(SendTabVar);
}

void TFormMain::SendSms(const QString &numbers)
{
    Navigate(PageSendSms);
    if (!SendTabAt(SendTabNormal).SendSms(numbers))
        return;
    m_ui->pcSendSms->setCurrentIndex(SendTabNormal);
    m_ui->pnlCustomers->hide();
}

void TFormMain::ShowCustomersPanel()
{
    m_ui->pnlCustomers->show();
    // The tree is loaded the first time the panel shows; later showings keep it as it is.
    if (m_ui->treeCustomerType->topLevelItemCount() == 0 && m_treeLoader)
        m_treeLoader();
}

void TFormMain::ShowSendProgress(const QString &text)
{
    // The tray icon carries the progress too, for a window hidden in the tray.
    m_tray->setToolTip(QApplication::applicationDisplayName() + u'\n' + text);
    m_ui->pnlSendProgress->setText(text);
    CenterSendProgress();
    m_ui->pnlSendProgress->show();
    m_ui->pnlSendProgress->raise();
    // repaint paints at once instead of at the next event-loop pass, so the text is visible during
    // long work that follows, such as InitAfterSignIn.
    m_ui->pnlSendProgress->repaint();
}

void TFormMain::HideSendProgress()
{
    m_tray->setToolTip(QApplication::applicationDisplayName());
    m_ui->pnlSendProgress->hide();
}

void TFormMain::NotifySendFinished(const QString &summary)
{
    // Only a window hidden in the tray needs telling; a shown one has the summary box.
    if (isVisible() || !m_tray->isVisible())
        return;
    m_trayMessage = summary;
    m_tray->showMessage(kSendFinishedTitle, summary, QSystemTrayIcon::Information);
}

void TFormMain::RefreshCurrentPage()
{
    switch (CurrentPage()) {
    case PagePrompt:
    case PageCustomer:
        PageAt(CurrentPage()).InitDatas();
        break;
    case PageSmsRecords:
        PageAt(PageSmsRecords).Load();
        break;
    case PageSendSms:
        // The balances, and the group panel when it is loaded.
        QueryBalence(true);
        if (m_ui->treeCustomerType->topLevelItemCount() > 0 && m_treeLoader)
            m_treeLoader();
        break;
    case PageStatistics:
        PageAt(PageStatistics).Load();
        break;
    // The draw page has nothing to refresh.
    case PageLuckDraw:
        break;
    }
}

void TFormMain::SendTabChanged(int index)
{
    // The newly current tab decides whether the group panel is shown beside it.
    const bool showCustomers = SendTabAt(index).Activated();
    m_ui->pnlCustomers->setVisible(showCustomers);
}

void TFormMain::CenterSendProgress()
{
    const QRect tabs = m_ui->pcSendSms->geometry();
    // Example: tabs at (200,50) sized 800x600 and a 300x40 label put the label at (450,330).
    m_ui->pnlSendProgress->move(tabs.left() + (tabs.width() - m_ui->pnlSendProgress->width()) / 2,
                            tabs.top() + (tabs.height() - m_ui->pnlSendProgress->height()) / 2);
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->pcSendSms && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        CenterSendProgress();
    if (watched == m_ui->pnlCustomers && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        // A width of 0 would overwrite a useful width, so the last stored width is kept instead.
        if (event->type() == QEvent::Hide && m_ui->pnlCustomers->width() > 0)
            m_customersWidth = m_ui->pnlCustomers->width();
        // The page needs less (or more) width now: the scrolling area follows at once instead
        // of keeping the wider page behind a scroll bar.
        m_ui->nbClient->updateGeometry();
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Showing: notice, service buttons, agent check

void TFormMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Spontaneous shows come from the window system; only shows made by the program reload the
    // notice, service buttons, customers and sub-account button.
    if (event->spontaneous())
        return;
    ShowNotice();
    FillServiceQQs();
    PageAt(PageCustomer).InitDatas();
    UpdateSubAccountButton();
}

void TFormMain::ShowNotice()
{
    // A reload aborts the previous download; its finished handler then finds the reply no longer
    // current, or an error, and writes nothing.
    if (m_noticeReply) {
        m_noticeReply->abort();
        m_noticeReply = nullptr;
    }
    m_ui->brsNotice->clear();
    const QString address = m_dm.GetSystemParamStr(QStringLiteral("NoticeWebSite"), QString()).trimmed();
    if (address.isEmpty())
        return;
    const QUrl url = WebSiteUrl(address);
    const QString link = QStringLiteral("<a href=\"%1\">%2</a>")
                             .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), address.toHtmlEscaped());
    // The link is shown at once; fetched content replaces it only when the download succeeds.
    m_ui->brsNotice->setHtml(link);
    // Only http and https are fetched; any other scheme keeps just the link.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return;
    QNetworkRequest request(url);
    // After 15 seconds without data the transfer ends with an error, and the link stays.
    request.setTransferTimeout(15000);
    QNetworkReply *reply = m_network->get(request);
    m_noticeReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, link] {
        reply->deleteLater();
        // A reply that is no longer the latest is dropped.
        if (m_noticeReply != reply)
            return;
        m_noticeReply = nullptr;
        if (reply->error() != QNetworkReply::NoError)
            return;
        // At most 1 MiB is read; anything past that is ignored.
        const QByteArray body = reply->read(kNoticeMaxBytes);
        const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        // Rich text only: QTextBrowser runs no scripts and fetches nothing by itself.
        if (type.contains(QLatin1String("html"), Qt::CaseInsensitive))
            m_ui->brsNotice->setHtml(QString::fromUtf8(body));
        else
            m_ui->brsNotice->setPlainText(QString::fromUtf8(body));
    });
}

void TFormMain::FillServiceQQs()
{
    // The old buttons are deleted at once, so repeated shows do not stack copies.
    for (TTarnImageButton *old : m_ui->pnlServiceQQsHost->findChildren<TTarnImageButton *>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    const QList<TServiceQQ> entries = ParseServiceQQs(m_dm.ServiceQQs());
    const QPixmap picture = TAppIcons::Pixmap(QStringLiteral("serviceqq"));
    int top = 0;
    int bottom = 0;
    for (int i = 0; i < entries.size(); ++i) {
        auto *button = new TTarnImageButton(m_ui->pnlServiceQQsHost);
        button->setObjectName(QStringLiteral("btnServiceQQ%1").arg(i));
        QFont font = button->font();
        font.setPointSize(9);
        button->setFont(font);
        button->SetText(entries.at(i).label);
        button->SetPicture(picture);
        button->setFixedWidth(kServiceQQWidth);
        button->SetTag(i);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(entries.at(i).number);
        // Example with three entries: buttons 0 and 1 share top 0 at x 0 and 81; button 2 goes to
        // x 0 at top h+4, and bottom ends at 2h+4.
        const int column = i % 2;
        button->move(column * (kServiceQQWidth + kServiceQQGap), top);
        button->show();
        bottom = top + button->height();
        if (column == 1)
            top += button->height() + kServiceQQGap;
        connect(button, &TTarnImageButton::clicked, this, [this, button] {
            // The list is parsed again at click time and the tag checked against it, so a list
            // that has since shrunk is not read past its end.
            const QList<TServiceQQ> current = ParseServiceQQs(m_dm.ServiceQQs());
            if (button->Tag() < current.size())
                TUrlOpener::Instance().Open(QQChatUrl(current.at(button->Tag()).number));
        });
    }
    m_ui->pnlServiceQQsHost->setFixedSize(2 * kServiceQQWidth + kServiceQQGap, bottom);
    // The panel grows with its buttons and scrolls only beyond a few rows.
    m_ui->pnlServiceQQs->setFixedHeight(qBound(30, bottom + 2, 240));
}

bool TFormMain::BackgroundRequestRunning() const
{
    // True while either worker request is still out.
    return m_agentCheckRunning || BalanceQueryRunning();
}

void TFormMain::UpdateSubAccountButton()
{
    // The listing is a gateway request: asked on a worker so a slow gateway does not freeze the
    // window; the button follows when the answer arrives.
    if (m_agentCheckRunning)
        return;
    m_agentCheckRunning = true;
    // The worker lambda captures just the interface pointer; the window is touched only in the
    // callback.
    TSmsInterface *sms = &m_sms;
    Jobs::RunThenCallback(
        this, [sms] { return sms->IsAgentUser(); },
        [this](bool agent) {
            m_agentCheckRunning = false;
            m_ui->btnSubAccountManager->setVisible(agent);
        });
}

// ---------------------------------------------------------------------------------------------
// Commands

void TFormMain::MsgWarn(const QString &msg)
{
    ::MsgWarn(msg);
}

// The members forward to the global message functions of the same name, hence the ::
// qualification.
void TFormMain::MsgInfo(const QString &msg)
{
    ::MsgInfo(msg);
}

void TFormMain::MsgErr(const QString &msg)
{
    ::MsgErr(msg);
}

bool TFormMain::MsgConf(const QString &msg)
{
    return ::MsgConf(msg);
}

void TFormMain::QueryBalence(bool bsilence, std::function<void()> then)
{
    // Every call queues its callback, even an empty one; only the first of overlapping calls
    // starts a query, and all queued callbacks run when it ends.
    const bool running = BalanceQueryRunning();
    m_balanceWaiters.push_back(std::move(then));
    if (running)
        return;
    m_ui->mnuQueryBalance->setEnabled(false);
    m_ui->btnQueryBalance->setEnabled(false);
    TSmsInterface *sms = &m_sms;
    Jobs::RunThenCallback(
        this, [sms] { return sms->QueryBalance(); },
        [this, bsilence](const QString &error) {
            m_ui->mnuQueryBalance->setEnabled(true);
            m_ui->btnQueryBalance->setEnabled(true);
            // Taken before any message box: a call made while a box is open starts anew.
            const std::vector<std::function<void()>> waiters = std::exchange(m_balanceWaiters, {});
            if (error.isEmpty()) {
                RefreshStatusBar();
                if (!bsilence)
                    MsgInfo(QStringLiteral("更新余量完成！"));
            } else {
                MsgErr(QStringLiteral("更新余量失败>>") + error);
            }
            // Waiters run after the status bar and message, in the order they were queued.
            for (const std::function<void()> &waiter : waiters) {
                if (waiter)
                    waiter();
            }
        });
}

void TFormMain::ShowSettings()
{
    // Before Start succeeds there is no dialog, and nothing opens.
    if (m_dlgSetting)
        m_dlgSetting->exec();
}

void TFormMain::ShowModifyPassword()
{
    if (RefuseWhileSending())
        return;
    TDlgModifyPassword dlg(m_sms, this);
    dlg.exec();
}

void TFormMain::ShowAbout()
{
    if (m_dlgAbout)
        m_dlgAbout->exec();
}

void TFormMain::Backup()
{
    TFileChooser::Request request;
    request.key = QStringLiteral("BackupDatabase");
    request.caption = QStringLiteral("备份数据库到...");
    request.dir = m_dm.DatabaseBackupDir();
    // The proposed name is the current time as digits, year to second, followed by .db.
    request.fileName = TClock::Now().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".db");
    request.filter = kDbFilter;
    request.defaultSuffix = kDbSuffix;
    const QString file = TFileChooser::Instance().SaveFileName(this, request);
    // Cancelling the dialog ends without a message.
    if (file.isEmpty())
        return;
    if (m_dm.BackupDatabase(file))
        MsgInfo(QStringLiteral("备份完成！"));
    else
        MsgErr(QStringLiteral("备份失败！"));
}

void TFormMain::Restore()
{
    if (RefuseWhileSending())
        return;
    TFileChooser::Request request;
    request.key = QStringLiteral("RestoreDatabase");
    request.caption = QStringLiteral("选择备份的数据库...");
    request.dir = m_dm.DatabaseBackupDir();
    request.filter = kDbFilter;
    request.defaultSuffix = kDbSuffix;
    const QString file = TFileChooser::Instance().OpenFileName(this, request);
    if (file.isEmpty())
        return;
    // The file is tested before the question, so the user is asked only about a file
    // TryNewDatabase could open.
    if (!m_dm.TryNewDatabase(file)) {
        MsgInfo(QStringLiteral("无法打开选择的数据库！"));
        return;
    }
    if (!MsgConf(QStringLiteral("确认要恢复到数据库<") + QFileInfo(file).fileName() + QStringLiteral(">？")))
        return;
    // A send of another process (the command line) writes to this file too.
    if (TSendSession::SendRunningInAnyProcess(m_dm)) {
        MsgWarn(TSendSession::BusyText());
        return;
    }
    QString error;
    const bool restored = m_dm.RestoreWithSafetyCopy(file, &error);
    if (restored)
        MsgInfo(QStringLiteral("数据库已恢复，请重新登录系统！"));
    else
        MsgErr(error);
    // A restore that stopped before the connection closed changed nothing and the window goes
    // on. Otherwise the main connection is closed now; the current file is whole (the
    // replacement is atomic), so the program starts again to open whichever file is in place.
    if (restored || !m_dm.IsOpen())
        CloseForRestart();
}

void TFormMain::QuitAfterSend(TSendSession *session)
{
    // The batch with the gateway may finish (up to the time-out); then everything is recorded,
    // the recipients never submitted as not sent, and the window closes.
    m_quitWhenSent = true;
    // Marks the close as confirmed, so the final close skips the exit question.
    m_closeConfirmed = true;
    // A range of 0 to 0 makes a busy indicator; with no cancel button, the box cannot abandon the
    // wait.
    auto *box = new QProgressDialog(QStringLiteral("正在等待当前一批短信的提交结果，记录后退出..."), QString(), 0, 0, this);
    box->setObjectName(QStringLiteral("dlgQuitAfterSend"));
    box->setWindowTitle(QApplication::applicationDisplayName());
    box->setCancelButton(nullptr);
    box->setWindowModality(Qt::WindowModal);
    box->setMinimumDuration(0);
    connect(session, &TSendSession::Finished, this, [this, box] {
        box->deleteLater();
        // Queued, so every other receiver of the end (the page's record keeping) ran first.
        QTimer::singleShot(0, this, [this] { close(); });
    });
    box->show();
    // Stop is called only after Finished is connected, so a finish during Stop still closes the
    // window.
    session->Stop(true);
}

void TFormMain::CloseForRestart()
{
    // m_restartRequested also stops closeEvent from saving window state into the database being
    // replaced.
    m_restartRequested = true;
    m_closeConfirmed = true;
    close();
}

// ---------------------------------------------------------------------------------------------
// Tray, day change, closing

void TFormMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized())
        return;
    // Minimising hides to the tray only when MinTrayIcon is exactly "1".
    if (m_dm.GetSystemParamStr(QStringLiteral("MinTrayIcon"), QString()) != QLatin1String("1"))
        return;
    // Without a tray to come back from, hiding would lose the window.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray->show();
    // Hiding waits for the next event-loop pass, so the state change is handled first.
    QTimer::singleShot(0, this, &QWidget::hide);
}

void TFormMain::ShowFromTray()
{
    m_tray->hide();
    showNormal();
    activateWindow();
    raise();
}

void TFormMain::TimerSystemTimeTimer()
{
    // Stopped while checking and started again with the full interval, so a slow InitDatas cannot
    // queue timeouts on top of each other.
    m_timerSystemTime->stop();
    const QString today = DateToText(TClock::Today());
    if (today != FLastDay) {
        FLastDay = today;
        PageAt(PagePrompt).InitDatas();
    }
    m_timerSystemTime->start();
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    // With a send running, every close is refused here; QuitAfterSend closes again once the
    // session has finished.
    if (TSendSession *session = TSendSession::Current()) {
        event->ignore();
        // A quit already waiting for the send ignores further attempts to close.
        if (m_quitWhenSent)
            return;
        // A close already confirmed, as by CloseForRestart, skips the question.
        if (!m_closeConfirmed && !MsgConf(QStringLiteral("正在发送短信，确定要退出吗？")))
            return;
        QuitAfterSend(session);
        return;
    }
    if (!m_closeConfirmed) {
        if (!MsgConf(QStringLiteral("确认要退出系统吗？"))) {
            event->ignore();
            return;
        }
        // A failed backup is said, and the program still ends: the user may not be able to
        // make room now, and the database itself is whole.
        if (m_dm.GetSystemParamStr(QStringLiteral("BackupDatabaseExit"), QString()) == QLatin1String("1") &&
            !m_dm.BackupDatabase())
            MsgErr(QStringLiteral("退出前备份数据库失败：") + m_dm.LastError());
        m_closeConfirmed = true;
    }
    // On a restart the window state is not saved, because the database is being replaced or is
    // closed.
    if (!m_restartRequested)
        SaveWindowState();
    m_timerSystemTime->stop();
    m_tray->hide();
    event->accept();
    // Closed is emitted only for a close that was accepted.
    emit Closed();
}
