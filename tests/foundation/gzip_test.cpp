#include "foundation/gzip.h"

#include "foundation/diagnostics.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <vector>

namespace kw {
namespace {

QByteArray noise(qsizetype n) {
  QRandomGenerator random(7);
  QByteArray out(n, Qt::Uninitialized);
  for (char& c : out) c = static_cast<char>(random.bounded(256));
  return out;
}

TEST(GzipTest, FramesRoundTrip) {
  QByteArray counting;
  for (int i = 0; i < 20000; ++i) counting += QByteArray::number(i) + ',';
  const QByteArray cases[] = {
      QByteArray(),                // an empty payload is still a stream
      R"({"ping":1700000000000})",  // what HTX sends
      counting,                    // inflates far past the first buffer
      noise(300 * 1024),           // barely compresses
  };
  CapturedDiagnostics captured;
  for (const QByteArray& plain : cases) {
    SCOPED_TRACE(plain.size());
    EXPECT_EQ(gunzip(gzip(plain)), plain);
    EXPECT_EQ(gzipDeclaredSize(gzip(plain)), quint32(plain.size()));
  }
  // Only what opens as gzip and is long enough to close as it says.
  for (const QByteArray& other : {QByteArray(), QByteArray("{\"ping\":5}"), gzip("x").left(17)}) {
    EXPECT_EQ(gzipDeclaredSize(other), std::nullopt) << other.toHex().toStdString();
  }
  EXPECT_TRUE(captured.lines().isEmpty());
}

TEST(GzipTest, BrokenStreamsGiveNothingAndSayNothing) {
  const QByteArray packed = gzip(R"({"ping":5})");
  QByteArray damaged = packed;
  damaged[damaged.size() - 6] = static_cast<char>(damaged[damaged.size() - 6] ^ 0x55);  // the checksum
  const QByteArray cases[] = {QByteArray(), "not gzip", packed.left(packed.size() - 4), packed.left(10), damaged};
  CapturedDiagnostics captured;
  for (const QByteArray& c : cases) {
    SCOPED_TRACE(c.toHex().toStdString());
    EXPECT_EQ(gunzip(c), std::nullopt);
  }
  EXPECT_TRUE(captured.lines().isEmpty());
}

// The one-call road against zlib's: the same answer for HTX's frames, a
// frame with a file name in its header, and every damage of them (each byte
// changed three ways or dropped, the stream cut, bytes after it), at the
// default cap and at a cap a frame passes.
TEST(GzipTest, TheOneCallRoadAnswersAsZlibDoes) {
  QByteArray named = gzip(R"({"ch":"market.btcusdt.trade.detail"})");
  named[3] = 0x08;  // FNAME: a name follows the fixed header
  named.insert(10, QByteArray("frame.json\0", 11));
  const QByteArray frames[] = {
      gzip(R"({"ping":1700000000000})"),
      gzip(R"({"ch":"market.btcusdt.kline.1min","ts":1700000000000,"tick":{"id":1700000000,"open":37000.5,)"
           R"("close":37003.1,"low":36990.25,"high":37012.5,"amount":1.25,"vol":46254.1,"count":12}})"),
      gzip(QByteArray()),
      named,
  };
  EXPECT_EQ(gunzip(named), QByteArray(R"({"ch":"market.btcusdt.trade.detail"})"));
  CapturedDiagnostics captured;
  int compared = 0;
  for (const QByteArray& frame : frames) {
    std::vector<QByteArray> damaged{frame, frame + "x", frame + frame, frame.left(frame.size() - 1)};
    for (qsizetype i = 0; i < frame.size(); ++i) {
      for (const char mask : {'\x01', '\x80', '\xff'}) {
        QByteArray changed = frame;
        changed[i] = static_cast<char>(changed[i] ^ mask);
        damaged.push_back(changed);
      }
      damaged.push_back(QByteArray(frame).remove(i, 1));
    }
    for (const QByteArray& bytes : damaged) {
      for (const qsizetype cap : {kMaxGunzipBytes, qsizetype(20)}) {
        EXPECT_EQ(gunzip(bytes, cap), gunzipByZlib(bytes, cap)) << bytes.toHex().toStdString() << " cap " << cap;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 2000);
}

TEST(GzipTest, OutputUpToTheCapInflatesOneByteMoreIsDropped) {
  struct Case {
    qsizetype cap;
    qsizetype size;
    bool inflates;
  };
  const Case cases[] = {
      {40000, 39999, true}, {40000, 40000, true}, {40000, 40001, false},
      {16384, 16384, true}, {16384, 16385, false},  // the first buffer's size
      {0, 0, true},         {0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, cap " << c.cap);
    CapturedDiagnostics captured;
    const QByteArray plain(c.size, 'a');
    const std::optional<QByteArray> out = gunzip(gzip(plain), c.cap);
    EXPECT_EQ(out, c.inflates ? std::optional(plain) : std::nullopt);
    EXPECT_EQ(captured.count(QStringLiteral("[gzip] ")), c.inflates ? 0 : 1);
  }
}

TEST(GzipTest, DefaultCapIsSixteenMebibytes) {
  CapturedDiagnostics captured;
  const QByteArray justUnder(kMaxGunzipBytes - 1, '\0');
  EXPECT_EQ(gunzip(gzip(justUnder)), justUnder);
  const QByteArray atTheCap(kMaxGunzipBytes, '\0');
  EXPECT_EQ(gunzip(gzip(atTheCap)), atTheCap);
  EXPECT_TRUE(captured.lines().isEmpty());

  EXPECT_EQ(gunzip(gzip(QByteArray(kMaxGunzipBytes + 1, '\0'))), std::nullopt);
  EXPECT_EQ(captured.lines(), QStringList{"[gzip] inflated frame passes the 16 MiB cap; dropped"});
}

TEST(GzipTest, ABombIsRefusedAtTheCapWithoutInflatingTheRest) {
  const QByteArray bomb = gzip(QByteArray(32 * 1024 * 1024, '\0'));
  ASSERT_LT(bomb.size(), 64 * 1024);
  CapturedDiagnostics captured;
  EXPECT_EQ(gunzip(bomb), std::nullopt);
  EXPECT_EQ(captured.count(QStringLiteral("passes the 16 MiB cap")), 1);

  // Cut where more than the cap has come out: a reader that inflated the
  // whole stream would see a broken stream and say nothing; this one stops
  // at the cap before it reaches the cut.
  captured.clear();
  EXPECT_EQ(gunzip(bomb.left(bomb.size() * 9 / 10)), std::nullopt);
  EXPECT_EQ(captured.count(QStringLiteral("passes the 16 MiB cap")), 1);
}

}  // namespace
}  // namespace kw
