#pragma once

#include "foundation/errors.h"
#include "foundation/observable.h"
#include "foundation/value.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

// The other side answered with an error envelope.
class PlatformException : public Error {
 public:
  PlatformException(QString code, QString message, Value details = {})
      : Error(QStringLiteral("PlatformException(%1, %2)").arg(code, message)),
        code_(std::move(code)), message_(std::move(message)), details_(std::move(details)) {}
  const QString& code() const { return code_; }
  const QString& message() const { return message_; }
  const Value& details() const { return details_; }

 private:
  QString code_;
  QString message_;
  Value details_;
};

// No handler for the channel, or the handler does not know the method.
class MissingPluginException : public Error {
 public:
  using Error::Error;
};

// nullopt: nobody answered (no handler, or "not implemented").
using BinaryReply = std::function<void(std::optional<QByteArray>)>;
using BinaryHandler = std::function<void(const QByteArray& message, BinaryReply reply)>;

// Carries encoded messages between the application library and the runner.
// The two sides are two linked messengers: what one sends reaches the
// handlers of the other, so both sides may handle one channel name (the
// keep-alive channel carries calls both ways). A messenger without a peer
// delivers to its own handlers. Delivery and replies are asynchronous: each
// hop is a new turn of the event loop, as between an engine and its
// platform side.
class BinaryMessenger {
 public:
  BinaryMessenger() = default;
  BinaryMessenger(const BinaryMessenger&) = delete;
  BinaryMessenger& operator=(const BinaryMessenger&) = delete;
  ~BinaryMessenger();

  // Links two messengers as the two sides of one engine.
  static void link(BinaryMessenger& a, BinaryMessenger& b);

  void setMessageHandler(const QString& channel, BinaryHandler handler);
  bool hasHandler(const QString& channel) const { return handlers_.contains(channel); }
  void send(const QString& channel, const QByteArray& message, BinaryReply reply);
  QCoro::Task<std::optional<QByteArray>> send(QString channel, QByteArray message);

  // Nobody answers any more (the terminal is closing): every send still
  // waiting for its reply gets none now, and every later one at once, so
  // that no caller stays suspended for an answer its event loop will never
  // deliver.
  void close();

 private:
  BinaryMessenger* receiver() { return peer_ ? peer_ : this; }

  QHash<QString, std::shared_ptr<BinaryHandler>> handlers_;
  BinaryMessenger* peer_ = nullptr;
  // The replies that sends of this messenger wait for, oldest first.
  struct Waiter;
  std::vector<Waiter*> waiting_;
  bool closed_ = false;
  // Deliveries still queued for this messenger check its guard first.
  Lifetime lifetime_;
};

// The application library's side of the UI engine's messenger.
BinaryMessenger& defaultMessenger();
// The runner's side, linked to defaultMessenger(): plugins and the runner's
// channels are created on it.
BinaryMessenger& platformMessenger();
// Closes both sides as the terminal closes (see BinaryMessenger::close).
void closeEngineMessengers();

struct MethodCall {
  QString method;
  Value arguments;
  // Map argument by key; null when the arguments are not a map.
  Value argument(const QString& key) const { return arguments.isMap() ? arguments.value(key) : Value(); }
};

// The answer handle given to a method-call handler; answer exactly once.
// Dropping it unanswered answers "not implemented".
class MethodResult {
 public:
  explicit MethodResult(BinaryReply reply);
  void success(const Value& result = {}) const;
  void error(const QString& code, const QString& message = {}, const Value& details = {}) const;
  void notImplemented() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

using MethodCallHandler = std::function<void(const MethodCall& call, MethodResult result)>;

// A named channel with the standard method-call encoding.
class MethodChannel {
 public:
  explicit MethodChannel(QString name, BinaryMessenger& messenger = defaultMessenger())
      : name_(std::move(name)), messenger_(&messenger) {}
  const QString& name() const { return name_; }

  // Throws MissingPluginException when nobody implements the method and
  // PlatformException when the other side answers with an error.
  // Parameters are taken by value: a coroutine outlives its caller's temporaries.
  QCoro::Task<Value> invokeMethod(QString method, Value arguments = {}) const;
  // Sends without asking for an answer.
  void invokeMethodNoReply(const QString& method, const Value& arguments = {}) const;
  // An empty handler removes the current one.
  void setMethodCallHandler(MethodCallHandler handler) const;

 private:
  QString name_;
  BinaryMessenger* messenger_;
};

}  // namespace kw
