#include "gui/app/FormMain.h"

#include "gui/app/AppIcons.h"
#include "gui/app/AppSetup.h"
#include "gui/app/DlgAbout.h"
#include "gui/app/DlgLogin.h"
#include "gui/app/DlgModifyPassword.h"
#include "gui/app/DlgSetting.h"
#include "gui/app/FileChooser.h"
#include "gui/app/MessageService.h"
#include "gui/app/ServiceQQs.h"
#include "gui/app/UrlOpener.h"
#include "gui/widgets/ClickLabel.h"
#include "gui/widgets/Job.h"
#include "gui/widgets/TarnImageButton.h"

#include "gui/customers/CustomerTypeTree.h"

#include "core/app/Clock.h"
#include "core/app/DateText.h"
#include "core/db/DataModule.h"
#include "core/gateway/SmsInterface.h"
#include "core/sending/SendRecordStore.h"
#include "core/sending/SendSession.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

/// The work pages. A plain stack asks for the room of its largest page, so the widest page
/// (the customer grid, the charts) would make every other page scroll on a small screen; this
/// one asks for the room of the page shown.
class TPageStack final : public QStackedWidget
{
public:
    QSize sizeHint() const override
    {
        const QWidget *page = currentWidget();
        return page ? page->sizeHint().expandedTo(page->minimumSize()) : QStackedWidget::sizeHint();
    }
    QSize minimumSizeHint() const override
    {
        const QWidget *page = currentWidget();
        return page ? page->minimumSizeHint().expandedTo(page->minimumSize()) : QStackedWidget::minimumSizeHint();
    }
};

struct TPageInfo
{
    const char *objectName;
    const char16_t *link; // navigation link caption, also the placeholder's title
};

constexpr TPageInfo kPages[TFormMain::PageCount] = {
    {"Prompt", u"本月提醒"},   {"SendSms", u"短信群发"},  {"Customer", u"客户资料"},
    {"SmsRecords", u"短信记录"}, {"LuckDraw", u"短信抽奖"},  {"Statistics", u"统计"},
};
constexpr const char *kLinkNames[TFormMain::PageCount] = {"lblPrompt",     "lblSendSms",  "lblCustomer",
                                                          "lblSmsRecords", "lblLuckDraw", "lblStatistics"};

const QString kDbFilter = QStringLiteral("数据库文件(*.db)");
const QString kDbSuffix = QStringLiteral("db");
const QString kSendFinishedTitle = QStringLiteral("短信发送完成");
constexpr int kServiceQQWidth = 77;
constexpr int kServiceQQGap = 4;
// Upper bound for the notice page: it is a short text, never a download.
constexpr qint64 kNoticeMaxBytes = 1024 * 1024;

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

QWidget *PanelHeader(const QString &text, QWidget *parent)
{
    auto *header = new QLabel(text, parent);
    header->setStyleSheet(QStringLiteral(
        "QLabel { background: #2f6fb5; color: white; font-weight: bold; padding: 4px 6px; }"));
    return header;
}

} // namespace

TFormMain::TFormMain(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent)
    : QMainWindow(parent)
    , m_dm(dm)
    , m_sms(sms)
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("短信发送平台客户端"));
    setWindowIcon(TAppIcons::Icon(QStringLiteral("app")));
    resize(1000, 680);

    BuildMenus();
    BuildToolbar();

    // The navigation column and the pages share the width through a splitter, so the column can
    // be narrowed or folded away on a small screen; a page that needs more room than the window
    // has scrolls instead of pushing the window (and its send button and status bar) off the
    // screen. Laptops with 1024x700 of usable screen must show every page.
    auto *central = new QSplitter(Qt::Horizontal, this);
    central->setObjectName(QStringLiteral("splMain"));
    central->setContentsMargins(4, 4, 4, 4);
    central->setChildrenCollapsible(true);
    auto *column = new QWidget(central);
    column->setObjectName(QStringLiteral("pnlLeft"));
    column->setMinimumWidth(kServiceQQWidth + 24);
    column->setMaximumWidth(kServiceQQWidth * 3);
    BuildLeftColumn(column);
    central->addWidget(column);
    auto *clientScroll = new QScrollArea(central);
    clientScroll->setObjectName(QStringLiteral("sbClient"));
    clientScroll->setWidgetResizable(true);
    clientScroll->setFrameShape(QFrame::NoFrame);
    m_nbClient = new TPageStack;
    m_nbClient->setObjectName(QStringLiteral("nbClient"));
    clientScroll->setWidget(m_nbClient);
    connect(m_nbClient, &QStackedWidget::currentChanged, m_nbClient, &QWidget::updateGeometry);
    central->addWidget(clientScroll);
    central->setStretchFactor(0, 0);
    central->setStretchFactor(1, 1);
    central->setSizes({kServiceQQWidth * 2 + kServiceQQGap + 24, 1000});
    setCentralWidget(central);
    BuildPages();
    BuildStatusBar();
    BuildTray();

    m_network = new QNetworkAccessManager(this);
    m_timerSystemTime = new QTimer(this);
    m_timerSystemTime->setObjectName(QStringLiteral("TimerSystemTime"));
    m_timerSystemTime->setInterval(DayTimerIntervalMs);
    connect(m_timerSystemTime, &QTimer::timeout, this, &TFormMain::TimerSystemTimeTimer);
    auto *refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    refresh->setObjectName(QStringLiteral("scRefresh"));
    connect(refresh, &QShortcut::activated, this, &TFormMain::RefreshCurrentPage);
}

TFormMain::~TFormMain() = default;

// ---------------------------------------------------------------------------------------------
// Layout

void TFormMain::BuildMenus()
{
    auto add = [this](QMenu *menu, const char *name, const QString &text, auto slot) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("MainMenu"));
    QMenu *file = m_menuBar->addMenu(QStringLiteral("文件(&F)"));
    file->setObjectName(QStringLiteral("mnuFile"));
    add(file, "mnuLogin", QStringLiteral("用户登录(&L)"), &TFormMain::SwitchUser);
    file->addSeparator();
    add(file, "mnuExit", QStringLiteral("退出(&E)"), &TFormMain::close);

    QMenu *data = m_menuBar->addMenu(QStringLiteral("数据(&D)"));
    data->setObjectName(QStringLiteral("mnuData"));
    add(data, "mnuBackup", QStringLiteral("备份数据库"), &TFormMain::Backup);
    add(data, "mnuRestore", QStringLiteral("恢复数据库"), &TFormMain::Restore);

    QMenu *tools = m_menuBar->addMenu(QStringLiteral("工具(&T)"));
    tools->setObjectName(QStringLiteral("mnuTools"));
    add(tools, "mnuModifyPassword", QStringLiteral("修改密码"), &TFormMain::ShowModifyPassword);
    m_mnuQueryBalance = add(tools, "mnuQueryBalance", QStringLiteral("更新余量"), [this] { QueryBalence(false); });
    add(tools, "mnuSystemSetting", QStringLiteral("系统设置"), &TFormMain::ShowSettings);
    tools->addSeparator();
    add(tools, "mnuOptoutList", QStringLiteral("退订名单"),
        [this] { RunCommand(TCommand::OptoutList, QStringLiteral("退订名单")); });
    add(tools, "mnuQueryMobileCode", QStringLiteral("手机归属地查询"),
        [this] { RunCommand(TCommand::QueryMobileCode, QStringLiteral("手机归属地查询")); });

    QMenu *help = m_menuBar->addMenu(QStringLiteral("帮助(&H)"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    add(help, "mnuAbout", QStringLiteral("关于(&A)..."), &TFormMain::ShowAbout);
}

void TFormMain::BuildToolbar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnlToolbar"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(2);
    auto add = [&](const char *name, const QString &text, const char *icon, auto slot) {
        auto *button = new TTarnImageButton(bar);
        button->setObjectName(QString::fromLatin1(name));
        button->SetText(text);
        button->SetPicture(TAppIcons::Pixmap(QString::fromLatin1(icon)));
        button->setFixedWidth(qMax(64, button->sizeHint().width()));
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &TTarnImageButton::clicked, this, slot);
        layout->addWidget(button);
        return button;
    };
    auto divider = [&] {
        auto *line = new QFrame(bar);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        layout->addWidget(line);
    };
    add("btnLogin", QStringLiteral("用户登录"), "login", &TFormMain::SwitchUser);
    add("btnQueryReport", QStringLiteral("帐单查询"), "bill",
        [this] { RunCommand(TCommand::QueryReport, QStringLiteral("帐单查询")); });
    m_btnQueryBalance = add("btnQueryBalance", QStringLiteral("更新余量"), "balance", [this] { QueryBalence(false); });
    divider();
    // The dialog lists the agent's balances: it opens once they are fresh. The button waits
    // meanwhile, so a second click does not open it twice.
    m_btnSubAccountManager = add("btnSubAccountManager", QStringLiteral("子账号"), "subaccount", [this] {
        m_btnSubAccountManager->setEnabled(false);
        QueryBalence(true, [this] {
            m_btnSubAccountManager->setEnabled(true);
            RunCommand(TCommand::SubAccount, QStringLiteral("子账号管理"));
        });
    });
    m_btnSubAccountManager->hide();
    add("btnSmsNotes", QStringLiteral("短信用语"), "notes",
        [this] { RunCommand(TCommand::SmsNotes, QStringLiteral("短信用语")); });
    add("btnSystemSetting", QStringLiteral("系统设置"), "setting", &TFormMain::ShowSettings);
    divider();
    add("btnExit", QStringLiteral("退出"), "exit", &TFormMain::close);
    layout->addStretch(1);
    // The image buttons sit in a plain panel under the menu bar rather than a QToolBar, so they
    // keep their own frame behaviour.
    auto *top = new QWidget(this);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    topLayout->addWidget(m_menuBar);
    topLayout->addWidget(bar);
    auto *rule = new QFrame(top);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    topLayout->addWidget(rule);
    setMenuWidget(top);
}

void TFormMain::BuildLeftColumn(QWidget *column)
{
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto *menuPanel = new QFrame(column);
    menuPanel->setObjectName(QStringLiteral("pnlMenu"));
    menuPanel->setFrameShape(QFrame::StyledPanel);
    auto *menuLayout = new QVBoxLayout(menuPanel);
    menuLayout->setContentsMargins(0, 0, 0, 6);
    menuLayout->addWidget(PanelHeader(QStringLiteral("系统菜单"), menuPanel));
    for (int i = 0; i < PageCount; ++i) {
        auto *link = new TClickLabel(menuPanel);
        link->setObjectName(QString::fromLatin1(kLinkNames[i]));
        link->setText(QString::fromUtf16(kPages[i].link));
        link->setContentsMargins(16, 4, 4, 4);
        link->setStyleSheet(QStringLiteral("color: #1a4f8f;"));
        connect(link, &TClickLabel::clicked, this, [this, i] { Navigate(static_cast<TPageIndex>(i)); });
        menuLayout->addWidget(link);
        m_links[i] = link;
    }
    layout->addWidget(menuPanel);

    auto *servicePanel = new QFrame(column);
    servicePanel->setObjectName(QStringLiteral("pnlService"));
    servicePanel->setFrameShape(QFrame::StyledPanel);
    auto *serviceLayout = new QVBoxLayout(servicePanel);
    serviceLayout->setContentsMargins(0, 0, 0, 0);
    serviceLayout->addWidget(PanelHeader(QStringLiteral("在线客服"), servicePanel));
    m_pnlServiceQQs = new QScrollArea(servicePanel);
    m_pnlServiceQQs->setObjectName(QStringLiteral("pnlServiceQQs"));
    m_pnlServiceQQs->setFrameShape(QFrame::NoFrame);
    m_pnlServiceQQs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_serviceQQHost = new QWidget;
    m_serviceQQHost->setObjectName(QStringLiteral("pnlServiceQQsHost"));
    m_pnlServiceQQs->setWidget(m_serviceQQHost);
    serviceLayout->addWidget(m_pnlServiceQQs);
    layout->addWidget(servicePanel);

    auto *noticePanel = new QFrame(column);
    noticePanel->setObjectName(QStringLiteral("pnlNotice"));
    noticePanel->setFrameShape(QFrame::StyledPanel);
    auto *noticeLayout = new QVBoxLayout(noticePanel);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    noticeLayout->addWidget(PanelHeader(QStringLiteral("今日公告"), noticePanel));
    m_brsNotice = new QTextBrowser(noticePanel);
    m_brsNotice->setObjectName(QStringLiteral("brsNotice"));
    m_brsNotice->setFrameShape(QFrame::NoFrame);
    m_brsNotice->setOpenLinks(false);
    connect(m_brsNotice, &QTextBrowser::anchorClicked, this, [](const QUrl &url) { TUrlOpener::Instance().Open(url); });
    noticeLayout->addWidget(m_brsNotice, 1);
    layout->addWidget(noticePanel, 1);
}

void TFormMain::BuildPages()
{
    for (int i = 0; i < PageCount; ++i) {
        QWidget *page = i == PageSendSms
                            ? BuildSendPage()
                            : Placeholder(QString::fromUtf16(kPages[i].link), QString::fromLatin1(kPages[i].objectName));
        m_nbClient->addWidget(page);
    }
}

QWidget *TFormMain::BuildSendPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("SendSms"));
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // The group panel and the tabs share the width through a splitter.
    auto *split = new QSplitter(Qt::Horizontal, page);
    split->setObjectName(QStringLiteral("splSendSms"));
    split->setChildrenCollapsible(false);
    layout->addWidget(split);

    m_pnlCustomers = new QFrame(split);
    m_pnlCustomers->setObjectName(QStringLiteral("pnlCustomers"));
    m_pnlCustomers->setMinimumWidth(120);
    auto *customersLayout = new QVBoxLayout(m_pnlCustomers);
    customersLayout->setContentsMargins(0, 0, 0, 0);
    auto *header = new QWidget(m_pnlCustomers);
    header->setStyleSheet(QStringLiteral("background: #2f6fb5;"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(6, 3, 6, 3);
    auto *headerText = new QLabel(QStringLiteral("客户资料"), header);
    headerText->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    auto *closeLink = new TClickLabel(header);
    closeLink->setObjectName(QStringLiteral("lblCloseCustomers"));
    closeLink->setText(QStringLiteral("<"));
    closeLink->setToolTip(QStringLiteral("关闭"));
    closeLink->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    connect(closeLink, &TClickLabel::clicked, m_pnlCustomers, &QWidget::hide);
    headerLayout->addWidget(headerText, 1);
    headerLayout->addWidget(closeLink);
    customersLayout->addWidget(header);
    m_treeCustomerType = new QTreeWidget(m_pnlCustomers);
    m_treeCustomerType->setObjectName(QStringLiteral("treeCustomerType"));
    m_treeCustomerType->setHeaderHidden(true);
    m_treeCustomerType->setToolTip(QStringLiteral("双击分组添加客户"));
    m_treeCustomerType->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *treeMenu = new QMenu(m_treeCustomerType);
    treeMenu->setObjectName(QStringLiteral("pmCustomerType"));
    m_actAddCurrent = treeMenu->addAction(QStringLiteral("添加当前目录"));
    m_actAddCurrent->setObjectName(QStringLiteral("mnuAddCurrent"));
    m_actAddCurrentAndChildren = treeMenu->addAction(QStringLiteral("添加当前目录及其子目录"));
    m_actAddCurrentAndChildren->setObjectName(QStringLiteral("mnuAddCurrentAndChildren"));
    m_actAddAll = treeMenu->addAction(QStringLiteral("添加所有"));
    m_actAddAll->setObjectName(QStringLiteral("mnuAddAll"));
    connect(treeMenu, &QMenu::aboutToShow, this, [this] {
        const bool selected = m_treeCustomerType->currentItem() != nullptr;
        m_actAddCurrent->setEnabled(selected);
        m_actAddCurrentAndChildren->setEnabled(selected);
        m_actAddAll->setEnabled(true);
    });
    connect(m_treeCustomerType, &QWidget::customContextMenuRequested, this, [this, treeMenu](const QPoint &pos) {
        // A right click selects the group under the mouse, so the menu acts on that group.
        if (QTreeWidgetItem *item = m_treeCustomerType->itemAt(pos))
            m_treeCustomerType->setCurrentItem(item);
        treeMenu->popup(m_treeCustomerType->viewport()->mapToGlobal(pos));
    });
    connect(m_treeCustomerType, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (item && item == m_treeCustomerType->currentItem())
            AddGroupsToSend({TCustomerTypeTree::NodeId(item)});
    });
    connect(m_actAddCurrent, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem *item = m_treeCustomerType->currentItem())
            AddGroupsToSend({TCustomerTypeTree::NodeId(item)});
    });
    connect(m_actAddCurrentAndChildren, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem *item = m_treeCustomerType->currentItem())
            AddGroupsToSend(TCustomerTypeTree::SubtreeIds(item));
    });
    connect(m_actAddAll, &QAction::triggered, this,
            [this] { AddGroupsToSend(TCustomerTypeTree::AllIds(m_treeCustomerType)); });
    customersLayout->addWidget(m_treeCustomerType, 1);
    m_pnlCustomers->hide();
    split->addWidget(m_pnlCustomers);

    m_pcSendSms = new QTabWidget(split);
    m_pcSendSms->setObjectName(QStringLiteral("pcSendSms"));
    m_pcSendSms->addTab(Placeholder(QStringLiteral("普通短信"), QStringLiteral("tsSendSmsNormal")),
                        QStringLiteral("普通短信"));
    m_pcSendSms->addTab(Placeholder(QStringLiteral("变量短信"), QStringLiteral("tsSendSmsVar")),
                        QStringLiteral("变量短信"));
    connect(m_pcSendSms, &QTabWidget::currentChanged, this, &TFormMain::SendTabChanged);
    m_pcSendSms->installEventFilter(this);
    split->addWidget(m_pcSendSms);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({190, 800});

    m_pnlSendProgress = new QLabel(QStringLiteral("正在发送，请稍候..."), page);
    m_pnlSendProgress->setObjectName(QStringLiteral("pnlSendProgress"));
    m_pnlSendProgress->setAlignment(Qt::AlignCenter);
    m_pnlSendProgress->setFrameShape(QFrame::Panel);
    m_pnlSendProgress->setFrameShadow(QFrame::Raised);
    m_pnlSendProgress->setAutoFillBackground(true);
    m_pnlSendProgress->setFixedSize(260, 60);
    m_pnlSendProgress->hide();
    return page;
}

void TFormMain::BuildStatusBar()
{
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
        m_statusPanels[i] = panel;
    }
}

void TFormMain::BuildTray()
{
    m_tray = new QSystemTrayIcon(TAppIcons::Icon(QStringLiteral("app")), this);
    m_tray->setObjectName(QStringLiteral("TrayIcon"));
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pmTray"));
    QAction *show = menu->addAction(QStringLiteral("显示主窗口(&M)"));
    show->setObjectName(QStringLiteral("mnuTrayShow"));
    connect(show, &QAction::triggered, this, &TFormMain::ShowFromTray);
    QAction *setting = menu->addAction(QStringLiteral("系统设置(&S)"));
    setting->setObjectName(QStringLiteral("mnuTraySetting"));
    connect(setting, &QAction::triggered, this, &TFormMain::ShowSettings);
    menu->addSeparator();
    QAction *exit = menu->addAction(QStringLiteral("退出(&E)"));
    exit->setObjectName(QStringLiteral("mnuTrayExit"));
    connect(exit, &QAction::triggered, this, &TFormMain::close);
    m_tray->setContextMenu(menu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            ShowFromTray();
    });
}

// ---------------------------------------------------------------------------------------------
// Creation and sign-in

bool TFormMain::Start()
{
    FLastDay = DateToText(TClock::Today());
    const QString title = ApplicationTitle();
    setWindowTitle(title);

    m_dlgLogin = std::make_unique<TDlgLogin>(m_dm, m_sms, this);
    const int result = m_signInRunner ? m_signInRunner(*m_dlgLogin) : m_dlgLogin->exec();
    if (result != QDialog::Accepted)
        return false;

    // Sends a killed process left unfinished are marked interrupted before any page reads them.
    TSendSession::RecoverInterrupted(m_dm);
    m_timerSystemTime->start();
    Navigate(PagePrompt);
    m_pcSendSms->setCurrentIndex(SendTabNormal);
    InitAfterSignIn();
    m_tray->setToolTip(title);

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
    if (!m_dlgLogin || RefuseWhileSending())
        return;
    const int result = m_signInRunner ? m_signInRunner(*m_dlgLogin) : m_dlgLogin->exec();
    if (result == QDialog::Accepted && m_dm.UserChanged)
        InitAfterSignIn();
    UpdateSubAccountButton();
}

void TFormMain::InitAfterSignIn()
{
    ShowSendProgress(QStringLiteral("正在初始化，请稍候..."));
    const auto hide = qScopeGuard([this] { HideSendProgress(); });

    RefreshStatusBar();
    if (m_treeCustomerType->topLevelItemCount() > 0 && m_treeLoader)
        m_treeLoader();
    QStringList products;
    m_sms.LoadProducts(products);
    for (const TSendTabCalls &calls : m_sendTabCalls) {
        if (calls.ResetForUser)
            calls.ResetForUser(products);
    }
    CallPage(PageCustomer, [](const TPageCalls &c) { if (c.InitDatas) c.InitDatas(); });
    CallPage(PageSmsRecords, [](const TPageCalls &c) { if (c.Load) c.Load(); });
    CallPage(PageStatistics, [](const TPageCalls &c) { if (c.Load) c.Load(); });
    CallPage(PagePrompt, [](const TPageCalls &c) { if (c.InitDatas) c.InitDatas(); });
}

void TFormMain::RefreshStatusBar()
{
    m_statusPanels[0]->setText(QStringLiteral("当前用户：") + m_dm.UserName);
    m_statusPanels[1]->setText(QStringLiteral("今日已发短信[") +
                               QString::number(TSendRecordStore(m_dm).GetTodaySendSmsCount()) + QStringLiteral("]条"));
    m_statusPanels[2]->setText(m_sms.GetProducts());
    m_statusPanels[2]->setToolTip(m_statusPanels[2]->text());
    // Both sending tabs show a product's remaining count: keep them in step with the bar.
    for (const TSendTabCalls &calls : m_sendTabCalls) {
        if (calls.UpdateRemain)
            calls.UpdateRemain();
    }
}

// ---------------------------------------------------------------------------------------------
// Pages

void TFormMain::InstallPage(TPageIndex index, QWidget *page, TPageCalls calls)
{
    if (index < 0 || index >= PageCount || index == PageSendSms || !page)
        return;
    QWidget *old = m_nbClient->widget(index);
    const bool current = m_nbClient->currentIndex() == index;
    page->setObjectName(QString::fromLatin1(kPages[index].objectName));
    m_nbClient->insertWidget(index, page);
    m_nbClient->removeWidget(old);
    old->deleteLater();
    if (current)
        m_nbClient->setCurrentIndex(index);
    m_pageCalls[index] = std::move(calls);
}

void TFormMain::InstallSendTab(int tab, QWidget *page, TSendTabCalls calls)
{
    if (tab < SendTabNormal || tab > SendTabVar || !page)
        return;
    const QSignalBlocker block(m_pcSendSms);
    const int current = m_pcSendSms->currentIndex();
    QWidget *old = m_pcSendSms->widget(tab);
    const QString caption = m_pcSendSms->tabText(tab);
    m_pcSendSms->insertTab(tab, page, caption);
    m_pcSendSms->removeTab(tab + 1);
    old->deleteLater();
    m_pcSendSms->setCurrentIndex(current);
    m_sendTabCalls[static_cast<std::size_t>(tab)] = std::move(calls);
}

void TFormMain::SetCommand(TCommand command, std::function<void()> run)
{
    m_commands[static_cast<std::size_t>(command)] = std::move(run);
}

void TFormMain::RunCommand(TCommand command, const QString &title)
{
    const auto &run = m_commands[static_cast<std::size_t>(command)];
    if (run)
        run();
    else
        MsgInfo(title + QStringLiteral("：此功能尚未提供！"));
}

void TFormMain::CallPage(TPageIndex index, const std::function<void(const TPageCalls &)> &call)
{
    call(m_pageCalls[index]);
}

void TFormMain::Navigate(TPageIndex index)
{
    if (index < 0 || index >= PageCount)
        return;
    TClickLabel *link = m_links[index];
    if (link == FLastLabel)
        return;
    if (FLastLabel) {
        QFont font = FLastLabel->font();
        font.setBold(false);
        FLastLabel->setFont(font);
    }
    m_nbClient->setCurrentIndex(index);
    FLastLabel = link;
    QFont font = link->font();
    font.setBold(true);
    link->setFont(font);
    if (index == PagePrompt)
        CallPage(PagePrompt, [](const TPageCalls &c) { if (c.InitDatas) c.InitDatas(); });
    else if (index == PageSmsRecords)
        CallPage(PageSmsRecords, [](const TPageCalls &c) { if (c.Load) c.Load(); });
}

TFormMain::TPageIndex TFormMain::CurrentPage() const
{
    return static_cast<TPageIndex>(m_nbClient->currentIndex());
}

void TFormMain::ShowTodayRecords()
{
    Navigate(PageSmsRecords);
    CallPage(PageSmsRecords, [](const TPageCalls &c) { if (c.QueryToday) c.QueryToday(); });
}

void TFormMain::ShowCustomerPrompts(const QString &fieldName)
{
    Navigate(PageCustomer);
    CallPage(PageCustomer, [&fieldName](const TPageCalls &c) { if (c.ShowCustomPrompts) c.ShowCustomPrompts(fieldName); });
}

void TFormMain::CustomerChanged()
{
    if (m_treeLoader)
        m_treeLoader();
}

void TFormMain::AddGroupsToSend(const QList<qint64> &typeIds)
{
    const int tab = m_pcSendSms->currentIndex();
    if (tab < SendTabNormal || tab > SendTabVar)
        return;
    const auto &calls = m_sendTabCalls[static_cast<std::size_t>(tab)];
    if (calls.AddGroups)
        calls.AddGroups(typeIds);
}

void TFormMain::ResendSms(qint64 id)
{
    Navigate(PageSendSms);
    const auto &calls = m_sendTabCalls[SendTabNormal];
    if (!calls.Resend || !calls.Resend(id))
        return;
    m_pcSendSms->setCurrentIndex(SendTabNormal);
    m_pnlCustomers->hide();
}

void TFormMain::ResendSmsTo(const QString &text, const QStringList &numbers)
{
    Navigate(PageSendSms);
    const auto &calls = m_sendTabCalls[SendTabNormal];
    if (!calls.Fill || !calls.Fill(text, numbers))
        return;
    m_pcSendSms->setCurrentIndex(SendTabNormal);
    m_pnlCustomers->hide();
}

void TFormMain::SendSms(const QString &numbers)
{
    Navigate(PageSendSms);
    const auto &calls = m_sendTabCalls[SendTabNormal];
    if (!calls.SetNumbers || !calls.SetNumbers(numbers))
        return;
    m_pcSendSms->setCurrentIndex(SendTabNormal);
    m_pnlCustomers->hide();
}

void TFormMain::ShowCustomersPanel()
{
    m_pnlCustomers->show();
    if (m_treeCustomerType->topLevelItemCount() == 0 && m_treeLoader)
        m_treeLoader();
}

void TFormMain::ShowSendProgress(const QString &text)
{
    // The tray icon carries the progress too, for a window hidden in the tray.
    m_tray->setToolTip(QApplication::applicationDisplayName() + u'\n' + text);
    m_pnlSendProgress->setText(text);
    CenterSendProgress();
    m_pnlSendProgress->show();
    m_pnlSendProgress->raise();
    m_pnlSendProgress->repaint();
}

void TFormMain::HideSendProgress()
{
    m_tray->setToolTip(QApplication::applicationDisplayName());
    m_pnlSendProgress->hide();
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
        CallPage(CurrentPage(), [](const TPageCalls &calls) {
            if (calls.InitDatas)
                calls.InitDatas();
        });
        break;
    case PageSmsRecords:
        CallPage(PageSmsRecords, [](const TPageCalls &calls) {
            if (calls.Load)
                calls.Load();
        });
        break;
    case PageSendSms:
        // The balances, and the group panel when it is loaded.
        QueryBalence(true);
        if (m_treeCustomerType->topLevelItemCount() > 0 && m_treeLoader)
            m_treeLoader();
        break;
    case PageStatistics:
        CallPage(PageStatistics, [](const TPageCalls &calls) {
            if (calls.Load)
                calls.Load();
        });
        break;
    case PageLuckDraw:
        break;
    }
}

void TFormMain::SendTabChanged(int index)
{
    bool showCustomers = false;
    if (index == SendTabVar) {
        const auto &calls = m_sendTabCalls[SendTabVar];
        showCustomers = calls.Activated && calls.Activated();
    } else if (index == SendTabNormal && m_sendTabCalls[SendTabNormal].Activated) {
        m_sendTabCalls[SendTabNormal].Activated();
    }
    m_pnlCustomers->setVisible(showCustomers);
}

void TFormMain::CenterSendProgress()
{
    const QRect tabs = m_pcSendSms->geometry();
    m_pnlSendProgress->move(tabs.left() + (tabs.width() - m_pnlSendProgress->width()) / 2,
                            tabs.top() + (tabs.height() - m_pnlSendProgress->height()) / 2);
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pcSendSms && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        CenterSendProgress();
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Showing: notice, service buttons, agent check

void TFormMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    ShowNotice();
    FillServiceQQs();
    CallPage(PageCustomer, [](const TPageCalls &c) { if (c.InitDatas) c.InitDatas(); });
    UpdateSubAccountButton();
}

void TFormMain::ShowNotice()
{
    if (m_noticeReply) {
        m_noticeReply->abort();
        m_noticeReply = nullptr;
    }
    m_brsNotice->clear();
    const QString address = m_dm.GetSystemParamStr(QStringLiteral("NoticeWebSite"), QString()).trimmed();
    if (address.isEmpty())
        return;
    const QUrl url = WebSiteUrl(address);
    const QString link = QStringLiteral("<a href=\"%1\">%2</a>")
                             .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), address.toHtmlEscaped());
    m_brsNotice->setHtml(link);
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return;
    QNetworkRequest request(url);
    request.setTransferTimeout(15000);
    QNetworkReply *reply = m_network->get(request);
    m_noticeReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, link] {
        reply->deleteLater();
        if (m_noticeReply != reply)
            return;
        m_noticeReply = nullptr;
        if (reply->error() != QNetworkReply::NoError)
            return;
        const QByteArray body = reply->read(kNoticeMaxBytes);
        const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        // Rich text only: QTextBrowser runs no scripts and fetches nothing by itself.
        if (type.contains(QLatin1String("html"), Qt::CaseInsensitive))
            m_brsNotice->setHtml(QString::fromUtf8(body));
        else
            m_brsNotice->setPlainText(QString::fromUtf8(body));
    });
}

void TFormMain::FillServiceQQs()
{
    for (TTarnImageButton *old : m_serviceQQHost->findChildren<TTarnImageButton *>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    const QList<TServiceQQ> entries = ParseServiceQQs(m_dm.ServiceQQs());
    const QPixmap picture = TAppIcons::Pixmap(QStringLiteral("serviceqq"));
    int top = 0;
    int bottom = 0;
    for (int i = 0; i < entries.size(); ++i) {
        auto *button = new TTarnImageButton(m_serviceQQHost);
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
        const int column = i % 2;
        button->move(column * (kServiceQQWidth + kServiceQQGap), top);
        button->show();
        bottom = top + button->height();
        if (column == 1)
            top += button->height() + kServiceQQGap;
        connect(button, &TTarnImageButton::clicked, this, [this, button] {
            const QList<TServiceQQ> current = ParseServiceQQs(m_dm.ServiceQQs());
            if (button->Tag() < current.size())
                TUrlOpener::Instance().Open(QQChatUrl(current.at(button->Tag()).number));
        });
    }
    m_serviceQQHost->setFixedSize(2 * kServiceQQWidth + kServiceQQGap, bottom);
    // The panel grows with its buttons and scrolls only beyond a few rows.
    m_pnlServiceQQs->setFixedHeight(qBound(30, bottom + 2, 240));
}

bool TFormMain::BackgroundRequestRunning() const
{
    return m_agentCheckRunning || BalanceQueryRunning();
}

void TFormMain::UpdateSubAccountButton()
{
    // The listing is a gateway request: asked on a worker so a slow gateway does not freeze the
    // window; the button follows when the answer arrives.
    if (m_agentCheckRunning)
        return;
    m_agentCheckRunning = true;
    TSmsInterface *sms = &m_sms;
    Jobs::RunThenCallback(
        this, [sms] { return sms->IsAgentUser(); },
        [this](bool agent) {
            m_agentCheckRunning = false;
            m_btnSubAccountManager->setVisible(agent);
        });
}

// ---------------------------------------------------------------------------------------------
// Commands

void TFormMain::MsgWarn(const QString &msg)
{
    ::MsgWarn(msg);
}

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
    const bool running = BalanceQueryRunning();
    m_balanceWaiters.push_back(std::move(then));
    if (running)
        return;
    m_mnuQueryBalance->setEnabled(false);
    m_btnQueryBalance->setEnabled(false);
    TSmsInterface *sms = &m_sms;
    Jobs::RunThenCallback(
        this, [sms] { return sms->QueryBalance(); },
        [this, bsilence](const QString &error) {
            m_mnuQueryBalance->setEnabled(true);
            m_btnQueryBalance->setEnabled(true);
            // Taken before any message box: a call made while a box is open starts anew.
            const std::vector<std::function<void()>> waiters = std::exchange(m_balanceWaiters, {});
            if (error.isEmpty()) {
                RefreshStatusBar();
                if (!bsilence)
                    MsgInfo(QStringLiteral("更新余量完成！"));
            } else {
                MsgErr(QStringLiteral("更新余量失败>>") + error);
            }
            for (const std::function<void()> &waiter : waiters) {
                if (waiter)
                    waiter();
            }
        });
}

void TFormMain::ShowSettings()
{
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
    request.fileName = TClock::Now().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".db");
    request.filter = kDbFilter;
    request.defaultSuffix = kDbSuffix;
    const QString file = TFileChooser::Instance().SaveFileName(this, request);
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
    if (!m_dm.TryNewDatabase(file)) {
        MsgInfo(QStringLiteral("无法打开选择的数据库！"));
        return;
    }
    if (!MsgConf(QStringLiteral("确认要恢复到数据库<") + QFileInfo(file).fileName() + QStringLiteral(">？")))
        return;
    m_dm.BackupDatabase();
    m_dm.Close();
    if (m_dm.RestoreDatabase(file))
        MsgInfo(QStringLiteral("数据库已恢复，请重新登录系统！"));
    else
        MsgInfo(QStringLiteral("无法替换当前数据库，恢复失败！"));
    // Either way the main connection is closed now; the current file is whole (the replacement
    // is atomic), so the program starts again to open whichever file is in place.
    CloseForRestart();
}

void TFormMain::QuitAfterSend(TSendSession *session)
{
    // The batch with the gateway may finish (up to the time-out); then everything is recorded,
    // the recipients never submitted as not sent, and the window closes.
    m_quitWhenSent = true;
    m_closeConfirmed = true;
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
    session->Stop(true);
}

void TFormMain::CloseForRestart()
{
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
    if (m_dm.GetSystemParamStr(QStringLiteral("MinTrayIcon"), QString()) != QLatin1String("1"))
        return;
    // Without a tray to come back from, hiding would lose the window.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray->show();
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
    m_timerSystemTime->stop();
    const QString today = DateToText(TClock::Today());
    if (today != FLastDay) {
        FLastDay = today;
        CallPage(PagePrompt, [](const TPageCalls &c) { if (c.InitDatas) c.InitDatas(); });
    }
    m_timerSystemTime->start();
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    if (TSendSession *session = TSendSession::Current()) {
        event->ignore();
        if (m_quitWhenSent)
            return;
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
        if (m_dm.GetSystemParamStr(QStringLiteral("BackupDatabaseExit"), QString()) == QLatin1String("1"))
            m_dm.BackupDatabase();
        m_closeConfirmed = true;
    }
    m_timerSystemTime->stop();
    m_tray->hide();
    event->accept();
    emit Closed();
}
