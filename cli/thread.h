// Threads of the program's own, on a small stack: a check needs little, and a
// run on many threads must fit where memory is limited (ulimit -v), which
// threads on the default stack (8 MiB each) soon do not. A thread that can't be
// started is no failure: the caller goes on without it.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace kelvane::cli {

class Thread {
public:
    // The stack each thread is given.
    static std::size_t StackSize();

    Thread() = default;
    // Joins a thread still running.
    ~Thread();
    // The running thread knows its Thread by address: it stays where it is.
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Runs body on a thread of its own; false when none could be started, and
    // body is then not run.
    bool Start(std::function<void()> body);
    void Join();

private:
    static void* Run(void* self);

    pthread_t thread_{};
    bool started_ = false;
    std::function<void()> body_;
};

}  // namespace kelvane::cli
