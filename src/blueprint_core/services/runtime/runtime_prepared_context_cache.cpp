#include "blueprint_core/services/runtime/runtime_prepared_context_cache.h"

#include <algorithm>

namespace kw::runtime {

qint64 RuntimePreparedContextCache::planId(const CompiledBlueprintPtr& plan) {
  // Forget plans that are gone: their serials are never handed out again.
  std::erase_if(plans_, [](const KnownPlan& known) { return known.plan.expired(); });
  for (const auto& known : plans_) {
    if (!known.plan.owner_before(plan) && !plan.owner_before(known.plan)) return known.id;
  }
  plans_.push_back({plan, nextPlanId_});
  return nextPlanId_++;
}

RuntimePreparedContextPtr RuntimePreparedContextCache::resolve(const CompiledBlueprintPtr& plan,
                                                               BlueprintNodeCatalog& catalog,
                                                               const BlueprintRuntimeGatewayService& gateway) {
  const BlueprintDocument& document = *plan->document;
  const QString key = QString::number(planId(plan)) + u'|' + document.id() + u'|' +
                      QString::number(document.updatedAtMs()) + u'|' + plan->entryGraphId + u'|' +
                      QString::number(plan->graphs.size());
  for (const auto& entry : entries_)
    if (entry.key == key) return entry.context;
  entries_.push_back({key, RuntimePreparedContext::build(*plan, catalog, gateway)});
  if (entries_.size() > kCapacity) entries_.erase(entries_.begin());
  return entries_.back().context;
}

}  // namespace kw::runtime
