#include "services/transport/web_socket_frame.h"

#include "foundation/diagnostics.h"
#include "support/gzip.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(WebSocketFrameTest, DecodesTextGzipAndPlainBytes) {
  const QByteArray packed = test::gzip(R"({"ping":5})");
  // Valid JSON, but more than a frame can be.
  const QByteArray huge = '[' + QByteArray("0,").repeated(kMaxGunzipBytes / 2) + "0]";
  struct Case {
    const char* name;
    WebSocketFrame frame;
    std::optional<Value> expected;
  } cases[] = {
      {"text", QString(R"({"ping":5})"), Value::object({{"ping", 5}})},
      {"gzip", packed, Value::object({{"ping", 5}})},
      {"plain bytes", QByteArray(R"([1,2])"), Value(ValueList{1, 2})},
      {"text not json", QString("pong"), std::nullopt},
      {"gzip cut short", packed.left(packed.size() - 4), std::nullopt},
      {"gzip of no json", test::gzip("hello"), std::nullopt},
      {"gzip past the cap", test::gzip(huge), std::nullopt},
      {"bytes not utf-8", QByteArray("\"\xff\""), std::nullopt},
  };
  CapturedDiagnostics captured;
  for (const auto& c : cases) EXPECT_EQ(decodeFrameJson(c.frame), c.expected) << c.name;
  EXPECT_EQ(captured.count(QStringLiteral("[gzip] ")), 1);
}

TEST(WebSocketFrameTest, ReadsAFrameOnceForAllItsReaders) {
  // A frame too large to inflate says so each time it is read: read twice
  // by two listeners, it says so once.
  const WebSocketFrame capped = test::gzip('[' + QByteArray("0,").repeated(kMaxGunzipBytes / 2) + "0]");
  CapturedDiagnostics captured;
  EXPECT_EQ(decodeFrameJson(capped), std::nullopt);
  EXPECT_EQ(decodeFrameJson(capped), std::nullopt);
  EXPECT_EQ(captured.count(QStringLiteral("[gzip] ")), 1);

  // Each reader gets its own value.
  const WebSocketFrame frame = QString(R"({"a":1})");
  std::optional<Value> first = decodeFrameJson(frame);
  ASSERT_TRUE(first);
  first->insert(QStringLiteral("a"), 2);
  EXPECT_EQ(decodeFrameJson(frame), Value::object({{"a", 1}}));
  // The next frame is read as itself, whatever its text.
  EXPECT_EQ(decodeFrameJson(WebSocketFrame(QString(R"({"a":3})"))), Value::object({{"a", 3}}));
  EXPECT_EQ(decodeFrameJson(WebSocketFrame(QString(R"({"a":1})"))), Value::object({{"a", 1}}));
}

TEST(WebSocketFrameTest, GunzipsLargePayloadsWhole) {
  QByteArray big;
  for (int i = 0; i < 20000; ++i) big += QByteArray::number(i) + ',';
  EXPECT_EQ(gunzip(test::gzip(big)), big);
  EXPECT_EQ(gunzip(QByteArray()), std::nullopt);
  EXPECT_EQ(gunzip(big), std::nullopt);
}

}  // namespace
}  // namespace kw
