/*
 * Runs indicator nodes through the registry and unpacks their outputs for tests. A test builds
 * inputs with reals and seriesInputs, passes them to evaluateIndicator, then reads ports of the
 * returned map by name. Checks on evaluation and on port kinds are non-fatal, so a mismatch is
 * recorded and the test goes on with whatever the conversion yields.
 */
#pragma once

#include "blueprint_core/indicators/indicator_registry.h"
#include "foundation/value.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace kw::test {

inline Value reals(std::initializer_list<double> values) { return Value(RealSeries(values)); }

// Inputs map with the one "series" port.
inline Value seriesInputs(const Value& series) { return Value::object({{QStringLiteral("series"), series}}); }

// Evaluates an indicator node "n1" through the registry; the node must be an
// indicator.
inline Value evaluateIndicator(const char* schemaId, Value& state, const Value& params = Value::map(),
                               const Value& inputs = Value::map(), const QString& nodeId = QStringLiteral("n1")) {
  std::optional<Value> out =
      BlueprintIndicatorRegistry::evaluateNode(QString::fromUtf8(schemaId), nodeId, params, inputs, state);
  EXPECT_TRUE(out.has_value()) << schemaId;
  // An empty result has already been recorded as a failure; the empty map lets the caller's port
  // reads go ahead without dereferencing an empty optional.
  return out.value_or(Value::map());
}

// Starts from a fresh state on every call, so nothing carries over between evaluations. Pass
// params as a temporary or a const value: a non-const Value variable in second place binds to the
// overload above and is taken as the state.
inline Value evaluateIndicator(const char* schemaId, const Value& params = Value::map(),
                               const Value& inputs = Value::map()) {
  Value state = Value::map();
  return evaluateIndicator(schemaId, state, params, inputs);
}

inline double number(const Value& out, const char* port) {
  const Value v = out.value(QString::fromUtf8(port));
  EXPECT_TRUE(v.isReal()) << port << " is " << v.debugString().toStdString();
  return v.toDouble();
}

inline bool truth(const Value& out, const char* port) {
  const Value v = out.value(QString::fromUtf8(port));
  EXPECT_TRUE(v.isBool()) << port;
  return v.toBool();
}

// The "value" of a series value output.
inline double seriesLast(const Value& out, const char* port) {
  return out.value(QString::fromUtf8(port)).value(QStringLiteral("value")).toDouble();
}

inline RealSeries seriesOf(const Value& out, const char* port) {
  const Value v = out.value(QString::fromUtf8(port));
  // Exactly two entries are accepted, so an extra key beside "series" and "value" fails too.
  EXPECT_TRUE(v.isMap() && v.size() == 2) << port;
  const Value series = v.value(QStringLiteral("series"));
  EXPECT_TRUE(series.isRealSeries()) << port;
  return series.asRealSeries();
}

// Element-wise comparison within a tolerance for hand-rounded expectations.
inline void expectSeriesNear(const RealSeries& actual, std::initializer_list<double> expected, double tolerance,
                             const char* what = "") {
  // Fatal because the loop indexes actual by the expected count; it leaves only this helper, and
  // the calling test continues.
  ASSERT_EQ(actual.size(), expected.size()) << what;
  size_t i = 0;
  for (double e : expected) {
    EXPECT_NEAR(actual[i], e, tolerance) << what << " at " << i;
    ++i;
  }
}

}  // namespace kw::test
