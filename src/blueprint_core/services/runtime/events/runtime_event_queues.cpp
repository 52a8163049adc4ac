/*
 * Keeps numbered event lists inside the runtime state, hands them out to nodes one event at a
 * time, and turns order intents and live account rows into such events. Pushes and node reads
 * start at indexedQueue, which trusts the index while its record still fits the state and
 * otherwise has readEventQueue repair and reread the list. Pushes end in pushOwnEventPayload,
 * which updates list, counter and index together. The forms without an index use a fresh one for
 * the call. Position keys must be up to date in the state before order and position events are
 * appended, because those events are built from them.
 */
#include "blueprint_core/services/runtime/events/runtime_event_queues.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/runtime_node_keys.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "foundation/json_writer.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kw::runtime {

namespace {

// A quantity of this magnitude or less counts as flat. The tests are written as !(x > kFlatQty),
// so NaN falls on the flat side too.
constexpr double kFlatQty = 1e-7;

const Key kSeq{QStringLiteral("_seq")};

// "_seq" as the queue reads it: integers as they are, other numbers
// truncated, texts parsed (0 when not a number), true 1, anything else 0.
qint64 sequenceOf(const Value& event) {
  const Value& seq = event.get(kSeq);
  if (seq.isString()) {
    bool ok = false;
    // " 12 " reads as 12 while "12.5" fails to parse and gives 0, which readEventQueue takes as
    // unnumbered. The number 12.5 would read as 12.
    const qint64 parsed = seq.stringRef().trimmed().toLongLong(&ok);
    return ok ? parsed : 0;
  }
  if (seq.isNumber() || seq.isBool()) return toInt(seq, 0);
  return 0;
}

// Matches upper case only, so callers trim and upper-case first: " all " arrives here as "ALL".
bool isNoFilter(const QString& text) {
  return text.isEmpty() || text == QStringLiteral("*") || text == QStringLiteral("ALL") || text == QStringLiteral("ANY");
}

// The copy is deep, so a node may change what it receives, nested values included, while the
// queued event keeps its number for other nodes.
Value withoutSeq(const Value& event) {
  Value copy = event.deepCopy();
  copy.remove(kSeq);
  return copy;
}

// The queue's list as the index knows it; a state whose queue is not the
// list the index last left there (or whose counter moved) is read again.
const ValueList& indexedQueue(Value& state, EventQueueIndex::Queue& q) {
  // These tests take constant time and read no event but the last. The address alone would not do,
  // since a new list can be allocated where an old one lay. The stored address is only compared,
  // never followed, so it may outlive its list.
  if (const Value* stored = state.find(q.key); stored && stored->isList()) {
    const ValueList& list = stored->asList();
    const Value& counter = state.get(q.seqKey);
    if (&list == q.list && list.size() == q.seqs.size() && counter.isInt() && counter.toInt() == q.counter &&
        (list.empty() || sequenceOf(list.back()) == q.seqs.back()))
      return list;
  }
  // The returned value is not needed: after this call the state holds a list under the key and an
  // integer counter, even if the queue was missing, so the reads below can rely on both.
  readEventQueue(state, q.key);
  ++q.reads;
  const ValueList& list = state.get(q.key).asList();
  q.list = &list;
  q.seqs.clear();
  q.seqs.reserve(list.size());
  q.ascending = true;
  for (const Value& event : list) {
    const qint64 seq = sequenceOf(event);
    // Strictly ascending: 3, 5, 5 clears the flag, and it stays cleared until the next full read.
    q.ascending = q.ascending && (q.seqs.empty() || seq > q.seqs.back());
    q.seqs.push_back(seq);
  }
  q.counter = state.get(q.seqKey).toInt();
  return list;
}

}  // namespace

EventQueueIndex::Queue::Queue(const QString& queueKey) : key(queueKey), seqKey(keys::eventQueueSeq(queueKey)) {}

// Forms the key on a node's first use and then finds it by a linear search. The returned reference
// holds only until another node id is added to this queue, as the vector may then move its
// entries.
const Key& EventQueueIndex::Queue::cursorKey(const QString& nodeId) {
  for (const auto& [id, cursor] : cursorKeys)
    if (id == nodeId) return cursor;
  return cursorKeys.emplace_back(nodeId, Key(keys::eventCursor(key, nodeId))).second;
}

// With numbers 4, 5, 6, 9 a cursor of 5 gives index 2, and a cursor of 9 gives 4, the size, so the
// caller's loop does not run. An unordered queue gives 0, which is why callers still compare each
// number with the cursor.
std::size_t EventQueueIndex::Queue::firstAfter(qint64 cursor) const {
  if (!ascending) return 0;
  return static_cast<std::size_t>(std::upper_bound(seqs.begin(), seqs.end(), cursor) - seqs.begin());
}

// Each Queue is a separate allocation, so a reference returned here stays valid when further
// queues are added.
EventQueueIndex::Queue& EventQueueIndex::queue(const QString& queueKey) {
  for (const auto& q : queues_)
    if (q->key.text() == queueKey) return *q;
  return *queues_.emplace_back(std::make_unique<Queue>(queueKey));
}

// Works in two passes: the first only looks for something to repair and returns the stored list
// untouched if there is nothing, the second builds a new list. The cap is not applied here; a push
// does the trimming.
Value readEventQueue(Value& state, const QString& queueKey) {
  const Value stored = state.value(queueKey);
  const bool isList = stored.isList();
  const ValueList& items = stored.asList();
  const bool replaced =
      !isList || !std::all_of(items.begin(), items.end(), [](const Value& e) { return e.isMap(); });
  const QString seqKey = keys::eventQueueSeq(queueKey);
  const Value storedCounter = state.value(seqKey);
  qint64 counter = toInt(storedCounter, 0);
  bool numbered = false;
  for (const Value& event : items) {
    if (!event.isMap()) continue;
    const qint64 seq = sequenceOf(event);
    // One unnumbered event is enough to require the second pass, which counts again from the
    // stored counter, so the scan can stop.
    if (seq < 1) {
      numbered = true;
      break;
    }
    counter = std::max(counter, seq);
  }
  // The counter may be ahead of the events but not behind them: a stored 3 with events 4 and 5
  // gives 5 here and leads to a rewrite, as does a counter that is not an integer.
  if (!numbered && !replaced && storedCounter.isInt() && storedCounter.toInt() == counter) return stored;
  // A new list of the map events, the unnumbered ones numbered on copies:
  // nothing that shares the old events or list sees the repair.
  ValueList queue;
  queue.reserve(items.size());
  // Numbers are given in list order. With a stored counter of 2 and events numbered 7, none, none,
  // the last two get 8 and 9, and 9 is stored.
  counter = toInt(storedCounter, 0);
  for (const Value& event : items) {
    if (!event.isMap()) continue;
    const qint64 seq = sequenceOf(event);
    if (seq < 1) {
      Value copy = event.shallowCopy();
      copy.insert(kSeq, ++counter);
      queue.push_back(std::move(copy));
      continue;
    }
    counter = std::max(counter, seq);
    queue.push_back(event);
  }
  state.insert(seqKey, counter);
  Value out(std::move(queue));
  state.insert(queueKey, out);
  return out;
}

void pushEventPayload(const Value& payload, const QString& queueKey, Value& state) {
  EventQueueIndex fresh;
  pushEventPayload(payload, queueKey, state, fresh);
}

// The event gets a "_seq" and stays in the queue, so it is copied deeply to keep the caller's
// payload independent of it.
void pushEventPayload(const Value& payload, const QString& queueKey, Value& state, EventQueueIndex& index) {
  pushOwnEventPayload(payload.deepCopy(), queueKey, state, index);
}

// Reading through the index comes first, since it guarantees the list and the counter that the
// lines below change.
void pushOwnEventPayload(Value event, const QString& queueKey, Value& state, EventQueueIndex& index) {
  EventQueueIndex::Queue& q = index.queue(queueKey);
  indexedQueue(state, q);
  // Taken from the counter, not from the last event, so numbers are not reused after old events
  // are dropped.
  const qint64 next = q.counter + 1;
  state.insert(q.seqKey, next);
  event.insert(kSeq, next);
  ValueList& items = state.member(q.key).mutableList();
  items.push_back(std::move(event));
  // Must run before the new number is added to seqs, or it would be compared with itself and clear
  // the flag.
  q.ascending = q.ascending && (q.seqs.empty() || next > q.seqs.back());
  q.seqs.push_back(next);
  if (static_cast<qsizetype>(items.size()) > kEventQueueCap) {
    // Usually 1, when a full queue of 500 grows to 501. A list of 620 taken from the state becomes
    // 621 and loses 121 at once.
    const std::size_t drop = items.size() - static_cast<std::size_t>(kEventQueueCap);
    eraseListHead(items, drop);
    // Dropped in step with the list so that seqs[i] still describes items[i]. Cursors are left
    // alone: a node at 10 whose queue now starts at 50 goes on with 50 and does not see those
    // between.
    q.seqs.erase(q.seqs.begin(), q.seqs.begin() + static_cast<std::ptrdiff_t>(drop));
  }
  q.counter = next;
  // Recorded after the edit, because getting a mutable list or growing it may change what the
  // state holds. A stale address would make the next call read the whole queue again.
  q.list = &items;
}

bool hasPendingQueuedEventForNode(const EventFilter& filter, const QString& nodeId, const QString& queueKey,
                                  Value& state) {
  EventQueueIndex fresh;
  return hasPendingQueuedEventForNode(filter, nodeId, queueKey, state, fresh);
}

// The state is not const because reading a malformed queue repairs it, even though the node's
// cursor stays put.
bool hasPendingQueuedEventForNode(const EventFilter& filter, const QString& nodeId, const QString& queueKey,
                                  Value& state, EventQueueIndex& index) {
  EventQueueIndex::Queue& q = index.queue(queueKey);
  const ValueList& queue = indexedQueue(state, q);
  if (queue.empty()) return false;
  // A node without a cursor starts from 0, and as numbers begin at 1 it sees everything still
  // queued.
  const qint64 cursor = toInt(state.get(q.cursorKey(nodeId)), 0);
  for (std::size_t i = q.firstAfter(cursor); i < queue.size(); ++i)
    if (q.seqs[i] > cursor && filter(queue[i])) return true;
  return false;
}

std::optional<Value> nextQueuedEventForNode(const EventFilter& filter, const QString& nodeId, const QString& queueKey,
                                            Value& state) {
  EventQueueIndex fresh;
  return nextQueuedEventForNode(filter, nodeId, queueKey, state, fresh);
}

std::optional<Value> nextQueuedEventForNode(const EventFilter& filter, const QString& nodeId, const QString& queueKey,
                                            Value& state, EventQueueIndex& index) {
  EventQueueIndex::Queue& q = index.queue(queueKey);
  const ValueList& queue = indexedQueue(state, q);
  if (queue.empty()) return std::nullopt;
  const Key& cursorKey = q.cursorKey(nodeId);
  const qint64 cursor = toInt(state.get(cursorKey), 0);
  // Highest number among the events that failed the filter. From cursor 5 with events 6, 7, 8: if
  // 7 passes, the cursor becomes 7 and 6 is not offered again; if none passes, it becomes 8. A
  // filter changed later does not bring such events back.
  qint64 passedOver = cursor;
  // The list lives in its own block: writing the cursor into the state
  // leaves it where it is.
  for (std::size_t i = q.firstAfter(cursor); i < queue.size(); ++i) {
    const qint64 seq = q.seqs[i];
    if (seq <= cursor) continue;
    if (filter(queue[i])) {
      state.insert(cursorKey, seq);
      return withoutSeq(queue[i]);
    }
    passedOver = std::max(passedOver, seq);
  }
  // Written only if something was passed over, so polling an exhausted queue leaves the cursor key
  // as it was.
  if (passedOver > cursor) state.insert(cursorKey, passedOver);
  return std::nullopt;
}

QString normalizeEventTextFilter(const Value& value) {
  const QString text = valueText(value).trimmed().toUpper();
  return isNoFilter(text) ? QString() : text;
}

QString normalizeEventSymbolFilter(const Value& value) {
  const QString raw = valueText(value).trimmed().toUpper();
  // Tested before normalizing, so that a wildcard is not treated as a symbol.
  if (isNoFilter(raw)) return {};
  return normalizeSymbol(raw);
}

bool matchesOrderEventFilter(const Value& inputs, const Value& event) {
  const QString symbol = normalizeEventSymbolFilter(inputs.value(QStringLiteral("symbol")));
  const QString side = normalizeEventTextFilter(inputs.value(QStringLiteral("side")));
  const QString status = normalizeEventTextFilter(inputs.value(QStringLiteral("status")));
  if (!symbol.isEmpty() && symbol != normalizeSymbol(valueText(event.value(QStringLiteral("symbol"))))) return false;
  if (!side.isEmpty() && side != valueText(event.value(QStringLiteral("side"))).trimmed().toUpper()) return false;
  // The whole status must match, unlike the prefix test for "FILLED" in
  // appendOrderAndPositionEvents.
  if (!status.isEmpty() && status != valueText(event.value(QStringLiteral("status"))).trimmed().toUpper())
    return false;
  return true;
}

bool matchesPositionEventFilter(const Value& inputs, const Value& event) {
  const QString symbol = normalizeEventSymbolFilter(inputs.value(QStringLiteral("symbol")));
  const QString side = normalizeEventTextFilter(inputs.value(QStringLiteral("side")));
  if (!symbol.isEmpty() && symbol != normalizeSymbol(valueText(event.value(QStringLiteral("symbol"))))) return false;
  if (side.isEmpty()) return true;
  // Upper-casing lets one filter match both the "LONG" of matched orders and the "long" of live
  // snapshots.
  QString eventSide = valueText(event.value(QStringLiteral("side"))).trimmed().toUpper();
  if (eventSide.isEmpty()) {
    // An event without a side gets it from its quantity: -0.5 becomes "SHORT". The comparison is
    // with exact zero, not kFlatQty.
    const double qty = toDouble(event.value(QStringLiteral("qty")), 0.0);
    eventSide = qty > 0 ? QStringLiteral("LONG") : qty < 0 ? QStringLiteral("SHORT") : QStringLiteral("FLAT");
  }
  return side == eventSide;
}

double signedLivePositionQty(const Value& row) {
  std::optional<double> amount;
  for (const char* key : {"size", "qty", "positionAmt"}) {
    // NaN as the fallback tells an unreadable amount from a real zero: a row with "size" 0 and
    // "qty" 2 stops at "size" and gives 0.
    const double read = toDouble(row.value(QString::fromLatin1(key)), std::nan(""));
    if (!std::isnan(read)) {
      amount = read;
      break;
    }
  }
  const double value = amount.value_or(toDouble(row.value(QStringLiteral("contracts")), 0.0));
  double magnitude = std::fabs(value);
  if (!(magnitude > kFlatQty)) magnitude = 0.0;
  // Presence decides, not content: an empty "side" still keeps "positionSide" from being read.
  const Value sideValue = row.contains(QStringLiteral("side")) ? row.value(QStringLiteral("side"))
                                                                 : row.value(QStringLiteral("positionSide"));
  const QString side = valueText(sideValue).trimmed().toLower();
  // "short" may stand anywhere in the text but "sell" must be all of it. The side overrides the
  // amount's sign, so 2 and -2 both give -2 here.
  if (side.contains(QStringLiteral("short")) || side == QStringLiteral("sell")) return -magnitude;
  if (side.contains(QStringLiteral("flat"))) return 0.0;
  if (!side.isEmpty()) return magnitude;
  return value < 0 ? -magnitude : magnitude;
}

void syncLivePositionSnapshotToRuntimeState(qint64 stepTimeMs, Value& state, const QString& symbol, double price,
                                            double qty) {
  if (!(std::fabs(qty) > kFlatQty)) {
    state.insert(keys::positionQty(symbol), 0.0);
    state.insert(keys::positionAvgPrice(symbol), 0.0);
    state.insert(keys::positionOpenTimeMs(symbol), 0);
    return;
  }
  // Both old values are read before the inserts below overwrite the quantity.
  const double previous = toDouble(state.value(keys::positionQty(symbol)), 0.0);
  const qint64 openTime = toInt(state.value(keys::positionOpenTimeMs(symbol)), 0);
  state.insert(keys::positionQty(symbol), qty);
  state.insert(keys::positionAvgPrice(symbol), price);
  // Opening from flat at step time 1000 stores 1000, and growing from 2 to 3 later keeps it. Only
  // the old magnitude is tested, so a turn from long to short keeps the time as well.
  if (!(std::fabs(previous) > kFlatQty && openTime > 0)) state.insert(keys::positionOpenTimeMs(symbol), stepTimeMs);
  state.remove(keys::liveCloseNoPosition(symbol));
}

void appendOrderAndPositionEvents(qint64 stepTimeMs, const std::vector<BlueprintRuntimeOrderIntent>& intents,
                                  Value& state) {
  EventQueueIndex fresh;
  appendOrderAndPositionEvents(stepTimeMs, intents, state, fresh);
}

void appendOrderAndPositionEvents(qint64 stepTimeMs, const std::vector<BlueprintRuntimeOrderIntent>& intents,
                                  Value& state, EventQueueIndex& index) {
  // Most steps give no intent.
  if (intents.empty()) return;
  // Normalized symbols, each once, in order of first fill. Two fills of one symbol thus give two
  // order events but a single position event with the final quantity.
  QStringList filled;
  for (const auto& intent : intents) {
    // Numbers and texts alone: the queue takes the event itself, its "_seq"
    // placed last already (see updateEvent).
    pushOwnEventPayload(intent.updateEvent(stepTimeMs), keys::eventQueueOrderUpdate, state, index);
    const QString symbol = normalizeSymbol(intent.symbol);
    if ((intent.status.startsWith(QStringLiteral("FILLED")) || intent.status == QStringLiteral("LIVE_ACCEPTED")) &&
        !filled.contains(symbol))
      filled << symbol;
  }
  // Read as a constant: a loop over the list itself would detach it, which
  // for a list of none allocates an empty one.
  for (const QString& symbol : std::as_const(filled)) {
    // The symbol's position keys, each formed once (see nodeKey).
    const double qty = toDouble(state.get(nodeKey(&keys::positionQty, symbol)), 0.0);
    // "_seq" has its place already, last as the push would add it: the push
    // then numbers the event in place instead of growing the map.
    Value event =
        Value::object({{QStringLiteral("symbol"), symbol},
                       {QStringLiteral("qty"), qty},
                       {QStringLiteral("avgPrice"), toDouble(state.get(nodeKey(&keys::positionAvgPrice, symbol)), 0.0)},
                       {QStringLiteral("side"), qty > 0   ? QStringLiteral("LONG")
                                                : qty < 0 ? QStringLiteral("SHORT")
                                                          : QStringLiteral("FLAT")},
                       {QStringLiteral("timeMs"), stepTimeMs},
                       {kSeq.text(), Value()}});
    pushOwnEventPayload(std::move(event), keys::eventQueuePositionUpdate, state, index);
  }
}

void appendLivePositionSnapshotEvent(const Value& account, qint64 stepTimeMs, Value& state) {
  EventQueueIndex fresh;
  appendLivePositionSnapshotEvent(account, stepTimeMs, state, fresh);
}

void appendLivePositionSnapshotEvent(const Value& account, qint64 stepTimeMs, Value& state, EventQueueIndex& index) {
  const Value row = account.value(QStringLiteral("position"));
  // Without a position row nothing is written, so the position mirrored earlier stays in the
  // state.
  if (!row.isMap() || row.size() == 0) return;
  const QString contextSymbol = normalizeSymbol(valueText(state.value(keys::contextSymbol)));
  const QString rowSymbol = normalizeSymbol(valueText(
      row.contains(QStringLiteral("symbol")) ? row.value(QStringLiteral("symbol")) : row.value(QStringLiteral("rawSymbol"))));
  // A mismatch counts only when both symbols are known; if one is missing, the other is used.
  if (!contextSymbol.isEmpty() && !rowSymbol.isEmpty() && contextSymbol != rowSymbol) return;
  const QString symbol = rowSymbol.isEmpty() ? contextSymbol : rowSymbol;
  if (symbol.isEmpty()) return;
  const double qty = signedLivePositionQty(row);
  double entryPrice = 0.0;
  for (const char* key : {"entryPrice", "openAvgPrice", "avgPrice"}) {
    // Zero and unreadable prices are passed over: "entryPrice" 0 with "openAvgPrice" 101.5 gives
    // 101.5, and 0 remains if no key has a positive price.
    const double price = toDouble(row.value(QString::fromLatin1(key)), 0.0);
    if (price > 0) {
      entryPrice = price;
      break;
    }
  }
  // Runs before the comparison below, so the position keys are refreshed even when no event is
  // queued.
  syncLivePositionSnapshotToRuntimeState(stepTimeMs, state, symbol, entryPrice, qty);
  const Value payload = Value::object(
      {{QStringLiteral("symbol"), symbol},
       {QStringLiteral("qty"), qty},
       {QStringLiteral("side"), qty > 1e-7    ? QStringLiteral("long")
                                : qty < -1e-7 ? QStringLiteral("short")
                                              : QStringLiteral("flat")},
       {QStringLiteral("entryPrice"), entryPrice},
       {QStringLiteral("unrealizedPnl"), toDouble(row.value(QStringLiteral("unrealizedPnl")), 0.0)},
       {QStringLiteral("timeMs"), stepTimeMs}});
  const QString text = json::writeText(jsonSafeValue(payload));
  if (valueText(state.value(keys::livePositionSnapshot)) == text) return;
  state.insert(keys::livePositionSnapshot, text);
  pushEventPayload(payload, keys::eventQueuePositionUpdate, state, index);
}

}  // namespace kw::runtime
