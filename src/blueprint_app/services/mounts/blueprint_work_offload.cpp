#include "blueprint_app/services/mounts/blueprint_work_offload.h"

#include "foundation/completion.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <exception>

namespace kw {

namespace {

std::atomic<int> inFlight{0};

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
    // The waiter resumes on the application's thread, where it waits.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [done, error] {
          --inFlight;
          Completion(done).complete(error);
        },
        Qt::QueuedConnection);
  });
  co_await done.wait();
}

}  // namespace kw
