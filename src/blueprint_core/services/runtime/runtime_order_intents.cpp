/*
 * Answers both intent builders with a fresh empty map: they read none of their arguments and leave
 * the step, its state and the catalog untouched, whatever node, quantity or side is passed.
 */
#include "blueprint_core/services/runtime/runtime_order_intents.h"

#include "blueprint_core/services/runtime/runtime_prepared_context_cache.h"
#include "blueprint_core/services/runtime/runtime_step.h"

namespace kw::runtime {

Value buildOrderIntent(detail::RuntimeStep&, const Value&, const BlueprintNodeInstance&, const BlueprintNodeSchema&) {
  return Value::map();
}

Value buildStrategyOrderIntent(detail::RuntimeStep&, BlueprintNodeCatalog&, const Value&,
                               const BlueprintNodeInstance&, const QString&, double, double, const QString&,
                               const QString&, const QString&) {
  return Value::map();
}

}  // namespace kw::runtime
