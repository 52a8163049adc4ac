#include "main.h"

#include "common/services/window_control_service.h"
#include "engine/ui_engine.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/method_channel.h"
#include "foundation/scheduler.h"
#include "foundation/socket_error.h"
#include "global.h"
#include "pages/main/my_app.h"
#include "windowing/widgets/app_window_collection_host.h"

#include <QApplication>
#include <QUrl>

void kweltMain(const QStringList& args) { kw::spawn(kw::main(args)); }

namespace kw {
namespace {

const QString kDeepLinkChannel = QStringLiteral("kwelt/deep_link");

// Tested in this order; the first that starts the argument decides.
const QStringList kLaunchArgumentPrefixes = {
    QStringLiteral("--extension-id="),
    QStringLiteral("--market-extension-id="),
    QStringLiteral("--extend-id="),
    QStringLiteral("--pid="),
};

QStringList& pendingLinks() {
  static QStringList links;
  return links;
}

// The link itself is not printed: it is outside input.
void keepMarketDeepLink(const QString& text, const QString& source) {
  pendingLinks().push_back(text);
  debugPrint(QStringLiteral("[deep-link][") + source +
             QStringLiteral("] extension market not available; the link waits for it"));
}

// The text, and "\n" + the stack when one is known.
QString withStack(const QString& text, const QString& stack) {
  return stack.isEmpty() ? text : text + QLatin1Char('\n') + stack;
}

void showRoot(UiEngine& engine) {
  // The host builds one scene per engine view; the main view shows MyApp.
  new AppWindowCollectionHost(engine, [](QWidget* parent) -> QWidget* { return new MyApp(parent); }, &engine);
}

QCoro::Task<void> guardedBody(QStringList args) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    throw Error(QStringLiteral("The UI toolkit is not initialised: no QApplication exists"));
  }
  UiEngine* engine = UiEngine::current();
  if (!engine) throw Error(QStringLiteral("The UI toolkit is not initialised: no UI engine is running"));

  // Before any service exists, so a link that arrives early waits.
  configureDeepLinkChannel();

  co_await Global::init();

  showRoot(*engine);

  engine->addPostFrameCallback([args] {
    debugPrint(QStringLiteral("[startup] first frame"));
    spawn(handleStartupWindow());
    spawn(handleStartupDeepLinks(args));
  });
}

}  // namespace

QCoro::Task<void> main(QStringList args) {
  installErrorHandlers();
  try {
    co_await guardedBody(std::move(args));
  } catch (...) {
    reportZoneError(std::current_exception());
  }
}

void installErrorHandlers() {
  setFrameworkErrorHandler(&frameworkErrorHandler);
  setPlatformErrorHandler(&platformErrorHandler);
  setZoneErrorHandler(&zoneErrorHandler);
}

void zoneErrorHandler(std::exception_ptr error, const QString& stack) {
  if (isIgnorableSocketError(error)) return;
  debugPrint(withStack(QStringLiteral("Unhandled error: ") + describeException(error), stack));
}

bool platformErrorHandler(std::exception_ptr error, const QString& stack) {
  if (isIgnorableSocketError(error)) return true;
  debugPrint(withStack(QStringLiteral("[PlatformError] ") + describeException(error), stack));
  return false;
}

void frameworkErrorHandler(const FrameworkErrorDetails& details) {
  if (isIgnorableSocketError(details.exception)) return;
  debugPrint(withStack(QStringLiteral("[FrameworkError] ") + describeException(details.exception), details.stack));
  presentFrameworkError(details);
}

bool isIgnorableSocketError(const QString& text, bool socketType) {
  const QString lower = text.toLower();
  if (lower.contains(QLatin1String("reading from a closed socket"))) return true;
  if (!socketType) return false;
  if (lower.contains(QLatin1String("closed socket"))) return true;
  return lower.contains(QLatin1String("connection refused")) &&
         (lower.contains(QLatin1String("address = 127.0.0.1")) ||
          lower.contains(QLatin1String("address = localhost")));
}

bool isIgnorableSocketError(std::exception_ptr error) {
  if (!error) return false;
  bool socketType = false;
  try {
    std::rethrow_exception(error);
  } catch (const SocketError&) {
    socketType = true;
  } catch (...) {
  }
  return isIgnorableSocketError(describeException(error), socketType);
}

QCoro::Task<void> handleStartupWindow() {
  QCoro::Task<void> backgroundTasks = Global::startBackgroundTasks();
  const bool fullscreen = co_await WindowControlService::isCurrentWindowFullscreen();
  if (fullscreen) {
    co_await WindowControlService::setCurrentWindowFullscreen(false);
    co_await scheduler().delay(240);
  }
  const bool maximized = co_await WindowControlService::isCurrentWindowMaximized();
  if (!maximized) co_await WindowControlService::maximizeCurrentWindow();
  co_await WindowControlService::focusCurrentWindow();
  co_await std::move(backgroundTasks);
}

void configureDeepLinkChannel() {
  MethodChannel(kDeepLinkChannel).setMethodCallHandler([](const MethodCall& call, MethodResult result) {
    if (call.method == QLatin1String("openUrl") && call.arguments.isString()) {
      const QString text = call.arguments.stringRef().trimmed();
      if (!text.isEmpty()) keepMarketDeepLink(text, QStringLiteral("openUrl"));
    }
    // Every call is answered with null, understood or not.
    result.success();
  });
}

QCoro::Task<void> handleStartupDeepLinks(QStringList args) {
  // At most one link per launch: the first argument that carries one.
  for (const QString& arg : args) {
    const QString text = arg.trimmed();
    if (text.isEmpty()) continue;
    bool prefixed = false;
    bool carriesId = false;
    for (const QString& prefix : kLaunchArgumentPrefixes) {
      if (text.startsWith(prefix)) {
        prefixed = true;
        const QString rest = QUrl::fromPercentEncoding(text.mid(prefix.size()).toUtf8());
        carriesId = !rest.trimmed().isEmpty();
        break;
      }
    }
    if (!prefixed) carriesId = text.contains(QLatin1String("kwelt://"));
    if (carriesId) {
      keepMarketDeepLink(text, QStringLiteral("launch-argument"));
      break;
    }
  }
  co_return;
}

QStringList pendingMarketDeepLinks() { return pendingLinks(); }

void clearPendingMarketDeepLinks() { pendingLinks().clear(); }

}  // namespace kw
