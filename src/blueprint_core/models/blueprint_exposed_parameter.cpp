/*
 * Converts an exposed parameter to and from JSON and copies it in memory. Both fromJson and
 * copyForWorker end in normalizeTaken, so a parameter that was read and one that was copied pass
 * the same checks and hold values of their own in the same way.
 */
#include "blueprint_core/models/blueprint_exposed_parameter.h"

#include "blueprint_core/models/blueprint_json_fields.h"

namespace kw {
namespace {

constexpr const char* kWhere = "exposed parameter";

}  // namespace

Value BlueprintExposedParameter::toJson() const {
  Value out = Value::object({{"nodeId", nodeId},
                             {"nodeName", nodeName},
                             {"nodeSchemaId", nodeSchemaId},
                             {"paramKey", paramKey},
                             {"label", label},
                             {"type", type},
                             {"value", value.deepCopy()},
                             {"defaultValue", defaultValue.deepCopy()},
                             {"description", description},
                             {"options", bpjson::textListValue(options)}});
  // A null bound is left out instead of being written as null; reading turns an absent member back
  // into null.
  if (!min.isNull()) out.insert(QStringLiteral("min"), min);
  if (!max.isNull()) out.insert(QStringLiteral("max"), max);
  return out;
}

BlueprintExposedParameter BlueprintExposedParameter::fromJson(const Value& object) {
  const auto text = [&](const char* key) { return bpjson::readText(object, QString::fromLatin1(key)); };
  BlueprintExposedParameter p;
  p.nodeId = text("nodeId");
  p.nodeName = text("nodeName");
  p.paramKey = text("paramKey");
  p.label = text("label");
  p.value = object.value(QStringLiteral("value"));
  p.nodeSchemaId = text("nodeSchemaId");
  p.type = text("type");
  p.defaultValue = object.value(QStringLiteral("defaultValue"));
  p.description = text("description");
  p.options = bpjson::readTextList(object, QStringLiteral("options"), kWhere);
  p.min = object.value(QStringLiteral("min"));
  p.max = object.value(QStringLiteral("max"));
  // Has to come after the members are taken: until then the bounds are unchecked and the two
  // values have not been deep-copied from the JSON object.
  p.normalizeTaken();
  return p;
}

BlueprintExposedParameter BlueprintExposedParameter::copyForWorker() const {
  BlueprintExposedParameter p = *this;
  p.normalizeTaken();
  return p;
}

void BlueprintExposedParameter::normalizeTaken() {
  value = value.deepCopy();
  defaultValue = defaultValue.deepCopy();
  // A bound of the wrong kind throws here, for copies as well as for reads; integers and reals
  // keep their kind.
  min = bpjson::numberOf(min, QStringLiteral("min"), kWhere);
  max = bpjson::numberOf(max, QStringLiteral("max"), kWhere);
}

}  // namespace kw
