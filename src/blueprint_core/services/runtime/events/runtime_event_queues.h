#pragma once
// The order and position event queues of the runtime state: numbered
// events, at most 500 per queue, read by event nodes through per-node
// cursors that only move forward. Malformed queues are repaired on read.
#include "blueprint_core/services/runtime/matching/blueprint_runtime_order_intent.h"
#include "foundation/value.h"
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kw::runtime {

using EventFilter = std::function<bool(const Value& event)>;

inline constexpr qsizetype kEventQueueCap = 500;

// What a run's steps know about its queues between calls, so that a push
// or a read rescans nothing: per queue, the list it last left in the state
// (its address and size), each event's "_seq" in list order, the counter
// and the formed keys. A queue that is another list or has another size
// now (a state restored from a file, a host's edit) is read again once.
// One per run (the engine keeps one per service); never shared by threads.
// The forms without an index read every queue afresh.
class EventQueueIndex {
 public:
  struct Queue {
    explicit Queue(const QString& queueKey);
    Key key;
    Key seqKey;  // "event.queue.seq.<queue>"
    const ValueList* list = nullptr;
    std::vector<qint64> seqs;
    qint64 counter = 0;
    bool ascending = true;  // then the first event after a cursor is found by search
    std::vector<std::pair<QString, Key>> cursorKeys;  // by node id
    std::size_t reads = 0;  // times the queue was read from the state in full

    const Key& cursorKey(const QString& nodeId);
    // The first event whose "_seq" is above `cursor`.
    std::size_t firstAfter(qint64 cursor) const;
  };
  Queue& queue(const QString& queueKey);

 private:
  std::vector<std::unique_ptr<Queue>> queues_;
};

// The queue under `queueKey`, every event numbered ("_seq" >= 1); written
// back only when something had to be repaired or numbered.
Value readEventQueue(Value& state, const QString& queueKey);
// Appends a copy of `payload` with the next sequence number, dropping the
// oldest events beyond the cap.
void pushEventPayload(const Value& payload, const QString& queueKey, Value& state);
void pushEventPayload(const Value& payload, const QString& queueKey, Value& state, EventQueueIndex& index);
// The same for a payload map made by the caller that holds nothing another
// value holds: it goes in itself instead of a copy.
void pushOwnEventPayload(Value payload, const QString& queueKey, Value& state, EventQueueIndex& index);
// Whether an event after the node's cursor passes the filter; moves nothing.
bool hasPendingQueuedEventForNode(const EventFilter& filter, const QString& nodeId, const QString& queueKey,
                                  Value& state);
bool hasPendingQueuedEventForNode(const EventFilter& filter, const QString& nodeId, const QString& queueKey,
                                  Value& state, EventQueueIndex& index);
// The first event after the node's cursor that passes, as a copy without
// "_seq", moving the cursor to it; failing events passed over are not
// looked at again.
std::optional<Value> nextQueuedEventForNode(const EventFilter& filter, const QString& nodeId, const QString& queueKey,
                                            Value& state);
std::optional<Value> nextQueuedEventForNode(const EventFilter& filter, const QString& nodeId, const QString& queueKey,
                                            Value& state, EventQueueIndex& index);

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
void appendOrderAndPositionEvents(qint64 stepTimeMs, const std::vector<BlueprintRuntimeOrderIntent>& intents,
                                  Value& state, EventQueueIndex& index);
// Live steps: mirrors the account's position for the run's symbol into the
// state and queues a position event when the mirrored event changed.
void appendLivePositionSnapshotEvent(const Value& account, qint64 stepTimeMs, Value& state);
void appendLivePositionSnapshotEvent(const Value& account, qint64 stepTimeMs, Value& state, EventQueueIndex& index);

}  // namespace kw::runtime
