#include "blueprint_core/services/blueprint_bundle_plan_check.h"

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/catalog_test_locale.h"
#include "blueprint_core/services/blueprint_compiler_documents.h"
#include "blueprint_core/services/blueprint_compiler_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace kw {
namespace {

using test::document;
using test::eventWire;
using test::node;
using test::wire;

// A shipped plan of three nodes that names only its own nodes: the bar
// source starts the add node, the cast feeds it.
CompiledBlueprint shippedPlan() {
  CompiledBlueprint plan;
  plan.document = document({node("bar", "event.on_bar"), node("c", "tool.cast_integer"), node("a", "tool.add")},
                           {wire("w1", "c", "value", "a", "a"), eventWire("e1", "bar", "out", "a")});
  plan.dataTopoOrder = {"c", "bar", "a"};
  plan.eventSubscriptions = Value::object({{"bar", Value(ValueList{"a"})}});
  CompiledBlueprintGraph main;
  main.graphId = QStringLiteral("main");
  main.dataTopoOrder = plan.dataTopoOrder;
  main.eventSubscriptions = plan.eventSubscriptions;
  plan.graphs.push_back(main);
  plan.riskNodeIds = {"a"};
  plan.riskRules = Value::object({{"a", Value::map()}});
  return plan;
}

BlueprintDocumentPtr withNodes(BlueprintNodeList nodes, BlueprintConnectionList connections = {}) {
  return document(std::move(nodes), std::move(connections));
}

struct PlantedFault {
  const char* label;
  std::function<void(CompiledBlueprint&)> plant;
  std::optional<QString> problem;
};

class BlueprintBundlePlanCheckTest : public test::CatalogLocaleTest {};

TEST_F(BlueprintBundlePlanCheckTest, NamesTheFirstFaultOfAShippedPlan) {
  const std::vector<PlantedFault> faults{
      {"a sound plan", [](CompiledBlueprint&) {}, std::nullopt},
      {"no document", [](CompiledBlueprint& p) { p.document = nullptr; }, "no document"},
      {"more nodes than the compiler takes",
       [](CompiledBlueprint& p) {
         BlueprintNodeList nodes;
         for (int i = 0; i <= BlueprintCompilerService::kMaxNodes; ++i) {
           nodes.push_back(node(QStringLiteral("n%1").arg(i), "tool.add"));
         }
         p.document = withNodes(std::move(nodes));
       },
       "too many nodes"},
      {"more wires than the compiler takes",
       [](CompiledBlueprint& p) {
         BlueprintConnectionList wires;
         for (int i = 0; i <= BlueprintCompilerService::kMaxConnections; ++i) {
           wires.push_back(wire(QStringLiteral("w%1").arg(i), "c", "value", "a", "a"));
         }
         p.document = withNodes({node("c", "tool.cast_integer"), node("a", "tool.add")}, std::move(wires));
       },
       "too many connections"},
      {"a node twice",
       [](CompiledBlueprint& p) { p.document = withNodes({node("a", "tool.add"), node("a", "tool.add")}); },
       "duplicate node a"},
      {"a node type the catalog lacks",
       [](CompiledBlueprint& p) { p.document = withNodes({node("x", "no.such_node")}); },
       "unknown node type no.such_node"},
      {"a wire to a node outside the plan",
       [](CompiledBlueprint& p) {
         p.document = withNodes({node("a", "tool.add")}, {wire("w9", "ghost", "value", "a", "a")});
       },
       "wire to a foreign node w9"},
      {"an order naming a node outside the plan", [](CompiledBlueprint& p) { p.dataTopoOrder << "ghost"; },
       "order names a foreign node ghost"},
      {"a subscription of a node outside the plan",
       [](CompiledBlueprint& p) { p.eventSubscriptions.insert("ghost", Value::list()); },
       "subscription of a foreign node ghost"},
      {"a subscription to a node outside the plan",
       [](CompiledBlueprint& p) { p.eventSubscriptions = Value::object({{"bar", Value(ValueList{"ghost"})}}); },
       "subscription to a foreign node ghost"},
      {"a graph's order naming a node outside the plan",
       [](CompiledBlueprint& p) { p.graphs[0].dataTopoOrder << "ghost"; }, "order names a foreign node ghost"},
      {"a graph's subscription to a node outside the plan",
       [](CompiledBlueprint& p) {
         p.graphs[0].eventSubscriptions = Value::object({{"bar", Value(ValueList{"ghost"})}});
       },
       "subscription to a foreign node ghost"},
      {"a risk node outside the plan", [](CompiledBlueprint& p) { p.riskNodeIds << "ghost"; },
       "order names a foreign node ghost"},
      {"a risk rule of a node outside the plan",
       [](CompiledBlueprint& p) { p.riskRules.insert("ghost", Value::map()); }, "risk rule of a foreign node ghost"},
  };
  for (const PlantedFault& fault : faults) {
    CompiledBlueprint plan = shippedPlan();
    fault.plant(plan);
    EXPECT_EQ(checkBundlePlan(plan, BlueprintNodeCatalog::instance()), fault.problem) << fault.label;
  }
}

}  // namespace
}  // namespace kw
