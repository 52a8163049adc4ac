// Feeds arbitrary bytes to the JSON reader. Whatever parses must survive a
// round trip through each writer form and read back equal.
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The writer has no text for NaN and the infinities (a huge literal such as
// 1e400 reads as Infinity) and writes null instead. A big integer keeps its
// digits, however large.
kw::Value asWritten(const kw::Value& v) {
  if (v.isReal() && !v.isBigInteger()) return std::isfinite(v.toDouble()) ? v : kw::Value();
  if (v.isList()) {
    kw::ValueList list;
    for (const kw::Value& item : v.asList()) list.push_back(asWritten(item));
    return kw::Value(std::move(list));
  }
  if (v.isMap()) {
    kw::ValueMap map;
    for (const auto& [key, item] : v.asMap()) map.insert_or_assign(key, asWritten(item));
    return kw::Value(std::move(map));
  }
  return v;
}

[[noreturn]] void fail(const char* what, const QByteArray& text) {
  std::fprintf(stderr, "%s\n%s\n", what, text.constData());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const kw::json::ParseResult first = kw::json::parse(input);
  if (!first.ok()) {
    if (first.offset < 0 || first.offset > input.size()) fail("error offset outside the input", {});
    return 0;
  }
  const kw::Value expected = asWritten(first.value);

  const QByteArray compact = kw::json::write(first.value);
  const kw::json::ParseResult second = kw::json::parse(compact);
  if (!second.ok()) fail("written JSON does not parse", compact);
  if (!(second.value == expected)) fail("written JSON reads back different", compact);

  const QByteArray pretty = kw::json::write(first.value, {.indent = 2});
  const kw::json::ParseResult third = kw::json::parse(pretty);
  if (!third.ok() || !(third.value == expected)) fail("indented JSON reads back different", pretty);

  // The canonical form is a fixed point.
  const QByteArray canonical = kw::json::writeCanonical(first.value);
  const kw::json::ParseResult fourth = kw::json::parse(canonical);
  if (!fourth.ok() || kw::json::writeCanonical(fourth.value) != canonical) {
    fail("canonical JSON is not stable", canonical);
  }
  return 0;
}
