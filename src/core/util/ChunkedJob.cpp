/*
 * Calls Step until Done or Failed and asks progress after each successful step, the last one too,
 * so a cancel there aborts the job instead of finishing it.
 */
#include "core/util/ChunkedJob.h"

TChunkedEnd RunChunkedJob(TChunkedJob &job, int chunk, const std::function<bool(qint64 done, qint64 total)> &progress)
{
    for (;;) {
        const TChunkedJob::TStep step = job.Step(chunk);
        if (step == TChunkedJob::TStep::Failed)
            return TChunkedEnd::Failed;
        if (progress && !progress(job.Done(), job.Total())) {
            job.Abort();
            return TChunkedEnd::Cancelled;
        }
        if (step == TChunkedJob::TStep::Done)
            return job.Finish() ? TChunkedEnd::Finished : TChunkedEnd::Failed;
    }
}
