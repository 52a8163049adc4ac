#pragma once

#include "engine/ui_engine.h"
#include "foundation/method_channel.h"

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace kw {

// What sleep prevention needs of D-Bus: login1's idle inhibitor and its
// PrepareForSleep notices on the system bus, and the screen saver's inhibit
// (which keeps the display on) on the session bus. Replies come on a later
// turn of the event loop; an implementation may also answer at once.
class SleepInhibitBus {
 public:
  // unavailable: the bus, or the service on it, does not answer.
  enum class Outcome { ok, unavailable, failed };

  struct IdleInhibitReply {
    Outcome outcome = Outcome::unavailable;
    // The inhibitor lasts while this descriptor stays open.
    QDBusUnixFileDescriptor fd;
    QString errorName;
  };
  struct ScreenSaverReply {
    Outcome outcome = Outcome::unavailable;
    quint32 cookie = 0;
    QString errorName;
  };

  virtual ~SleepInhibitBus() = default;

  // login1 Inhibit("idle", who, why, "block").
  virtual void inhibitIdle(const QString& who, const QString& why,
                           std::function<void(IdleInhibitReply)> done) = 0;
  // org.freedesktop.ScreenSaver Inhibit(application, reason).
  virtual void inhibitScreenSaver(const QString& application, const QString& reason,
                                  std::function<void(ScreenSaverReply)> done) = 0;
  virtual void uninhibitScreenSaver(quint32 cookie) = 0;
  // Calls the handler with true before the system sleeps and with false once
  // it has woken. False when the system bus does not answer.
  virtual bool watchPrepareForSleep(std::function<void(bool sleeping)> handler) = 0;
};

// The real buses of this session.
std::unique_ptr<SleepInhibitBus> makeSystemSleepInhibitBus();

// The runner's side of "jov_view/system_keep_alive": holds or releases the
// idle inhibitor on the application's request and tells the application
// when the system goes to sleep and wakes. Calls are answered one after
// another in arrival order, each exactly once.
class KeepAliveChannel : public QObject {
  Q_OBJECT
 public:
  static const QString kChannelName;
  static const QString kInhibitorWho;
  static const QString kInhibitorWhy;

  // Creates the channel on the messenger, starts watching sleep and wake,
  // then installs the handler.
  KeepAliveChannel(BinaryMessenger& messenger, std::unique_ptr<SleepInhibitBus> bus,
                   QObject* parent = nullptr);
  ~KeepAliveChannel() override;

  // Queues one call; it is answered on a later turn of the event loop.
  void handleKeepAliveCall(const MethodCall& call, MethodResult result);
  // Sends a notice to the application without asking for an answer.
  void notifyPowerEvent(const QString& method) const;

  bool isIdleInhibitorHeld() const { return idleInhibitor_.isValid(); }
  bool isScreenSaverInhibited() const { return screenSaverCookie_.has_value(); }

 private:
  struct QueuedCall {
    MethodCall call;
    MethodResult result;
  };

  void installPowerObservers();
  void serveQueuedCalls();
  void scheduleServing();
  // Answers through done once both buses have replied.
  void startKeepAliveAssertion(std::function<void(const Value&)> done);
  Value stopKeepAliveAssertion();
  void reportMissingSystemBus();
  void reportMissingSessionBus();

  MethodChannel channel_;
  std::unique_ptr<SleepInhibitBus> bus_;
  QDBusUnixFileDescriptor idleInhibitor_;
  std::optional<quint32> screenSaverCookie_;
  std::deque<QueuedCall> queue_;
  bool serving_ = false;  // a start waits for the bus
  bool systemBusReported_ = false;
  bool sessionBusReported_ = false;
  bool screenSaverFailureReported_ = false;
};

// Creates the keep-alive channel on the registrar "SystemKeepAliveChannel" of
// the main window's view, with the real buses unless others are given. The
// channel lives as long as that view: the life of the process.
KeepAliveChannel& registerKeepAliveChannel(EngineView& view, std::unique_ptr<SleepInhibitBus> bus = {});

}  // namespace kw
