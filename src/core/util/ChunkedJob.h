#pragma once

#include <QString>

#include <functional>

/// A long job cut into steps (an import that writes rows, an export that writes a file), so
/// whoever drives it stays responsive and can stop between steps. The job is begun by its own
/// Begin/Open (which takes what it works on), then Step runs until it answers Done or Failed,
/// then Finish completes it (commits, moves the file into place). Abort, a failure or the
/// job's destruction before Finish leaves nothing behind.
class TChunkedJob
{
public:
    enum class TStep
    {
        More,  ///< items remain: call Step again
        Done,  ///< every item is through: call Finish
        Failed ///< see LastError(); nothing is left behind
    };

    TChunkedJob() = default;
    virtual ~TChunkedJob() = default;
    TChunkedJob(const TChunkedJob &) = delete;
    TChunkedJob &operator=(const TChunkedJob &) = delete;

    /// Works through up to `chunk` more items.
    virtual TStep Step(int chunk) = 0;
    /// Completes the work; false (see LastError) when that failed, and nothing is left behind.
    virtual bool Finish() = 0;
    /// Drops the unfinished work.
    virtual void Abort() = 0;
    /// Items through so far, out of Total (known once begun).
    virtual qint64 Done() const = 0;
    virtual qint64 Total() const = 0;
    virtual QString LastError() const = 0;
};

/// How a chunked job ended.
enum class TChunkedEnd
{
    Finished,
    Failed,   ///< a step or Finish failed: see the job's LastError()
    Cancelled ///< the progress callback answered false; the job was aborted
};

/// Runs a begun `job` to its end in steps of `chunk` items, on the calling thread, reporting
/// done and total after every step to `progress` (which answers false to cancel).
TChunkedEnd RunChunkedJob(TChunkedJob &job, int chunk, const std::function<bool(qint64 done, qint64 total)> &progress = {});
