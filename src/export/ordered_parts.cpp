/*
 * Turns table parts into text on several threads and writes the texts one at a time. push numbers
 * each part and queues it; a worker takes it, formats it without the lock, then waits until
 * next_written_ reaches its number. One mutex guards the queue, the counters and the failure, and
 * one condition variable serves every wait, hence notify_all. The first failure recorded is kept
 * and ends the waits; finish comes after the last push.
 */
#include "export/ordered_parts.h"

#include <cerrno>
#include <exception>
#include <new>
#include <utility>

#include "parse/os_error.h"

namespace colvane {

OrderedParts::OrderedParts(std::size_t workers, Format format, Write write)
    : format_(std::move(format)), write_(std::move(write)) {
    workers_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

OrderedParts::~OrderedParts() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        if (!failure_) failure_ = std::string();  // nothing further is written
    }
    changed_.notify_all();
    // After finish the threads are no longer joinable, and joining one again would throw.
    for (std::thread& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
}

bool OrderedParts::push(StringTable part) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.empty() || failure_; });
    if (failure_) return false;
    waiting_.push_back(Job{pushed_++, std::move(part)});
    changed_.notify_all();
    return true;
}

void OrderedParts::fail_with(std::string failure) {
    if (!failure_) failure_ = std::move(failure);
}

void OrderedParts::stop(std::string failure) {
    {
        std::lock_guard lock(mutex_);
        fail_with(std::move(failure));
    }
    changed_.notify_all();
}

Result<void> OrderedParts::finish() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    // Needs no lock against the workers: all of them have been joined.
    if (failure_) return fail(*failure_);
    return {};
}

void OrderedParts::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !waiting_.empty() || closing_ || failure_; });
            // Closing alone lets the workers drain the queue first; a failure drops what is still
            // queued.
            if (failure_ || waiting_.empty()) return;
            job = std::move(waiting_.front());
            waiting_.pop_front();
        }
        changed_.notify_all();  // room for the next part

        // A worker must not end the process: what escapes the formatting ends the job instead.
        Result<Text> text = Text{};
        try {
            text = format_(job.part);
        } catch (const std::bad_alloc&) {
            text = fail(os_error_text(ENOMEM));
        } catch (const std::exception& error) {
            text = fail(std::string(error.what()));
        }
        job.part = StringTable();  // its text is no longer needed while the text waits its turn

        std::unique_lock lock(mutex_);
        // If parts 4 and 5 are formatted together and 5 is ready first, its worker sleeps here
        // until the writer of 4 raises next_written_ to 5. Parts leave the queue in number order,
        // so a worker already holds 4.
        changed_.wait(lock, [&] { return next_written_ == job.number || failure_; });
        if (failure_) return;
        if (!text) {
            fail_with(std::move(text).error());
        } else {
            // Only the worker whose turn it is writes; the others wait for the turn to move on.
            lock.unlock();
            Result<void> written = fail(std::string());
            try {
                written = write_(*text);
            } catch (const std::bad_alloc&) {
                written = fail(os_error_text(ENOMEM));
            }
            lock.lock();
            if (!written) fail_with(std::move(written).error());
            // Moves on only after write_ has returned, so two writes never overlap.
            ++next_written_;
        }
        lock.unlock();
        changed_.notify_all();
    }
}

}  // namespace colvane
