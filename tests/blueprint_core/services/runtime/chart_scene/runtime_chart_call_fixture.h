#pragma once
// Calls one chart evaluator directly over a state map and reads what it
// wrote back as compact JSON, so rows compare golden scene text (key order
// and integer or real kinds count).
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_extension.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "foundation/json_writer.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <vector>

namespace kw::test {

// A scene node's slot in the state, reached by writes from the state, as
// code that edits a scene behind the writer does; null when it is absent.
inline Value* chartSceneNodeSlot(Value& state, const QString& layerId, const QString& nodeId) {
  const QString scene = QStringLiteral("chart.visual.scene");
  const ValueList& layers = state.get(scene).get(QStringLiteral("layers")).asList();
  for (size_t li = 0; li < layers.size(); ++li) {
    if (layers[li].value(QStringLiteral("id")).toString() != layerId) continue;
    const ValueList& nodes = layers[li].get(QStringLiteral("nodes")).asList();
    for (size_t ni = 0; ni < nodes.size(); ++ni) {
      if (nodes[ni].value(QStringLiteral("id")).toString() != nodeId) continue;
      return &state.member(scene)
                  .member(QStringLiteral("layers"))
                  .element(static_cast<qsizetype>(li))
                  .member(QStringLiteral("nodes"))
                  .element(static_cast<qsizetype>(ni));
    }
  }
  return nullptr;
}

class ChartCallTest : public ::testing::Test {
 public:
  static QString text(const Value& value) { return QString::fromUtf8(json::write(value)); }

 protected:
  using Evaluator = Value (*)(const runtime::ChartNodeCall&);
  static constexpr qint64 kStepMs = 1'000'000;

  // Bar times 1000, 2000, … (n of them) of a backtest at bar `index`.
  void useBacktestBars(int n, qint64 index) {
    Value times = Value::list();
    for (int i = 0; i < n; ++i) times.append(static_cast<qint64>(i + 1) * 1000);
    state_.insert(QStringLiteral("backtest.primarySymbol"), QStringLiteral("BTCUSDT"));
    state_.insert(QStringLiteral("backtest.time.BTCUSDT"), times);
    state_.insert(QStringLiteral("backtest.index"), index);
  }
  void atBar(qint64 index) { state_.insert(QStringLiteral("backtest.index"), index); }

  Value run(Evaluator evaluator, const char* params, const char* inputs = "{}",
            const QString& nodeId = QStringLiteral("n1"), bool eventActive = true, qint64 stepMs = kStepMs) {
    const BlueprintNodePtr node =
        BlueprintNodeInstance::create(nodeId, QStringLiteral("chart.test"), QPointF(), QString(), js(params));
    const Value in = js(inputs);
    return evaluator(runtime::ChartNodeCall{eventActive, in, *node, stepMs, state_});
  }

  QString scene() const { return QString::fromUtf8(json::write(state_.value(QStringLiteral("chart.visual.scene")))); }
  // The scene node `nodeId` of layer `layerId` as JSON; "" when absent.
  QString nodeJson(const QString& layerId, const QString& nodeId = QStringLiteral("n1")) const {
    const Value node = findNode(layerId, nodeId);
    return node.isNull() ? QString() : QString::fromUtf8(json::write(node));
  }
  // One key of that node as JSON.
  QString nodeKey(const QString& layerId, const QString& key, const QString& nodeId = QStringLiteral("n1")) const {
    return QString::fromUtf8(json::write(findNode(layerId, nodeId).value(key)));
  }
  Value findNode(const QString& layerId, const QString& nodeId) const {
    const Value layers = state_.value(QStringLiteral("chart.visual.scene")).value(QStringLiteral("layers"));
    if (!layers.isList()) return {};
    for (const Value& layer : layers.asList()) {
      if (layer.value(QStringLiteral("id")).toString() != layerId) continue;
      const Value nodes = layer.value(QStringLiteral("nodes"));
      if (!nodes.isList()) return {};
      for (const Value& node : nodes.asList())
        if (node.value(QStringLiteral("id")).toString() == nodeId) return node;
    }
    return {};
  }

  ScopedLocale locale_{kLocaleEnUs};
  Value state_ = Value::map();
};

}  // namespace kw::test
