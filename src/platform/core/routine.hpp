#pragma once
// Timed routines on C++20 coroutines. A routine is started by a component, runs synchronously up to
// its first wait, and is resumed by the frame loop when its wait is over.
//
//   Routine Blink(Image* img) {
//     co_await Wait::Seconds(0.5f);
//     img->SetEnabled(false);
//   }
//   StartRoutine(Blink(image));

#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace arrowsong {

// What a routine waits for. Made through the factories of Wait (g++ 12 mishandles co_await on a
// brace-initialised aggregate with a non-trivial member, so this has constructors).
class WaitFor {
 public:
  enum class Kind { NextFrame, EndOfFrame, Seconds, RealSeconds, Until };

  WaitFor(Kind kind, double seconds) : kind_(kind), seconds_(seconds) {}
  explicit WaitFor(std::function<bool()> predicate)
      : kind_(Kind::Until), predicate_(std::move(predicate)) {}

  Kind kind() const { return kind_; }
  double seconds() const { return seconds_; }
  std::function<bool()>& predicate() { return predicate_; }

 private:
  Kind kind_;
  double seconds_ = 0;
  std::function<bool()> predicate_;
};

namespace Wait {
inline WaitFor Seconds(double s) { return WaitFor(WaitFor::Kind::Seconds, s); }
inline WaitFor RealSeconds(double s) { return WaitFor(WaitFor::Kind::RealSeconds, s); }
inline WaitFor NextFrame() { return WaitFor(WaitFor::Kind::NextFrame, 0); }
inline WaitFor EndOfFrame() { return WaitFor(WaitFor::Kind::EndOfFrame, 0); }
inline WaitFor Until(std::function<bool()> predicate) { return WaitFor(std::move(predicate)); }
}  // namespace Wait

class Routine {
 public:
  struct promise_type {
    WaitFor pending{WaitFor::Kind::NextFrame, 0};
    std::exception_ptr error;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    // Rethrowing here would free the frame twice on g++ 12; the scheduler reports it instead.
    void unhandled_exception() { error = std::current_exception(); }
    std::suspend_always await_transform(WaitFor wait) {
      pending = std::move(wait);
      return {};
    }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }

  Handle Release() { return std::exchange(handle_, {}); }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_;
};

}  // namespace arrowsong
