#pragma once
// The order and position event queues of the runtime state: numbered
// events, at most 500 per queue, read by event nodes through per-node
// cursors that only move forward. Malformed queues are repaired on read.
#include "blueprint_core/services/runtime/matching/blueprint_runtime_order_intent.h"
#include "foundation/value.h"
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kw::runtime {

using EventFilter = std::function<bool(const Value& event)>;

inline constexpr qsizetype kEventQueueCap = 500;

// The queue under `queueKey`, every event numbered ("_seq" >= 1); written
// back only when something had to be repaired or numbered.
Value readEventQueue(Value& state, const QString& queueKey);
// Appends a copy of `payload` with the next sequence number, dropping the
// oldest events beyond the cap.
void pushEventPayload(const Value& payload, const QString& queueKey, Value& state);
// Whether an event after the node's cursor passes the filter; moves nothing.
bool hasPendingQueuedEventForNode(const EventFilter& filter, const QString& nodeId, const QString& queueKey,
                                  Value& state);
// The first event after the node's cursor that passes, as a copy without
// "_seq", moving the cursor to it; failing events passed over are not
// looked at again.
std::optional<Value> nextQueuedEventForNode(const EventFilter& filter, const QString& nodeId, const QString& queueKey,
                                            Value& state);

// Trimmed, upper-cased; "", "*", "ALL" and "ANY" mean no filter (empty).
QString normalizeEventTextFilter(const Value& value);
// The symbol normalised; "*", "ALL" and "ANY" mean no filter.
QString normalizeEventSymbolFilter(const Value& value);
// Filters from an event node's "symbol", "side" (and "status") inputs.
bool matchesOrderEventFilter(const Value& inputs, const Value& event);
bool matchesPositionEventFilter(const Value& inputs, const Value& event);

// A live position row's signed quantity: the first readable amount of
// "size", "qty", "positionAmt", else "contracts"; the side ("side", else
// "positionSide") decides the sign, the amount's own sign when it is empty.
double signedLivePositionQty(const Value& row);
// Mirrors a live position into "position.<symbol>.*", keeping the open time
// while the position stays open.
void syncLivePositionSnapshotToRuntimeState(qint64 stepTimeMs, Value& state, const QString& symbol, double price,
                                            double qty);

// After matching: one order event per matched intent, then one position
// event per symbol an intent filled ("FILLED..." or "LIVE_ACCEPTED"), from
// the position keys as matching left them.
void appendOrderAndPositionEvents(qint64 stepTimeMs, const std::vector<BlueprintRuntimeOrderIntent>& intents,
                                  Value& state);
// Live steps: mirrors the account's position for the run's symbol into the
// state and queues a position event when the mirrored event changed.
void appendLivePositionSnapshotEvent(const Value& account, qint64 stepTimeMs, Value& state);

}  // namespace kw::runtime
