#pragma once

#include <QMetaObject>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>

#include <coroutine>

namespace kw {

// Waits for a reply's first finished signal, and for that one only:
//
//   ReplyFinished finished(reply);
//   co_await finished;
//
// Qt 6.4 emits finished a second time for an aborted request whose answer
// the network thread had already queued, and QCoro's own awaiter of a reply
// stays connected once it has resumed, so that second signal resumed a
// frame that had ended. This one lets go of the signal when it resumes and
// when its frame is destroyed while it waits.
class ReplyFinished {
 public:
  explicit ReplyFinished(QNetworkReply* reply) : reply_(reply) {}
  // A copy (g++ 12 copies some awaiters) is not yet waiting.
  ReplyFinished(const ReplyFinished& other) : reply_(other.reply_) {}
  ReplyFinished& operator=(const ReplyFinished&) = delete;
  ~ReplyFinished() { QObject::disconnect(connection_); }

  bool await_ready() const noexcept { return !reply_ || reply_->isFinished(); }
  void await_suspend(std::coroutine_handle<> waiter) {
    connection_ = QObject::connect(reply_, &QNetworkReply::finished, reply_, [this, waiter] {
      QObject::disconnect(connection_);
      waiter.resume();  // may end the frame, and this awaiter with it
    });
  }
  void await_resume() const noexcept {}

 private:
  QPointer<QNetworkReply> reply_;
  QMetaObject::Connection connection_;
};

}  // namespace kw
