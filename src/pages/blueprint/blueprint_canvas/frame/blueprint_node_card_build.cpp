#include "pages/blueprint/blueprint_canvas/frame/blueprint_node_card_build.h"

#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"
#include "kit/style/kit_font.h"
#include "pages/blueprint/index/graph/blueprint_inline_constants.h"

#include <QFontMetricsF>
#include <QTextDocument>

#include <QRegularExpression>

#include <algorithm>

namespace kw {

namespace {

constexpr double kOpacityNotConnectable = 0.5;
constexpr double kOpacityOutsideFocus = 0.22;

// The port's one wire of its own flow kind.
std::optional<BlueprintConnection> singleConnection(
    const QHash<QString, QHash<QString, std::vector<BlueprintConnection>>>& byNodePort, const QString& nodeId,
    const BlueprintPortSchema& port) {
  const auto node = byNodePort.constFind(nodeId);
  if (node == byNodePort.constEnd()) return std::nullopt;
  const auto list = node->constFind(port.key);
  if (list == node->constEnd()) return std::nullopt;
  std::optional<BlueprintConnection> found;
  for (const BlueprintConnection& c : *list) {
    if (c.flowKind != port.flowKind) continue;
    if (found) return std::nullopt;
    found = c;
  }
  return found;
}

bool startedAtInput(const BlueprintPendingConnection& p) {
  return p.sourceNodeId.isEmpty() && !p.targetNodeId.isEmpty() && !p.targetPortKey.isEmpty();
}

}  // namespace

std::optional<QColor> resolveBlueprintPortAccentColor(const BlueprintNodeSchema* schema,
                                                       const BlueprintPortSchema* inputPort,
                                                       const BlueprintPortSchema* outputPort) {
  if (!schema) return std::nullopt;
  if (outputPort && schema->isRiskNode && outputPort->flowKind == BlueprintFlowKind::data) {
    return QColor::fromRgba(kCardRiskAccentColor);
  }
  const bool orderLike =
      schema->category == BlueprintNodeCategory::order || schema->category == BlueprintNodeCategory::function;
  if (inputPort && orderLike && inputPort->key == QLatin1String("riskInputs") &&
      inputPort->flowKind == BlueprintFlowKind::data) {
    return QColor::fromRgba(kCardRiskAccentColor);
  }
  return std::nullopt;
}

std::optional<double> parseInlineConstInput(const QString& text) {
  static const QRegularExpression decimal(QStringLiteral("^[-+]?(\\d+\\.?\\d*|\\.\\d+)$"));
  const QString trimmed = text.trimmed();
  if (!decimal.match(trimmed).hasMatch()) return std::nullopt;
  bool ok = false;
  const double value = trimmed.toDouble(&ok);
  return ok ? std::optional<double>(value) : std::nullopt;
}

bool isNodeConnectableDuringPending(BlueprintCanvasController& canvas, const BlueprintNodeInstance& node,
                                    const BlueprintNodeSchema* schema,
                                    const std::optional<BlueprintPendingConnection>& pending) {
  if (!pending) return true;
  if (startedAtInput(*pending)) {
    if (pending->targetNodeId == node.id()) return true;
    if (!schema) return false;
    return std::any_of(schema->outputs.begin(), schema->outputs.end(),
                       [&](const BlueprintPortSchemaPtr& p) { return canvas.canConnectToOutput(node.id(), p->key); });
  }
  if (pending->sourceNodeId == node.id()) return true;
  if (!schema) return false;
  return std::any_of(schema->inputs.begin(), schema->inputs.end(),
                     [&](const BlueprintPortSchemaPtr& p) { return canvas.canConnectToInput(node.id(), p->key); });
}

BlueprintNodeCardModel buildNodeCardModel(BlueprintCanvasController& canvas, const BlueprintCanvasFrame& frame,
                                          const BlueprintNodePtr& node, const BlueprintNodeSchemaPtr& schema) {
  BlueprintNodeCardModel card;
  card.node = node;
  card.schema = schema;
  card.box = resolveNodeBox(schema.get(), *node);
  card.titleHeight = resolveNodeTitleHeight(*node);
  card.title = schema ? schema->title : node->schemaId();
  card.note = node->note().trimmed();
  const QString& id = node->id();
  card.selected = frame.selectedNodeIds.contains(id) || frame.draggingNodeIds.contains(id);
  card.compileError = frame.compileErrorNodeIds.contains(id);

  const std::optional<BlueprintPendingConnection>& pending = frame.pendingConnection;
  const bool connectable = isNodeConnectableDuringPending(canvas, *node, schema.get(), pending);
  card.opacity = pending && !connectable ? kOpacityNotConnectable : 1.0;
  const bool outsideFocus = !frame.focusNodeIds.isEmpty() && !frame.focusNodeIds.contains(id);
  if (outsideFocus && !card.selected && !card.compileError && !(pending && connectable)) {
    card.opacity = kOpacityOutsideFocus;
  }

  if (!schema) return card;
  const BlueprintCanvasBodyCache* cache = frame.cache.get();
  const QSet<QString> connectedInputs = cache ? cache->connectedInputKeysByNode.value(id) : QSet<QString>();
  const bool pendingFromInput = pending && startedAtInput(*pending);
  const bool rewiringTo =
      frame.rewiringConnection && frame.rewiringConnection->endpoint == BlueprintConnectionEndpoint::to;
  const std::size_t rowCount = std::max(schema->inputs.size(), schema->outputs.size());
  card.rows.reserve(rowCount);
  for (std::size_t i = 0; i < rowCount; ++i) {
    CanvasPortRowModel row;
    if (i < schema->inputs.size()) {
      const BlueprintPortSchema& input = *schema->inputs[i];
      row.input = input;
      if (cache) row.singleInputConnection = singleConnection(cache->incomingByNodePort, id, input);
      row.inputHighlighted = (row.singleInputConnection && frame.selectedConnectionId &&
                              row.singleInputConnection->id == *frame.selectedConnectionId) ||
                             (pending && pending->targetNodeId == id && pending->targetPortKey == input.key);
      row.inputConnectable = (pending && canvas.canConnectToInput(id, input.key)) ||
                             (rewiringTo && canvas.canReconnectToInput(id, input.key));
      const std::optional<QString> paramKey = resolveInlineConstParamKey(input.key, schema->id);
      const Value* paramValue = paramKey ? node->params().find(*paramKey) : nullptr;
      const bool usable = isUsableInlineConstValue(paramValue);
      if (paramKey) {
        row.inlineConstParamKey = paramKey;
        row.inlineConstText = usable ? paramValue->toString() : QString();
      }
      std::optional<QColor> override = resolveBlueprintPortAccentColor(schema.get(), &input, nullptr);
      if (!override && usable && connectedInputs.contains(input.key)) {
        override = QColor::fromRgba(kCardInlineConstWireColor);
      }
      row.inputDotColor = override ? *override
                          : row.inputConnectable ? QColor::fromRgba(kCardConnectableColor)
                                                 : flowKindColor(input.flowKind);
      row.inputDotFilled = row.inputConnectable || row.inputHighlighted;
    }
    if (i < schema->outputs.size()) {
      const BlueprintPortSchema& output = *schema->outputs[i];
      row.output = output;
      if (cache) row.singleOutputConnection = singleConnection(cache->outgoingByNodePort, id, output);
      row.outputConnectable = pendingFromInput && canvas.canConnectToOutput(id, output.key);
      row.outputHovered = row.outputConnectable && frame.hoveredOutput &&
                          frame.hoveredOutput->nodeId == id && frame.hoveredOutput->portKey == output.key;
      row.outputPendingSource = pending && pending->sourceNodeId == id && pending->sourcePortKey == output.key;
      const std::optional<QColor> accent = resolveBlueprintPortAccentColor(schema.get(), nullptr, &output);
      row.outputDotColor = accent ? *accent : flowKindColor(output.flowKind);
      if (row.outputConnectable || row.outputHovered) row.outputDotColor = QColor::fromRgba(kCardConnectableColor);
      row.outputDotFilled = row.outputPendingSource || row.outputConnectable || row.outputHovered;
    }
    card.rows.push_back(std::move(row));
  }
  return card;
}

QRectF inlineConstFieldRect(const BlueprintNodeCardModel& card, int rowIndex) {
  constexpr double kRowInset = 8;
  constexpr double kHalfGap = 10;
  const double halfWidth = (kCanvasNodeWidth - 2 * kRowInset - kHalfGap) / 2;
  const double rowCentre = card.box.top() + card.titleHeight + rowIndex * kCanvasPortRowHeight + kCanvasPortRowHeight / 2;
  return QRectF(card.box.left() + kRowInset + halfWidth - kInlineConstFieldWidth, rowCentre - kInlineConstFieldHeight / 2,
                kInlineConstFieldWidth, kInlineConstFieldHeight);
}

QRectF noteLineRect(const BlueprintNodeCardModel& card) {
  constexpr double kTitleInset = 10;
  const double titleLine = QFontMetricsF(kitFont(12, 600)).height();
  const double noteLine = QFontMetricsF(kitFont(11, 400)).height();
  const double contentTop = (card.titleHeight - titleLine - noteLine - 2) / 2;
  return QRectF(card.box.left() + kTitleInset, card.box.top() + contentTop + titleLine + 2,
                card.box.width() - 2 * kTitleInset, noteLine);
}

std::optional<QString> resolveNoteTooltipAt(const BlueprintCanvasFrame& frame, QPointF point, QPointF dragOffset,
                                            const QSet<QString>& dragIds) {
  for (auto card = frame.cards.rbegin(); card != frame.cards.rend(); ++card) {
    if (!card->node) continue;
    const QPointF moved = dragIds.contains(card->node->id()) ? dragOffset : QPointF();
    if (!card->box.translated(moved).contains(point)) continue;
    if (card->note.isEmpty() || !noteLineRect(*card).translated(moved).contains(point)) return std::nullopt;
    // Escaped inside a rich-text paragraph, so tags and entities show as typed.
    return Qt::convertFromPlainText(card->note, Qt::WhiteSpacePre);
  }
  return std::nullopt;
}

QString resolveNodeTitleIcon(const BlueprintNodeSchema* schema) {
  if (!schema) return {};
  switch (schema->category) {
    case BlueprintNodeCategory::market: return QStringLiteral("assets/svg/bluePrintsMarket.svg");
    case BlueprintNodeCategory::indicator: return QStringLiteral("assets/svg/bluePrintsIndex.svg");
    case BlueprintNodeCategory::chart: return QStringLiteral("assets/svg/chart_icon.svg");
    case BlueprintNodeCategory::signal: return QStringLiteral("assets/svg/signal.svg");
    case BlueprintNodeCategory::logic: return QStringLiteral("assets/svg/bluePrintsLogic.svg");
    case BlueprintNodeCategory::risk: return QStringLiteral("assets/svg/bluePrintsRisk.svg");
    case BlueprintNodeCategory::order:
    case BlueprintNodeCategory::function: return QStringLiteral("assets/svg/bluePrintsOrder.svg");
    case BlueprintNodeCategory::tool: return QStringLiteral("assets/svg/bluePrintsTools.svg");
    case BlueprintNodeCategory::state: return QStringLiteral("assets/svg/bluePrintsOrderStatus.svg");
    case BlueprintNodeCategory::event: return QStringLiteral("assets/svg/bluePrintsOrderEvent.svg");
  }
  return {};
}

QColor resolveNodeTitleGradientColor(const BlueprintNodeSchema* schema) {
  QRgb rgb = kNodeTitleMarket;
  if (schema) {
    switch (schema->category) {
      case BlueprintNodeCategory::market: rgb = kNodeTitleMarket; break;
      case BlueprintNodeCategory::indicator: rgb = kNodeTitleIndicator; break;
      case BlueprintNodeCategory::chart: rgb = kNodeTitleChart; break;
      case BlueprintNodeCategory::signal: rgb = kNodeTitleSignal; break;
      case BlueprintNodeCategory::logic: rgb = kNodeTitleLogic; break;
      case BlueprintNodeCategory::risk: rgb = kNodeTitleRisk; break;
      case BlueprintNodeCategory::order:
      case BlueprintNodeCategory::function: rgb = kNodeTitleOrder; break;
      case BlueprintNodeCategory::tool: rgb = kNodeTitleTool; break;
      case BlueprintNodeCategory::state: rgb = kNodeTitleState; break;
      case BlueprintNodeCategory::event: rgb = kNodeTitleEvent; break;
    }
  }
  return QColor::fromRgba(rgb);
}

}  // namespace kw
