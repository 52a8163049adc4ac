#pragma once
// Steps one small plan at explicit times and reads a node's outputs from
// the step's traces, for the node family tables.
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"

#include "blueprint_core/services/blueprint_compiler_documents.h"
#include "blueprint_core/services/runtime/gateway/fake_runtime_gateway.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "blueprint_core/services/runtime/runtime_test_plans.h"
#include "common/i18n/translation.h"
#include "support/await_sync.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace kw::test {

class RuntimeNodeTest : public ::testing::Test {
 protected:
  static constexpr qint64 kT0 = 1'700'000'040'000;  // a minute boundary

  runtime::BlueprintRuntimeExecuteResult step(const runtime::CompiledBlueprintPtr& plan, const QString& mode, Value state,
                                              qint64 nowMs) {
    return awaitSync(service_.executeOnce(plan, true, mode, std::move(state), nowMs));
  }
  // The plan of a document compiled with its nodes' params left out, so
  // params the compiler would refuse reach the step, as from an old package.
  static runtime::CompiledBlueprintPtr uncheckedPlan(const BlueprintNodeList& nodes,
                                                     const BlueprintConnectionList& wires, const Value& metadata = {}) {
    BlueprintNodeList bare;
    for (const auto& n : nodes) bare.push_back(node(n->id(), n->schemaId()));
    CompiledBlueprint plan = *compilePlan(document(bare, wires, metadata));
    plan.document = document(nodes, wires, metadata);
    return std::make_shared<const CompiledBlueprint>(plan);
  }
  // The node's last outputs in the step, from the given phase when one is named.
  static Value outputsOf(const runtime::BlueprintRuntimeExecuteResult& result, const QString& nodeId,
                         const QString& phase = {}) {
    Value out;
    for (const auto& trace : result.nodeTraces)
      if (trace.nodeId == nodeId && (phase.isEmpty() || trace.phase == phase)) out = trace.outputs;
    return out;
  }
  static QStringList warnings(const runtime::BlueprintRuntimeExecuteResult& result) {
    QStringList out;
    for (const auto& d : result.diagnostics)
      if (d.level == QStringLiteral("WARN")) out << d.message;
    return out;
  }

  ScopedLocale locale_{kLocaleEnUs};
  ManualScheduler clock_{kT0};
  FakeRuntimeGateway gateway_;
  runtime::BlueprintRuntimeChartStandIn chart_;
  runtime::BlueprintRuntimeService service_{gateway_, chart_, clock_};
};

}  // namespace kw::test
