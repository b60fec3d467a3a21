#pragma once
// Coroutines for the event loop: a session reads top to bottom (connect, log
// in, write, wait, close) while it shares one thread with every other. A
// TTask starts when it is awaited and hands its result (or exception) to its
// awaiter; Spawn starts one that nobody awaits.

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace PlugboardEngine {

template <typename T>
class TTask;

namespace Detail {

struct TPromiseBase {
  std::coroutine_handle<> fContinuation = std::noop_coroutine();
  std::exception_ptr fError;

  std::suspend_always initial_suspend() noexcept { return {}; }
  struct TFinal {
    bool await_ready() noexcept { return false; }
    // Straight on to the awaiter, without growing the stack.
    template <typename TPromise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<TPromise> AThis) noexcept {
      return AThis.promise().fContinuation;
    }
    void await_resume() noexcept {}
  };
  TFinal final_suspend() noexcept { return {}; }
  void unhandled_exception() { fError = std::current_exception(); }
};

template <typename T>
struct TPromise : TPromiseBase {
  std::optional<T> fValue;
  TTask<T> get_return_object();
  void return_value(T AValue) { fValue = std::move(AValue); }
  T Result() {
    if (fError) std::rethrow_exception(fError);
    return std::move(*fValue);
  }
};

template <>
struct TPromise<void> : TPromiseBase {
  TTask<void> get_return_object();
  void return_void() {}
  void Result() {
    if (fError) std::rethrow_exception(fError);
  }
};

}  // namespace Detail

template <typename T = void>
class [[nodiscard]] TTask {
 public:
  using promise_type = Detail::TPromise<T>;
  using THandle = std::coroutine_handle<promise_type>;

  explicit TTask(THandle AHandle) : fHandle(AHandle) {}
  TTask(TTask&& AOther) noexcept : fHandle(std::exchange(AOther.fHandle, {})) {}
  TTask& operator=(TTask&& AOther) noexcept {
    if (this != &AOther) {
      if (fHandle) fHandle.destroy();
      fHandle = std::exchange(AOther.fHandle, {});
    }
    return *this;
  }
  TTask(const TTask&) = delete;
  TTask& operator=(const TTask&) = delete;
  ~TTask() {
    if (fHandle) fHandle.destroy();
  }

  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> AAwaiter) noexcept {
    fHandle.promise().fContinuation = AAwaiter;
    return fHandle;
  }
  T await_resume() { return fHandle.promise().Result(); }

 private:
  THandle fHandle;
};

namespace Detail {

template <typename T>
TTask<T> TPromise<T>::get_return_object() {
  return TTask<T>(std::coroutine_handle<TPromise<T>>::from_promise(*this));
}

inline TTask<void> TPromise<void>::get_return_object() {
  return TTask<void>(std::coroutine_handle<TPromise<void>>::from_promise(*this));
}

// A coroutine that runs at once and frees itself at its end.
struct TDetached {
  struct promise_type {
    TDetached get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    // Spawn's tasks catch what they can handle; anything else is a fault of this program.
    void unhandled_exception() noexcept { std::terminate(); }
  };
};

}  // namespace Detail

/// Starts ATask now; it runs until its first wait and goes on from the loop.
/// Nobody awaits it: it reports its end itself.
inline Detail::TDetached Spawn(TTask<void> ATask) { co_await ATask; }

}  // namespace PlugboardEngine
