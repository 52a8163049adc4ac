// Feeds arbitrary formulas and variable values to the expression engine.
// Evaluation must never crash or recurse without bound, a failure must give
// the value 0 with a message, and a cached program must give what a fresh
// parse gives.
#include "blueprint_core/services/runtime/expressions/blueprint_expression_program.h"
#include "blueprint_core/services/runtime/runtime_values.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Variables a, b, c whose kinds come from the first input bytes.
kw::ValueMap variablesFrom(const uint8_t* data, size_t size) {
  const kw::Value kinds[] = {
      kw::Value(),
      kw::Value(true),
      kw::Value(3),
      kw::Value(-0.5),
      kw::Value(QStringLiteral(" 7 ")),
      kw::Value(QStringLiteral("abc")),
      kw::Value(kw::RealSeries{1.0, 2.0}),
      kw::Value::object({{QStringLiteral("close"), kw::Value(kw::ValueList{kw::Value(4), kw::Value("x")})}}),
  };
  kw::ValueMap out;
  const char* names[] = {"a", "b", "C"};
  for (size_t i = 0; i < 3; ++i) {
    out.insert({QString::fromLatin1(names[i]), kinds[(i < size ? data[i] : i) % 8]});
  }
  return out;
}

void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t skip = size < 3 ? size : 3;
  const kw::ValueMap variables = variablesFrom(data, size);
  const QString formula =
      QString::fromUtf8(reinterpret_cast<const char*>(data) + skip, static_cast<qsizetype>(size - skip));

  static kw::BlueprintExpressionCache cache;
  const kw::BlueprintExpressionResult fresh = kw::BlueprintExpressionProgram::compile(formula)->evaluate(variables);
  const kw::BlueprintExpressionResult cached = cache.program(formula)->evaluate(variables);
  if (fresh.error != cached.error || !kw::runtime::deepEquals(fresh.value, cached.value)) {
    fail("a cached program differs from a fresh parse");
  }
  if (!fresh.ok() && fresh.value != kw::Value(0)) fail("a failure must give the value 0");
  return 0;
}
