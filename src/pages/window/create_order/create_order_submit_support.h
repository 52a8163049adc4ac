#pragma once

#include "common/models/order_models.h"
#include "foundation/observable.h"

#include <QString>

#include <optional>

// Small pieces the futures and the spot order of the order window share.
namespace kw::create_order {

// Holds the in-flight flag for one submission and lowers it on every way
// out, an exception included; a controller that went meanwhile is left alone.
class SubmittingFlag {
 public:
  SubmittingFlag(ObservableValue<bool>& flag, LifetimeGuard guard) : flag_(flag), guard_(std::move(guard)) {
    flag_.set(true);
  }
  SubmittingFlag(const SubmittingFlag&) = delete;
  SubmittingFlag& operator=(const SubmittingFlag&) = delete;
  ~SubmittingFlag() {
    if (guard_) flag_.set(false);
  }

 private:
  ObservableValue<bool>& flag_;
  LifetimeGuard guard_;
};

inline bool isTriggerKind(OrderTypeKind kind) {
  return kind == OrderTypeKind::marketStopLoss || kind == OrderTypeKind::limitStopLoss;
}

inline bool isLimitPricedKind(OrderTypeKind kind) {
  return kind == OrderTypeKind::limit || kind == OrderTypeKind::limitStopLoss;
}

// The number in the trimmed text when it is above 0.
std::optional<double> positiveInputNumber(const QString& text);

}  // namespace kw::create_order
