/*
 * Builds immutable nodes and turns them to and from JSON. Each way in ends at the one constructor,
 * with params that are either freshly copied or already owned by another node. That ownership is
 * what lets nodes share one params map without any of them seeing an edit.
 */
#include "blueprint_core/models/blueprint_node_instance.h"

#include "blueprint_core/models/blueprint_json_fields.h"

namespace kw {
namespace {

// Cuts the tie to the caller's map, so later edits there can't reach the node. Anything that isn't
// a map, null included, becomes an empty map.
Value ownMap(const Value& params) { return params.isMap() ? params.deepCopy() : Value::map(); }

}  // namespace

BlueprintNodeInstance::BlueprintNodeInstance(Token, QString id, QString schemaId, QPointF position, QString note,
                                             Value params)
    : id_(std::move(id)),
      schemaId_(std::move(schemaId)),
      position_(position),
      note_(std::move(note)),
      params_(std::move(params)) {}

BlueprintNodePtr BlueprintNodeInstance::create(QString id, QString schemaId, QPointF position, QString note,
                                               const Value& params) {
  return std::make_shared<const BlueprintNodeInstance>(Token{}, std::move(id), std::move(schemaId), position,
                                                       std::move(note), ownMap(params));
}

BlueprintNodePtr BlueprintNodeInstance::copyWith(const Changes& changes) const {
  // An unset field falls back to this node's own. The old params_ goes in without a deep copy,
  // which holds only as long as no node ever edits its map.
  return std::make_shared<const BlueprintNodeInstance>(
      Token{}, id_, changes.schemaId.value_or(schemaId_), changes.position.value_or(position_),
      changes.note.value_or(note_), changes.params ? ownMap(*changes.params) : params_);
}

Value BlueprintNodeInstance::toJson() const {
  return Value::object({{"id", id_},
                        {"schemaId", schemaId_},
                        {"position", Value::object({{"dx", position_.x()}, {"dy", position_.y()}})},
                        {"note", note_},
                        {"params", params_.deepCopy()}});
}

BlueprintNodePtr BlueprintNodeInstance::fromJson(const Value& object) {
  constexpr const char* kWhere = "blueprint node";
  QPointF position(0.0, 0.0);
  const Value pos = object.value(QStringLiteral("position"));
  // A missing or null position leaves (0, 0), and a missing coordinate counts as 0: {"dx": 5}
  // gives (5, 0).
  if (!pos.isNull()) {
    if (!pos.isMap()) bpjson::throwTypeError(kWhere, QStringLiteral("position"), "an object");
    position.setX(bpjson::readReal(pos, QStringLiteral("dx"), kWhere).value_or(0.0));
    position.setY(bpjson::readReal(pos, QStringLiteral("dy"), kWhere).value_or(0.0));
  }
  // Already a copy of the caller's map, so the constructor is called directly; create() would copy
  // it a second time.
  Value params = bpjson::readMapCopy(object, QStringLiteral("params"), kWhere);
  return std::make_shared<const BlueprintNodeInstance>(
      Token{}, bpjson::readText(object, QStringLiteral("id")), bpjson::readText(object, QStringLiteral("schemaId")),
      position, bpjson::readText(object, QStringLiteral("note")), std::move(params));
}

}  // namespace kw
