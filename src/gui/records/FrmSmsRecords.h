#pragma once

#include "core/gateway/GatewayTypes.h"
#include "core/records/SmsRecordsStore.h"
#include "core/sending/SendSession.h"
#include "core/util/RowWindow.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "gui/widgets/Page.h"

#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QMenu;
class QProgressDialog;
class QTableView;
class TDataModule1;
class TRecordsExport;
class TSmsInterface;
class TSqlChunkModel;
namespace Ui {
class FrmSmsRecords;
}

/// The "短信记录" page: the signed-in account's send history (sent and timed sends with their
/// detail rows, everything sent to one number), the replies fetched from the gateway, and
/// sums per day or month. From here a normal send is put back on the sending page, the
/// ticked reply numbers get a new message, a send is deleted, a text copied and the lists
/// exported to workbooks.
///
/// The lists read their rows in chunks as they scroll; the reply fetch runs on a worker and
/// the export in steps behind a progress dialog, so the window never stalls.
class TFrmSmsRecords final : public QWidget, public IPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrmSmsRecords)

public:
    TFrmSmsRecords(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent = nullptr);
    ~TFrmSmsRecords() override;

    QWidget *Widget() override { return this; }

    /// Runs the current tab's query and refills the list.
    void Load() override;
    /// Both dates to today and the sent list of today.
    void QueryToday() override;

    int CurrentTab() const;
    /// True while replies are fetched or an export runs.
    bool IsBusy() const;
    TSqlChunkModel *RecordsModel() const { return m_records; }
    TSqlChunkModel *DetailsModel() const { return m_details; }
    QMenu *RecordsMenu() const { return PopupMenu1; }
    QMenu *DetailsMenu() const { return m_detailMenu; }

public slots:
    void btnQueryClick();
    void chkCheckAllClick();
    void suiTabControl1Change(int index);
    void lblShowDetailClick();
    void DBGridEh1DblClick();
    void btnQueryDetailClick();
    /// Prepares the records list's menu for the current tab and row.
    void PopupMenu1Popup();
    void mnuCopySmsNoteClick();
    void mnuResendSmsClick();
    /// The current send's never-submitted and refused recipients to the sending page.
    void mnuResendUnsentClick();
    /// The current send's recipients whose result is unknown, after a confirmation.
    void mnuResendUnknownClick();
    void mnuDeleteRecordClick();
    void mnuExportRecordsClick();
    void mnuExportDetailsClick();
    void optMonthClick();

signals:
    /// "短信重发": stored send `id` is to go back on the sending page.
    void ResendRequested(qint64 id);
    /// "发送短信" on replies: a new message to `numbers`, separated by line breaks.
    void SendRequested(const QString &numbers);
    /// "重发未发送"/"重发结果未知": `text` to `numbers` on the sending page, the part of a send
    /// that is to go out again.
    void ResendPartRequested(const QString &text, const QStringList &numbers);
    /// The same part of a variable send: `request` sends each recipient's stored text.
    void ResendVarPartRequested(const TSendRequest &request);
    /// An export ended (written, failed or cancelled).
    void ExportEnded(bool written);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TReplyFetch
    {
        QString error;
        TReplyLines lines;
    };

    TSmsRecordsStore Store() const;
    TRecordsTab Tab() const;
    TRecordsFilter Filter() const;
    void ShowColumns(QTableView *view, const QList<TMyColumnInfo> &columns);
    void FitLastColumn();
    void ApplyGroupSpans();
    /// Fits the height of the rows in view (and a screenful below) to their text.
    void FitVisibleRows();
    void RecordChanged();
    void LoadDetails();
    /// "共N条记录" under the details, "正在统计记录数…" while they are counted.
    void ShowDetailCount();
    void SetDetailVisible(bool visible);
    void ResendPart(bool unknown);
    int CurrentRecordRow() const;
    /// While a send runs, its end lists the sends again (its row no longer says "发送中").
    void WatchRunningSend();
    /// Lists the sends again with the same send current.
    void ReloadKeepingRecord();
    void RepliesFetched(const TReplyFetch &fetch);
    void FillYears();
    void StartExport(TSqlChunkModel *model, const QString &fileName);

    std::unique_ptr<Ui::FrmSmsRecords> ui;
    TDataModule1 &m_dm;
    TSmsInterface &m_sms;
    TSqlChunkModel *m_records = nullptr;
    /// Rows whose height was fitted since the list opened.
    TRowRange m_measuredRows{0, -1};
    TSqlChunkModel *m_details = nullptr;
    QCheckBox *chkCheckAll = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *mnuCopySmsNote = nullptr;
    QAction *mnuResendSms = nullptr;
    QAction *mnuResendUnsent = nullptr;
    QAction *mnuResendUnknown = nullptr;
    QAction *mnuDeleteRecord = nullptr;
    QAction *mnuExportRecords = nullptr;
    QMenu *m_detailMenu = nullptr;
    QAction *mnuExportDetails = nullptr;

    /// From the start of a reply fetch until its result was handled.
    bool m_fetching = false;
    /// The account whose replies tmpQueryReply holds (replies are never shown to another).
    qint64 m_replyUserId = -1;
    /// The account the year list was built for.
    qint64 m_yearsUserId = -1;

    bool m_exporting = false;
    /// The running send whose end this page waits for.
    QPointer<QObject> m_watchedSend;
};
