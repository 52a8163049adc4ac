#include "services/system/system_keep_alive_service.h"

#include "foundation/async.h"
#include "foundation/scheduler.h"

namespace kw {

const QString SystemKeepAliveService::kChannelName = QStringLiteral("jov_view/system_keep_alive");

SystemKeepAliveService::SystemKeepAliveService(BinaryMessenger& messenger)
    : channel_(kChannelName, messenger) {}

SystemKeepAliveService::~SystemKeepAliveService() = default;

void SystemKeepAliveService::onInit() {
  Service::onInit();
  channel_.setMethodCallHandler(
      [this](const MethodCall& call, MethodResult result) { handleNativeMethodCall(call, result); });
}

void SystemKeepAliveService::onClose() {
  channel_.setMethodCallHandler({});
  events_.close();
}

QCoro::Task<void> SystemKeepAliveService::start() {
  keepAliveWanted_.set(true);
  co_await invokeKeepAliveMethod();
}

QCoro::Task<void> SystemKeepAliveService::invokeKeepAliveMethod() {
  const LifetimeGuard guard = lifetime_.guard();
  try {
    auto invokeMethodTask = channel_.invokeMethod(QStringLiteral("startKeepAlive"));
    const Value reply = co_await std::move(invokeMethodTask);
    if (!guard) co_return;
    applyNativeStatus(reply);
  } catch (const MissingPluginException&) {
    if (!guard) co_return;
    isActive_.set(false);
    statusText_.set(QStringLiteral("当前平台暂未接入系统保活"));
  } catch (...) {
    if (!guard) co_return;
    isActive_.set(false);
    statusText_.set(QStringLiteral("系统保活启动失败: ") + describeException(std::current_exception()));
  }
}

void SystemKeepAliveService::applyNativeStatus(const Value& reply) {
  if (reply.isMap()) {
    isActive_.set(reply.value(QStringLiteral("active")) == Value(true));
    const Value detail = reply.value(QStringLiteral("detail"));
    statusText_.set(detail.isNull() ? QString() : textForm(detail));
    return;
  }
  if (reply.isBool()) isActive_.set(reply.toBool());
  statusText_.set(isActive_.current() ? QStringLiteral("系统保活已启用") : QStringLiteral("系统保活未启用"));
}

void SystemKeepAliveService::handleNativeMethodCall(const MethodCall& call, const MethodResult& result) {
  if (call.method == QLatin1String("systemWillSleep")) {
    emitPowerEvent(SystemPowerEventKind::willSleep);
  } else if (call.method == QLatin1String("systemDidWake")) {
    emitPowerEvent(SystemPowerEventKind::didWake);
    // Asked anew after every wake; listeners of the wake run meanwhile.
    if (keepAliveWanted_.current()) spawn(start());
  }
  result.success();
}

void SystemKeepAliveService::emitPowerEvent(SystemPowerEventKind kind) {
  events_.add(SystemPowerEvent{kind, clock().nowUs() / 1000});
}

}  // namespace kw
