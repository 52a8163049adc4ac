#pragma once
// Loose values written as JSON text in the runtime's tests.
#include "foundation/json_reader.h"

#include <gtest/gtest.h>

namespace kw::test {

inline Value js(const char* text) {
  json::ParseResult parsed = json::parse(QByteArray(text));
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.value;
}

}  // namespace kw::test
