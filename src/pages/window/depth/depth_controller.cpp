#include "pages/window/depth/depth_controller.h"

#include "common/i18n/translation.h"
#include "common/utils/trade_platform.h"
#include "foundation/async.h"
#include "foundation/errors.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/trade_platform_service.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace kw {

namespace {

QString upperTrimmed(const std::optional<QString>& text) { return text ? text->trimmed().toUpper() : QString(); }

}  // namespace

DepthController::DepthController() {
  syncPoints();
  // Subscribed first, so every view of the book reads its new points.
  depthBook_.changes([this](const std::optional<DepthBookModel>&) { syncPoints(); }, pointsLifetime_);
}

void DepthController::syncPoints() {
  const std::optional<DepthBookModel>& book = depthBook_.current();
  askPoints_ = std::make_shared<const std::vector<DepthPoint>>(book ? depthPoints(book->asks, true)
                                                                    : std::vector<DepthPoint>{});
  bidPoints_ = std::make_shared<const std::vector<DepthPoint>>(book ? depthPoints(book->bids, false)
                                                                    : std::vector<DepthPoint>{});
}

DepthController::~DepthController() { lifetime_.release(); }

void DepthController::setOrderData(std::optional<QString> mode, QString symbol, QString type) {
  depthMode_.set(std::move(mode));
  depthSymbol_.set(std::move(symbol));
  depthType_.set(std::move(type));
  depthStream();
}

void DepthController::onInit() {
  closed_ = false;
  spawn(getDepth());
}

void DepthController::onClose() {
  closed_ = true;
  flushTimer_.cancel();
  retryTimer_.cancel();
  depthSubscription_.release();
  bidScrollController_.release();
  askScrollController_.release();
  waiting_.clear();
  lifetime_.release();
  if (subscribedOn_ == nullptr) return;
  subscribedOn_ = nullptr;
  // Asked for by name now: a service the registry has dropped since is not
  // reached, and a data-source switch meanwhile does not redirect it.
  TradePlatformService* service = TradePlatformRouter::installedService(subscribedPlatform_);
  if (service == nullptr) return;
  spawn([](TradePlatformService* on, std::optional<QString> mode, QString symbol, QString type) -> QCoro::Task<void> {
    try {
      auto unsubscribe = on->depthUnsubscribe(mode.value_or(QString()), symbol, type);
      co_await std::move(unsubscribe);
    } catch (...) {
      // Not reported: the window is gone and the socket's next switch or
      // reconnection forgets the channel anyway.
    }
  }(service, subscribedMode_, subscribedSymbol_, subscribedType_));
}

// ---- Live updates ------------------------------------------------------------

void DepthController::depthStream() {
  depthSubscription_.release();
  if (depthSymbol_.current().trimmed().isEmpty()) return;
  auto* hub = tryFind<WebSocketStreamService>();
  if (hub == nullptr) return;
  hub->depthStream().listen([this](const DepthPayload& update) { onUpdate(update); }, depthSubscription_);
}

bool DepthController::accepts(const DepthPayload& update) const {
  if (update.symbol.toUpper() != depthSymbol_.current().trimmed().toUpper()) return false;
  const QString family = upperTrimmed(update.mode);
  const bool futures = depthType_.current().trimmed().toUpper() == QLatin1String("FUTURES");
  if (!futures) return family.isEmpty();
  const QString wanted = upperTrimmed(depthMode_.current());
  return wanted.isEmpty() || family == wanted;
}

void DepthController::onUpdate(const DepthPayload& update) {
  if (closed_ || !accepts(update)) return;
  // A full book makes everything before it moot, a missed stretch included.
  if (update.snapshot) {
    waiting_.clear();
    if (resyncing_ && depthBook_.current()) {
      resyncing_ = false;
      nextRetryDelayMs_ = kFirstRetryDelayMs;
      loadError_.set(std::nullopt);
    }
  }
  waiting_.push_back(update);
  if (!depthBook_.current() || resyncing_) {
    // Kept for the snapshot to come, which is newer than the oldest ones.
    if (waiting_.size() > kMaxWaitingUpdates) waiting_.erase(waiting_.begin());
    return;
  }
  if (flushTimer_.isActive()) return;
  flushTimer_ = scheduler().singleShot(kFlushDelayMs, [this, guard = lifetime_.guard()] {
    if (!guard) return;
    flushTimer_ = {};
    flush();
  });
}

size_t DepthController::applyWaiting(DepthBookModel& book) {
  std::vector<DepthPayload> waiting = std::exchange(waiting_, {});
  for (size_t i = 0; i < waiting.size(); ++i) {
    const DepthPayload& update = waiting[i];
    const DepthContinuity continuity = depthContinuity(book.sequence, book.lastUpdateId, update);
    if (continuity == DepthContinuity::alreadyIn) continue;
    if (continuity == DepthContinuity::missed) {
      waiting_.assign(std::make_move_iterator(waiting.begin() + qsizetype(i)),
                      std::make_move_iterator(waiting.end()));
      return i;
    }
    book = book.applyDelta(update);
  }
  return waiting.size();
}

void DepthController::flush() {
  const std::optional<DepthBookModel>& current = depthBook_.current();
  if (!current || waiting_.empty() || resyncing_) return;
  DepthBookModel book = *current;
  applyWaiting(book);
  depthBook_.set(std::move(book));
  if (waiting_.empty()) return;
  // Updates were missed: a fresh book, the rest waits for it. A channel that
  // opens with a full book sends one when subscribed again; the REST book
  // of such an exchange carries none of the stream's numbers to go on from.
  resyncing_ = true;
  ++resyncs_;
  if (depthChannelOpensWithFullBook(waiting_.front().sequence)) {
    spawn(resubscribe());
  } else {
    spawn(getDepth());
  }
}

QCoro::Task<void> DepthController::resubscribe() {
  if (subscribedOn_ == nullptr || closed_) co_return;
  // Only on the service that still serves the window's data: one dropped
  // since is not reached.
  TradePlatformService* service = nullptr;
  try {
    service = &TradePlatform::getTradePlatformService();
  } catch (const std::exception&) {
    co_return;
  }
  if (service != subscribedOn_) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  try {
    auto unsubscribe = service->depthUnsubscribe(subscribedMode_.value_or(QString()), subscribedSymbol_, subscribedType_);
    co_await std::move(unsubscribe);
    if (!guard) co_return;
    auto subscribe = service->depthSubscribe(subscribedMode_.value_or(QString()), subscribedSymbol_, subscribedType_);
    co_await std::move(subscribe);
  } catch (const std::exception& error) {
    if (!guard) co_return;
    // Tried again after a pause, as a failed snapshot is.
    snapshotFailed(QString::fromUtf8(error.what()), true);
  }
}

// ---- Snapshot ------------------------------------------------------------------

QCoro::Task<void> DepthController::getDepth() {
  if (snapshotRunning_ || closed_) co_return;
  snapshotRunning_ = true;
  const LifetimeGuard guard = lifetime_.guard();
  ++snapshotAttempts_;
  const std::optional<QString> mode = depthMode_.current();
  const QString symbol = depthSymbol_.current();
  const QString type = depthType_.current();
  TradePlatformService* service = nullptr;
  QString platform;
  QString failure;
  try {
    service = &TradePlatform::getTradePlatformService();
    platform = TradePlatform::normalizePlatformName(TradePlatform::dataSourceSetting());
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  if (service == nullptr) {
    snapshotRunning_ = false;
    snapshotFailed(failure.isEmpty() ? kw::tr(QStringLiteral("depth_snapshot_failed")) : failure);
    co_return;
  }
  // The channel first, once per window, on the service asked: what it
  // pushes while the snapshot is on its way waits for the snapshot, so no
  // change between the two is lost.
  if (subscribedOn_ == nullptr) {
    subscribedOn_ = service;
    subscribedPlatform_ = platform;
    subscribedMode_ = mode;
    subscribedSymbol_ = symbol;
    subscribedType_ = type;
    try {
      auto subscribe = service->depthSubscribe(mode.value_or(QString()), symbol, type);
      co_await std::move(subscribe);
    } catch (const std::exception& error) {
      if (!guard) co_return;
      // Not subscribed: the next try subscribes again.
      subscribedOn_ = nullptr;
      snapshotRunning_ = false;
      snapshotFailed(QString::fromUtf8(error.what()));
      co_return;
    }
    if (!guard) co_return;
  }
  auto request = service->getDepth(mode.value_or(QString()), symbol, type);
  std::optional<DepthBookModel> book = co_await std::move(request);
  if (!guard) co_return;
  snapshotRunning_ = false;
  if (book) {
    applySnapshot(book->normalizedSorted());
  } else {
    snapshotFailed(kw::tr(QStringLiteral("depth_snapshot_failed")));
  }
}

void DepthController::applySnapshot(DepthBookModel book) {
  retryTimer_.cancel();
  nextRetryDelayMs_ = kFirstRetryDelayMs;
  // Where the channel opens with a book of its own, the REST book's id need
  // not be of the stream's numbering (Bitget's is a time): it stands in
  // until the stream's book, and no update is judged by it.
  if (depthChannelOpensWithFullBook(book.sequence)) book.sequence = DepthUpdateSequence::unknown;
  applyWaiting(book);
  loadError_.set(std::nullopt);
  depthBook_.set(std::move(book));
  isLoading_.set(false);
  resyncing_ = !waiting_.empty();
  if (!resyncing_) return;
  ++resyncs_;
  // The stream went on from another book than this one: its own full book.
  if (depthChannelOpensWithFullBook(waiting_.front().sequence)) {
    spawn(resubscribe());
    return;
  }
  // The snapshot is older than what the stream has gone on to: another one
  // after a pause.
  retryTimer_ = scheduler().singleShot(kFirstRetryDelayMs, [this, guard = lifetime_.guard()] {
    if (!guard) return;
    retryTimer_ = {};
    spawn(getDepth());
  });
}

void DepthController::snapshotFailed(QString message, bool resubscribing) {
  if (closed_) return;
  loadError_.set(std::move(message));
  if (retryTimer_.isActive()) return;
  const qint64 delay = nextRetryDelayMs_;
  nextRetryDelayMs_ = std::min(nextRetryDelayMs_ * 2, kMaxRetryDelayMs);
  retryTimer_ = scheduler().singleShot(delay, [this, resubscribing, guard = lifetime_.guard()] {
    if (!guard) return;
    retryTimer_ = {};
    if (!resubscribing) {
      spawn(getDepth());
    } else if (resyncing_) {
      spawn(resubscribe());
    }
  });
}

// ---- Depth points ----------------------------------------------------------

std::vector<DepthPoint> DepthController::depthPoints(std::vector<DepthLevelModel> levels, bool ascending) {
  std::vector<DepthPoint> points;
  if (levels.empty()) return points;
  std::stable_sort(levels.begin(), levels.end(), [ascending](const DepthLevelModel& a, const DepthLevelModel& b) {
    return ascending ? a.price < b.price : a.price > b.price;
  });
  points.reserve(levels.size());
  double sum = 0;
  for (const DepthLevelModel& level : levels) {
    // NaN stays NaN: it compares false and is kept.
    const double quantity = level.qty <= 0 ? 0.0 : level.qty;
    sum += quantity;
    points.push_back({level.price, quantity, sum});
  }
  return points;
}

}  // namespace kw
