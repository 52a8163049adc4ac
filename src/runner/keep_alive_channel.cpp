#include "runner/keep_alive_channel.h"

#include "foundation/diagnostics.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace kw {
namespace {

const QString kLogin1Service = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");

const QString kEnabled = QStringLiteral("Linux idle sleep inhibitor enabled");
const QString kAlreadyActive = QStringLiteral("Linux idle sleep inhibitor is already active");
const QString kReleased = QStringLiteral("Linux idle sleep inhibitor released");
const QString kRefreshed = QStringLiteral("Linux keep alive status refreshed");
const QString kUnavailable =
    QStringLiteral("Linux keep alive unavailable: no login1 service answers on the D-Bus system bus");
const QString kFailedPrefix = QStringLiteral("Linux keep alive failed with D-Bus error ");

Value answer(bool active, const QString& detail) {
  return Value::object({{"active", active}, {"detail", detail}});
}

// Errors that mean nobody is there to answer, as opposed to a refusal.
bool meansUnavailable(const QDBusError& error) {
  switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
      return true;
    default:
      return error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
  }
}

SleepInhibitBus::Outcome outcomeOf(const QDBusError& error) {
  return meansUnavailable(error) ? SleepInhibitBus::Outcome::unavailable : SleepInhibitBus::Outcome::failed;
}

class DBusSleepInhibitBus final : public QObject, public SleepInhibitBus {
  Q_OBJECT
 public:
  void inhibitIdle(const QString& who, const QString& why, std::function<void(IdleInhibitReply)> done) override {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
      done(IdleInhibitReply{Outcome::unavailable, {}, bus.lastError().name()});
      return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(kLogin1Service, kLogin1Path, kLogin1Manager,
                                                          QStringLiteral("Inhibit"));
    message << QStringLiteral("idle") << who << why << QStringLiteral("block");
    // Asynchronous: a bus that hangs must not hold the event loop.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done](QDBusPendingCallWatcher* call) {
      call->deleteLater();
      const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
      if (reply.isError()) {
        done(IdleInhibitReply{outcomeOf(reply.error()), {}, reply.error().name()});
        return;
      }
      const QDBusUnixFileDescriptor fd = reply.value();
      if (!fd.isValid()) {
        done(IdleInhibitReply{Outcome::failed, {}, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")});
        return;
      }
      done(IdleInhibitReply{Outcome::ok, fd, {}});
    });
  }

  void inhibitScreenSaver(const QString& application, const QString& reason,
                          std::function<void(ScreenSaverReply)> done) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
      done(ScreenSaverReply{Outcome::unavailable, 0, bus.lastError().name()});
      return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                          kScreenSaverInterface, QStringLiteral("Inhibit"));
    message << application << reason;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done](QDBusPendingCallWatcher* call) {
      call->deleteLater();
      const QDBusPendingReply<uint> reply = *call;
      if (reply.isError()) {
        done(ScreenSaverReply{outcomeOf(reply.error()), 0, reply.error().name()});
        return;
      }
      done(ScreenSaverReply{Outcome::ok, reply.value(), {}});
    });
  }

  void uninhibitScreenSaver(quint32 cookie) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage message = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                          kScreenSaverInterface, QStringLiteral("UnInhibit"));
    message << cookie;
    bus.send(message);
  }

  bool watchPrepareForSleep(std::function<void(bool sleeping)> handler) override {
    prepareForSleep_ = std::move(handler);
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return false;
    return bus.connect(kLogin1Service, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForSleep"), this,
                       SLOT(handlePrepareForSleep(bool)));
  }

 private Q_SLOTS:
  void handlePrepareForSleep(bool sleeping) {
    if (prepareForSleep_) prepareForSleep_(sleeping);
  }

 private:
  std::function<void(bool)> prepareForSleep_;
};

}  // namespace

std::unique_ptr<SleepInhibitBus> makeSystemSleepInhibitBus() { return std::make_unique<DBusSleepInhibitBus>(); }

const QString KeepAliveChannel::kChannelName = QStringLiteral("jov_view/system_keep_alive");
const QString KeepAliveChannel::kInhibitorWho = QStringLiteral("Kwelt");
// The text the system lists with the inhibitor.
const QString KeepAliveChannel::kInhibitorWhy = QStringLiteral("ZevAdov blueprint runtime keep alive");

KeepAliveChannel::KeepAliveChannel(BinaryMessenger& messenger, std::unique_ptr<SleepInhibitBus> bus,
                                   QObject* parent)
    : QObject(parent), channel_(kChannelName, messenger), bus_(std::move(bus)) {
  installPowerObservers();
  channel_.setMethodCallHandler(
      [this](const MethodCall& call, MethodResult result) { handleKeepAliveCall(call, std::move(result)); });
}

KeepAliveChannel::~KeepAliveChannel() { channel_.setMethodCallHandler({}); }

void KeepAliveChannel::installPowerObservers() {
  const bool watching = bus_->watchPrepareForSleep([this](bool sleeping) {
    notifyPowerEvent(sleeping ? QStringLiteral("systemWillSleep") : QStringLiteral("systemDidWake"));
  });
  if (!watching) reportMissingSystemBus();
}

void KeepAliveChannel::notifyPowerEvent(const QString& method) const { channel_.invokeMethodNoReply(method); }

void KeepAliveChannel::handleKeepAliveCall(const MethodCall& call, MethodResult result) {
  queue_.push_back(QueuedCall{call, std::move(result)});
  scheduleServing();
}

void KeepAliveChannel::scheduleServing() {
  // Never inside the delivery itself; a start that waits for the bus holds
  // back the calls behind it, so a stop cannot overtake it.
  QMetaObject::invokeMethod(this, &KeepAliveChannel::serveQueuedCalls, Qt::QueuedConnection);
}

void KeepAliveChannel::serveQueuedCalls() {
  while (!serving_ && !queue_.empty()) {
    QueuedCall next = std::move(queue_.front());
    queue_.pop_front();
    const QString& method = next.call.method;
    if (method == QLatin1String("startKeepAlive")) {
      serving_ = true;
      startKeepAliveAssertion([this, result = next.result](const Value& reply) {
        result.success(reply);
        serving_ = false;
        scheduleServing();
      });
    } else if (method == QLatin1String("stopKeepAlive")) {
      next.result.success(stopKeepAliveAssertion());
    } else if (method == QLatin1String("isKeepAliveActive")) {
      next.result.success(answer(isIdleInhibitorHeld(), kRefreshed));
    } else {
      next.result.notImplemented();
    }
  }
}

void KeepAliveChannel::startKeepAliveAssertion(std::function<void(const Value&)> done) {
  if (isIdleInhibitorHeld()) {
    done(answer(true, kAlreadyActive));
    return;
  }
  // Both requests go out together; the answer waits for both replies.
  struct Join {
    std::function<void(const Value&)> done;
    std::optional<Value> idleAnswer;
    bool screenSaverPending = false;
    void finishIfComplete() {
      if (idleAnswer && !screenSaverPending) done(*idleAnswer);
    }
  };
  auto join = std::make_shared<Join>();
  join->done = std::move(done);
  join->screenSaverPending = !screenSaverCookie_.has_value();

  if (join->screenSaverPending) {
    bus_->inhibitScreenSaver(kInhibitorWho, kInhibitorWhy, [this, join](SleepInhibitBus::ScreenSaverReply reply) {
      switch (reply.outcome) {
        case SleepInhibitBus::Outcome::ok:
          screenSaverCookie_ = reply.cookie;
          break;
        case SleepInhibitBus::Outcome::unavailable:
          reportMissingSessionBus();
          break;
        case SleepInhibitBus::Outcome::failed:
          if (!screenSaverFailureReported_) {
            screenSaverFailureReported_ = true;
            debugPrint(QStringLiteral("[keep-alive][screen-saver] inhibit failed with D-Bus error ") + reply.errorName +
                       QStringLiteral("; the display may still turn off"));
          }
          break;
      }
      join->screenSaverPending = false;
      join->finishIfComplete();
    });
  }

  bus_->inhibitIdle(kInhibitorWho, kInhibitorWhy, [this, join](SleepInhibitBus::IdleInhibitReply reply) {
    switch (reply.outcome) {
      case SleepInhibitBus::Outcome::ok:
        idleInhibitor_ = reply.fd;
        join->idleAnswer = answer(isIdleInhibitorHeld(), kEnabled);
        break;
      case SleepInhibitBus::Outcome::unavailable:
        idleInhibitor_ = QDBusUnixFileDescriptor();
        reportMissingSystemBus();
        join->idleAnswer = answer(false, kUnavailable);
        break;
      case SleepInhibitBus::Outcome::failed:
        idleInhibitor_ = QDBusUnixFileDescriptor();
        join->idleAnswer = answer(false, kFailedPrefix + reply.errorName);
        break;
    }
    join->finishIfComplete();
  });
}

Value KeepAliveChannel::stopKeepAliveAssertion() {
  // Closing our copy of the descriptor ends login1's inhibitor.
  idleInhibitor_ = QDBusUnixFileDescriptor();
  if (screenSaverCookie_) {
    bus_->uninhibitScreenSaver(*screenSaverCookie_);
    screenSaverCookie_.reset();
  }
  return answer(false, kReleased);
}

void KeepAliveChannel::reportMissingSystemBus() {
  if (systemBusReported_) return;
  systemBusReported_ = true;
  debugPrint(QStringLiteral("[keep-alive][no-bus] no login1 service answers on the D-Bus system bus; "
                            "idle sleep is not inhibited and sleep and wake are not reported"));
}

void KeepAliveChannel::reportMissingSessionBus() {
  if (sessionBusReported_) return;
  sessionBusReported_ = true;
  debugPrint(QStringLiteral("[keep-alive][no-bus] no screen saver answers on the D-Bus session bus; "
                            "the display may still turn off"));
}

KeepAliveChannel& registerKeepAliveChannel(EngineView& view, std::unique_ptr<SleepInhibitBus> bus) {
  PluginRegistrar& registrar =
      view.engine().registrarForPlugin(QStringLiteral("SystemKeepAliveChannel"), view.viewId());
  if (!bus) bus = makeSystemSleepInhibitBus();
  return *new KeepAliveChannel(registrar.messenger(), std::move(bus), &view);
}

}  // namespace kw

#include "keep_alive_channel.moc"
