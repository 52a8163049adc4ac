#pragma once

#include "common/models/depth_book_model.h"
#include "common/models/depth_payload.h"
#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "kit/components/chart/depth/depth_point.h"
#include "pages/window/depth/depth_scroll_controller.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace kw {

class TradePlatformService;

// The live order book of one depth window: the REST snapshot, kept up to
// date from the hub's depth stream. One controller per window, registered
// under kTagPrefix + the window id while the window's page lives.
//
// Updates are merged into the book in the order they arrive, coalesced into
// one repaint per kFlushDelayMs. The channel is subscribed before the
// snapshot is asked for, and updates that come while the snapshot is on
// its way wait for it; those the snapshot already holds (an id not newer
// than its own, within one numbering) are dropped, the rest applied. A
// snapshot update from the exchange replaces the book. An update that
// follows on from one the book never had (a gap by the exchange's
// continuity rule, depthContinuity) takes a fresh book, the updates from it
// on waiting for that: the REST snapshot for Binance, a new subscription
// (whose first push is the whole book) where the channel opens with one. A snapshot that fails, or a data source no exchange serves, is
// shown in the window and tried again after a growing pause.
class DepthController : public Service {
 public:
  static inline const QString kTagPrefix = QStringLiteral("depth_window_");
  static constexpr qint64 kFlushDelayMs = 200;
  // Pauses before the snapshot is tried again: doubling from the first up
  // to the last.
  static constexpr qint64 kFirstRetryDelayMs = 1000;
  static constexpr qint64 kMaxRetryDelayMs = 30'000;
  // Updates kept while no snapshot is there; the oldest go first beyond
  // this, as the snapshot still to come is newer than them.
  static constexpr size_t kMaxWaitingUpdates = 2000;

  DepthController();
  ~DepthController() override;

  ObservableValue<QString>& depthSymbol() { return depthSymbol_; }
  ObservableValue<QString>& depthType() { return depthType_; }
  ObservableValue<std::optional<QString>>& depthMode() { return depthMode_; }
  ObservableValue<std::optional<DepthBookModel>>& depthBook() { return depthBook_; }
  ObservableValue<bool>& isLoading() { return isLoading_; }
  // The text of the last failed snapshot while the next try is pending;
  // none once a snapshot came.
  ObservableValue<std::optional<QString>>& loadError() { return loadError_; }
  ObservableValue<std::optional<int>>& hoveredBidIndex() { return hoveredBidIndex_; }
  ObservableValue<std::optional<int>>& hoveredAskIndex() { return hoveredAskIndex_; }
  // The scroll positions of the two level lists; released at close.
  DepthScrollController& bidScrollController() { return bidScrollController_; }
  DepthScrollController& askScrollController() { return askScrollController_; }

  // Sets the window's symbol, then (re)listens to the hub's depth stream.
  void setOrderData(std::optional<QString> mode, QString symbol, QString type);

  // Starts the snapshot; the controller is live from here.
  void onInit() override;
  // Stops the timers and the stream, releases the lists' scroll
  // controllers, and unsubscribes the channel on the exchange service that
  // subscribed it.
  void onClose() override;

  // Worked out once per book.
  const std::vector<DepthPoint>& askPoints() const { return *askPoints_; }
  const std::vector<DepthPoint>& bidPoints() const { return *bidPoints_; }
  const DepthPointList& askPointList() const { return askPoints_; }
  const DepthPointList& bidPointList() const { return bidPoints_; }
  // A side's points from the best price outwards with the running sum; a
  // quantity of 0 or below adds nothing.
  static std::vector<DepthPoint> depthPoints(std::vector<DepthLevelModel> levels, bool ascending);

  // Read-outs.
  int snapshotAttempts() const { return snapshotAttempts_; }
  bool isRetryPending() const { return retryTimer_.isActive(); }
  bool isFlushPending() const { return flushTimer_.isActive(); }
  size_t waitingUpdateCount() const { return waiting_.size(); }
  // Snapshots asked for again because updates were missed.
  int resyncCount() const { return resyncs_; }

 private:
  void syncPoints();
  void depthStream();
  bool accepts(const DepthPayload& update) const;
  void onUpdate(const DepthPayload& update);
  void flush();
  QCoro::Task<void> getDepth();
  void applySnapshot(DepthBookModel book);
  // Shows the failure and tries again after a pause: the snapshot, or
  // (resubscribing) the subscription that brings a fresh book.
  void snapshotFailed(QString message, bool resubscribing = false);
  // Subscribes the window's channel again for the full book it opens with.
  QCoro::Task<void> resubscribe();
  // Applies the waiting updates in order up to the first one after a
  // missed stretch, which stays waiting with those after it.
  size_t applyWaiting(DepthBookModel& book);

  ObservableValue<QString> depthSymbol_;
  ObservableValue<QString> depthType_{QStringLiteral("Spot")};
  ObservableValue<std::optional<QString>> depthMode_;
  ObservableValue<std::optional<DepthBookModel>> depthBook_;
  ObservableValue<bool> isLoading_{true};
  ObservableValue<std::optional<QString>> loadError_;
  ObservableValue<std::optional<int>> hoveredBidIndex_;
  ObservableValue<std::optional<int>> hoveredAskIndex_;
  DepthScrollController bidScrollController_;
  DepthScrollController askScrollController_;

  DepthPointList askPoints_;
  DepthPointList bidPoints_;
  // Keeps the points in step with the book for the controller's whole life.
  Lifetime pointsLifetime_;

  // Updates not applied yet, in arrival order.
  std::vector<DepthPayload> waiting_;
  TimerHandle flushTimer_;
  TimerHandle retryTimer_;
  qint64 nextRetryDelayMs_ = kFirstRetryDelayMs;
  int snapshotAttempts_ = 0;
  bool snapshotRunning_ = false;
  bool closed_ = false;
  // A fresh book is on its way because updates were missed.
  bool resyncing_ = false;
  int resyncs_ = 0;
  // The exchange service whose channel this window subscribed, with the
  // arguments it was subscribed with.
  TradePlatformService* subscribedOn_ = nullptr;
  QString subscribedPlatform_;
  std::optional<QString> subscribedMode_;
  QString subscribedSymbol_;
  QString subscribedType_;
  Lifetime depthSubscription_;
  Lifetime lifetime_;
};

}  // namespace kw
