/*
 * Delivers encoded messages to channel handlers through the event loop and builds method calls on
 * top. A send reaches its handler in one queued turn and the answer returns in another; the
 * coroutine form wraps this in a Waiter kept in waiting_, so that close() can end the wait.
 * MethodChannel encodes calls and turns replies into values or exceptions, and MethodResult
 * carries the handler's answer back. A nullopt reply passes through these layers as the sign that
 * nobody answered.
 */
#include "foundation/method_channel.h"

#include "foundation/completion.h"
#include "foundation/standard_message_codec.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

namespace kw {
namespace {

void postToLoop(std::function<void()> fn) {
  QObject* ctx = QCoreApplication::instance();
  // Without an application object there is no loop to post to, so the work runs on the caller's
  // stack and a send may call its reply before it returns.
  if (!ctx) {
    fn();
    return;
  }
  // During the application's teardown nobody waits for an answer any more,
  // and posting into the closing event queue would hang the exit.
  if (QCoreApplication::closingDown()) return;
  QMetaObject::invokeMethod(ctx, std::move(fn), Qt::QueuedConnection);
}

}  // namespace

// Resolves once with the reply of one send. Its waiter resumes where the
// answer is given, in the turn of the loop that delivers it.
struct BinaryMessenger::Waiter {
  std::optional<QByteArray> reply;
  Completion done;
  void answer(std::optional<QByteArray> answer) {
    if (done.isDone()) return;
    reply = std::move(answer);
    done.complete();
  }
};

void BinaryMessenger::setMessageHandler(const QString& channel, BinaryHandler handler) {
  if (handler) {
    handlers_.insert(channel, std::make_shared<BinaryHandler>(std::move(handler)));
  } else {
    handlers_.remove(channel);
  }
}

BinaryMessenger::~BinaryMessenger() {
  // Expires the guards first, so deliveries still queued for this messenger answer nullopt instead
  // of touching it. The peer's pointer is cleared only if it still points here, as the peer may
  // have been linked elsewhere since.
  lifetime_.release();
  if (peer_ && peer_->peer_ == this) peer_->peer_ = nullptr;
}

void BinaryMessenger::link(BinaryMessenger& a, BinaryMessenger& b) {
  a.peer_ = &b;
  b.peer_ = &a;
}

void BinaryMessenger::send(const QString& channel, const QByteArray& message, BinaryReply reply) {
  if (closed_) {
    if (reply) reply(std::nullopt);
    return;
  }
  // The target is fixed now but its handler is looked up on delivery, so one registered in between
  // still gets the message.
  BinaryMessenger* target = receiver();
  const LifetimeGuard targetGuard = target->lifetime_.guard();
  postToLoop([target, targetGuard, channel, message, reply = std::move(reply)]() mutable {
    if (!targetGuard) {
      if (reply) postToLoop([reply] { reply(std::nullopt); });
      return;
    }
    auto it = target->handlers_.constFind(channel);
    if (it == target->handlers_.constEnd()) {
      if (reply) postToLoop([reply] { reply(std::nullopt); });
      return;
    }
    // Holds the handler through its call: it may remove or replace itself on this channel, which
    // drops the map's reference.
    std::shared_ptr<BinaryHandler> handler = it.value();
    (*handler)(message, [reply](std::optional<QByteArray> answer) {
      if (reply) postToLoop([reply, answer] { reply(answer); });
    });
  });
}

QCoro::Task<std::optional<QByteArray>> BinaryMessenger::send(QString channel, QByteArray message) {
  if (closed_) co_return std::nullopt;
  auto waiter = std::make_unique<Waiter>();
  Waiter* w = waiter.get();
  // On the messenger's list while this frame lives, however it ends.
  struct Listed {
    BinaryMessenger* messenger;
    LifetimeGuard alive;
    Waiter* waiter;
    ~Listed() {
      if (alive) std::erase(messenger->waiting_, waiter);
    }
  };
  waiting_.push_back(w);
  // Locals die in reverse order: the reply guard expires, this entry leaves the list, and the
  // Waiter is freed last. The alive guard covers a messenger destroyed before the frame.
  const Listed listed{this, lifetime_.guard(), w};
  // Ends with this call: a handler that answers twice, or after the call has
  // returned, reaches no waiter any more.
  Lifetime waiting;
  send(channel, message, [w, guard = waiting.guard()](std::optional<QByteArray> answer) {
    if (guard) w->answer(std::move(answer));
  });
  co_await w->done.wait();
  waiting.release();
  co_return std::move(w->reply);
}

void BinaryMessenger::close() {
  // Set before the loop: a resumed caller that sends again gets nullopt at once and adds no new
  // waiter, so the loop ends.
  closed_ = true;
  // One at a time: a caller resumed here may end another one's wait.
  while (!waiting_.empty()) {
    Waiter* w = waiting_.front();
    // Off the list before the answer, which can resume the caller and free the Waiter; w must not
    // be used afterwards.
    waiting_.erase(waiting_.begin());
    w->answer(std::nullopt);
  }
}

namespace {
struct EngineMessengers {
  BinaryMessenger app;
  BinaryMessenger platform;
  EngineMessengers() { BinaryMessenger::link(app, platform); }
};
EngineMessengers& engineMessengers() {
  static EngineMessengers m;
  return m;
}
}  // namespace

BinaryMessenger& defaultMessenger() { return engineMessengers().app; }
BinaryMessenger& platformMessenger() { return engineMessengers().platform; }

void closeEngineMessengers() {
  engineMessengers().app.close();
  engineMessengers().platform.close();
}

// Shared by the copies of one MethodResult, so a handler can keep a copy and answer later. The
// first answer wins; if the last copy goes unanswered, the destructor replies nullopt.
struct MethodResult::State {
  BinaryReply reply;
  bool answered = false;
  ~State() {
    if (!answered && reply) reply(std::nullopt);
  }
  void answer(std::optional<QByteArray> bytes) {
    if (answered) return;
    answered = true;
    if (reply) reply(std::move(bytes));
  }
};

MethodResult::MethodResult(BinaryReply reply) : state_(std::make_shared<State>()) {
  state_->reply = std::move(reply);
}

void MethodResult::success(const Value& result) const {
  state_->answer(StandardMethodCodec::encodeSuccessEnvelope(result));
}

void MethodResult::error(const QString& code, const QString& message, const Value& details) const {
  state_->answer(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented() const { state_->answer(std::nullopt); }

QCoro::Task<Value> MethodChannel::invokeMethod(QString method, Value arguments) const {
  // Copied because the channel object may be gone when this coroutine resumes; no member is read
  // after the co_await.
  const QString channel = name_;
  auto sendTask = messenger_->send(channel, StandardMethodCodec::encodeMethodCall(method, arguments));
  std::optional<QByteArray> reply = co_await std::move(sendTask);
  if (!reply) {
    throw MissingPluginException(
        QStringLiteral("MissingPluginException(No implementation found for method %1 on channel %2)")
            .arg(method, channel));
  }
  auto envelope = StandardMethodCodec::decodeEnvelope(*reply);
  if (!envelope) throw Error(QStringLiteral("Invalid envelope on channel ") + channel);
  if (!envelope->success) throw PlatformException(envelope->code, envelope->message, envelope->details);
  const Value result = envelope->result;
  co_return result;
}

void MethodChannel::invokeMethodNoReply(const QString& method, const Value& arguments) const {
  messenger_->send(name_, StandardMethodCodec::encodeMethodCall(method, arguments), BinaryReply{});
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
  // The wrapper below is never empty itself, so an empty handler has to become a removal here.
  if (!handler) {
    messenger_->setMessageHandler(name_, {});
    return;
  }
  messenger_->setMessageHandler(
      name_, [handler = std::move(handler)](const QByteArray& message, BinaryReply reply) {
        MethodResult result(std::move(reply));
        auto call = StandardMethodCodec::decodeMethodCall(message);
        if (!call) {
          result.error(QStringLiteral("error"), QStringLiteral("Invalid method call"));
          return;
        }
        // The handler gets its own copy of result; if it neither answers nor keeps one past its
        // return, the call ends as not implemented.
        handler(MethodCall{call->first, call->second}, result);
      });
}

}  // namespace kw

