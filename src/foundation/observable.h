#pragma once

#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kw {

class Lifetime;

// The one guard idiom of the code base. An object that starts work which can
// outlive it (a coroutine, a queued or timed callback, a reply handler) owns a
// `Lifetime`, takes a guard from it before the work starts, and checks the
// guard after every `co_await` and before a deferred callback touches the
// object:
//
//   const LifetimeGuard guard = lifetime_.guard();
//   const Reply reply = co_await fetch();
//   if (!guard) co_return;  // the owner is gone or closed: drop the reply
//
// The guard expires when the lifetime is released or destroyed, so closing a
// service (`onClose` releases its lifetime) also silences its late replies.
// No hand-rolled alive flags and no `QPointer` self-guards.
class LifetimeGuard {
 public:
  // A guard of nothing: never alive.
  LifetimeGuard() = default;

  bool alive() const { return !token_.expired(); }
  bool expired() const { return token_.expired(); }
  explicit operator bool() const { return alive(); }

 private:
  friend class Lifetime;
  struct Token {};
  explicit LifetimeGuard(std::weak_ptr<const Token> token) : token_(std::move(token)) {}

  std::weak_ptr<const Token> token_;
};

// Owns subscriptions and anything a callback needs. Destroying (or
// releasing) it ends every subscription made into it and expires every guard
// taken from it; after a release it can be used again, with fresh guards.
class Lifetime {
 public:
  Lifetime() = default;
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  ~Lifetime() { release(); }

  void add(std::function<void()> onRelease) { releasers_.push_back(std::move(onRelease)); }
  void release() {
    auto taken = std::move(releasers_);
    releasers_.clear();
    token_ = std::make_shared<const LifetimeGuard::Token>();
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) (*it)();
  }

  // A guard for coroutines and deferred callbacks: expired once released.
  LifetimeGuard guard() const { return LifetimeGuard(token_); }

 private:
  std::vector<std::function<void()>> releasers_;
  std::shared_ptr<const LifetimeGuard::Token> token_ = std::make_shared<const LifetimeGuard::Token>();
};

// A list of listeners that tolerates subscribing and unsubscribing while it
// notifies. Listeners are called in subscription order.
template <class... Args>
class Signal {
 public:
  using Callback = std::function<void(const Args&...)>;

  Signal() : state_(std::make_shared<State>()) {}
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  // Subscribes until the lifetime ends.
  void subscribe(Callback cb, Lifetime& lifetime) {
    const quint64 id = add(std::move(cb));
    std::weak_ptr<State> weak = state_;
    lifetime.add([weak, id] {
      if (auto s = weak.lock()) s->remove(id);
    });
  }

  // Subscribes with a handle; call the returned function to end it.
  std::function<void()> subscribe(Callback cb) {
    const quint64 id = add(std::move(cb));
    std::weak_ptr<State> weak = state_;
    return [weak, id] {
      if (auto s = weak.lock()) s->remove(id);
    };
  }

  // Calls the listeners subscribed when it starts. The list is shared with
  // the call, not copied: subscribing or unsubscribing during it builds a
  // new list, and a listener removed meanwhile is skipped by its flag.
  void emit(const Args&... args) const {
    auto state = state_;  // a listener may destroy the owner
    const std::shared_ptr<const List> snapshot = state->listeners;
    for (const auto& l : *snapshot) {
      if (l->live) l->callback(args...);
    }
  }

  size_t listenerCount() const { return state_->listeners->size(); }

 private:
  struct Entry {
    quint64 id;
    Callback callback;
    bool live = true;
  };
  using List = std::vector<std::shared_ptr<Entry>>;
  struct State {
    std::shared_ptr<List> listeners = std::make_shared<List>();
    quint64 nextId = 1;
    // The list to change: the current one while no call holds it, else a
    // copy that the next calls see.
    List& writable() {
      if (listeners.use_count() > 1) listeners = std::make_shared<List>(*listeners);
      return *listeners;
    }
    void remove(quint64 id) {
      const auto match = [id](const auto& l) { return l->id == id; };
      if (std::find_if(listeners->begin(), listeners->end(), match) == listeners->end()) return;
      std::erase_if(writable(), [&](const auto& l) {
        if (!match(l)) return false;
        l->live = false;
        return true;
      });
    }
  };

  quint64 add(Callback cb) {
    const quint64 id = state_->nextId++;
    state_->writable().push_back(std::make_shared<Entry>(Entry{id, std::move(cb)}));
    return id;
  }

  std::shared_ptr<State> state_;
};

// A value that notifies its listeners after each change. Assigning an equal
// value is silent; refresh() notifies regardless.
template <class T>
class ObservableValue {
 public:
  ObservableValue() = default;
  explicit ObservableValue(T initial) : value_(std::move(initial)) {}

  const T& current() const { return value_; }
  const T& operator()() const { return value_; }

  void set(T next) {
    if constexpr (requires(const T& a, const T& b) { a == b; }) {
      if (value_ == next) return;
    }
    value_ = std::move(next);
    changed_.emit(value_);
  }
  // Changes the value in place, then notifies.
  template <class F>
  void update(F&& edit) {
    edit(value_);
    changed_.emit(value_);
  }
  void refresh() { changed_.emit(value_); }

  // Only later changes.
  void changes(std::function<void(const T&)> cb, Lifetime& lifetime) {
    changed_.subscribe(std::move(cb), lifetime);
  }
  // Now, then every change.
  void value(std::function<void(const T&)> cb, Lifetime& lifetime) {
    cb(value_);
    changed_.subscribe(std::move(cb), lifetime);
  }
  size_t listenerCount() const { return changed_.listenerCount(); }

 private:
  T value_{};
  Signal<T> changed_;
};

// A list that notifies its listeners after each change.
template <class T>
class ObservableList {
 public:
  const std::vector<T>& items() const { return items_; }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const T& at(size_t i) const { return items_.at(i); }

  void assign(std::vector<T> items) {
    items_ = std::move(items);
    changed_.emit(items_);
  }
  void append(T item) {
    items_.push_back(std::move(item));
    changed_.emit(items_);
  }
  void removeAt(size_t i) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    changed_.emit(items_);
  }
  void clear() {
    items_.clear();
    changed_.emit(items_);
  }
  template <class F>
  void update(F&& edit) {
    edit(items_);
    changed_.emit(items_);
  }
  void refresh() { changed_.emit(items_); }

  void changes(std::function<void(const std::vector<T>&)> cb, Lifetime& lifetime) {
    changed_.subscribe(std::move(cb), lifetime);
  }
  void value(std::function<void(const std::vector<T>&)> cb, Lifetime& lifetime) {
    cb(items_);
    changed_.subscribe(std::move(cb), lifetime);
  }

 private:
  std::vector<T> items_;
  Signal<std::vector<T>> changed_;
};

// A broadcast stream: data, error and end events reach the listeners
// subscribed at that moment; late listeners get no replay. After close()
// nothing more is delivered.
template <class T>
class BroadcastStream {
 public:
  struct Listener {
    std::function<void(const T&)> onData;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onDone;
  };

  void listen(Listener l, Lifetime& lifetime) { events_.subscribe(wrap(std::move(l)), lifetime); }
  void listen(std::function<void(const T&)> onData, Lifetime& lifetime) {
    listen(Listener{std::move(onData), {}, {}}, lifetime);
  }

  void add(const T& item) {
    if (!closed_) events_.emit(Event{&item, nullptr, false});
  }
  void addError(std::exception_ptr error) {
    if (!closed_) events_.emit(Event{nullptr, error, false});
  }
  void close() {
    if (closed_) return;
    closed_ = true;
    events_.emit(Event{nullptr, nullptr, true});
  }
  bool isClosed() const { return closed_; }
  size_t listenerCount() const { return events_.listenerCount(); }

 private:
  struct Event {
    const T* data;
    std::exception_ptr error;
    bool done;
  };
  static std::function<void(const Event&)> wrap(Listener l) {
    return [l = std::move(l)](const Event& e) {
      if (e.data) {
        if (l.onData) l.onData(*e.data);
      } else if (e.error) {
        if (l.onError) l.onError(e.error);
      } else if (e.done) {
        if (l.onDone) l.onDone();
      }
    };
  }

  Signal<Event> events_;
  bool closed_ = false;
};

}  // namespace kw
