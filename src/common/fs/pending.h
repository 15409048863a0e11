#pragma once

// A question to the system that may never come back: a FUSE daemon that no longer answers or a
// network server that is gone blocks whoever asks its mount, however simple the call. It is
// asked in a thread of its own, and the caller waits for the answer only until a deadline; an
// answer that comes later is handed to drop (to close what it opened) and forgotten.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace fs::detail {

template <class T> class Pending {
public:
    explicit Pending(std::function<T()> ask, std::function<void(T &)> drop = {})
        : m_state(std::make_shared<State>()) {
        m_state->drop = std::move(drop);
        try {
            std::thread([state = m_state, ask = std::move(ask)] {
                T answer = ask();
                std::unique_lock lock(state->mutex);
                if (state->abandoned) {
                    lock.unlock();
                    if (state->drop)
                        state->drop(answer);
                    return;
                }
                state->answer = std::move(answer);
                state->cv.notify_all();
            }).detach();
        } catch (const std::system_error &) {
            m_state->abandoned = true; // no thread to be had: the question goes unanswered
        }
    }
    Pending(Pending &&) = default;
    Pending &operator=(Pending &&) = default;
    ~Pending() {
        if (m_state)
            abandon();
    }

    // The answer, when it came by deadline; else none, and a later one is dropped.
    std::optional<T> until(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(m_state->mutex);
        m_state->cv.wait_until(lock, deadline,
                               [&] { return m_state->answer.has_value() || m_state->abandoned; });
        std::optional<T> answer = std::move(m_state->answer);
        m_state->answer.reset();
        m_state->abandoned = true;
        return answer;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        std::optional<T> answer;
        bool abandoned = false;
        std::function<void(T &)> drop;
    };

    void abandon() {
        std::unique_lock lock(m_state->mutex);
        m_state->abandoned = true;
        if (m_state->answer && m_state->drop)
            m_state->drop(*m_state->answer);
        m_state->answer.reset();
    }

    std::shared_ptr<State> m_state;
};

} // namespace fs::detail
