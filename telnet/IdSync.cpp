#include "IdSync.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <set>
#include <utility>

#include "IdException.h"

namespace {

// One hand-over request; it lives on the requesting thread's stack until answered.
struct TRequest {
  const std::function<void()>* Method;
  const void* Requester;
  std::exception_ptr Error;
  bool Finished = false;
  bool Withdrawn = false;
};

}  // namespace

struct TIdSynchronizer::TState {
  mutable std::mutex Lock;
  std::condition_variable Queued;    // the main thread waits here in ServeUntil
  std::condition_variable Answered;  // requesters wait here
  std::deque<TRequest*> Queue;
  std::set<const void*> Withdrawn;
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

void TIdSynchronizer::Synchronize(const std::function<void()>& AMethod, const void* ARequester) {
  if (IsMainThread()) {
    AMethod();
    return;
  }
  TRequest request{&AMethod, ARequester, nullptr};
  std::function<void()> wakeUp;
  {
    std::lock_guard lock(f->Lock);
    // Raised here, on the requester's own thread: it ends a reader the way
    // the end of its connection would.
    if (ARequester && f->Withdrawn.count(ARequester)) throw EIdConnClosedGracefully();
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
  if (request.Withdrawn) throw EIdConnClosedGracefully();
  if (request.Error) std::rethrow_exception(request.Error);
}

void TIdSynchronizer::Withdraw(const void* ARequester) {
  {
    std::lock_guard lock(f->Lock);
    f->Withdrawn.insert(ARequester);
    for (auto it = f->Queue.begin(); it != f->Queue.end();) {
      if ((*it)->Requester != ARequester) {
        ++it;
        continue;
      }
      (*it)->Withdrawn = true;
      (*it)->Finished = true;
      it = f->Queue.erase(it);
    }
  }
  f->Answered.notify_all();
}

void TIdSynchronizer::Readmit(const void* ARequester) {
  std::lock_guard lock(f->Lock);
  f->Withdrawn.erase(ARequester);
}

std::size_t TIdSynchronizer::Pending() const {
  std::lock_guard lock(f->Lock);
  return f->Queue.size();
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
  // The condition comes first: waiting for a reader that has already ended
  // must not run anybody else's hand-over (a new connection's greeting would
  // otherwise be decoded before its login line is written).
  for (;;) {
    // The condition is asked outside the lock, since it may ask this
    // synchronizer too (Pending, IsMainThread). A change to what it reads is
    // followed by a Notify, which moves the generation on: one that comes
    // between the look and the wait below keeps the wait from sleeping.
    std::uint64_t seen;
    {
      std::lock_guard lock(f->Lock);
      seen = f->Generation;
    }
    if (ADone()) return;
    {
      std::unique_lock lock(f->Lock);
      f->Queued.wait(lock, [&] { return !f->Queue.empty() || f->Generation != seen; });
    }
    RunPending();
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
