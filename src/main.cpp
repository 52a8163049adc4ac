#include "main.h"

#include "common/i18n/translation.h"
#include "common/utils/app_support_paths.h"
#include "services/settings/config_service.h"
#include "services/settings/data_folder_lock.h"
#include "services/keystore/secure_key_store.h"
#include "services/system/window_control_service.h"
#include "engine/ui_engine.h"
#include "foundation/async.h"
#include "foundation/damaged_file_error.h"
#include "foundation/diagnostics.h"
#include "foundation/method_channel.h"
#include "foundation/scheduler.h"
#include "foundation/socket_error.h"
#include "global.h"
#include "pages/main/controllers/extension_controller.h"
#include "pages/main/controllers/main_controller.h"
#include "pages/main/my_app.h"
#include "pages/startup_failure/startup_failure_page.h"
#include "windowing/widgets/app_window_collection_host.h"
#include "windowing/widgets/kit_window_shell_binding.h"

#include <QApplication>
#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>

#include <optional>
#include <utility>

void kweltMain(const QStringList& args) { kw::spawn(kw::main(args)); }

namespace kw {
namespace {

const QString kDeepLinkChannel = QStringLiteral("kwelt/deep_link");

// Tested in this order; the first that starts the text decides.
const QStringList kLaunchArgumentPrefixes = {
    QStringLiteral("--extension-id="),
    QStringLiteral("--market-extension-id="),
    QStringLiteral("--extend-id="),
    QStringLiteral("--pid="),
};
const QStringList kQueryKeys = {QStringLiteral("extensionId"), QStringLiteral("extendId"), QStringLiteral("id"),
                                QStringLiteral("pid")};
const QStringList kPathKeywords = {QStringLiteral("extension"), QStringLiteral("extensions"),
                                   QStringLiteral("extend")};
constexpr qint64 kMainControllersWaitMs = 8000;
constexpr qint64 kMainControllersPollMs = 50;

// A '%' not followed by two hex digits, or escapes that are not UTF-8. A
// link that holds one names no extension.
struct MalformedEscape {};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class Escapes { strict, keepMalformed };

// keepMalformed reads a '%' that starts no escape as itself, as a URI parser
// does; strict throws MalformedEscape. plusAsSpace for query components.
QString percentDecode(const QString& text, Escapes escapes = Escapes::strict, bool plusAsSpace = false) {
  if (!text.contains(QLatin1Char('%')) && !(plusAsSpace && text.contains(QLatin1Char('+')))) return text;
  const QByteArray in = text.toUtf8();
  QByteArray out;
  out.reserve(in.size());
  for (qsizetype i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '+' && plusAsSpace) {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else if (i + 2 < in.size() && hexDigit(in[i + 1]) >= 0 && hexDigit(in[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(in[i + 1]) * 16 + hexDigit(in[i + 2]));
      i += 2;
    } else if (escapes == Escapes::keepMalformed) {
      out += c;
    } else {
      throw MalformedEscape{};
    }
  }
  QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  const QString decoded = decoder.decode(out);
  if (decoder.hasError()) throw MalformedEscape{};
  return decoded;
}

// The parts of a link as written: unlike QUrl, the host keeps its letter
// case, since a link's host part may be the extension id itself.
struct DeepLinkUri {
  QString scheme;
  QString host;
  QStringList pathSegments;                     // decoded once, as a URI parser gives them
  QList<std::pair<QString, QString>> query;  // decoded once, in order
};

bool isSchemeText(const QString& scheme) {
  static const QRegularExpression valid(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"));
  return valid.match(scheme).hasMatch();
}

// The authority without user information and port; none when the port is
// not a number.
std::optional<QString> hostOf(const QString& authority) {
  QString hostPort = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
  QString port;
  if (hostPort.startsWith(QLatin1Char('['))) {
    const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
    if (close < 0) return std::nullopt;
    port = hostPort.mid(close + 1);
    if (!port.isEmpty() && !port.startsWith(QLatin1Char(':'))) return std::nullopt;
    port = port.mid(1);
    hostPort = hostPort.mid(1, close - 1);
  } else if (const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':')); colon >= 0) {
    port = hostPort.mid(colon + 1);
    hostPort = hostPort.left(colon);
  }
  for (const QChar c : port) {
    if (!c.isDigit() || c.unicode() > 0x7f) return std::nullopt;
  }
  return hostPort;
}

// Splits like RFC 3986 appendix B; none where a URI parser would refuse the
// text (a bad scheme or port). Throws MalformedEscape for escapes that are
// not UTF-8.
std::optional<DeepLinkUri> parseDeepLinkUri(const QString& text) {
  static const QRegularExpression parts(
      QStringLiteral("^(?:([^:/?#]+):)?(?://([^/?#]*))?([^?#]*)(?:\\?([^#]*))?(?:#.*)?$"),
      QRegularExpression::DotMatchesEverythingOption);
  if (text.startsWith(QLatin1Char(':'))) return std::nullopt;
  const QRegularExpressionMatch match = parts.match(text);
  if (!match.hasMatch()) return std::nullopt;
  DeepLinkUri uri;
  if (match.hasCaptured(1)) {
    uri.scheme = match.captured(1);
    if (!isSchemeText(uri.scheme)) return std::nullopt;
  }
  if (match.hasCaptured(2)) {
    const std::optional<QString> host = hostOf(match.captured(2));
    if (!host) return std::nullopt;
    uri.host = *host;
  }
  for (const QString& segment : match.captured(3).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    uri.pathSegments.push_back(percentDecode(segment, Escapes::keepMalformed));
  }
  if (match.hasCaptured(4)) {
    for (const QString& element : match.captured(4).split(QLatin1Char('&'))) {
      const qsizetype equals = element.indexOf(QLatin1Char('='));
      if (equals == 0 || element.isEmpty()) continue;
      const QString key = equals < 0 ? element : element.left(equals);
      const QString value = equals < 0 ? QString() : element.mid(equals + 1);
      uri.query.push_back({percentDecode(key, Escapes::keepMalformed, true),
                           percentDecode(value, Escapes::keepMalformed, true)});
    }
  }
  return uri;
}

// The query parameter's value (the last when repeated); empty when missing.
QString queryParameter(const DeepLinkUri& uri, const QString& key) {
  for (auto it = uri.query.crbegin(); it != uri.query.crend(); ++it) {
    if (it->first == key) return it->second;
  }
  return {};
}

std::optional<QString> normalizeDeepLinkId(const QString& text) {
  const QString id = percentDecode(text).trimmed();
  if (id.isEmpty()) return std::nullopt;
  return id;
}

bool isSupportedDeepLinkScheme(const DeepLinkUri& uri) {
  const QString scheme = uri.scheme.toLower();
  return scheme.isEmpty() || scheme == QLatin1String("kwelt") || scheme == QLatin1String("http") ||
         scheme == QLatin1String("https");
}

std::optional<QString> pickQueryValue(const DeepLinkUri& uri) {
  for (const QString& key : kQueryKeys) {
    const QString value = percentDecode(queryParameter(uri, key)).trimmed();
    if (!value.isEmpty()) return value;
  }
  return std::nullopt;
}

std::optional<QString> resolveMarketExtensionIdFromUri(const DeepLinkUri& uri) {
  if (std::optional<QString> fromQuery = pickQueryValue(uri)) return fromQuery;
  QStringList segments;
  if (!uri.host.isEmpty()) segments.push_back(uri.host);
  segments += uri.pathSegments;
  QStringList kept;
  for (const QString& segment : std::as_const(segments)) {
    const QString decoded = percentDecode(segment).trimmed();
    if (!decoded.isEmpty()) kept.push_back(decoded);
  }
  if (kept.isEmpty()) return std::nullopt;
  for (qsizetype i = 0; i < kept.size(); ++i) {
    if (!kPathKeywords.contains(kept[i].toLower())) continue;
    if (i + 1 < kept.size()) return normalizeDeepLinkId(kept[i + 1]);
    break;
  }
  if (uri.scheme.toLower() == QLatin1String("kwelt") && kept.size() == 1) return normalizeDeepLinkId(kept.front());
  return std::nullopt;
}

QCoro::Task<void> answerDeepLinkCall(QString text, MethodResult result) {
  try {
    co_await handleDeepLinkText(text);
  } catch (...) {
    // The runner sends without waiting; the error is its call's answer.
    result.error(QStringLiteral("error"), describeException(std::current_exception()));
    co_return;
  }
  result.success();
}

// The text, and "\n" + the stack when one is known.
QString withStack(const QString& text, const QString& stack) {
  return stack.isEmpty() ? text : text + QLatin1Char('\n') + stack;
}

void showRoot(UiEngine& engine) {
  // The host builds one scene per engine view; the main view shows MyApp.
  new AppWindowCollectionHost(engine, [](QWidget* parent) -> QWidget* { return new MyApp(parent); }, &engine);
  // Alerts whose own window is gone open in the main window.
  ServiceRegistry::instance().setNavigatorContext(engine.view(0));
  ServiceRegistry::instance().setOverlayContext(engine.view(0));
  KitWindowShellBinding::bindEngine(engine);
}

// The settings service may not have read the file yet: its language is read alone.
void useLanguageOfSettingsFile() {
  Translation::ensureRegistered();
  const QString file = AppSupportPaths::supportDirectory() + u'/' + ConfigService::kConfigFileName;
  Translations::instance().setLocale(ConfigService::resolveConfiguredLocale(ConfigService::readAppLocaleId(file)));
}

void showFailurePage(EngineView& view, const StartupFailureState& state) {
  view.setContent(new StartupFailurePage(state, [] { QCoreApplication::exit(1); }));
}

QCoro::Task<void> guardedBody(QStringList args) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    throw Error(QStringLiteral("The UI toolkit is not initialised: no QApplication exists"));
  }
  UiEngine* engine = UiEngine::current();
  if (!engine) throw Error(QStringLiteral("The UI toolkit is not initialised: no UI engine is running"));

  // One terminal per data folder: a second one would open the same database,
  // settings and mounts, and restore every running mount twice.
  DataFolderLock::requireSupportFolder();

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
    const std::exception_ptr error = std::current_exception();
    reportZoneError(error);
    showStartupFailure(startupFailureOf(error));
  }
}

StartupFailureState startupFailureOf(std::exception_ptr error) {
  StartupFailureState state{StartupFailureKind::other, describeException(error), {}};
  if (!error) return state;
  try {
    std::rethrow_exception(error);
  } catch (const SecureStoreUnavailableError&) {
    state.kind = StartupFailureKind::keyStore;
  } catch (const DamagedFileError& e) {
    state.kind = StartupFailureKind::damagedFile;
    state.file = e.path();
  } catch (const DataFolderInUseError& e) {
    state.kind = StartupFailureKind::folderInUse;
    state.file = e.folder();
  } catch (...) {
    // Any other error keeps the kind "other": its text is shown as it is.
  }
  return state;
}

void showStartupFailure(const StartupFailureState& state) {
  UiEngine* engine = UiEngine::current();
  if (!engine) return;
  engine->setExitCode(1);
  useLanguageOfSettingsFile();
  if (EngineView* view = engine->view(0)) {
    showFailurePage(*view, state);
    return;
  }
  // A start-up that failed before its first wait comes before the runner
  // made the main view.
  auto* waiting = new QObject(engine);
  QObject::connect(engine, &UiEngine::viewsChanged, waiting, [engine, waiting, state] {
    EngineView* view = engine->view(0);
    if (!view) return;
    waiting->deleteLater();
    showFailurePage(*view, state);
  });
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
    // Any other kind: only its text decides below.
    socketType = false;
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
      spawn(answerDeepLinkCall(call.arguments.stringRef(), std::move(result)));
      return;
    }
    // Every call is answered with null, understood or not.
    result.success();
  });
}

QCoro::Task<void> handleStartupDeepLinks(QStringList args) {
  // At most one extension per launch: the first argument that names one.
  for (const QString& arg : args) {
    const std::optional<QString> id = resolveMarketExtensionIdFromText(arg);
    if (!id) continue;
    const QString found = *id;
    co_await openMarketExtensionFromDeepLink(found);
    co_return;
  }
}

QCoro::Task<void> handleDeepLinkText(QString text) {
  const std::optional<QString> id = resolveMarketExtensionIdFromText(text);
  if (!id) co_return;
  const QString found = *id;
  co_await openMarketExtensionFromDeepLink(found);
}

std::optional<QString> resolveMarketExtensionIdFromText(const QString& text) {
  QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  try {
    for (const QString& prefix : kLaunchArgumentPrefixes) {
      // A prefixed text is never read as a link, even when its value is empty.
      if (trimmed.startsWith(prefix)) return normalizeDeepLinkId(trimmed.mid(prefix.size()));
    }
    const qsizetype link = trimmed.indexOf(QLatin1String("kwelt://"));
    if (link > 0) trimmed = trimmed.mid(link);
    const std::optional<DeepLinkUri> uri = parseDeepLinkUri(trimmed);
    if (!uri || !isSupportedDeepLinkScheme(*uri)) return std::nullopt;
    return resolveMarketExtensionIdFromUri(*uri);
  } catch (const MalformedEscape&) {
    return std::nullopt;
  }
}

QCoro::Task<void> waitForMainControllers() {
  const qint64 deadline = clock().nowMs() + kMainControllersWaitMs;
  while (clock().nowMs() < deadline) {
    if (isRegistered<MainController>() && isRegistered<ExtensionController>()) co_return;
    co_await scheduler().delay(kMainControllersPollMs);
  }
}

QCoro::Task<void> openMarketExtensionFromDeepLink(QString id) {
  co_await waitForMainControllers();
  if (!isRegistered<MainController>() || !isRegistered<ExtensionController>()) {
    debugPrint(QStringLiteral("Ignore market deep link before controllers are ready."));
    co_return;
  }
  const qsizetype marketTab = MainController::tabRoutes().indexOf(QStringLiteral("/market"));
  if (marketTab >= 0) find<MainController>().setActiveNavIndex(static_cast<int>(marketTab));
  spawn(WindowControlService::focusCurrentWindow());
  co_await find<ExtensionController>().openExtensionDetailById(id);
}

}  // namespace kw
