#include "gui/widgets/MessageService.h"
#include "core/app/LogHandler.h"
#include "core/util/Texts.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

class TDialogMessageService final : public TMessageService
{
public:
    bool Show(Kind kind, const QString &msg) override
    {
        QMessageBox box(IconOf(kind), Title(kind), msg, QMessageBox::NoButton, Owner());
        QPushButton *ok = box.addButton(S(CommonTexts::Ok), QMessageBox::AcceptRole);
        if (kind == Kind::Conf)
            box.setEscapeButton(box.addButton(S(CommonTexts::Cancel), QMessageBox::RejectRole));
        else
            box.setEscapeButton(ok);
        box.setDefaultButton(ok);
        // The box takes its final size only once shown, after Qt placed it for its first size:
        // it is centred again on its window then.
        if (QWidget *owner = box.parentWidget()) {
            QTimer::singleShot(0, &box, [&box, owner] {
                QRect place = box.frameGeometry();
                place.moveCenter(owner->window()->frameGeometry().center());
                box.move(place.topLeft());
            });
        }
        box.exec();
        return kind == Kind::Conf && box.clickedButton() == ok;
    }

private:
    // The window the box is centred on. Without a window manager (or while the program is not
    // the active application) no window is active; the box then still belongs to the main
    // window instead of standing in the middle of the screen.
    static QWidget *Owner()
    {
        if (QWidget *modal = QApplication::activeModalWidget())
            return modal;
        if (QWidget *active = QApplication::activeWindow())
            return active;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && qobject_cast<QMainWindow *>(w))
                return w;
        }
        return nullptr;
    }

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

// What the database engine says (in English) and what it means for the user, with what they
// can do. Looked for in lower case.
struct TEngineText
{
    const char *phrase;
    const char16_t *words;
};

const char16_t kDamaged[] = u"数据库文件已损坏。请在“数据”菜单中用“恢复数据库”恢复最近的备份（备份在数据文件夹的 dbbacks 中）。";

const TEngineText kEngineTexts[] = {
    {"database is locked", u"数据库正被另一个程序使用（可能是命令行工具或另一个窗口正在写入），请稍后再试。"},
    {"database table is locked", u"数据库正被另一个程序使用（可能是命令行工具或另一个窗口正在写入），请稍后再试。"},
    {"readonly database", u"数据库文件只读，无法保存。请检查当前用户能否写入数据文件夹。"},
    {"database or disk is full", u"磁盘空间不足，无法保存。请清理磁盘空间后再试。"},
    {"disk i/o error", u"读写磁盘出错，请检查磁盘后再试。"},
    {"unable to open database file", u"无法打开数据库文件，请检查数据文件夹是否存在、当前用户能否读写。"},
    {"file is not a database", kDamaged},
    {"file is encrypted or is not a database", kDamaged},
    {"database disk image is malformed", kDamaged},
    // The lines of an integrity check.
    {"*** in database", kDamaged},
    {"btreeinitpage", kDamaged},
    {"is never used", kDamaged},
    {"missing from index", kDamaged},
    {"wrong # of entries in index", kDamaged},
};

// `msg` with the engine's English text replaced by its meaning in words; the English text goes
// to the log, where support can read it.
QString PlainMessage(const QString &msg)
{
    const QString lower = msg.toLower();
    qsizetype at = -1;
    const char16_t *words = nullptr;
    for (const TEngineText &t : kEngineTexts) {
        const qsizetype found = lower.indexOf(QLatin1String(t.phrase));
        if (found >= 0 && (at < 0 || found < at)) {
            at = found;
            words = t.words;
        }
    }
    if (!words)
        return msg;
    // The English part starts after the last character of the sentence before it.
    qsizetype start = at;
    while (start > 0 && msg.at(start - 1).unicode() < 0x80 && msg.at(start - 1) != u'\n' && msg.at(start - 1) != u'>')
        --start;
    QString kept = msg.left(start);
    while (!kept.isEmpty() && (kept.back().isSpace() || kept.back() == u'(' || kept.back() == u'（'))
        kept.chop(1);
    TLogHandler::Warn(QStringLiteral("message shown without the engine text: ") + msg);
    const QString plain = S(words);
    // A sentence that already says what to do with a damaged file is not said twice.
    if (words == kDamaged && kept.contains(QStringLiteral("恢复数据库")))
        return kept;
    if (kept.isEmpty())
        return plain;
    if (kept.endsWith(QStringLiteral(">>")) || kept.endsWith(u'：'))
        return kept + plain;
    return kept + QStringLiteral("\r\n") + plain;
}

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
    TMessageService::Instance().Show(TMessageService::Kind::Warn, PlainMessage(msg));
}

void MsgInfo(const QString &msg)
{
    TMessageService::Instance().Show(TMessageService::Kind::Info, PlainMessage(msg));
}

void MsgErr(const QString &msg)
{
    TMessageService::Instance().Show(TMessageService::Kind::Err, PlainMessage(msg));
}

bool MsgConf(const QString &msg)
{
    return TMessageService::Instance().Show(TMessageService::Kind::Conf, PlainMessage(msg));
}
