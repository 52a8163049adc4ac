/*
 * Looks up ports by key and turns stored select values into display text.
 */
#include "blueprint_core/models/blueprint_node_schema.h"

namespace kw {
namespace {

// Walks the ports in list order, so the first match wins; the comparison is case-sensitive. Ports
// are dereferenced unchecked, so a list must hold no null pointers.
BlueprintPortSchemaPtr findPort(const BlueprintPortSchemaList& ports, const QString& key) {
  for (const auto& port : ports) {
    if (port->key == key) return port;
  }
  return nullptr;
}

}  // namespace

BlueprintPortSchemaPtr BlueprintNodeSchema::inputByKey(const QString& key) const { return findPort(inputs, key); }

BlueprintPortSchemaPtr BlueprintNodeSchema::outputByKey(const QString& key) const { return findPort(outputs, key); }

QString formatBlueprintSelectOptionLabel(const QString& value, const BlueprintParamSchema& param) {
  // Trimming and lower-casing serve the comparison only: " LIMIT " under "orderType" gives
  // "Limit", while an unknown "Stop" comes back trimmed with its case kept.
  const QString key = param.key.trimmed().toLower();
  const QString v = value.trimmed();
  if (v.isEmpty()) return v;
  const QString lower = v.toLower();
  if (key == u"ordertype") {
    if (lower == u"market") return QStringLiteral("Market");
    if (lower == u"limit") return QStringLiteral("Limit");
    return v;
  }
  if (key == u"qtymode") {
    if (lower == u"fixed") return QStringLiteral("Fixed");
    if (lower == u"percent") return QStringLiteral("Percent");
    if (lower == u"quantity") return QStringLiteral("Quantity");
    if (lower == u"all") return QStringLiteral("All");
    return v;
  }
  return v;
}

}  // namespace kw
