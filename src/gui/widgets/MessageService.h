#pragma once

#include <QString>

/// Shows the four standard message boxes of the client. The program uses real dialogs; tests
/// install a recording fake that notes every text and answers confirmations, so each flow runs
/// headless without a modal box blocking it.
class TMessageService
{
public:
    enum class Kind { Warn, Info, Err, Conf };

    TMessageService() = default;
    virtual ~TMessageService() = default;
    TMessageService(const TMessageService &) = delete;
    TMessageService &operator=(const TMessageService &) = delete;

    /// Shows `msg` as a box of `kind`; true only when a confirmation was answered with "确定".
    virtual bool Show(Kind kind, const QString &msg) = 0;

    /// The service in use: the installed one, otherwise the real dialogs.
    static TMessageService &Instance();
    /// Installs `service` (not owned); nullptr goes back to the real dialogs.
    static void Install(TMessageService *service);

    /// The title of a box of `kind` ("警告", "提示", "错误", "确认").
    static QString Title(Kind kind);
};

// The four boxes. A message that ends in the database engine's own (English) text shows what
// it means and what the user can do instead; the engine's text goes to the log.
void MsgWarn(const QString &msg);
void MsgInfo(const QString &msg);
void MsgErr(const QString &msg);
/// True only when the user chose "确定".
bool MsgConf(const QString &msg);
