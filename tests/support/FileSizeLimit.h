#pragma once

#include <csignal>

#include <sys/resource.h>

/// While alive, no file of this process may grow past `bytes`: a write beyond it fails (EFBIG)
/// the way a write to a full disk fails, so "disk full" is tested without a small file system.
/// SIGXFSZ is ignored meanwhile, so the write fails instead of ending the process. Files that
/// are already larger stay readable and writable within their size.
class TFileSizeLimit final
{
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit &) = delete;
    TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;

    /// Whether the limit took effect.
    bool Active() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_set = false;
};
