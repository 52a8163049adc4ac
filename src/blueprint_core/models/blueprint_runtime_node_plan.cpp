#include "blueprint_core/models/blueprint_runtime_node_plan.h"

#include "blueprint_core/models/blueprint_json_fields.h"

namespace kw {

Value BlueprintRuntimeNodePlan::toJson() const {
  return Value::object({{"id", id}, {"schemaId", schemaId}, {"params", params.deepCopy()}});
}

BlueprintRuntimeNodePlan BlueprintRuntimeNodePlan::fromJson(const Value& object) {
  return BlueprintRuntimeNodePlan{bpjson::readText(object, QStringLiteral("id")),
                                  bpjson::readText(object, QStringLiteral("schemaId")),
                                  bpjson::readMapCopy(object, QStringLiteral("params"), "runtime node plan")};
}

}  // namespace kw
