#include "blueprint_core/services/runtime/events/runtime_event_queues.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "foundation/json_writer.h"

#include <cmath>

namespace kw::runtime {

namespace {

constexpr double kFlatQty = 1e-7;

const QString kSeq = QStringLiteral("_seq");

// "_seq" as the queue reads it: integers as they are, other numbers
// truncated, texts parsed (0 when not a number), true 1, anything else 0.
qint64 sequenceOf(const Value& event) {
  const Value seq = event.value(kSeq);
  if (seq.isString()) {
    bool ok = false;
    const qint64 parsed = seq.stringRef().trimmed().toLongLong(&ok);
    return ok ? parsed : 0;
  }
  if (seq.isNumber() || seq.isBool()) return toInt(seq, 0);
  return 0;
}

bool isNoFilter(const QString& text) {
  return text.isEmpty() || text == QStringLiteral("*") || text == QStringLiteral("ALL") || text == QStringLiteral("ANY");
}

Value withoutSeq(const Value& event) {
  Value copy = event.deepCopy();
  copy.remove(kSeq);
  return copy;
}

}  // namespace

Value readEventQueue(Value& state, const QString& queueKey) {
  const Value stored = state.value(queueKey);
  Value queue;
  bool replaced = true;
  if (stored.isList()) {
    const auto& items = stored.asList();
    const bool allMaps = std::all_of(items.begin(), items.end(), [](const Value& e) { return e.isMap(); });
    if (allMaps) {
      queue = stored;
      replaced = false;
    } else {
      ValueList maps;
      for (const auto& e : items)
        if (e.isMap()) maps.push_back(e);
      queue = Value(std::move(maps));
    }
  } else {
    queue = Value::list();
  }
  const QString seqKey = keys::eventQueueSeq(queueKey);
  const Value storedCounter = state.value(seqKey);
  qint64 counter = toInt(storedCounter, 0);
  bool numbered = false;
  for (Value& event : queue.asList()) {
    const qint64 seq = sequenceOf(event);
    if (seq < 1) {
      event.insert(kSeq, ++counter);
      numbered = true;
    } else if (seq > counter) {
      counter = seq;
    }
  }
  if (!numbered && !replaced && storedCounter.isInt() && storedCounter.toInt() == counter) return queue;
  state.insert(seqKey, counter);
  state.insert(queueKey, queue);
  return queue;
}

void pushEventPayload(const Value& payload, const QString& queueKey, Value& state) {
  Value queue = readEventQueue(state, queueKey);
  const QString seqKey = keys::eventQueueSeq(queueKey);
  const qint64 next = toInt(state.value(seqKey), 0) + 1;
  state.insert(seqKey, next);
  Value event = payload.deepCopy();
  event.insert(kSeq, next);
  auto& items = queue.asList();
  items.push_back(std::move(event));
  if (static_cast<qsizetype>(items.size()) > kEventQueueCap)
    eraseListHead(items, items.size() - static_cast<size_t>(kEventQueueCap));
  state.insert(queueKey, queue);
}

bool hasPendingQueuedEventForNode(const EventFilter& filter, const QString& nodeId, const QString& queueKey,
                                  Value& state) {
  const Value queue = readEventQueue(state, queueKey);
  if (queue.size() == 0) return false;
  const qint64 cursor = toInt(state.value(keys::eventCursor(queueKey, nodeId)), 0);
  for (const Value& event : queue.asList())
    if (sequenceOf(event) > cursor && filter(event)) return true;
  return false;
}

std::optional<Value> nextQueuedEventForNode(const EventFilter& filter, const QString& nodeId, const QString& queueKey,
                                            Value& state) {
  const Value queue = readEventQueue(state, queueKey);
  if (queue.size() == 0) return std::nullopt;
  const QString cursorKey = keys::eventCursor(queueKey, nodeId);
  const qint64 cursor = toInt(state.value(cursorKey), 0);
  qint64 passedOver = cursor;
  for (const Value& event : queue.asList()) {
    const qint64 seq = sequenceOf(event);
    if (seq <= cursor) continue;
    if (filter(event)) {
      state.insert(cursorKey, seq);
      return withoutSeq(event);
    }
    passedOver = std::max(passedOver, seq);
  }
  if (passedOver > cursor) state.insert(cursorKey, passedOver);
  return std::nullopt;
}

QString normalizeEventTextFilter(const Value& value) {
  const QString text = valueText(value).trimmed().toUpper();
  return isNoFilter(text) ? QString() : text;
}

QString normalizeEventSymbolFilter(const Value& value) {
  const QString raw = valueText(value).trimmed().toUpper();
  if (isNoFilter(raw)) return {};
  return normalizeSymbol(raw);
}

bool matchesOrderEventFilter(const Value& inputs, const Value& event) {
  const QString symbol = normalizeEventSymbolFilter(inputs.value(QStringLiteral("symbol")));
  const QString side = normalizeEventTextFilter(inputs.value(QStringLiteral("side")));
  const QString status = normalizeEventTextFilter(inputs.value(QStringLiteral("status")));
  if (!symbol.isEmpty() && symbol != normalizeSymbol(valueText(event.value(QStringLiteral("symbol"))))) return false;
  if (!side.isEmpty() && side != valueText(event.value(QStringLiteral("side"))).trimmed().toUpper()) return false;
  if (!status.isEmpty() && status != valueText(event.value(QStringLiteral("status"))).trimmed().toUpper())
    return false;
  return true;
}

bool matchesPositionEventFilter(const Value& inputs, const Value& event) {
  const QString symbol = normalizeEventSymbolFilter(inputs.value(QStringLiteral("symbol")));
  const QString side = normalizeEventTextFilter(inputs.value(QStringLiteral("side")));
  if (!symbol.isEmpty() && symbol != normalizeSymbol(valueText(event.value(QStringLiteral("symbol"))))) return false;
  if (side.isEmpty()) return true;
  QString eventSide = valueText(event.value(QStringLiteral("side"))).trimmed().toUpper();
  if (eventSide.isEmpty()) {
    const double qty = toDouble(event.value(QStringLiteral("qty")), 0.0);
    eventSide = qty > 0 ? QStringLiteral("LONG") : qty < 0 ? QStringLiteral("SHORT") : QStringLiteral("FLAT");
  }
  return side == eventSide;
}

double signedLivePositionQty(const Value& row) {
  std::optional<double> amount;
  for (const char* key : {"size", "qty", "positionAmt"}) {
    const double read = toDouble(row.value(QString::fromLatin1(key)), std::nan(""));
    if (!std::isnan(read)) {
      amount = read;
      break;
    }
  }
  const double value = amount.value_or(toDouble(row.value(QStringLiteral("contracts")), 0.0));
  double magnitude = std::fabs(value);
  if (!(magnitude > kFlatQty)) magnitude = 0.0;
  const Value sideValue = row.contains(QStringLiteral("side")) ? row.value(QStringLiteral("side"))
                                                                 : row.value(QStringLiteral("positionSide"));
  const QString side = valueText(sideValue).trimmed().toLower();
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
  const double previous = toDouble(state.value(keys::positionQty(symbol)), 0.0);
  const qint64 openTime = toInt(state.value(keys::positionOpenTimeMs(symbol)), 0);
  state.insert(keys::positionQty(symbol), qty);
  state.insert(keys::positionAvgPrice(symbol), price);
  if (!(std::fabs(previous) > kFlatQty && openTime > 0)) state.insert(keys::positionOpenTimeMs(symbol), stepTimeMs);
  state.remove(keys::liveCloseNoPosition(symbol));
}

void appendOrderAndPositionEvents(qint64 stepTimeMs, const std::vector<BlueprintRuntimeOrderIntent>& intents,
                                  Value& state) {
  QStringList filled;
  for (const auto& intent : intents) {
    Value event = intent.toJson();
    event.remove(QStringLiteral("extra"));
    event.insert(QStringLiteral("timeMs"), stepTimeMs);
    pushEventPayload(event, keys::eventQueueOrderUpdate, state);
    const QString symbol = normalizeSymbol(intent.symbol);
    if ((intent.status.startsWith(QStringLiteral("FILLED")) || intent.status == QStringLiteral("LIVE_ACCEPTED")) &&
        !filled.contains(symbol))
      filled << symbol;
  }
  for (const QString& symbol : filled) {
    const double qty = toDouble(state.value(keys::positionQty(symbol)), 0.0);
    const Value event = Value::object(
        {{QStringLiteral("symbol"), symbol},
         {QStringLiteral("qty"), qty},
         {QStringLiteral("avgPrice"), toDouble(state.value(keys::positionAvgPrice(symbol)), 0.0)},
         {QStringLiteral("side"), qty > 0   ? QStringLiteral("LONG")
                                  : qty < 0 ? QStringLiteral("SHORT")
                                            : QStringLiteral("FLAT")},
         {QStringLiteral("timeMs"), stepTimeMs}});
    pushEventPayload(event, keys::eventQueuePositionUpdate, state);
  }
}

void appendLivePositionSnapshotEvent(const Value& account, qint64 stepTimeMs, Value& state) {
  const Value row = account.value(QStringLiteral("position"));
  if (!row.isMap() || row.size() == 0) return;
  const QString contextSymbol = normalizeSymbol(valueText(state.value(keys::contextSymbol)));
  const QString rowSymbol = normalizeSymbol(valueText(
      row.contains(QStringLiteral("symbol")) ? row.value(QStringLiteral("symbol")) : row.value(QStringLiteral("rawSymbol"))));
  if (!contextSymbol.isEmpty() && !rowSymbol.isEmpty() && contextSymbol != rowSymbol) return;
  const QString symbol = rowSymbol.isEmpty() ? contextSymbol : rowSymbol;
  if (symbol.isEmpty()) return;
  const double qty = signedLivePositionQty(row);
  double entryPrice = 0.0;
  for (const char* key : {"entryPrice", "openAvgPrice", "avgPrice"}) {
    const double price = toDouble(row.value(QString::fromLatin1(key)), 0.0);
    if (price > 0) {
      entryPrice = price;
      break;
    }
  }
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
  pushEventPayload(payload, keys::eventQueuePositionUpdate, state);
}

}  // namespace kw::runtime
