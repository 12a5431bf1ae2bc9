#include "gui/app/DlgAbout.h"

#include "gui/app/AppIcons.h"
#include "gui/app/UrlOpener.h"
#include "ui_DlgAbout.h"

#include "core/app/Common.h"
#include "core/db/DataModule.h"

#include <QCoreApplication>

TDlgAbout::TDlgAbout(TDataModule1 &dm, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::DlgAbout>())
{
    m_ui->setupUi(this);
    m_ui->imgLogo->setPixmap(TAppIcons::Pixmap(QStringLiteral("app")));
    // The AppVersion parameter wins; without it, the version text read from the running program's
    // own file is the fallback.
    m_ui->lblVersion->setText(
        dm.GetSystemParamStr(QStringLiteral("AppVersion"), GetFileVersionText(QCoreApplication::applicationFilePath())));
    m_ui->lblCompanyPhone->setText(dm.CompanyPhone());
    const QString site = dm.CompanyWebSite();
    // The href carries the fully encoded URL and the visible text the site as stored, both
    // HTML-escaped; a click opens WebSiteUrl(site) through TUrlOpener via the connection below.
    m_ui->lblCompanyWebSite->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                                         .arg(WebSiteUrl(site).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                              site.toHtmlEscaped()));
    connect(m_ui->lblCompanyWebSite, &QLabel::linkActivated, this,
            [site] { TUrlOpener::Instance().Open(WebSiteUrl(site)); });
    m_ui->lblCompanyCopyRight->setText(dm.CompanyCopyRight());
    connect(m_ui->btnOk, &QPushButton::clicked, this, &TDlgAbout::accept);
    setFixedSize(sizeHint());
}

TDlgAbout::~TDlgAbout() = default;
