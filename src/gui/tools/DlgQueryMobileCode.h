#pragma once

#include "core/tools/MobileCodeQuery.h"

#include <QDialog>

#include <memory>

class TDataModule1;
namespace Ui {
class DlgQueryMobileCode;
}

/// "手机号码归属地查询": the province, city and carrier of a mobile number from the outside
/// number-location service, whose base address is the system parameter "MobileCodeUrl" (set
/// in the settings dialog). The request runs on a worker with a time-out, so the window keeps
/// painting; "查询(&Q)" is off until the answer is in. When no service is set or it gives no
/// answer, the carrier still shows, taken offline from the number's prefix and marked so.
/// Nothing is stored. One instance serves the program's life.
class TDlgQueryMobileCode final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDlgQueryMobileCode)

public:
    explicit TDlgQueryMobileCode(TDataModule1 &dm, QWidget *parent = nullptr);
    ~TDlgQueryMobileCode() override;

    /// True from the start of a request until its answer was shown.
    bool IsQuerying() const { return m_querying; }

public slots:
    void btnQueryClick();

signals:
    /// A query ended (with a result or a message).
    void QueryEnded();

private:
    void QueryFinished(const TMobileCodeQuery::TResult &result);
    /// The carrier by the number's prefix, and `note` saying why it is all there is.
    void ShowOffline(const QString &note);
    void ShowNote(const QString &note);

    TDataModule1 &m_dm;
    std::unique_ptr<Ui::DlgQueryMobileCode> m_ui;
    bool m_querying = false;
    QString m_number; ///< the number asked about

};
