#pragma once

#include <QRandomGenerator>
#include <QStringList>
#include <QWidget>

#include "gui/widgets/Page.h"

#include <memory>

class INumberImporter;
class QStringListModel;
class QTimer;
namespace Ui {
class FrmLuckDraw;
}

/// The "短信抽奖" page: draws a number of winners from imported mobile numbers. While a draw
/// runs the numbers cycle through a large display on a timer until "停止抽奖"; then distinct
/// winners are picked at random (the number shown when stopping plays no part) and shown as one
/// line that can be saved to a text file. Nothing is stored in the database.
class TFrmLuckDraw final : public QWidget, public IPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrmLuckDraw)

public:
    /// `importer` is the number import dialog, which starts with the current numbers; without
    /// it "导入号码" does nothing.
    explicit TFrmLuckDraw(INumberImporter *importer = nullptr, QWidget *parent = nullptr);
    ~TFrmLuckDraw() override;

    QWidget *Widget() override { return this; }

    /// Time between two numbers of the animation.
    static constexpr int AnimationIntervalMs = 30;

    /// The numbers, one per line of the list.
    const QStringList &Numbers() const { return m_numbers; }
    void SetNumbers(const QStringList &numbers);
    /// True from "开始抽奖" until "停止抽奖".
    bool IsDrawing() const;
    /// Makes the draws repeatable (tests); the page seeds itself from the system otherwise.
    void SetRandomSeed(quint64 seed) { m_random.seed(seed); }

public slots:
    void btnImportNumbersClick();
    /// The number import, opened with `file` when it is not empty.
    void ImportNumbers(const QString &file);
    void btnDoClick();
    void btnStopClick();
    void btnSaveClick();

private:
    void ShowNextNumber();
    void SetDrawing(bool drawing);

    INumberImporter *m_importer;
    std::unique_ptr<Ui::FrmLuckDraw> m_ui;
    QStringListModel *m_model;
    QTimer *m_tmAnimation;
    QStringList m_numbers;
    qsizetype m_shown = 0;
    int m_count = 0;
    bool FStopped = true;
    QRandomGenerator m_random;
};
