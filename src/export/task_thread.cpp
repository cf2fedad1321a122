/*
 * Runs tasks one after another on a single long-lived thread, with the mutex guarding the state
 * both threads share. busy_ carries the handover: start sets it, run clears it once the task has
 * ended, and wait and the destructor block on it.
 */
#include "export/task_thread.h"

#include <utility>

namespace colvane {

TaskThread::TaskThread() { thread_ = std::thread([this] { run(); }); }

TaskThread::~TaskThread() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void TaskThread::start(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        task_ = std::move(task);
        busy_ = true;
    }
    changed_.notify_all();
}

void TaskThread::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    // Clearing escaped_ keeps a later wait from throwing the same exception again.
    if (escaped_) std::rethrow_exception(std::exchange(escaped_, nullptr));
}

void TaskThread::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return ending_ || busy_; });
        if (!busy_) return;
        std::function<void()> task = std::move(task_);
        // The task runs unlocked, so the owner can enter wait meanwhile.
        lock.unlock();
        std::exception_ptr escaped;
        try {
            task();
        } catch (...) {
            escaped = std::current_exception();
        }
        lock.lock();
        // Stored before busy_ drops, under the same lock, so a woken waiter sees the outcome.
        escaped_ = escaped;
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace colvane
