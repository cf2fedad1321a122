#pragma once
// A second thread that runs one task at a time for the thread that owns it: the owner hands a
// task over, does its own share meanwhile, then waits for the task to finish.
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace colvane {

class TaskThread {
public:
    TaskThread();
    // Waits for a task still running, then ends the thread.
    ~TaskThread();
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    // Starts `task`. REQUIRES: no task started and not yet waited for.
    void start(std::function<void()> task);
    // Waits for the task started last; an exception it threw is thrown here.
    void wait();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> task_;
    bool busy_ = false;
    bool ending_ = false;
    std::exception_ptr escaped_;
    std::thread thread_;
};

}  // namespace colvane
