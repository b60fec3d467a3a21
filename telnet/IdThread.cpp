#include "IdThread.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <utility>

#include "IdSync.h"

namespace {

std::string TypeNameOf(const std::type_info* AType) {
  if (!AType) return "unknown";
  int status = 0;
  char* demangled = abi::__cxa_demangle(AType->name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : AType->name();
  std::free(demangled);
  return name;
}

std::atomic<int> gLiveThreads{0};

}  // namespace

struct TIdThread::TState {
  mutable std::mutex Lock;
  bool Stopped = true;  // asked to stop, ended, or never started
  bool Started = false;
  bool Finished = false;
  std::string ExceptionClass;
  std::string ExceptionMessage;
  std::thread Thread;
  TIdSynchronizer* Synchronizer = &MainThreadSynchronizer();
};

TIdThread::TIdThread(bool /*ACreateSuspended*/, bool ALoop, std::string /*AName*/)
    : fLoop(ALoop), f(std::make_unique<TState>()) {}

TIdThread::~TIdThread() {
  // A derived class stops the thread in its own destructor, before its Run
  // goes away; this is only the last safety net.
  Terminate();
  WaitFor();
}

void TIdThread::SetSynchronizer(TIdSynchronizer* ASynchronizer) {
  std::lock_guard lock(f->Lock);
  f->Synchronizer = ASynchronizer;
}

void TIdThread::Start() {
  {
    std::lock_guard lock(f->Lock);
    if (f->Started) return;
    f->Started = true;
    f->Stopped = false;
  }
  try {
    f->Thread = std::thread([this] { Execute(); });
    ++gLiveThreads;
  } catch (...) {
    std::lock_guard lock(f->Lock);
    f->Stopped = true;
    f->Finished = true;
    throw;
  }
}

void TIdThread::Terminate() {
  std::lock_guard lock(f->Lock);
  f->Stopped = true;
}

bool TIdThread::Stopped() const {
  std::lock_guard lock(f->Lock);
  return f->Stopped;
}

bool TIdThread::Finished() const {
  std::lock_guard lock(f->Lock);
  return f->Finished || !f->Started;
}

std::string TIdThread::TerminatingExceptionClass() const {
  std::lock_guard lock(f->Lock);
  return f->ExceptionClass;
}

std::string TIdThread::TerminatingException() const {
  std::lock_guard lock(f->Lock);
  return f->ExceptionMessage;
}

void TIdThread::Synchronize(const std::function<void()>& AMethod) {
  TIdSynchronizer* synchronizer;
  {
    std::lock_guard lock(f->Lock);
    synchronizer = f->Synchronizer;
  }
  synchronizer->Synchronize(AMethod, this);
}

void TIdThread::WaitFor() {
  TIdSynchronizer* synchronizer;
  {
    std::lock_guard lock(f->Lock);
    if (!f->Started) return;
    synchronizer = f->Synchronizer;
  }
  // On the main thread the thread may be waiting for a hand-over: keep serving
  // them until it has ended, or the two would wait for each other.
  if (synchronizer->IsMainThread()) synchronizer->ServeUntil([this] { return Finished(); });
  Join();
}

void TIdThread::Abandon() {
  TIdSynchronizer* synchronizer;
  {
    std::lock_guard lock(f->Lock);
    f->Stopped = true;
    if (!f->Started) return;
    synchronizer = f->Synchronizer;
  }
  synchronizer->Withdraw(this);
  Join();
  // Nothing of this thread can ask any more; the address may be reused.
  synchronizer->Readmit(this);
}

void TIdThread::Join() {
  if (f->Thread.joinable() && f->Thread.get_id() != std::this_thread::get_id()) {
    f->Thread.join();
    --gLiveThreads;
  }
}

int TIdThread::LiveThreads() { return gLiveThreads.load(); }

void TIdThread::Execute() {
  try {
    for (;;) {
      if (Stopped()) break;
      Run();
      if (!fLoop) break;
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    std::string message;
    try {
      throw;
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
    }
    {
      std::lock_guard lock(f->Lock);
      f->Stopped = true;
      f->ExceptionClass = TypeNameOf(abi::__cxa_current_exception_type());
      f->ExceptionMessage = std::move(message);
    }
    if (OnException) {
      try {
        OnException(this, error);
      } catch (...) {
        // Nobody is left to tell.
      }
    }
  }
  TIdSynchronizer* synchronizer;
  {
    std::lock_guard lock(f->Lock);
    f->Stopped = true;
    f->Finished = true;
    synchronizer = f->Synchronizer;
  }
  synchronizer->Notify();
}
