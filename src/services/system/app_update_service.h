#pragma once

#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "services/system/native_updater.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace kw {

namespace detail {

// One update item of the maker's service, parsed.
struct RemoteAutoUpdateConfig {
  QString version;
  qint64 shortVersion = 0;
  bool mandatory = false;
  QString platform;
  QString feedUrl;  // empty when none
};

}  // namespace detail

// Whether a newer build exists. It asks the maker's service for its update
// items ("/api/updater"), publishes the newest one for this platform when
// its build number is higher than ours, and hands its feed to the native
// updater. The watcher checks 60 s after start and then every 600 s; the
// footer runs an interactive check when the user asks. Failures only log.
//
// Only an https address on the maker's own origin counts as a feed; any
// other address is treated as no feed.
class AppUpdateService : public Service, public NativeUpdaterListener {
 public:
  // The platform of the update items this build takes.
  static inline const QString kPlatform = QStringLiteral("linux");
  static constexpr qint64 kFirstCheckDelayMs = 60'000;
  static constexpr qint64 kCheckIntervalMs = 600'000;
  static constexpr qsizetype kLogBodyLimit = 1200;

  // This build's updater and the maker's service from its address setting.
  AppUpdateService();
  // Tests: an updater of their own and the service's base address (empty:
  // not configured).
  AppUpdateService(std::shared_ptr<NativeUpdater> updater, QUrl serviceBaseUrl);
  ~AppUpdateService() override;

  static AppUpdateService& to() { return find<AppUpdateService>(); }

  virtual QCoro::Task<AppUpdateService*> init();
  // Once per process; a second call only logs.
  virtual QCoro::Task<void> startWatcher();
  // One background check; never fails.
  QCoro::Task<void> refreshUpdateState();
  // One interactive check: true when a newer build with a feed was found
  // and its feed configured. Never fails.
  QCoro::Task<bool> openUpdateFlow();

  bool canOpenUpdateFlow() const { return canOpenNativeUpdateFlow(); }
  bool canOpenNativeUpdateFlow() const { return !configuredFeedUrl_.current().trimmed().isEmpty(); }

  void onClose() override;

  ObservableValue<bool>& isChecking() { return isChecking_; }
  ObservableValue<bool>& updateAvailable() { return updateAvailable_; }
  ObservableValue<QString>& availableVersion() { return availableVersion_; }
  ObservableValue<bool>& mandatory() { return mandatory_; }
  ObservableValue<QString>& configuredFeedUrl() { return configuredFeedUrl_; }
  qint64 remoteShortVersion() const { return remoteShortVersion_; }
  bool watcherStarted() const { return watcherStarted_; }
  bool listening() const { return listening_; }
  bool nativeCheckRunning() const { return nativeCheckRunning_; }

  // --- NativeUpdaterListener
  void onUpdaterError(const std::optional<QString>& error) override;
  void onUpdaterCheckingForUpdate(const std::optional<Appcast>& appcast) override;
  void onUpdaterUpdateAvailable(const std::optional<AppcastItem>& item) override;
  void onUpdaterUpdateNotAvailable(const std::optional<QString>& error) override;
  void onUpdaterUpdateDownloaded(const std::optional<AppcastItem>& item) override;
  void onUpdaterBeforeQuitForUpdate(const std::optional<AppcastItem>& item) override;

  // --- the rules, open to tests
  // The parsed item (the feed resolved against payload and root too).
  detail::RemoteAutoUpdateConfig parseRemoteConfig(const Value& item, const Value& payload, const Value& root) const;
  // The newest item of this platform that is newer than this build, if any.
  // Throws Error with the failure text for an answer that is not usable.
  std::optional<detail::RemoteAutoUpdateConfig> resolveFromAnswer(int status, const QString& body) const;
  // An https address on the maker's origin, or the empty text.
  QString normalizeFeedUrl(const QString& text) const;
  static QString truncateForLog(const QString& text);
  static QString toText(const Value& value);
  static qint64 toInt(const Value& value);
  static bool toBool(const Value& value);

 private:
  QString apiBase() const;
  QString currentVersion() const;
  qint64 currentBuildNumber() const;
  QString buildUpdaterUri() const;
  QCoro::Task<std::optional<detail::RemoteAutoUpdateConfig>> resolveRemoteConfig(QString address);
  QCoro::Task<void> ensureFeedConfigured(QString address);
  QCoro::Task<void> runNativeCheck(bool inBackground, QString reason);
  void applyRemoteState(const detail::RemoteAutoUpdateConfig& config);
  void clearRemoteState();
  void onFirstCheck();
  void onTick();
  // An item the updater announced (available or downloaded).
  void takeAnnouncedItem(const std::optional<AppcastItem>& item, const QString& tag);
  static QString resolveAppcastItemVersion(const std::optional<AppcastItem>& item);

  std::shared_ptr<NativeUpdater> updater_;
  QUrl serviceBaseUrl_;

  ObservableValue<bool> isChecking_{false};
  ObservableValue<bool> updateAvailable_{false};
  ObservableValue<QString> availableVersion_;
  ObservableValue<bool> mandatory_{false};
  ObservableValue<QString> configuredFeedUrl_;
  qint64 remoteShortVersion_ = 0;
  bool watcherStarted_ = false;
  bool listening_ = false;
  bool nativeCheckRunning_ = false;
  TimerHandle firstCheckTimer_;
  TimerHandle periodicTimer_;
  Lifetime lifetime_;
};

}  // namespace kw
