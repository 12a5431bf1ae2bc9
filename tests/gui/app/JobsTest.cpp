// The chunked-job driver of the windows: how a job ends (finished, a failed step or finish,
// Esc on its progress dialog, its window gone) and what the job is told each time.

#include "gui/GuiTestEnv.h"

#include "gui/widgets/Job.h"

#include <QProgressDialog>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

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
        finished = true;
        return !m_failFinish;
    }
    void Abort() override { aborted = true; }
    qint64 Done() const override { return m_done; }
    qint64 Total() const override { return m_total; }
    QString LastError() const override { return QString(); }

    int steps = 0;
    bool finished = false;
    bool aborted = false;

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
        EXPECT_EQ(job->finished, c.finished) << c.name;
        EXPECT_EQ(job->aborted, c.aborted) << c.name;
        if (owner) {
            EXPECT_EQ(owner->findChild<QProgressDialog *>(), nullptr) << c.name;
        }
        if (c.end == TChunkedEnd::Finished) {
            EXPECT_EQ(job->Done(), job->Total()) << c.name;
        }
    }
}

} // namespace
