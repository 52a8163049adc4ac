#include "blueprint_core/services/runtime/runtime_prepared_context_cache.h"

#include <algorithm>

namespace kw::runtime {

namespace {

// As the prepared context picks its main graph: the document's one graph,
// or the first of its graphs, whose id is the plan's entry graph id.
bool documentHasGraph(const BlueprintDocument& document, const QString& graphId) {
  if (document.graphs().empty()) return document.entryGraphId() == graphId;
  return std::any_of(document.graphs().begin(), document.graphs().end(),
                     [&](const auto& graph) { return graph->id() == graphId; });
}

}  // namespace

RuntimePreparedPlan::RuntimePreparedPlan(const CompiledBlueprint& plan, BlueprintRuntimeGatewayContext baseContext)
    : baseContext_(std::move(baseContext)),
      staticSymbols_(collectDocumentStaticSymbols(*plan.document)),
      ohlcvRequests_(collectDocumentOhlcvRequests(baseContext_.interval, *plan.document)),
      hasMainGraph_(documentHasGraph(*plan.document, plan.entryGraphId)) {}

RuntimePreparedContextPtr RuntimePreparedPlan::context(const CompiledBlueprint& plan,
                                                       BlueprintNodeCatalog& catalog) const {
  if (RuntimePreparedContextPtr found = built()) return found;
  // Built without the lock, so that a reader of built() never waits for a
  // build; of two built at once, the first kept is every caller's.
  RuntimePreparedContextPtr fresh = RuntimePreparedContext::build(plan, catalog, baseContext_);
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!context_) {
    context_ = std::move(fresh);
    built_.store(true, std::memory_order_release);
  }
  return context_;
}

RuntimePreparedContextPtr RuntimePreparedPlan::built() const {
  if (built_.load(std::memory_order_acquire)) return context_;
  const std::lock_guard<std::mutex> lock(mutex_);
  return context_;
}

RuntimePreparedContextCache::KnownPlan& RuntimePreparedContextCache::known(const CompiledBlueprintPtr& plan) {
  // Forget plans that are gone: their serials are never handed out again.
  std::erase_if(plans_, [](const KnownPlan& known) { return known.plan.expired(); });
  for (auto& known : plans_) {
    if (!known.plan.owner_before(plan) && !plan.owner_before(known.plan)) return known;
  }
  return plans_.emplace_back(KnownPlan{plan, nextPlanId_++, {}});
}

qint64 RuntimePreparedContextCache::planId(const CompiledBlueprintPtr& plan) { return known(plan).id; }

RuntimePreparedPlanPtr RuntimePreparedContextCache::lookup(const CompiledBlueprintPtr& plan,
                                                           const BlueprintRuntimeGatewayService& gateway) {
  // The plan object is known by its owner: one made where a freed plan
  // stood has another.
  if (lastEntry_ && !lastPlan_.owner_before(plan) && !plan.owner_before(lastPlan_)) return lastEntry_;
  lastEntry_ = find(plan, gateway);
  lastPlan_ = plan;
  return lastEntry_;
}

RuntimePreparedPlanPtr RuntimePreparedContextCache::find(const CompiledBlueprintPtr& plan,
                                                         const BlueprintRuntimeGatewayService& gateway) {
  KnownPlan& knownPlan = known(plan);
  // A plan and its document never change: the key is made once per plan
  // object, not at every step.
  if (knownPlan.key.isNull()) {
    const BlueprintDocument& document = *plan->document;
    knownPlan.key = QString::number(knownPlan.id) + u'|' + document.id() + u'|' +
                    QString::number(document.updatedAtMs()) + u'|' + plan->entryGraphId + u'|' +
                    QString::number(plan->graphs.size());
  }
  const QString& key = knownPlan.key;
  for (const auto& entry : entries_)
    if (entry.key == key) return entry.plan;
  entries_.push_back(
      {key, std::make_shared<const RuntimePreparedPlan>(*plan, RuntimePreparedContext::resolveBaseContext(*plan, gateway))});
  if (entries_.size() > kCapacity) entries_.erase(entries_.begin());
  return entries_.back().plan;
}

RuntimePreparedContextPtr RuntimePreparedContextCache::resolve(const CompiledBlueprintPtr& plan,
                                                               BlueprintNodeCatalog& catalog,
                                                               const BlueprintRuntimeGatewayService& gateway) {
  return lookup(plan, gateway)->context(*plan, catalog);
}

std::size_t RuntimePreparedContextCache::preparedCount() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& entry) { return entry.plan->built() != nullptr; }));
}

}  // namespace kw::runtime
