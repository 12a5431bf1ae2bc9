/*
 * The lucky-draw page keeps the imported numbers in m_numbers, mirrored into a list model for the
 * numbers box. Start checks the count through TLuckDraw::Check, then SetDrawing(true) swaps Start
 * for Stop, locks import, count and save, and the timer cycles the display through the numbers.
 * Stop halts the timer, draws m_count indexes from m_random and writes the winners text into the
 * result box, which Save writes to a file chosen through TFileChooser. FStopped is the one drawing
 * flag, and every handler checks it first, so import, start, stop and save each act only in their
 * own phase.
 */
#include "gui/tools/FrmLuckDraw.h"

#include "ui_FrmLuckDraw.h"

#include "gui/widgets/FileChooser.h"
#include "gui/widgets/FileDrop.h"
#include "gui/widgets/MessageService.h"
#include "gui/widgets/Pickers.h"

#include "core/tools/LuckDraw.h"
#include "core/util/Texts.h"

#include <QApplication>
#include <QRegularExpressionValidator>
#include <QStringListModel>
#include <QTimer>

namespace {

namespace Text {
const auto Drawing = u"抽奖进行中...";
const auto Done = u"抽奖结束";
const auto SaveCaption = u"保存中奖号码到文件...";
const auto SaveFilter = CommonTexts::TextFiles;
const auto SaveSuffix = u"txt";
const auto SaveName = u"中奖号码.txt";
const auto SaveFailed = u"保存中奖号码失败>>";
} // namespace Text


// Point size given to the number display at each start, so the cycling number reads large.
constexpr int kNumberShowPointSize = 24;

} // namespace

TFrmLuckDraw::TFrmLuckDraw(INumberImporter *importer, QWidget *parent)
    : QWidget(parent)
    , m_importer(importer)
    , m_ui(std::make_unique<Ui::FrmLuckDraw>())
    , m_model(new QStringListModel(this))
    , m_tmAnimation(new QTimer(this))
    , m_random(QRandomGenerator::system()->generate64())
{
    m_ui->setupUi(this);
    m_ui->edtNumbers->setModel(m_model);
    // Only digits, or nothing, can be typed; whether the count fits the list is left to
    // TLuckDraw::Check.
    m_ui->edtCount->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    // Both stay hidden until the first draw: FStopped starts true, and SetDrawing shows Stop only
    // while drawing.
    m_ui->pnlDone->hide();
    m_ui->btnStop->hide();
    m_tmAnimation->setObjectName(QStringLiteral("tmAnimation"));
    m_tmAnimation->setInterval(AnimationIntervalMs);
    connect(m_tmAnimation, &QTimer::timeout, this, &TFrmLuckDraw::ShowNextNumber);
    connect(m_ui->btnImportNumbers, &QPushButton::clicked, this, &TFrmLuckDraw::btnImportNumbersClick);
    connect(m_ui->btnDo, &QPushButton::clicked, this, &TFrmLuckDraw::btnDoClick);
    connect(m_ui->btnStop, &QPushButton::clicked, this, &TFrmLuckDraw::btnStopClick);
    connect(m_ui->btnSave, &QPushButton::clicked, this, &TFrmLuckDraw::btnSaveClick);
    // A list dropped on the page goes through the number import, opened with that file.
    AcceptFileDrops(this, kTextFileSuffixes + kWorkbookSuffixes, [this](const QString &file) { ImportNumbers(file); });
}

TFrmLuckDraw::~TFrmLuckDraw() = default;

bool TFrmLuckDraw::IsDrawing() const
{
    return !FStopped;
}

void TFrmLuckDraw::SetNumbers(const QStringList &numbers)
{
    // Wait cursor while the list is copied into the model; it is restored before the result panel
    // is touched.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_numbers = numbers;
    m_model->setStringList(m_numbers);
    QApplication::restoreOverrideCursor();
    // A result belongs to the numbers it was drawn from.
    m_ui->pnlDone->hide();
}

void TFrmLuckDraw::btnImportNumbersClick()
{
    ImportNumbers(QString());
}

void TFrmLuckDraw::ImportNumbers(const QString &file)
{
    // The list must not change during a draw, because ShowNextNumber indexes m_numbers with
    // m_shown and Stop draws from its size.
    if (!m_importer || IsDrawing())
        return;
    // The importer edits a copy, so a cancelled or failed import leaves the current numbers as
    // they were.
    QStringList numbers = m_numbers;
    if (m_importer->ImportNumbers(numbers, file))
        SetNumbers(numbers);
}

void TFrmLuckDraw::btnDoClick()
{
    if (IsDrawing())
        return;
    int count = 0;
    // Check compares the count text with the list size and, when there is no refusal, writes the
    // parsed count into `count`.
    const TLuckDraw::TRefusal refusal = TLuckDraw::Check(m_numbers.size(), m_ui->edtCount->text(), count);
    if (refusal != TLuckDraw::TRefusal::None) {
        MsgInfo(TLuckDraw::RefusalText(refusal));
        // For a refusal about the count the cursor goes to the count box; NoNumbers is about the
        // list, so focus stays.
        if (refusal != TLuckDraw::TRefusal::NoNumbers)
            m_ui->edtCount->setFocus();
        return;
    }
    m_count = count;
    QFont font = m_ui->lblNumberShow->font();
    font.setPointSize(kNumberShowPointSize);
    m_ui->lblNumberShow->setFont(font);
    m_ui->edtResult->clear();
    m_ui->pnlDone->show();
    m_ui->lblStatus->setText(S(Text::Drawing));
    // Restarting at 0 and showing a number at once means the display changes on the click, not
    // only after the first 30 ms timeout.
    m_shown = 0;
    SetDrawing(true);
    ShowNextNumber();
    m_tmAnimation->start();
}

void TFrmLuckDraw::ShowNextNumber()
{
    // Nothing is shown for an empty list; the modulo below would otherwise divide by zero.
    if (m_numbers.isEmpty())
        return;
    m_ui->lblNumberShow->setText(m_numbers.at(m_shown));
    // Wraps round: with 3 numbers m_shown runs 0, 1, 2, 0, and so on.
    m_shown = (m_shown + 1) % m_numbers.size();
}

void TFrmLuckDraw::btnStopClick()
{
    if (!IsDrawing())
        return;
    m_tmAnimation->stop();
    // The winners come only from the list size, the count and the generator; the number on display
    // when Stop is pressed plays no part.
    const QList<qsizetype> drawn = TLuckDraw::DrawIndexes(m_numbers.size(), m_count, m_random);
    m_ui->edtResult->setText(TLuckDraw::WinnersText(m_numbers, drawn));
    // Back to the start of the line, so the first winners are the ones in view.
    m_ui->edtResult->setCursorPosition(0);
    m_ui->lblStatus->setText(S(Text::Done));
    SetDrawing(false);
}

void TFrmLuckDraw::SetDrawing(bool drawing)
{
    // Flips the drawing flag, then enables or hides each control for the new phase.
    FStopped = !drawing;
    m_ui->edtCount->setEnabled(!drawing);
    m_ui->btnImportNumbers->setEnabled(!drawing);
    // The result box is empty until the draw ends: there is nothing to save before.
    m_ui->btnSave->setEnabled(!drawing);
    m_ui->btnDo->setVisible(!drawing);
    m_ui->btnStop->setVisible(drawing);
    if (drawing)
        m_ui->btnStop->setFocus();
}

void TFrmLuckDraw::btnSaveClick()
{
    if (IsDrawing())
        return;
    TFileChooser::Request request;
    // Own key, so this save dialog remembers its folder apart from the other dialogs.
    request.key = QStringLiteral("LuckDrawWinners");
    request.caption = S(Text::SaveCaption);
    request.filter = S(Text::SaveFilter);
    request.defaultSuffix = S(Text::SaveSuffix);
    request.fileName = S(Text::SaveName);
    const QString file = TFileChooser::Instance().SaveFileName(this, request);
    // An empty name means the dialog was cancelled.
    if (file.isEmpty())
        return;
    QString error;
    // SaveWinners fills `error`, which is appended to the failure message.
    if (!TLuckDraw::SaveWinners(file, m_ui->edtResult->text(), &error))
        MsgErr(S(Text::SaveFailed) + error);
}
