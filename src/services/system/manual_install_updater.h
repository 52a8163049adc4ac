#pragma once

#include "services/system/native_updater.h"

#include <vector>

namespace kw {

// The updater of this build. Packages are installed by the user, so it
// downloads and runs nothing: it keeps the feed and the interval it is
// given, a background check ends quietly, and a check the user asked for
// tells them to install the new version by hand.
class ManualInstallUpdater final : public NativeUpdater {
 public:
  void addListener(NativeUpdaterListener* listener) override;
  void removeListener(NativeUpdaterListener* listener) override;
  QCoro::Task<void> setFeedUrl(QString url) override;
  QCoro::Task<void> setScheduledCheckInterval(int seconds) override;
  // Completes when the notice has closed.
  QCoro::Task<void> checkForUpdates(bool inBackground) override;

  const QString& feedUrl() const { return feedUrl_; }
  int scheduledCheckInterval() const { return interval_; }
  const std::vector<NativeUpdaterListener*>& listeners() const { return listeners_; }

 private:
  QString feedUrl_;
  int interval_ = 0;
  std::vector<NativeUpdaterListener*> listeners_;
};

}  // namespace kw
