/*
 * Copies canvas groups with selected changes, derives their explicit frame, and converts them to
 * and from JSON. Reading fills in defaults for title, colour and paddings but leaves missing frame
 * values unset, so frameRect can tell whether a complete frame was stored.
 */
#include "blueprint_core/models/blueprint_canvas_group.h"

#include "blueprint_core/models/blueprint_json_fields.h"

namespace kw {
namespace {

Value optionalReal(const std::optional<double>& v) { return v ? Value(*v) : Value(); }

}  // namespace

BlueprintCanvasGroup BlueprintCanvasGroup::copyWith(const Changes& c) const {
  // Starting from a full copy keeps the id, which Changes has no member for.
  BlueprintCanvasGroup out = *this;
  // What counts is whether a change is given, not its content: an empty title or an empty nodeIds
  // list still replaces the old one.
  if (c.title) out.title = *c.title;
  if (c.color) out.color = *c.color;
  if (c.nodeIds) out.nodeIds = *c.nodeIds;
  if (c.collapsed) out.collapsed = *c.collapsed;
  if (c.composite) out.composite = *c.composite;
  if (c.paddingLeft) out.paddingLeft = *c.paddingLeft;
  if (c.paddingTop) out.paddingTop = *c.paddingTop;
  if (c.paddingRight) out.paddingRight = *c.paddingRight;
  if (c.paddingBottom) out.paddingBottom = *c.paddingBottom;
  // Frame members are optional themselves, so the option is assigned whole; without the check, a
  // change not given would clear the stored value.
  if (c.frameLeft) out.frameLeft = c.frameLeft;
  if (c.frameTop) out.frameTop = c.frameTop;
  if (c.frameWidth) out.frameWidth = c.frameWidth;
  if (c.frameHeight) out.frameHeight = c.frameHeight;
  return out;
}

std::optional<QRectF> BlueprintCanvasGroup::frameRect() const {
  // A partly set frame counts as none; a left of 0 is set, since this tests presence and not the
  // number.
  if (!frameLeft || !frameTop || !frameWidth || !frameHeight) return std::nullopt;
  // Written so that NaN sizes fail too.
  if (!(*frameWidth > 0) || !(*frameHeight > 0)) return std::nullopt;
  return QRectF(*frameLeft, *frameTop, *frameWidth, *frameHeight);
}

Value BlueprintCanvasGroup::toJson() const {
  return Value::object({{"id", id},
                        {"title", title},
                        {"color", color},
                        {"collapsed", collapsed},
                        {"composite", composite},
                        {"paddingLeft", paddingLeft},
                        {"paddingTop", paddingTop},
                        {"paddingRight", paddingRight},
                        {"paddingBottom", paddingBottom},
                        {"frameLeft", optionalReal(frameLeft)},
                        {"frameTop", optionalReal(frameTop)},
                        {"frameWidth", optionalReal(frameWidth)},
                        {"frameHeight", optionalReal(frameHeight)},
                        {"nodeIds", bpjson::textListValue(nodeIds)}});
}

BlueprintCanvasGroup BlueprintCanvasGroup::fromJson(const Value& object) {
  constexpr const char* kWhere = "canvas group";
  BlueprintCanvasGroup g;
  g.id = bpjson::readText(object, QStringLiteral("id"));
  g.title = bpjson::readText(object, QStringLiteral("title"), QStringLiteral("未命名区块"));
  g.color = bpjson::readText(object, QStringLiteral("color"), QStringLiteral("#2F80ED"));
  // Only a real boolean true counts. A missing key, the number 1 or the text "true" gives false
  // instead of an error.
  const auto isTrue = [&](const char* key) {
    const Value v = object.value(QString::fromLatin1(key));
    return v.isBool() && v.toBool();
  };
  g.collapsed = isTrue("collapsed");
  g.composite = isTrue("composite");
  // The defaults apply only when no number was read, so a stored 0 stays 0. They repeat the member
  // initializers in the header; change both together.
  g.paddingLeft = bpjson::readReal(object, QStringLiteral("paddingLeft"), kWhere).value_or(20.0);
  g.paddingTop = bpjson::readReal(object, QStringLiteral("paddingTop"), kWhere).value_or(42.0);
  g.paddingRight = bpjson::readReal(object, QStringLiteral("paddingRight"), kWhere).value_or(20.0);
  g.paddingBottom = bpjson::readReal(object, QStringLiteral("paddingBottom"), kWhere).value_or(20.0);
  // No default here: each value stays unset on its own, and a zero or negative size is still kept,
  // so toJson can write it back although frameRect rejects it.
  g.frameLeft = bpjson::readReal(object, QStringLiteral("frameLeft"), kWhere);
  g.frameTop = bpjson::readReal(object, QStringLiteral("frameTop"), kWhere);
  g.frameWidth = bpjson::readReal(object, QStringLiteral("frameWidth"), kWhere);
  g.frameHeight = bpjson::readReal(object, QStringLiteral("frameHeight"), kWhere);
  for (const QString& id : bpjson::readTextList(object, QStringLiteral("nodeIds"), kWhere)) {
    // Trimming is only for the blank check: an id with spaces around it is stored with them, since
    // changing it could break the match with its node.
    if (!id.trimmed().isEmpty()) g.nodeIds.append(id);
  }
  return g;
}

}  // namespace kw
