/*
 * Splits combined chart nodes into a shapes node and, where there is text to show, a text node,
 * then turns the bar counts of shapes nodes into offsets. splitTextShapes records which legacy ids
 * gained a text node, and that decides how each connection is kept, moved or duplicated. The first
 * replacement takes over the legacy id, so wires leaving the node stay valid. Input nodes are not
 * modified: a changed node is a new object, and an unchanged one is passed on by pointer.
 */
#include "blueprint_core/models/blueprint_legacy_chart_migration.h"

#include "blueprint_core/models/blueprint_json_fields.h"
#include "foundation/number_format.h"

#include <QSet>

#include <cmath>
#include <limits>
#include <optional>

namespace kw {
namespace {

const QString kTextShapes = QStringLiteral("chart.text_shapes");
const QString kShapes = QStringLiteral("chart.shapes");
const QString kText = QStringLiteral("chart.text");

QString trimmedText(const Value& v) { return v.isNull() ? QString() : bpjson::textOf(v).trimmed(); }

// Null and blank text count as absent, but false and 0 count as present, so a stored "visible" of
// false survives the migration.
bool isPresent(const Value& v) {
  if (v.isNull()) return false;
  return !v.isString() || !v.stringRef().trimmed().isEmpty();
}

void putIfPresent(Value& out, const QString& key, const Value& v) {
  if (isPresent(v)) out.insert(key, v);
}

void putTrimmedIfPresent(Value& out, const QString& key, const Value& v) {
  if (isPresent(v)) out.insert(key, trimmedText(v));
}

// A missing or blank shape reads as "flag", so such a node becomes a shapes node and not a text
// node.
QString legacyShape(const Value& params) {
  const QString shape = trimmedText(params.value(QStringLiteral("shape")));
  return shape.isEmpty() ? QStringLiteral("flag") : shape;
}

// nullopt means there is no bar to convert. Reals lose their fraction toward zero: 3.9 gives 3 and
// -3.9 gives -3.
std::optional<qint64> parseBarsAgo(const Value& v) {
  if (v.isInt()) return v.toInt();
  if (v.isReal()) {
    const double d = v.toDouble();
    // NaN has no bar; out-of-range values saturate as the runtime's
    // truncation does.
    if (std::isnan(d)) return std::nullopt;
    // Infinities end in these two tests as well, so only values that fit reach the cast.
    if (d >= 9223372036854775808.0) return std::numeric_limits<qint64>::max();
    if (d < -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::trunc(d));
  }
  if (v.isString()) return num::tryParseInt(v.stringRef().trimmed());
  return std::nullopt;
}

// Wrapping negation, so the smallest integer maps onto itself instead of
// overflowing.
qint64 negated(qint64 n) { return static_cast<qint64>(0ULL - static_cast<quint64>(n)); }

void copyVisualBase(Value& out, const Value& legacy) {
  putTrimmedIfPresent(out, QStringLiteral("pane"), legacy.value(QStringLiteral("pane")));
  putIfPresent(out, QStringLiteral("visible"), legacy.value(QStringLiteral("visible")));
  putIfPresent(out, QStringLiteral("zIndex"), legacy.value(QStringLiteral("zIndex")));
  putTrimmedIfPresent(out, QStringLiteral("layer"), legacy.value(QStringLiteral("layer")));
}

// Starts from an empty map and copies a fixed set of members; other legacy members are dropped.
Value shapeParams(const Value& legacy) {
  Value out = Value::map();
  copyVisualBase(out, legacy);
  out.insert(QStringLiteral("shape"), legacyShape(legacy));
  putTrimmedIfPresent(out, QStringLiteral("color"), legacy.value(QStringLiteral("color")));
  putIfPresent(out, QStringLiteral("size"), legacy.value(QStringLiteral("size")));
  // The sign flips: a barsAgo of 3 becomes an offset of -3. A value that gives no bar leaves the
  // offset out.
  if (const auto bars = parseBarsAgo(legacy.value(QStringLiteral("barsAgo")))) {
    out.insert(QStringLiteral("offset"), negated(*bars));
  }
  return out;
}

Value textParams(const Value& legacy) {
  Value out = Value::map();
  copyVisualBase(out, legacy);
  // "textColor" wins over "color"; the first that is not blank is stored as "color", and with
  // neither the member is left out.
  for (const char* key : {"textColor", "color"}) {
    const QString color = trimmedText(legacy.value(QString::fromLatin1(key)));
    if (!color.isEmpty()) {
      out.insert(QStringLiteral("color"), color);
      break;
    }
  }
  putTrimmedIfPresent(out, QStringLiteral("textFallback"), legacy.value(QStringLiteral("textFallback")));
  putIfPresent(out, QStringLiteral("size"), legacy.value(QStringLiteral("size")));
  // Text nodes keep barsAgo under its own name and sign, unlike shapes nodes.
  putIfPresent(out, QStringLiteral("barsAgo"), legacy.value(QStringLiteral("barsAgo")));
  return out;
}

// base + "__text", or base + "__text_<n>" with the first n from 1 not used.
QString freeTextId(const QString& base, QSet<QString>& used) {
  // With "n1__text" taken, "n1" gets "n1__text_1". The result is entered in the set at once, so
  // later calls with the same set cannot hand it out again.
  QString id = base + QStringLiteral("__text");
  for (int n = 1; used.contains(id); ++n) id = base + QStringLiteral("__text_") + QString::number(n);
  used.insert(id);
  return id;
}

// Tells whether a split needs a text node: a fallback text that is not blank or a wire into the
// "text" port is enough.
bool hasText(const BlueprintNodeInstance& node, const BlueprintConnectionList& connections) {
  if (!trimmedText(node.params().value(QStringLiteral("textFallback"))).isEmpty()) return true;
  for (const BlueprintConnection& c : connections) {
    if (c.toNodeId == node.id() && c.toPortKey == u"text") return true;
  }
  return false;
}

BlueprintLegacyChartMigration::Result splitTextShapes(const BlueprintNodeList& nodes,
                                                      const BlueprintConnectionList& connections) {
  bool anyLegacy = false;
  for (const BlueprintNodePtr& node : nodes) anyLegacy = anyLegacy || node->schemaId() == kTextShapes;
  if (!anyLegacy) return {nodes, connections};

  QSet<QString> usedNodeIds;
  // The ids are collected in full before the first new one is made, so a split node cannot take
  // the id of a node further down the list.
  for (const BlueprintNodePtr& node : nodes) usedNodeIds.insert(node->id());
  QHash<QString, QString> textNodeOf;  // legacy id -> split text node id

  BlueprintNodeList outNodes;
  outNodes.reserve(nodes.size());
  for (const BlueprintNodePtr& node : nodes) {
    if (node->schemaId() != kTextShapes) {
      outNodes.push_back(node);
      continue;
    }
    const Value& legacy = node->params();
    // A node of shape "text" needs no split: it turns into one text node under its old id, gets no
    // entry in textNodeOf, and its connections stay as they are.
    if (legacyShape(legacy) == u"text") {
      outNodes.push_back(BlueprintNodeInstance::create(node->id(), kText, node->position(), node->note(),
                                                       textParams(legacy)));
      continue;
    }
    outNodes.push_back(BlueprintNodeInstance::create(node->id(), kShapes, node->position(), node->note(),
                                                     shapeParams(legacy)));
    // Without text the shapes node stands alone, and with no entry in textNodeOf its wires are
    // left untouched.
    if (!hasText(*node, connections)) continue;
    const QString textId = freeTextId(node->id(), usedNodeIds);
    // A note already there is kept, and the remark about the split goes on a line below it.
    const QString note = node->note().trimmed();
    const QString splitNote = note.isEmpty() ? QStringLiteral("由旧版 Text / Shapes 自动拆分")
                                             : note + QStringLiteral("\n文本由旧版 Text / Shapes 自动拆分");
    // Moved by 92 in y so that the new node does not land on the very position of the shapes node.
    outNodes.push_back(BlueprintNodeInstance::create(textId, kText, node->position() + QPointF(0.0, 92.0),
                                                     splitNote, textParams(legacy)));
    textNodeOf.insert(node->id(), textId);
  }

  QSet<QString> usedConnectionIds;
  for (const BlueprintConnection& c : connections) usedConnectionIds.insert(c.id);
  BlueprintConnectionList outConnections;
  outConnections.reserve(connections.size());
  for (const BlueprintConnection& c : connections) {
    // Only the target end is looked up: a wire that leaves a legacy node keeps its source, since
    // the replacement has the same id.
    const auto textNode = textNodeOf.constFind(c.toNodeId);
    if (textNode == textNodeOf.constEnd()) {
      outConnections.push_back(c);
      continue;
    }
    // A text wire moves over and keeps its id. Wires into "eventIn" and "value" serve both halves,
    // so the original stays and a copy goes to the text node: "w1" into "n1" is joined by
    // "w1__text" into "n1__text". A wire into another port stays with the shapes node.
    if (c.toPortKey == u"text") {
      BlueprintConnection moved = c;
      moved.toNodeId = *textNode;
      outConnections.push_back(std::move(moved));
    } else if (c.toPortKey == u"eventIn" || c.toPortKey == u"value") {
      outConnections.push_back(c);
      BlueprintConnection copy = c;
      copy.id = freeTextId(c.id, usedConnectionIds);
      copy.toNodeId = *textNode;
      outConnections.push_back(std::move(copy));
    } else {
      outConnections.push_back(c);
    }
  }
  return {std::move(outNodes), std::move(outConnections)};
}

// The list is taken by value and its pointers replaced, so the nodes held by others do not change.
BlueprintNodeList rewriteShapeBarsAgo(BlueprintNodeList nodes) {
  const QString barsAgo = QStringLiteral("barsAgo");
  const QString offset = QStringLiteral("offset");
  for (BlueprintNodePtr& node : nodes) {
    if (node->schemaId() != kShapes) continue;
    const Value& params = node->params();
    // An offset already there wins, and the node then keeps its barsAgo too.
    if (!params.contains(barsAgo) || params.contains(offset)) continue;
    Value next = params.deepCopy();
    // barsAgo goes even when it gives no bar, in which case no offset is written; a second run
    // then finds nothing to convert.
    next.remove(barsAgo);
    if (const auto bars = parseBarsAgo(params.value(barsAgo))) next.insert(offset, negated(*bars));
    node = node->copyWith({.params = next});
  }
  return nodes;
}

}  // namespace

BlueprintLegacyChartMigration::Result BlueprintLegacyChartMigration::migrate(
    const BlueprintNodeList& nodes, const BlueprintConnectionList& connections) {
  // Shapes nodes made by the split carry no barsAgo, so the second step changes only those that
  // were shapes nodes in the input.
  Result split = splitTextShapes(nodes, connections);
  split.nodes = rewriteShapeBarsAgo(std::move(split.nodes));
  return split;
}

}  // namespace kw
