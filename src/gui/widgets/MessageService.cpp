#include "gui/widgets/MessageService.h"
#include "core/util/Texts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

class TDialogMessageService final : public TMessageService
{
public:
    bool Show(Kind kind, const QString &msg) override
    {
        QMessageBox box(IconOf(kind), Title(kind), msg, QMessageBox::NoButton, QApplication::activeWindow());
        QPushButton *ok = box.addButton(S(CommonTexts::Ok), QMessageBox::AcceptRole);
        if (kind == Kind::Conf)
            box.setEscapeButton(box.addButton(S(CommonTexts::Cancel), QMessageBox::RejectRole));
        else
            box.setEscapeButton(ok);
        box.setDefaultButton(ok);
        box.exec();
        return kind == Kind::Conf && box.clickedButton() == ok;
    }

private:
    static QMessageBox::Icon IconOf(Kind kind)
    {
        switch (kind) {
        case Kind::Warn:
            return QMessageBox::Warning;
        case Kind::Info:
            return QMessageBox::Information;
        case Kind::Err:
            return QMessageBox::Critical;
        case Kind::Conf:
            break;
        }
        return QMessageBox::Question;
    }
};

TMessageService *g_installed = nullptr;

} // namespace

TMessageService &TMessageService::Instance()
{
    static TDialogMessageService dialogs;
    return g_installed ? *g_installed : dialogs;
}

void TMessageService::Install(TMessageService *service)
{
    g_installed = service;
}

QString TMessageService::Title(Kind kind)
{
    switch (kind) {
    case Kind::Warn:
        return QStringLiteral("警告");
    case Kind::Info:
        return S(CommonTexts::Prompt);
    case Kind::Err:
        return QStringLiteral("错误");
    case Kind::Conf:
        break;
    }
    return QStringLiteral("确认");
}

void MsgWarn(const QString &msg)
{
    TMessageService::Instance().Show(TMessageService::Kind::Warn, msg);
}

void MsgInfo(const QString &msg)
{
    TMessageService::Instance().Show(TMessageService::Kind::Info, msg);
}

void MsgErr(const QString &msg)
{
    TMessageService::Instance().Show(TMessageService::Kind::Err, msg);
}

bool MsgConf(const QString &msg)
{
    return TMessageService::Instance().Show(TMessageService::Kind::Conf, msg);
}
