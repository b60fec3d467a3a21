#include "IdSync.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

namespace {

// One hand-over request; it lives on the requesting thread's stack until answered.
struct TRequest {
  const std::function<void()>* Method;
  std::exception_ptr Error;
  bool Finished = false;
};

}  // namespace

struct TIdSynchronizer::TState {
  mutable std::mutex Lock;
  std::condition_variable Queued;    // the main thread waits here in ServeUntil
  std::condition_variable Answered;  // requesters wait here
  std::deque<TRequest*> Queue;
  std::function<void()> WakeUp;
  std::thread::id MainThread = std::this_thread::get_id();
  std::uint64_t Generation = 0;  // bumped by every request and every Notify
};

TIdSynchronizer::TIdSynchronizer() : f(std::make_unique<TState>()) {}
TIdSynchronizer::~TIdSynchronizer() = default;

void TIdSynchronizer::SetMainThread(std::thread::id AId) {
  std::lock_guard lock(f->Lock);
  f->MainThread = AId;
}

bool TIdSynchronizer::IsMainThread() const {
  std::lock_guard lock(f->Lock);
  return f->MainThread == std::this_thread::get_id();
}

std::function<void()> TIdSynchronizer::SetWakeUp(std::function<void()> AWakeUp) {
  std::lock_guard lock(f->Lock);
  return std::exchange(f->WakeUp, std::move(AWakeUp));
}

void TIdSynchronizer::Synchronize(const std::function<void()>& AMethod) {
  if (IsMainThread()) {
    AMethod();
    return;
  }
  TRequest request{&AMethod, nullptr};
  std::function<void()> wakeUp;
  {
    std::lock_guard lock(f->Lock);
    f->Queue.push_back(&request);
    ++f->Generation;
    wakeUp = f->WakeUp;
  }
  f->Queued.notify_all();
  if (wakeUp) wakeUp();
  {
    std::unique_lock lock(f->Lock);
    f->Answered.wait(lock, [&] { return request.Finished; });
  }
  if (request.Error) std::rethrow_exception(request.Error);
}

bool TIdSynchronizer::RunPending() {
  if (!IsMainThread()) return false;
  bool ran = false;
  for (;;) {
    TRequest* request;
    {
      std::lock_guard lock(f->Lock);
      if (f->Queue.empty()) break;
      request = f->Queue.front();
      f->Queue.pop_front();
    }
    // Errors travel back to the requester; they never reach the event loop.
    std::exception_ptr error;
    try {
      (*request->Method)();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(f->Lock);
      // Moved, not copied: the requester alone then owns the exception.
      request->Error = std::move(error);
      request->Finished = true;
    }
    f->Answered.notify_all();
    ran = true;
  }
  return ran;
}

void TIdSynchronizer::ServeUntil(const std::function<bool()>& ADone) {
  for (;;) {
    RunPending();
    std::unique_lock lock(f->Lock);
    const std::uint64_t seen = f->Generation;
    if (ADone()) return;
    f->Queued.wait(lock, [&] { return !f->Queue.empty() || f->Generation != seen; });
  }
}

void TIdSynchronizer::Notify() {
  {
    std::lock_guard lock(f->Lock);
    ++f->Generation;
  }
  f->Queued.notify_all();
}

TIdSynchronizer& MainThreadSynchronizer() {
  static TIdSynchronizer instance;
  return instance;
}
