// The chunked-job driver of the windows: how a job ends (finished, a failed step or finish,
// Esc on its progress dialog, its window gone) and what the job is told each time.

#include "gui/GuiTestEnv.h"

#include "gui/widgets/Job.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

namespace {

/// Counts items up to a total; can fail at a step or at Finish, and can be slow.
class TFakeJob final : public TChunkedJob
{
public:
    TFakeJob(qint64 total, int failStep, bool failFinish, int stepMs)
        : m_total(total), m_failStep(failStep), m_failFinish(failFinish), m_stepMs(stepMs)
    {
    }
    TStep Step(int chunk) override
    {
        if (++steps == m_failStep)
            return TStep::Failed;
        if (m_stepMs > 0)
            QThread::msleep(static_cast<unsigned long>(m_stepMs));
        m_done = qMin(m_total, m_done + chunk);
        return m_done >= m_total ? TStep::Done : TStep::More;
    }
    bool Finish() override
    {
        finishThread = QThread::currentThread();
        if (finishMs > 0)
            QThread::msleep(static_cast<unsigned long>(finishMs));
        finished = true;
        return !m_failFinish;
    }
    void Abort() override { aborted = true; }
    qint64 Done() const override { return m_done; }
    qint64 Total() const override { return m_total; }
    QString LastError() const override { return QString(); }

    int steps = 0;
    std::atomic<bool> finished = false;
    bool aborted = false;
    int finishMs = 0;
    QThread *finishThread = nullptr;

private:
    qint64 m_total;
    qint64 m_done = 0;
    int m_failStep;
    bool m_failFinish;
    int m_stepMs;
};

TEST(JobsTest, ChunkedJobEndsAsItsStepsAndTheUserDecide)
{
    enum class TAct { None, Escape, CloseWindow };
    const struct
    {
        const char *name;
        int failStep; // 0: none
        bool failFinish;
        int stepMs;
        TAct act;
        std::optional<TChunkedEnd> end; // nothing: `done` is not called
        bool finished, aborted;
    } cases[] = {
        {"Finished", 0, false, 0, TAct::None, TChunkedEnd::Finished, true, false},
        {"StepFails", 2, false, 0, TAct::None, TChunkedEnd::Failed, false, false},
        {"FinishFails", 0, true, 0, TAct::None, TChunkedEnd::Failed, true, false},
        // Slow enough for the progress dialog to show itself.
        {"Escape", 0, false, 20, TAct::Escape, TChunkedEnd::Cancelled, false, true},
        {"WindowClosed", 0, false, 20, TAct::CloseWindow, std::nullopt, false, true},
    };
    for (const auto &c : cases) {
        auto owner = std::make_unique<QWidget>();
        owner->show();
        auto job = std::make_shared<TFakeJob>(c.stepMs > 0 ? 1000 : 10, c.failStep, c.failFinish, c.stepMs);
        TChunkedDrive how;
        how.label = QStringLiteral("正在导出，请稍候...");
        how.objectName = QStringLiteral("pnlProgress");
        how.chunk = c.stepMs > 0 ? 1 : 3;
        std::optional<TChunkedEnd> end;
        int calls = 0;
        DriveChunkedJob(owner.get(), job, how, [&](TChunkedEnd e) {
            end = e;
            ++calls;
        });
        if (c.act != TAct::None) {
            QProgressDialog *progress = nullptr;
            ASSERT_TRUE(WaitFor([&] {
                progress = owner->findChild<QProgressDialog *>(QStringLiteral("pnlProgress"));
                return progress != nullptr && progress->isVisible();
            })) << c.name;
            if (c.act == TAct::Escape)
                QTest::keyClick(progress, Qt::Key_Escape);
            else
                owner.reset();
        }
        EXPECT_TRUE(WaitFor([&] { return calls > 0 || !owner; }, 3000)) << c.name;
        QTest::qWait(50); // a second `done` would come now
        EXPECT_EQ(end, c.end) << c.name;
        EXPECT_EQ(calls, c.end ? 1 : 0) << c.name;
        EXPECT_EQ(job->finished.load(), c.finished) << c.name;
        EXPECT_EQ(job->aborted, c.aborted) << c.name;
        if (owner) {
            EXPECT_EQ(owner->findChild<QProgressDialog *>(), nullptr) << c.name;
        }
        if (c.end == TChunkedEnd::Finished) {
            EXPECT_EQ(job->Done(), job->Total()) << c.name;
        }
    }
}

// A Finish that only writes its own files (packing a workbook) runs on a worker: the window
// keeps turning its event loop meanwhile, the dialog says what is going on without a cancel
// button, and a window closed during it neither aborts the job nor hears of its end.
TEST(JobsTest, FinishOnTheWorkerLeavesTheWindowAlive)
{
    for (const bool closeWindow : {false, true}) {
        SCOPED_TRACE(closeWindow ? "window closed while packing" : "packed");
        auto owner = std::make_unique<QWidget>();
        owner->show();
        auto job = std::make_shared<TFakeJob>(10, 0, false, 0);
        job->finishMs = 1500;
        TChunkedDrive how;
        how.label = QStringLiteral("正在导出，请稍候...");
        how.objectName = QStringLiteral("pnlProgress");
        how.chunk = 5;
        how.finishing = QStringLiteral("正在压缩保存文件，请稍候...");
        how.finishOnWorker = true;
        std::optional<TChunkedEnd> end;
        DriveChunkedJob(owner.get(), job, how, [&](TChunkedEnd e) { end = e; });
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        QProgressDialog *progress = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            progress = owner->findChild<QProgressDialog *>(QStringLiteral("pnlProgress"));
            return progress != nullptr && progress->isVisible();
        }));
        EXPECT_EQ(progress->labelText(), how.finishing);
        EXPECT_EQ(progress->findChild<QPushButton *>(), nullptr) << "packing cannot be cancelled half-way";
        EXPECT_FALSE(job->finished);
        const int ticksBefore = ticks;
        if (closeWindow)
            owner.reset();
        ASSERT_TRUE(WaitFor([&] { return job->finished.load(); }, 5000));
        QTest::qWait(100);
        EXPECT_GT(ticks - ticksBefore, 10) << "the event loop stood still while the workbook was packed";
        EXPECT_NE(job->finishThread, QThread::currentThread());
        EXPECT_FALSE(job->aborted);
        EXPECT_EQ(end, closeWindow ? std::nullopt : std::optional<TChunkedEnd>(TChunkedEnd::Finished));
    }
}

} // namespace
