/*
 * Checks and rebuilds the node maps of a compiled plan. The read functions fetch a member and hand
 * it to the matching `...Of` function, which also serves callers that already hold the value, so
 * both ways share one set of rules. The result is built up as a new map, so a throw halfway leaves
 * the input as it was.
 */
#include "blueprint_core/models/compiled_blueprint_json.h"

#include "blueprint_core/models/blueprint_json_fields.h"

namespace kw::bpjson {

Value readSubscriptions(const Value& object, const QString& key, const char* where) {
  return subscriptionsOf(object.value(key), key, where);
}

Value subscriptionsOf(const Value& v, const QString& key, const char* where) {
  Value out = Value::map();
  if (v.isNull()) return out;
  if (!v.isMap()) throwTypeError(where, key, "an object");
  for (const auto& [nodeId, ids] : v.asMap()) {
    // The error names the entry: with the key `eventSubscriptions`, a bad value under node n1 is
    // reported as `eventSubscriptions.n1`.
    if (!ids.isNull() && !ids.isList()) throwTypeError(where, key + u'.' + nodeId, "a list");
    ValueList texts;
    for (const Value& id : ids.asList()) texts.emplace_back(textOf(id));
    out.insert(nodeId, Value(std::move(texts)));
  }
  return out;
}

Value readRuleMaps(const Value& object, const QString& key, const char* where) {
  return ruleMapsOf(object.value(key), key, where);
}

Value ruleMapsOf(const Value& v, const QString& key, const char* where) {
  Value out = Value::map();
  if (v.isNull()) return out;
  if (!v.isMap()) throwTypeError(where, key, "an object");
  for (const auto& [nodeId, rule] : v.asMap()) {
    if (!rule.isNull() && !rule.isMap()) throwTypeError(where, key + u'.' + nodeId, "an object");
    out.insert(nodeId, rule.isNull() ? Value::map() : rule.deepCopy());
  }
  return out;
}

Value mapNodeListMap(const Value& map, const std::function<QString(const QString&)>& mapId) {
  Value out = Value::map();
  for (const auto& [nodeId, ids] : map.asMap()) {
    ValueList mapped;
    // Text ids go to mapId as they stand; other kinds are turned into text first.
    for (const Value& id : ids.asList()) mapped.emplace_back(mapId(id.isString() ? id.stringRef() : textOf(id)));
    // mapId has to keep different ids different, or two nodes would meet under one key.
    out.insert(mapId(nodeId), Value(std::move(mapped)));
  }
  return out;
}

}  // namespace kw::bpjson
