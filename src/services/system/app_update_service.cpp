/*
 * Polls the maker's service for a newer build, publishes the result as observable state and passes
 * the feed to the native updater. The watcher's timers start refreshUpdateState(), while
 * openUpdateFlow() does the same work interactively; both resolve the answer, apply or clear the
 * remote state, configure the feed and then run the native check, in that order. The updater
 * reports back through the listener methods, which change the same state. Work that waits holds a
 * lifetime guard and tests it after resuming, before it touches members again.
 */
#include "services/system/app_update_service.h"

#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "services/system/app_info_service.h"
#include "services/system/manual_install_updater.h"
#include "services/transport/http_service.h"
#include "services/transport/maker_service_address.h"

#include <cmath>
#include <limits>

namespace kw {
namespace {

using detail::RemoteAutoUpdateConfig;

// The feed keys, in order of preference.
const QString kFeedKeys[] = {QStringLiteral("feedUrl"),    QStringLiteral("feedURL"),    QStringLiteral("feed_url"),
                             QStringLiteral("appcastUrl"), QStringLiteral("appcastURL"), QStringLiteral("appcast_url"),
                             QStringLiteral("appcast"),    QStringLiteral("feed")};

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Takes the first key with text that is not blank. The general "url" key is a last resort and
// counts only when it ends in ".xml" in any letter case, so one ending in ".zip" gives the empty
// text.
QString pickFeedValue(const Value& object) {
  for (const QString& key : kFeedKeys) {
    const QString candidate = AppUpdateService::toText(object.value(key)).trimmed();
    if (!candidate.isEmpty()) return candidate;
  }
  const QString url = AppUpdateService::toText(object.value(QStringLiteral("url"))).trimmed();
  return url.toLower().endsWith(QLatin1String(".xml")) ? url : QString();
}

// A single map under "items" counts as a list of one. List entries that are not maps are skipped,
// and any other shape gives no items.
std::vector<Value> extractItemMaps(const Value& payload) {
  const Value items = payload.value(QStringLiteral("items"));
  std::vector<Value> out;
  if (items.isMap()) {
    out.push_back(items);
  } else if (items.isList()) {
    for (const Value& entry : items.asList()) {
      if (entry.isMap()) out.push_back(entry);
    }
  }
  return out;
}

// A decimal integer, blanks around it allowed; none otherwise.
std::optional<qint64> decimalInt(const QString& text) {
  bool ok = false;
  // Overflow clears ok just as "1.4" or an empty text does, so a number too large for 64 bits is
  // none rather than a wrapped value.
  const qint64 value = text.trimmed().toLongLong(&ok, 10);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A missing port counts as 443, so an address that spells out port 443 matches one that leaves it
// off.
bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(443) == b.port(443);
}

}  // namespace

AppUpdateService::AppUpdateService()
    : AppUpdateService(std::make_shared<ManualInstallUpdater>(), makerServiceBaseUrl()) {}

AppUpdateService::AppUpdateService(std::shared_ptr<NativeUpdater> updater, QUrl serviceBaseUrl)
    : updater_(std::move(updater)), serviceBaseUrl_(std::move(serviceBaseUrl)) {}

// The updater is shared and may outlive this service, so the raw listener pointer has to be
// withdrawn here. The timers' callbacks hold this pointer too. After onClose(), listening_ is
// false and the listener is not removed twice.
AppUpdateService::~AppUpdateService() {
  firstCheckTimer_.cancel();
  periodicTimer_.cancel();
  if (listening_) updater_->removeListener(this);
}

// ---- Start-up and the watcher ----------------------------------------------------

QCoro::Task<AppUpdateService*> AppUpdateService::init() {
  // A repeated init() must not register the listener again, since it is removed only once.
  if (!listening_) {
    updater_->addListener(this);
    listening_ = true;
  }
  co_return this;
}

QCoro::Task<void> AppUpdateService::startWatcher() {
  if (watcherStarted_) {
    debugPrint(QStringLiteral("[Updater][watcher][skip] already started"));
    co_return;
  }
  // onClose() does not reset this flag, so a closed service does not start its watcher again.
  watcherStarted_ = true;
  debugPrint(QStringLiteral("[Updater][watcher][start] platform=") + kPlatform + QStringLiteral(" version=") +
             currentVersion() + QStringLiteral(" build=") + QString::number(currentBuildNumber()) +
             QStringLiteral(" initialDelay=1m interval=10m"));
  // Only the single shot is set here; onFirstCheck() starts the periodic timer. Checks therefore
  // fall due about 60, 660 and 1260 seconds after the start.
  firstCheckTimer_ = scheduler().singleShot(kFirstCheckDelayMs, [this] { onFirstCheck(); });
}

void AppUpdateService::onFirstCheck() {
  debugPrint(QStringLiteral("[Updater][watcher][first-check] delay=1m checking=") + flag(isChecking_.current()) +
             QStringLiteral(" nativeCheckRunning=") + flag(nativeCheckRunning_));
  // The check is not awaited, so the periodic timer starts at once, however long the answer takes.
  // A tick that comes while a check still runs is skipped by isChecking_.
  spawn(refreshUpdateState());
  periodicTimer_ = scheduler().periodic(kCheckIntervalMs, [this] { onTick(); });
}

void AppUpdateService::onTick() {
  debugPrint(QStringLiteral("[Updater][watcher][tick] interval=10m checking=") + flag(isChecking_.current()) +
             QStringLiteral(" nativeCheckRunning=") + flag(nativeCheckRunning_) + QStringLiteral(" updateAvailable=") +
             flag(updateAvailable_.current()));
  spawn(refreshUpdateState());
}

// Stops the sources of new work first, the timers and the updater's events, and then releases the
// lifetime so that suspended checks end at their next guard test.
void AppUpdateService::onClose() {
  firstCheckTimer_.cancel();
  periodicTimer_.cancel();
  if (listening_) {
    updater_->removeListener(this);
    listening_ = false;
  }
  lifetime_.release();  // answers still on their way are dropped
}

// ---- Checks -------------------------------------------------------------------

QCoro::Task<void> AppUpdateService::refreshUpdateState() {
  if (isChecking_.current()) {
    debugPrint(QStringLiteral("[Updater][check][skip] metadata check already running"));
    co_return;
  }
  // Taken before the first wait. Once it turns false the service is closed or gone, so the method
  // returns without touching a member, not even to reset isChecking_.
  const LifetimeGuard guard = lifetime_.guard();
  isChecking_.set(true);
  std::exception_ptr failure;
  try {
    // Throws when no service address is configured. Inside the try block, that becomes a log line
    // and isChecking_ is still reset.
    const QString address = buildUpdaterUri();
    debugPrint(QStringLiteral("[Updater][check][send] url=") + address + QStringLiteral(" currentVersion=") +
               currentVersion() + QStringLiteral(" currentBuild=") + QString::number(currentBuildNumber()) +
               QStringLiteral(" triggerNativeCheck=true inBackground=true"));
    auto resolving = resolveRemoteConfig(address);
    const std::optional<RemoteAutoUpdateConfig> config = co_await std::move(resolving);
    // Must come before the test of config: resolveRemoteConfig() also returns nothing when the
    // service closed meanwhile, and that must not be taken for "no update".
    if (!guard) co_return;
    if (!config) {
      clearRemoteState();
      debugPrint(QStringLiteral("[Updater][check][none] currentVersion=") + currentVersion() +
                 QStringLiteral(" currentBuild=") + QString::number(currentBuildNumber()));
    } else {
      applyRemoteState(*config);
      // A newer build without a usable feed stays published as available; only the native
      // updater's part is left out.
      if (config->feedUrl.isEmpty()) {
        debugPrint(QStringLiteral("[Updater][feed][missing] version=") + config->version +
                   QStringLiteral(" shortVersion=") + QString::number(config->shortVersion) +
                   QStringLiteral(" platform=") + config->platform);
      } else {
        auto configuring = ensureFeedConfigured(config->feedUrl);
        co_await std::move(configuring);
        if (!guard) co_return;
        auto nativeCheck = runNativeCheck(true, QStringLiteral("poll"));
        co_await std::move(nativeCheck);
      }
    }
  } catch (...) {
    // Kept rather than handled here, so that the guard is tested before anything else. Success and
    // failure then both pass the reset of isChecking_ below. Remote state that was applied before
    // the failure stays.
    failure = std::current_exception();
  }
  if (!guard) co_return;
  if (failure) debugPrint(QStringLiteral("[Updater][check][error] ") + describeException(failure));
  isChecking_.set(false);
}

// Neither reads nor sets isChecking_, so it can run while a background check waits for its answer.
// The two meet in runNativeCheck(), which lets one native check through at a time.
QCoro::Task<bool> AppUpdateService::openUpdateFlow() {
  const LifetimeGuard guard = lifetime_.guard();
  std::exception_ptr failure;
  try {
    auto resolving = resolveRemoteConfig(buildUpdaterUri());
    const std::optional<RemoteAutoUpdateConfig> config = co_await std::move(resolving);
    if (!guard) co_return false;
    if (!config) {
      clearRemoteState();
      debugPrint(QStringLiteral("[Updater][native-open][skip] no remote update config"));
      co_return false;
    }
    applyRemoteState(*config);
    if (config->feedUrl.isEmpty()) {
      debugPrint(QStringLiteral("[Updater][native-open][skip] version=") + config->version +
                 QStringLiteral(" feedUrl is empty"));
      co_return false;
    }
    auto configuring = ensureFeedConfigured(config->feedUrl);
    co_await std::move(configuring);
    if (!guard) co_return false;
    auto nativeCheck = runNativeCheck(false, QStringLiteral("interactive"));
    co_await std::move(nativeCheck);
    // Also reached when runNativeCheck() returned early because another native check was running.
    // An exception from the updater gives false instead.
    co_return true;
  } catch (...) {
    failure = std::current_exception();
  }
  if (guard) debugPrint(QStringLiteral("[Updater][native-open][error] ") + describeException(failure));
  co_return false;
}

// The address is taken by value so that it lives in the coroutine's frame and does not depend on
// the caller's text across the wait.
QCoro::Task<std::optional<RemoteAutoUpdateConfig>> AppUpdateService::resolveRemoteConfig(QString address) {
  const LifetimeGuard guard = lifetime_.guard();
  auto request = HttpService::to().get<Value>(std::move(address));
  const HttpServiceResponse<Value> response = co_await std::move(request);
  if (!guard) co_return std::nullopt;
  // Logged before the answer is judged, so a failed status or unreadable body still leaves a
  // trace.
  debugPrint(QStringLiteral("[Updater][check][resp] status=") + QString::number(response.statusCode) +
             QStringLiteral(" raw=") + truncateForLog(response.body));
  co_return resolveFromAnswer(response.statusCode, response.body);
}

// Checks status, JSON and shape in turn and throws at the first that fails; the calling check
// catches and logs it. An empty result means a usable answer with nothing newer.
std::optional<RemoteAutoUpdateConfig> AppUpdateService::resolveFromAnswer(int status, const QString& body) const {
  if (status < 200 || status > 299) {
    throw Error(QStringLiteral("更新检查请求失败: http ") + QString::number(status));
  }
  const json::ParseResult decoded = json::parseText(body);
  if (body.isEmpty() || !decoded.ok()) throw Error(QStringLiteral("更新检查响应不是合法 JSON"));
  const Value& root = decoded.value;
  if (!root.isMap()) throw Error(QStringLiteral("更新响应结构不是对象: ") + valueTypeName(root));
  // The items may sit inside a "data" object or directly at the root. When "data" is missing or is
  // not an object, the root itself is the payload.
  const Value data = root.value(QStringLiteral("data"));
  const Value payload = data.isMap() ? data : root;

  std::optional<RemoteAutoUpdateConfig> best;
  for (const Value& item : extractItemMaps(payload)) {
    RemoteAutoUpdateConfig config = parseRemoteConfig(item, payload, root);
    if (config.platform.trimmed().toLower() != kPlatform) continue;
    // The strict comparison keeps the earlier item on a tie. Of build numbers 57, 60 and 60 the
    // first 60 wins; it is then returned to build 59 but not to build 60, which is already equal.
    if (!best || config.shortVersion > best->shortVersion) best = std::move(config);
  }
  // Only build numbers decide; version texts are never compared.
  if (!best || currentBuildNumber() >= best->shortVersion) return std::nullopt;
  return best;
}

detail::RemoteAutoUpdateConfig AppUpdateService::parseRemoteConfig(const Value& item, const Value& payload,
                                                                   const Value& root) const {
  RemoteAutoUpdateConfig config;
  config.version = toText(item.value(QStringLiteral("version"))).trimmed();
  // A value that is not a number becomes 0, which cannot beat a current build of 0 or more.
  config.shortVersion = toInt(item.value(QStringLiteral("shortVersion")));
  config.mandatory = toBool(item.value(QStringLiteral("mandatory")));
  config.platform = toText(item.value(QStringLiteral("platform"))).trimmed();
  // An item that names no platform is taken as meant for this one, so it passes the platform
  // filter in resolveFromAnswer().
  if (config.platform.isEmpty()) config.platform = kPlatform;
  // Goes from the most specific source to the most general. An address that normalizeFeedUrl()
  // refuses also counts as empty, so a refused feed on the item still lets the payload's or the
  // root's be used.
  for (const Value* source : {&item, &payload, &root}) {
    config.feedUrl = normalizeFeedUrl(pickFeedValue(*source));
    if (!config.feedUrl.isEmpty()) break;
  }
  return config;
}

// Resolves the text to a full address first and checks the origin afterwards, so relative and
// absolute forms pass the same test. Without a service address there is no origin to compare with,
// and the result is empty.
QString AppUpdateService::normalizeFeedUrl(const QString& text) const {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || serviceBaseUrl_.isEmpty()) return {};
  const QUrl parsed(trimmed, QUrl::StrictMode);
  if (!parsed.isValid()) return {};
  QUrl resolved;
  if (!parsed.scheme().isEmpty()) {
    resolved = parsed;
  } else if (trimmed.startsWith(QLatin1Char('/'))) {
    QUrl origin = serviceBaseUrl_;
    // A text starting with "/" is resolved from the root of the host, not from below the base
    // path. One starting with "//" names its own host and so still has to pass the origin test.
    origin.setPath(QString());
    resolved = origin.resolved(parsed);
  } else {
    // The closing slash matters: with it "feed.xml" resolves to "/api/feed.xml", without it the
    // last segment "api" would be replaced.
    resolved = QUrl(apiBase() + QLatin1Char('/')).resolved(parsed);
  }
  // The updater would fetch and trust whatever the feed names: only the
  // maker's own https origin is taken.
  if (!resolved.isValid() || resolved.scheme() != QLatin1String("https") || !resolved.userInfo().isEmpty() ||
      !sameOrigin(resolved, serviceBaseUrl_)) {
    return {};
  }
  return resolved.toString();
}

QCoro::Task<void> AppUpdateService::ensureFeedConfigured(QString address) {
  const QString url = address.trimmed();
  // An address already configured is not handed to the updater again, so repeated polls with the
  // same feed go straight on to the native check.
  if (url.isEmpty() || url == configuredFeedUrl_.current()) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  debugPrint(QStringLiteral("[Updater][feed][set] url=") + url);
  auto settingFeed = updater_->setFeedUrl(url);
  co_await std::move(settingFeed);
  if (!guard) co_return;
  auto settingInterval = updater_->setScheduledCheckInterval(0);
  co_await std::move(settingInterval);
  if (!guard) co_return;
  // Recorded only after both updater calls have finished. If one throws, the old value stays and
  // the next check tries again. canOpenNativeUpdateFlow() reads this value, so it turns true only
  // from here.
  configuredFeedUrl_.set(url);
}

// Lets one native check run at a time, shared by the poll and the interactive flow. A second call
// returns normally without waiting for the first.
QCoro::Task<void> AppUpdateService::runNativeCheck(bool inBackground, QString reason) {
  if (nativeCheckRunning_) {
    debugPrint(QStringLiteral("[Updater][native-check][skip] reason=") + reason +
               QStringLiteral(" native check already running"));
    co_return;
  }
  const LifetimeGuard guard = lifetime_.guard();
  nativeCheckRunning_ = true;
  debugPrint(QStringLiteral("[Updater][native-check][start] reason=") + reason + QStringLiteral(" inBackground=") +
             flag(inBackground) + QStringLiteral(" feedUrl=") + configuredFeedUrl_.current());
  std::exception_ptr failure;
  try {
    auto checking = updater_->checkForUpdates(inBackground);
    co_await std::move(checking);
  } catch (...) {
    // Held until the flag below is cleared; rethrowing at once would leave nativeCheckRunning_
    // true and block later native checks.
    failure = std::current_exception();
  }
  if (guard) nativeCheckRunning_ = false;
  if (failure) std::rethrow_exception(failure);
}

void AppUpdateService::applyRemoteState(const RemoteAutoUpdateConfig& config) {
  // A plain field that notifies nobody, so it is set before the observable values: an observer
  // told by them already reads the new build number.
  remoteShortVersion_ = config.shortVersion;
  updateAvailable_.set(true);
  availableVersion_.set(config.version);
  mandatory_.set(config.mandatory);
  debugPrint(QStringLiteral("[Updater][check][hit] version=") + config.version + QStringLiteral(" shortVersion=") +
             QString::number(config.shortVersion) + QStringLiteral(" mandatory=") + flag(config.mandatory) +
             QStringLiteral(" platform=") + config.platform + QStringLiteral(" feedUrl=") + config.feedUrl);
}

// Leaves configuredFeedUrl_ as it is, so an update flow that could be opened before can still be
// opened.
void AppUpdateService::clearRemoteState() {
  remoteShortVersion_ = 0;
  updateAvailable_.set(false);
  availableVersion_.set(QString());
  mandatory_.set(false);
}

// ---- The native updater's events ---------------------------------------------------

QString AppUpdateService::resolveAppcastItemVersion(const std::optional<AppcastItem>& item) {
  if (!item) return {};
  // The display version wins unless it is blank, in which case versionString is used. The result
  // is empty when both are blank or there is no item.
  const QString display = item->displayVersionString.trimmed();
  return display.isEmpty() ? item->versionString.trimmed() : display;
}

void AppUpdateService::onUpdaterError(const std::optional<QString>& error) {
  debugPrint(QStringLiteral("[Updater][native][error] ") + error.value_or(QStringLiteral("unknown error")));
}

void AppUpdateService::onUpdaterCheckingForUpdate(const std::optional<Appcast>& appcast) {
  debugPrint(QStringLiteral("[Updater][native][checking] items=") +
             QString::number(appcast ? appcast->items.size() : 0));
}

void AppUpdateService::takeAnnouncedItem(const std::optional<AppcastItem>& item, const QString& tag) {
  const QString version = resolveAppcastItemVersion(item);
  // An item without a version keeps the text from the service's answer. The update is marked
  // available either way, while remoteShortVersion_ and mandatory_ stay as they were.
  if (!version.isEmpty()) availableVersion_.set(version);
  updateAvailable_.set(true);
  debugPrint(QStringLiteral("[Updater][native][") + tag + QStringLiteral("] version=") + availableVersion_.current() +
             QStringLiteral(" fileUrl=") + (item ? item->fileUrl : QString()));
}

void AppUpdateService::onUpdaterUpdateAvailable(const std::optional<AppcastItem>& item) {
  takeAnnouncedItem(item, QStringLiteral("available"));
}

void AppUpdateService::onUpdaterUpdateNotAvailable(const std::optional<QString>& error) {
  // The service's answer outranks the updater's "no update". With build 57 here and 60 announced
  // the state stays; once this build is 60 or higher it is cleared.
  if (currentBuildNumber() >= remoteShortVersion_) clearRemoteState();
  debugPrint(QStringLiteral("[Updater][native][not-available] ") + error.value_or(QStringLiteral("no update")));
}

void AppUpdateService::onUpdaterUpdateDownloaded(const std::optional<AppcastItem>& item) {
  takeAnnouncedItem(item, QStringLiteral("downloaded"));
}

void AppUpdateService::onUpdaterBeforeQuitForUpdate(const std::optional<AppcastItem>& item) {
  debugPrint(QStringLiteral("[Updater][native][before-quit] version=") + resolveAppcastItemVersion(item));
}

// ---- Small rules -----------------------------------------------------------------

QString AppUpdateService::apiBase() const { return serviceBaseUrl_.toString() + QStringLiteral("/api"); }

QString AppUpdateService::currentVersion() const {
  auto* info = tryFind<AppInfoService>();
  return info ? info->version().current() : AppInfoService::kUnknown;
}

qint64 AppUpdateService::currentBuildNumber() const {
  auto* info = tryFind<AppInfoService>();
  // Without the info service, or with a build number such as "--" that is not an integer, this
  // build counts as 0, and an item with a build number of 1 or more is newer.
  if (!info) return 0;
  return decimalInt(info->buildNumber().current()).value_or(0);
}

QString AppUpdateService::buildUpdaterUri() const {
  if (serviceBaseUrl_.isEmpty()) throw Error(makerServiceNotConfigured());
  // The t parameter carries the current time, so requests made at different times have different
  // addresses and a cache keyed by address does not answer them.
  return apiBase() + QStringLiteral("/updater?platform=") + encodeQueryComponent(kPlatform) + QStringLiteral("&t=") +
         QString::number(clock().nowMs());
}

// Newlines become spaces so that a body stays on one log line. The cut comes last, so the result
// has at most 1200 characters plus the three dots.
QString AppUpdateService::truncateForLog(const QString& text) {
  QString line = text;
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  line = line.trimmed();
  if (line.size() > kLogBodyLimit) line = line.left(kLogBodyLimit) + QStringLiteral("...");
  return line;
}

// Null becomes the empty text instead of going through textForm(), so the callers' blank tests
// treat it as no value.
QString AppUpdateService::toText(const Value& value) { return value.isNull() ? QString() : textForm(value); }

qint64 AppUpdateService::toInt(const Value& value) {
  if (value.isInt()) return value.toInt();
  if (value.isReal()) {
    // Fractions are cut towards zero, so 57.9 gives 57 and -1.5 gives -1.
    const double d = std::trunc(value.toDouble());
    if (!std::isfinite(d)) return 0;
    // Casting a double outside the 64-bit range is undefined in C++. The bounds lie just inside
    // that range, about 9.223e18 either way, so the cast below always fits.
    if (d >= 9.2e18) return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
  }
  return decimalInt(toText(value)).value_or(0);
}

bool AppUpdateService::toBool(const Value& value) {
  if (value.isBool()) return value.toBool();
  if (value.isInt()) return value.toInt() != 0;
  if (value.isReal()) return value.toDouble() != 0.0;
  // Other types are judged by their text, trimmed and in lower case: " Yes " is true, while "on",
  // "2" and null are false.
  const QString text = toText(value).trimmed().toLower();
  return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes");
}

}  // namespace kw
