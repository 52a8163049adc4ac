#pragma once

#include "foundation/errors.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <QCoro/QCoroTask>

namespace SQLite {
class Database;
}

namespace kw::db {

// The one thread that owns the SQLite connection. Jobs posted from the UI
// thread run there one at a time, in posting order; each awaiting coroutine
// resumes on the thread that posted it, through that thread's event loop.
//
// The connection opens lazily, on the worker, at the first job that asks for
// it; a failed opening fails that job, and the next job tries again.
class DatabaseWorker : public QObject {
 public:
  // Runs on the worker thread; returns the ready connection or throws.
  using Opener = std::function<std::unique_ptr<SQLite::Database>()>;

  explicit DatabaseWorker(Opener opener);
  ~DatabaseWorker() override;
  DatabaseWorker(const DatabaseWorker&) = delete;
  DatabaseWorker& operator=(const DatabaseWorker&) = delete;

  // Runs job on the connection, opening it first when needed.
  template <class T>
  QCoro::Task<T> run(std::function<T(SQLite::Database&)> job);
  // Runs job on the worker thread without the connection (folder work).
  template <class T>
  QCoro::Task<T> runDetached(std::function<T()> job);

  // Finishes the jobs already posted, closes the connection and ends the
  // thread. Later jobs fail.
  void close();
  bool isClosed() const { return closed_; }
  // Jobs posted whose callers have not resumed yet; a test waits for them
  // as for HTTP requests in flight.
  int jobsInFlight() const { return jobsInFlight_.load(); }

 private:
  template <class T>
  struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
  };

  class Awaiter {
   public:
    Awaiter(DatabaseWorker& worker, std::function<void()> work) : worker_(worker), work_(std::move(work)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
      ++worker_.jobsInFlight_;
      worker_.post(std::move(work_), handle);
    }
    void await_resume() const noexcept { --worker_.jobsInFlight_; }

   private:
    DatabaseWorker& worker_;
    std::function<void()> work_;
  };

  template <class T, class Work>
  QCoro::Task<T> dispatch(Work work);

  void post(std::function<void()> work, std::coroutine_handle<> resume);
  void throwIfClosed() const;
  // Worker thread only.
  SQLite::Database& connection();

  Opener opener_;
  QThread thread_;
  QObject* workerContext_ = nullptr;  // lives on thread_
  std::unique_ptr<SQLite::Database> connection_;  // worker thread only
  bool closed_ = false;
  std::atomic<int> jobsInFlight_ = 0;
};

template <class T, class Work>
QCoro::Task<T> DatabaseWorker::dispatch(Work work) {
  throwIfClosed();
  auto outcome = std::make_shared<Outcome<T>>();
  // Built as a local: g++ 12 mishandles temporaries with destructors that
  // live across a co_await.
  std::function<void()> job = [outcome, work = std::move(work)]() mutable {
    try {
      if constexpr (std::is_void_v<T>) {
        work();
        outcome->value.emplace(true);
      } else {
        outcome->value.emplace(work());
      }
    } catch (...) {
      outcome->error = std::current_exception();
    }
  };
  Awaiter awaiter(*this, std::move(job));
  co_await awaiter;
  if (outcome->error) std::rethrow_exception(outcome->error);
  if constexpr (!std::is_void_v<T>) co_return std::move(*outcome->value);
}

template <class T>
QCoro::Task<T> DatabaseWorker::run(std::function<T(SQLite::Database&)> job) {
  return dispatch<T>([this, job = std::move(job)]() -> T { return job(connection()); });
}

template <class T>
QCoro::Task<T> DatabaseWorker::runDetached(std::function<T()> job) {
  return dispatch<T>(std::move(job));
}

}  // namespace kw::db
