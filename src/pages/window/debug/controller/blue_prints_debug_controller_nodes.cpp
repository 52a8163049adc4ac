// The node traces the debug panels list, the selection, and the frame views.
#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "pages/window/debug/controller/blue_prints_debug_controller.h"

#include <algorithm>
#include <array>

namespace kw {

namespace {

using Trace = BluePrintsDebugController::Trace;

// The order, variable and log tabs pass every trace, so on those tabs only the keyword narrows the
// list that the selection is drawn from.
bool listedOnTab(const Trace& trace, BluePrintsDebugPanelTab tab) {
  switch (tab) {
    case BluePrintsDebugPanelTab::nodeFlow:
      return BluePrintsDebugController::isVisibleInNodeFlow(trace);
    case BluePrintsDebugPanelTab::condition:
      return trace.conditionMatched.has_value();
    case BluePrintsDebugPanelTab::ui:
      return trace.category == QLatin1String("chart");
    case BluePrintsDebugPanelTab::order:
    case BluePrintsDebugPanelTab::variable:
    case BluePrintsDebugPanelTab::log:
      return true;
  }
  return true;
}

// `keyword` is already trimmed and lower-cased; empty matches everything.
bool matchesKeyword(const Trace& trace, const QString& keyword) {
  if (keyword.isEmpty()) return true;
  // The fields are lower-cased here to meet the lower-cased keyword, and a substring hit in one of
  // the four is enough: "sel" finds a node whose schemaId is "market.symbol_selector".
  for (const QString* text : {&trace.nodeName, &trace.nodeId, &trace.schemaId, &trace.phase}) {
    if (text->toLower().contains(keyword)) return true;
  }
  return false;
}

}  // namespace

// The checks run in order and the first that applies decides. Schema ids come before phase and
// category, so the symbol selector stays hidden even when its event is active.
bool BluePrintsDebugController::isVisibleInNodeFlow(const Trace& trace) {
  if (trace.schemaId == QLatin1String("market.symbol_selector")) return false;
  // Chart nodes are settled here, whatever their phase or eventActive: one that triggered no side
  // effect is hidden.
  if (trace.schemaId.startsWith(QLatin1String("chart."))) return trace.sideEffectTriggered;
  if (trace.phase != QLatin1String("event_flow") || !trace.eventActive) return false;
  if (trace.category == QLatin1String("event")) return false;
  // A condition that was evaluated and missed also counts, because has_value() is true for a
  // stored false.
  if (trace.conditionMatched.has_value() || trace.emittedIntent || trace.sideEffectTriggered) return true;
  // Outputs of the wrong kind have none of these keys.
  for (const char* key : {"intent", "eventOut", "condition", "result"}) {
    if (trace.outputs.contains(QString::fromLatin1(key))) return true;
  }
  // Last resort for an active event_flow trace that left no other mark: its category alone
  // decides.
  static const std::array<QLatin1String, 4> kFlowCategories{QLatin1String("logic"), QLatin1String("trade"),
                                                            QLatin1String("chart"), QLatin1String("risk")};
  return std::find(kFlowCategories.begin(), kFlowCategories.end(), trace.category) != kFlowCategories.end();
}

// ---- Lists ----------------------------------------------------------------------------

const std::vector<BluePrintsDebugController::Trace>& BluePrintsDebugController::filteredNodeTraces() const {
  // The function returns a reference, so the no-frame case needs an empty vector that outlives the
  // call.
  static const std::vector<Trace> none;
  const Frame* frame = currentPlaybackFrame();
  if (frame == nullptr) return none;
  // The trace count is part of the key, so a frame that gains traces is filtered again. A frame
  // changed in place with the same count needs dropNodeTraceCaches() before the next read.
  const TraceKey key{frame->barIndex, frame->timeMs, qsizetype(frame->nodeTraces.size())};
  const BluePrintsDebugPanelTab tab = activeTab_.current();
  const QString keyword = nodeKeyword_.current().trimmed().toLower();
  // Tab and keyword are compared along with the frame key, so a change in one of the three refills
  // the list.
  if (filteredKey_ == key && filteredTab_ == tab && filteredKeyword_ == keyword) return filtered_;
  // Refilling reuses the same vector, so references and pointers into an earlier result must not
  // be kept across calls.
  filtered_.clear();
  for (const Trace& trace : frame->nodeTraces) {
    if (listedOnTab(trace, tab) && matchesKeyword(trace, keyword)) filtered_.push_back(trace);
  }
  filteredKey_ = key;
  filteredTab_ = tab;
  filteredKeyword_ = keyword;
  return filtered_;
}

// Returns a pointer into the cached list, good only until that list is refilled or dropped. It is
// null when the selected node is filtered out, even if the frame still contains it.
const BluePrintsDebugController::Trace* BluePrintsDebugController::selectedNodeTrace() const {
  const std::optional<QString>& selected = selectedNodeId_.current();
  if (!selected || selected->isEmpty()) return nullptr;
  const std::vector<Trace>& listed = filteredNodeTraces();
  const auto it =
      std::find_if(listed.begin(), listed.end(), [&](const Trace& trace) { return trace.nodeId == *selected; });
  return it == listed.end() ? nullptr : &*it;
}

// Keeps a selection that is still listed, otherwise moves it to the first listed trace, or clears
// it when nothing is listed.
void BluePrintsDebugController::ensureSelectedNode() {
  if (closed_) return;
  const std::vector<Trace>& listed = filteredNodeTraces();
  if (listed.empty()) {
    selectedNodeId_.set(std::nullopt);
    return;
  }
  const std::optional<QString>& selected = selectedNodeId_.current();
  if (selected &&
      std::any_of(listed.begin(), listed.end(), [&](const Trace& trace) { return trace.nodeId == *selected; })) {
    return;
  }
  selectedNodeId_.set(listed.front().nodeId);
}

// The id is stored without checking it against the list; selectedNodeTrace() returns null while it
// has no match.
void BluePrintsDebugController::selectNode(const QString& nodeId) {
  if (!closed_) selectedNodeId_.set(nodeId);
}

void BluePrintsDebugController::setNodeKeyword(const QString& text) {
  if (closed_) return;
  dropFilteredNodeTraces();
  nodeKeyword_.set(text);
  // Runs after the new keyword is set, because the list it checks the selection against is
  // filtered by that keyword.
  ensureSelectedNode();
}

void BluePrintsDebugController::setActiveTab(BluePrintsDebugPanelTab tab) {
  if (closed_ || tab == activeTab_.current()) return;
  dropFilteredNodeTraces();
  activeTab_.set(tab);
  ensureSelectedNode();
}

void BluePrintsDebugController::dropNodeTraceCaches() { dropFilteredNodeTraces(); }

// An empty key equals no frame's key, so the next read refills the list even though the stored tab
// and keyword are left as they were.
void BluePrintsDebugController::dropFilteredNodeTraces() {
  filteredKey_.reset();
  filtered_.clear();
}

// ---- Frame views ----------------------------------------------------------------------

const std::vector<runtime::BlueprintRuntimeOrderIntent>& BluePrintsDebugController::frameOrders() const {
  static const std::vector<runtime::BlueprintRuntimeOrderIntent> none;
  const Frame* frame = currentPlaybackFrame();
  return frame != nullptr ? frame->orderIntents : none;
}

const std::vector<runtime::BlueprintRuntimeDiagnostic>& BluePrintsDebugController::frameDiagnostics() const {
  static const std::vector<runtime::BlueprintRuntimeDiagnostic> none;
  const Frame* frame = currentPlaybackFrame();
  return frame != nullptr ? frame->diagnostics : none;
}

// The result is a map in every case: without a frame, or with a null or non-map snapshot, it is an
// empty one.
Value BluePrintsDebugController::frameRuntimeSnapshot() const {
  const Frame* frame = currentPlaybackFrame();
  if (frame == nullptr) return Value::map();
  if (frame->runtimeSnapshot.isMap()) return frame->runtimeSnapshot;
  if (!frame->runtimeSnapshot.isNull()) {
    // Reported once per frame: the panels read this on every rebuild.
    const TraceKey key{frame->barIndex, frame->timeMs, qsizetype(frame->nodeTraces.size())};
    // Only the last reported key is remembered, so coming back to a bad frame after another bad
    // one reports it again.
    if (reportedSnapshotKey_ != key) {
      reportedSnapshotKey_ = key;
      debugPrint(QStringLiteral("[BluePrintsDebug][frame] the runtime snapshot of bar %1 is not a map; shown empty")
                     .arg(frame->barIndex));
    }
  }
  return Value::map();
}

// Picks the first explanation that fits, in the order no frame, orders present, missed condition,
// intent emitted. With 3 order intents and a missed condition the result is the order hint with
// count 3. The count is 0 for every other key.
std::pair<QString, qsizetype> BluePrintsDebugController::orderDecisionHintKey(const Frame* frame) {
  if (frame == nullptr) return {QStringLiteral("current_bar_no_triggered_nodes"), 0};
  if (!frame->orderIntents.empty()) {
    return {QStringLiteral("current_bar_order_intents_hint"), qsizetype(frame->orderIntents.size())};
  }
  const auto& traces = frame->nodeTraces;
  // Comparing with an optional holding false matches only conditions that were evaluated and
  // missed; a node without a condition result is not counted.
  if (std::any_of(traces.begin(), traces.end(),
                  [](const Trace& trace) { return trace.conditionMatched == std::optional<bool>(false); })) {
    return {QStringLiteral("current_bar_no_open_position_condition_miss"), 0};
  }
  // Reached only when the frame has no order intents, so a trace that emitted one means it did not
  // end up among the frame's orders.
  if (std::any_of(traces.begin(), traces.end(), [](const Trace& trace) { return trace.emittedIntent; })) {
    return {QStringLiteral("current_bar_no_open_position_filtered"), 0};
  }
  return {QStringLiteral("current_bar_no_open_position_no_intent"), 0};
}

QString BluePrintsDebugController::orderDecisionHint() const {
  const auto [key, count] = orderDecisionHintKey(currentPlaybackFrame());
  if (count > 0) return tr(key, {{QStringLiteral("count"), QString::number(count)}});
  return tr(key);
}

// The close of the last chart candle, or 0.0 while there are no candles.
double BluePrintsDebugController::currentPrice() const {
  return chart_.candles().empty() ? 0.0 : chart_.candles().back().close;
}

}  // namespace kw
