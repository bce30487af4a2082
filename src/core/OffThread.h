#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tarnwick {

// Runs one piece of work on a thread of its own. Whoever started it may stop waiting
// at any time (a print server that never answers): the thread is not joined, it ends on
// its own, and what it holds lives as long as it needs it. So the work must own
// everything it touches (capture shared pointers and values, never references).
template <typename Result> class OffThread {
public:
    explicit OffThread(std::function<Result()> work) : m_shared(std::make_shared<Shared>())
    {
        std::thread([shared = m_shared, work = std::move(work)] {
            Result result = work();
            const std::lock_guard<std::mutex> lock(shared->mutex);
            shared->result = std::move(result);
        }).detach();
    }

    bool done() const
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        return m_shared->result.has_value();
    }

    // The work's result; only once done() is true.
    Result result() const
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        return *m_shared->result;
    }

private:
    struct Shared {
        mutable std::mutex mutex;
        std::optional<Result> result;
    };
    std::shared_ptr<Shared> m_shared;
};

} // namespace tarnwick
