#pragma once

// Small document builders for the compiler's tests and benchmark (no test
// framework here, so that the benchmark can use them too).

#include "blueprint_core/models/blueprint_document.h"
#include "blueprint_core/models/blueprint_node_instance.h"

#include <QString>

#include <algorithm>

namespace kw::test {

inline BlueprintNodePtr node(const QString& id, const QString& schemaId, const Value& params = {}) {
  return BlueprintNodeInstance::create(id, schemaId, {0, 0}, {}, params);
}

inline BlueprintConnection wire(const QString& id, const QString& from, const QString& fromPort, const QString& to,
                                const QString& toPort, BlueprintFlowKind kind = BlueprintFlowKind::data) {
  return {id, from, fromPort, to, toPort, kind};
}

inline BlueprintConnection eventWire(const QString& id, const QString& from, const QString& fromPort,
                                     const QString& to, const QString& toPort = QStringLiteral("eventIn")) {
  return wire(id, from, fromPort, to, toPort, BlueprintFlowKind::event);
}

inline BlueprintDocumentPtr document(BlueprintNodeList nodes, BlueprintConnectionList connections,
                                     const Value& metadata = {}) {
  return BlueprintDocument::create({.id = "bp-test",
                                    .name = "Test",
                                    .version = "1.0.0",
                                    .updatedAtMs = 1'700'000'000'000,
                                    .nodes = std::move(nodes),
                                    .connections = std::move(connections),
                                    .metadata = metadata});
}

// A document that compiles without any issue, of `nodeCount` nodes (at
// least 50) and `connectionCount` connections: an OnBar source, a candle
// node, 20 risk rules and 20 market orders each started by the source, then
// value nodes (8 SMAs over the candles, then Add nodes summing the two nodes
// before them). The remaining connections, at least 20 and at most 400,
// feed risk rules into orders.
inline BlueprintDocumentPtr largeValidDocument(int nodeCount = 300, int connectionCount = 800) {
  constexpr int kRules = 20;
  BlueprintNodeList nodes;
  BlueprintConnectionList wires;
  const auto wireId = [&] { return QStringLiteral("w%1").arg(wires.size()); };
  nodes.push_back(node("bar", "event.on_bar"));
  nodes.push_back(node("k", "market.get_ohlcv"));
  for (int i = 0; i < kRules; ++i) nodes.push_back(node(QStringLiteral("r%1").arg(i), "risk.max_order_rate"));
  for (int i = 0; i < kRules; ++i) {
    const QString id = QStringLiteral("o%1").arg(i);
    nodes.push_back(node(id, "order.place_market"));
    wires.push_back(eventWire(wireId(), "bar", "out", id));
  }
  const int valueNodes = nodeCount - 2 - 2 * kRules;
  for (int i = 0; i < valueNodes; ++i) {
    const QString id = QStringLiteral("v%1").arg(i);
    if (i < 8) {
      nodes.push_back(node(id, "indicator.sma"));
      wires.push_back(wire(wireId(), "k", "series", id, "series"));
    } else {
      nodes.push_back(node(id, "tool.add"));
      wires.push_back(wire(wireId(), QStringLiteral("v%1").arg(i - 1), "value", id, "a"));
      wires.push_back(wire(wireId(), QStringLiteral("v%1").arg(i - 2), "value", id, "b"));
    }
  }
  for (int pair = 0; static_cast<int>(wires.size()) < connectionCount && pair < kRules * kRules; ++pair) {
    const int order = pair % kRules;
    const int rule = (pair / kRules + order) % kRules;
    wires.push_back(wire(wireId(), QStringLiteral("r%1").arg(rule), "intent", QStringLiteral("o%1").arg(order),
                         "riskInputs"));
  }
  return document(std::move(nodes), std::move(wires));
}

}  // namespace kw::test
