#include "thread.h"

#include <limits.h>

#include <algorithm>
#include <cstddef>

namespace kelvane::cli {

namespace {

// Several times what a check takes, exceptions and their unwinding included;
// the sanitizers' instrumented frames take more.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kStackSize = 1024 * 1024;
#else
constexpr std::size_t kStackSize = 128 * 1024;
#endif

}  // namespace

#ifdef PTHREAD_STACK_MIN
std::size_t Thread::StackSize() { return std::max<std::size_t>(kStackSize, PTHREAD_STACK_MIN); }
#else  // winpthreads, which takes any size
std::size_t Thread::StackSize() { return kStackSize; }
#endif

Thread::~Thread() { Join(); }

bool Thread::Start(std::function<void()> body)
{
    if (started_)
        return false;
    // Stored before pthread_create, because the new thread may call body_ before that call
    // returns.
    body_ = std::move(body);
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0)
        return false;
    ::pthread_attr_setstacksize(&attributes, StackSize());
    started_ = ::pthread_create(&thread_, &attributes, &Thread::Run, this) == 0;
    ::pthread_attr_destroy(&attributes);
    if (!started_)
        body_ = nullptr;
    return started_;
}

void Thread::Join()
{
    if (!started_)
        return;
    ::pthread_join(thread_, nullptr);
    // Makes a second Join, such as the destructor's, do nothing, and lets Start be used again.
    started_ = false;
}

void* Thread::Run(void* self)
{
    static_cast<Thread*>(self)->body_();
    return nullptr;
}

}  // namespace kelvane::cli
