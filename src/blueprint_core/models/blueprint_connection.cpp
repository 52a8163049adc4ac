/*
 * Converts a connection to and from a flat JSON object. The flow kind travels as its name, and
 * reading falls back to data when that name is null or unknown.
 */
#include "blueprint_core/models/blueprint_connection.h"

#include "blueprint_core/models/blueprint_json_fields.h"

namespace kw {

Value BlueprintConnection::toJson() const {
  return Value::object({{"id", id},
                        {"fromNodeId", fromNodeId},
                        {"fromPortKey", fromPortKey},
                        {"toNodeId", toNodeId},
                        {"toPortKey", toPortKey},
                        {"flowKind", name(flowKind)}});
}

BlueprintConnection BlueprintConnection::fromJson(const Value& object) {
  const Value kind = object.value(QStringLiteral("flowKind"));
  // Filled by position, so the order must follow the member declarations in the header. The first
  // five are all texts, and swapping two of them would still compile.
  return BlueprintConnection{
      bpjson::readText(object, QStringLiteral("id")),
      bpjson::readText(object, QStringLiteral("fromNodeId")),
      bpjson::readText(object, QStringLiteral("fromPortKey")),
      bpjson::readText(object, QStringLiteral("toNodeId")),
      bpjson::readText(object, QStringLiteral("toPortKey")),
      kind.isNull() ? BlueprintFlowKind::data
                    : fromName<BlueprintFlowKind>(bpjson::textOf(kind)).value_or(BlueprintFlowKind::data),
  };
}

}  // namespace kw
