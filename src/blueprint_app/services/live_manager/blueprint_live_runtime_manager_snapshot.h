/*
 * Carries one mount's run state as a comparable value, from which copyWith derives the next state
 * instead of editing the one already held.
 */
#pragma once
// What screens show of one mount's run.
#include "blueprint_app/models/blueprint_trade_mount.h"
#include "foundation/value.h"

#include <QString>

#include <optional>

namespace kw {

struct BlueprintTradeRuntimeSnapshot {
  QString mountId;
  BlueprintTradeMountStatus status = BlueprintTradeMountStatus::stopped;
  QString lastTrigger;
  QString lastError;
  qint64 orderCount = 0;
  qint64 diagnosticCount = 0;
  Value chartVisualScene = Value::map();

  // An omitted scene or error keeps the present one, so clearing lastError takes an explicit empty
  // string; the id, trigger and counts carry over unchanged.
  BlueprintTradeRuntimeSnapshot copyWith(BlueprintTradeMountStatus nextStatus,
                                         std::optional<Value> scene = std::nullopt,
                                         std::optional<QString> error = std::nullopt) const {
    BlueprintTradeRuntimeSnapshot next = *this;
    next.status = nextStatus;
    if (scene) next.chartVisualScene = *scene;
    if (error) next.lastError = *error;
    return next;
  }
  bool operator==(const BlueprintTradeRuntimeSnapshot&) const = default;
};

}  // namespace kw
