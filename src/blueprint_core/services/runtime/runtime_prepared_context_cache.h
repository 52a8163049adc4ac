#pragma once
// The service's cache of prepared plans: at most eight, the oldest inserted
// evicted first. A plan is known by its object: each object seen gets the
// next serial, held beside a weak pointer, so an equal copy gets a context
// of its own and a freed plan's address never finds another plan's entry.
#include "blueprint_core/services/runtime/runtime_prepared_context.h"
#include <QString>
#include <memory>
#include <vector>

namespace kw::runtime {

using CompiledBlueprintPtr = std::shared_ptr<const CompiledBlueprint>;

class RuntimePreparedContextCache {
 public:
  static constexpr std::size_t kCapacity = 8;

  RuntimePreparedContextPtr resolve(const CompiledBlueprintPtr& plan, BlueprintNodeCatalog& catalog,
                                    const BlueprintRuntimeGatewayService& gateway);

  std::size_t size() const { return entries_.size(); }
  // The serial the plan object has, giving it the next one on first sight.
  qint64 planId(const CompiledBlueprintPtr& plan);

 private:
  struct KnownPlan {
    std::weak_ptr<const CompiledBlueprint> plan;
    qint64 id = 0;
  };
  struct Entry {
    QString key;
    RuntimePreparedContextPtr context;
  };

  std::vector<KnownPlan> plans_;
  std::vector<Entry> entries_;  // oldest first
  qint64 nextPlanId_ = 0;
};

}  // namespace kw::runtime
