#include "services/database/database_worker.h"

#include <SQLiteCpp/Database.h>

#include <QCoreApplication>
#include <QMetaObject>

namespace kw::db {

DatabaseWorker::DatabaseWorker(Opener opener) : opener_(std::move(opener)) {
  thread_.setObjectName(QStringLiteral("kw-database"));
  workerContext_ = new QObject;
  workerContext_->moveToThread(&thread_);
  thread_.start();
}

DatabaseWorker::~DatabaseWorker() { close(); }

void DatabaseWorker::close() {
  if (closed_) return;
  closed_ = true;
  if (QCoreApplication::instance()) {
    // Queued behind every job already posted, so those finish first.
    QMetaObject::invokeMethod(
        workerContext_,
        [this] {
          connection_.reset();
          thread_.quit();
        },
        Qt::QueuedConnection);
  } else {
    // Once the application object is gone, Qt delivers no more events to
    // the worker; ending its loop needs none.
    thread_.quit();
  }
  thread_.wait();
  // The worker has ended: what it owned can go from here.
  connection_.reset();
  delete workerContext_;
  workerContext_ = nullptr;
  // Every job has run and queued its waiter's resumption to this object. They
  // run now, before the object (and its queued events) may go: a waiter left
  // suspended would never end. Each resumes into its own owner's guard.
  if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void DatabaseWorker::throwIfClosed() const {
  if (closed_) throw Error(QStringLiteral("[database] the database is closed"));
}

void DatabaseWorker::post(std::function<void()> work, std::coroutine_handle<> resume) {
  // The resumption is queued to this object, which lives on the posting
  // thread and outlives the worker thread (close() waits for it, then runs
  // the resumptions still queued).
  DatabaseWorker* self = this;
  QMetaObject::invokeMethod(
      workerContext_,
      [self, work = std::move(work), resume]() mutable {
        work();
        QMetaObject::invokeMethod(self, [resume] { resume.resume(); }, Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

SQLite::Database& DatabaseWorker::connection() {
  if (!connection_) connection_ = opener_();
  return *connection_;
}

}  // namespace kw::db
