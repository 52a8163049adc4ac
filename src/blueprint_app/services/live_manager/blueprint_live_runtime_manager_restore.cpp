/*
 * Marks a restored mount's start, timer and bar events as already handled, using nothing but keys
 * in its runtime state. primeStartupRestore must come first: it writes the flags, the bar buckets
 * and one timeframe marker per bar node. prepareOnStartDecision then settles a pending start event
 * once, from the account's positions, and if the event is refused it moves the primed buckets up
 * to the current time. The two steps share no other memory, so the key spellings must stay the
 * same in both.
 */
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_restore.h"

#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_cadence.h"
#include "blueprint_core/services/runtime/gateway/runtime_gateway_context_rules.h"
#include "common/utils/account_key_utils.h"

#include <QStringList>

#include <cmath>
#include <utility>

namespace kw {

namespace {

// The order matters: primeStartupRestore picks by index, 0 for on_bar, 1 for on_bar_open and 2 for
// on_bar_close.
const QString kBarPrefixes[] = {QStringLiteral("event.bar.lastBucket"), QStringLiteral("event.bar_open.lastBucket"),
                                QStringLiteral("event.bar_close.lastBucket")};
const QString kTimeframePrefix = QStringLiteral("event.timeframe.");

QString trimmedText(const Value& value) { return value.isNull() ? QString() : textForm(value).trimmed(); }

// Accepts a number or numeric text, so "0.5" gives 0.5. Null or text that does not parse gives 0.
double quantityOf(const Value& value) {
  if (value.isNumber()) return value.toDouble();
  bool ok = false;
  const double parsed = trimmedText(value).toDouble(&ok);
  return ok ? parsed : 0.0;
}

// Integer division numbers the bars: at 60000 ms a bar, 125000 and 179999 both fall in bucket 2,
// and 180000 starts bucket 3. The interval must not be zero.
qint64 bucketOf(qint64 nowMs, const QString& timeframe) {
  return nowMs / BlueprintLiveRuntimeManagerCadence::intervalToMilliseconds(timeframe);
}

}  // namespace

void BlueprintLiveRuntimeManagerRestore::primeStartupRestore(bool liveFutures, const BlueprintDocument& document,
                                                             const QString& interval, qint64 nowMs, Value& state) {
  state.insert(QStringLiteral("runtime.restore.startedAtMs"), nowMs);
  // A live futures run has to look at its positions first, so only the pending flag is set here.
  // Other runs get their start event marked as fired at once.
  if (liveFutures) {
    state.insert(kPendingDecision, true);
  } else {
    state.insert(kStartFired, true);
    state.insert(kSkipInitialOnStart, true);
  }
  for (const BlueprintNodePtr& node : document.nodes()) {
    const QString& schemaId = node->schemaId();
    QString prefix;
    if (schemaId == QLatin1String("event.on_timer")) {
      // Recorded as if the timer had just fired.
      state.insert(QStringLiteral("event.timer.last.") + node->id(), nowMs);
      continue;
    }
    if (schemaId == QLatin1String("event.on_bar")) prefix = kBarPrefixes[0];
    if (schemaId == QLatin1String("event.on_bar_open")) prefix = kBarPrefixes[1];
    if (schemaId == QLatin1String("event.on_bar_close")) prefix = kBarPrefixes[2];
    if (prefix.isEmpty()) continue;
    // The node's own timeframe wins whenever the parameter exists, even if it is null or blank;
    // the run's interval is used only when the parameter is absent.
    const Value ownTimeframe = node->params().value(QStringLiteral("timeframe"));
    const QString timeframe = BlueprintLiveRuntimeManagerCadence::normalizeEventTimeframeForRestore(
        node->params().contains(QStringLiteral("timeframe")) ? trimmedText(ownTimeframe) : interval);
    // For a bar-close node n1 at 5m the key is event.bar_close.lastBucket.n1.5m.
    // suppressBarEventsForCurrentBucket rebuilds the same key, so the two must change together.
    state.insert(prefix + u'.' + node->id() + u'.' + timeframe, bucketOf(nowMs, timeframe));
    // This marker lets the later suppression find the node and its timeframe without the document.
    state.insert(kTimeframePrefix + node->id(), timeframe);
  }
}

// The first failing check names the result, so the positions are read only once service, market,
// symbol and account are known to be usable.
QString BlueprintLiveRuntimeManagerRestore::resolveOnStartDecision(const DecisionInputs& inputs) {
  if (!inputs.hasOrderService) return QStringLiteral("skip_order_service_unavailable");
  if (!inputs.futures) return QStringLiteral("skip_non_futures");
  const QString symbol = runtime::gateway::normalizeSymbolPair(Value(inputs.symbol));
  if (symbol.isEmpty()) return QStringLiteral("skip_missing_symbol");
  const QString accountKey = inputs.accountKey.trimmed();
  if (accountKey.isEmpty() || accountKey == QLatin1String("paper")) {
    return QStringLiteral("skip_missing_live_account");
  }
  // A row counts only if both its account and its normalized symbol match; other rows are passed
  // over.
  for (const Value& row : inputs.positions) {
    if (!AccountKeyUtils::keysReferToSameAccount(trimmedText(row.value(QStringLiteral("accountKey"))), accountKey,
                                                 trimmedText(row.value(QStringLiteral("platform"))),
                                                 inputs.accountPlatform)) {
      continue;
    }
    if (runtime::gateway::normalizeSymbolPair(Value(trimmedText(row.value(QStringLiteral("symbol"))))) != symbol) continue;
    // The absolute value makes a short of -0.5 count as a position, while a rounding remainder
    // such as 0.00000005 counts as none.
    if (std::abs(quantityOf(row.value(QStringLiteral("qty")))) > 0.0000001) return QStringLiteral("skip_has_position");
  }
  return QStringLiteral("allow_no_position");
}

void BlueprintLiveRuntimeManagerRestore::prepareOnStartDecision(const DecisionInputs& inputs, qint64 nowMs,
                                                                Value& state) {
  // Only a boolean true counts as pending. The flag is cleared before deciding, so later calls
  // return here and the decision is made once.
  const Value pending = state.value(kPendingDecision);
  if (!pending.isBool() || !pending.toBool()) return;
  state.insert(kPendingDecision, false);
  const QString decision = resolveOnStartDecision(inputs);
  state.insert(kDecision, decision);
  if (decision == QLatin1String("allow_no_position")) {
    // Removes a fired mark that the state may already carry. The primed bar buckets are left as
    // they are.
    state.remove(kStartFired);
    state.insert(kSkipInitialOnStart, false);
    return;
  }
  state.insert(kStartFired, true);
  state.insert(kSkipInitialOnStart, true);
  state.insert(kSuppressedBarEvents, suppressBarEventsForCurrentBucket(nowMs, state));
}

qint64 BlueprintLiveRuntimeManagerRestore::suppressBarEventsForCurrentBucket(qint64 nowMs, Value& state) {
  // Keys are gathered first because the second loop writes into the same map.
  QStringList timeframeKeys;
  for (const auto& [key, value] : std::as_const(state).asMap()) {
    (void)value;
    if (key.startsWith(kTimeframePrefix)) timeframeKeys << key;
  }
  qint64 count = 0;
  for (const QString& key : timeframeKeys) {
    const QString nodeId = key.mid(kTimeframePrefix.size());
    const QString timeframe = trimmedText(state.value(key));
    if (nodeId.isEmpty() || timeframe.isEmpty()) continue;
    const qint64 bucket = bucketOf(nowMs, timeframe);
    for (const QString& prefix : kBarPrefixes) {
      const QString bucketKey = prefix + u'.' + nodeId + u'.' + timeframe;
      // Only buckets that already exist are moved, and none is created. Two primed nodes, each
      // with one bucket, give a count of 2.
      if (!state.contains(bucketKey)) continue;
      state.insert(bucketKey, bucket);
      ++count;
    }
  }
  return count;
}

}  // namespace kw
