/*
 * Maps a step message to a JSON object and back. Both directions must spell the two keys alike,
 * and the level is not checked against the known ones.
 */
#include "blueprint_core/services/runtime/blueprint_runtime_diagnostic.h"

#include "blueprint_core/services/runtime/runtime_record_json.h"

namespace kw::runtime {

Value BlueprintRuntimeDiagnostic::toJson() const {
  return Value::object({{QStringLiteral("level"), level}, {QStringLiteral("message"), message}});
}

BlueprintRuntimeDiagnostic BlueprintRuntimeDiagnostic::fromJson(const Value& object) {
  return {record_json::readText(object, QStringLiteral("level")),
          record_json::readText(object, QStringLiteral("message"))};
}

}  // namespace kw::runtime
