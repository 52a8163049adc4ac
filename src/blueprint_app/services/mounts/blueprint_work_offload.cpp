#include "blueprint_app/services/mounts/blueprint_work_offload.h"

#include "foundation/completion.h"
#include "foundation/errors.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <exception>

namespace kw {

namespace {

std::atomic<int> inFlight{0};

// The answer of one piece of pool work to its waiter, told once: with the
// work's outcome when delivered, or as abandoned when dropped undelivered.
class PoolReply {
 public:
  explicit PoolReply(Completion done) : done_(std::move(done)) {}
  PoolReply(const PoolReply&) = delete;
  PoolReply& operator=(const PoolReply&) = delete;
  ~PoolReply() {
    if (!told_) tell(std::make_exception_ptr(Error(QStringLiteral("the work on the pool was abandoned"))));
  }

  void tell(std::exception_ptr error) {
    told_ = true;
    --inFlight;
    done_.complete(std::move(error));
  }

 private:
  Completion done_;
  bool told_ = false;
};

}  // namespace

int workOnPoolsInFlight() { return inFlight.load(); }

QCoro::Task<void> runWorkInline(std::function<void()> work) {
  work();
  co_return;
}

QCoro::Task<void> runWorkOnPool(QThreadPool& pool, std::function<void()> work) {
  Completion done;
  ++inFlight;
  pool.start([work = std::move(work), done]() mutable {
    std::exception_ptr error;
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    // What the work captured dies here, on its own thread, before the
    // waiter is told.
    work = {};
    QCoreApplication* app = QCoreApplication::instance();
    // Without the application there is no thread to resume the waiter on.
    if (!app) return;
    // The waiter resumes on the application's thread, where it waits. A
    // delivery dropped there unrun (the queue emptied as the terminal
    // closes) tells it that the work was abandoned, so that its frame ends
    // instead of waiting for ever.
    auto reply = std::make_shared<PoolReply>(done);
    QMetaObject::invokeMethod(
        app, [reply, error] { reply->tell(error); }, Qt::QueuedConnection);
  });
  co_await done.wait();
}

QCoro::Task<void> runWorkOnGlobalPool(std::function<void()> work) {
  return runWorkOnPool(*QThreadPool::globalInstance(), std::move(work));
}

void drainGlobalPool() { QThreadPool::globalInstance()->waitForDone(); }

}  // namespace kw
