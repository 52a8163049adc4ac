#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace kw {

// One release of an appcast feed.
struct AppcastItem {
  QString displayVersionString;
  QString versionString;
  QString fileUrl;
};

struct Appcast {
  std::vector<AppcastItem> items;
};

// What the platform's updater reports.
class NativeUpdaterListener {
 public:
  virtual ~NativeUpdaterListener() = default;
  virtual void onUpdaterError(const std::optional<QString>& error) = 0;
  virtual void onUpdaterCheckingForUpdate(const std::optional<Appcast>& appcast) = 0;
  virtual void onUpdaterUpdateAvailable(const std::optional<AppcastItem>& item) = 0;
  virtual void onUpdaterUpdateNotAvailable(const std::optional<QString>& error) = 0;
  virtual void onUpdaterUpdateDownloaded(const std::optional<AppcastItem>& item) = 0;
  virtual void onUpdaterBeforeQuitForUpdate(const std::optional<AppcastItem>& item) = 0;
};

// The platform's updater: it reads the feed it is given and checks when
// asked. Failures of its calls reach the caller as exceptions.
class NativeUpdater {
 public:
  virtual ~NativeUpdater() = default;
  virtual void addListener(NativeUpdaterListener* listener) = 0;
  virtual void removeListener(NativeUpdaterListener* listener) = 0;
  virtual QCoro::Task<void> setFeedUrl(QString url) = 0;
  // 0: the updater never checks on a schedule of its own.
  virtual QCoro::Task<void> setScheduledCheckInterval(int seconds) = 0;
  virtual QCoro::Task<void> checkForUpdates(bool inBackground) = 0;
};

}  // namespace kw
