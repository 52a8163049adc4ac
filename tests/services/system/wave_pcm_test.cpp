#include "services/system/wave_pcm.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <stdexcept>

namespace kw {
namespace {

QByteArray le16(int v) {
  QByteArray b(2, '\0');
  qToLittleEndian<quint16>(quint16(v), b.data());
  return b;
}
QByteArray le32(qint64 v) {
  QByteArray b(4, '\0');
  qToLittleEndian<quint32>(quint32(v), b.data());
  return b;
}
QByteArray chunk(const char* id, const QByteArray& body, qint64 declared = -1) {
  return QByteArray(id, 4) + le32(declared < 0 ? body.size() : declared) + body;
}
QByteArray format(int tag, int channels, int rate, int bits) {
  return chunk("fmt ", le16(tag) + le16(channels) + le32(rate) + le32(rate * channels * bits / 8) +
                           le16(channels * bits / 8) + le16(bits));
}
QByteArray riff(const QByteArray& chunks) { return "RIFF" + le32(4 + chunks.size()) + "WAVE" + chunks; }

TEST(WavePcmTest, ReadsTheFormatAndSamplesPastOtherChunks) {
  const QByteArray samples("\x01\x02\x03\x04\x05\x06", 6);
  const WavePcm wave =
      decodeWavePcm(riff(format(1, 2, 44100, 16) + chunk("LIST", "abc") + QByteArray(1, '\0') + chunk("data", samples)), "a.wav");
  EXPECT_EQ(wave.format.channelCount(), 2);
  EXPECT_EQ(wave.format.sampleRate(), 44100);
  EXPECT_EQ(wave.format.sampleFormat(), QAudioFormat::Int16);
  EXPECT_EQ(wave.pcm, samples);
}

TEST(WavePcmTest, RefusesWhatIsNotPlainPcm) {
  const struct {
    const char* name;
    QByteArray file;
  } rows[] = {
      {"empty", QByteArray()},
      {"not RIFF", "RIFX" + le32(4) + "WAVE"},
      {"compressed", riff(format(3, 1, 22050, 32) + chunk("data", "xxxx"))},
      {"24-bit", riff(format(1, 1, 22050, 24) + chunk("data", "xxx"))},
      {"no channels", riff(format(1, 0, 22050, 16) + chunk("data", "xx"))},
      {"samples first", riff(chunk("data", "xx") + format(1, 1, 22050, 16))},
      {"no samples", riff(format(1, 1, 22050, 16))},
      {"chunk past the end", riff(format(1, 1, 22050, 16) + chunk("data", "xx", 4096))},
  };
  for (const auto& row : rows) {
    EXPECT_THROW(decodeWavePcm(row.file, "b.wav"), std::runtime_error) << row.name;
  }
}

TEST(WavePcmTest, TheBundledCuesAreShortMonoSixteenBitSounds) {
  for (const char* name : {"login", "open", "error", "closing_positions", "info"}) {
    QFile file(QStringLiteral(":/assets/sounds/%1.wav").arg(QLatin1String(name)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QByteArray bytes = file.readAll();
    EXPECT_LT(bytes.size(), 50 * 1024) << name;
    const WavePcm wave = decodeWavePcm(bytes, file.fileName());
    EXPECT_EQ(wave.format.channelCount(), 1) << name;
    EXPECT_EQ(wave.format.sampleFormat(), QAudioFormat::Int16) << name;
    const double seconds = double(wave.pcm.size()) / wave.format.bytesPerFrame() / wave.format.sampleRate();
    EXPECT_GT(seconds, 0.1) << name;
    EXPECT_LT(seconds, 1.0) << name;
  }
}

}  // namespace
}  // namespace kw
