#include "services/system/wave_pcm.h"

#include <QtEndian>

#include <stdexcept>

namespace kw {

WavePcm decodeWavePcm(const QByteArray& file, const QString& name) {
  const auto refuse = [&name](const char* why) {
    return std::runtime_error("cannot decode sound asset " + name.toStdString() + ": " + why);
  };
  if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") throw refuse("not a WAVE file");
  const auto le16 = [&file](qsizetype at) { return int(qFromLittleEndian<quint16>(file.constData() + at)); };
  const auto le32 = [&file](qsizetype at) { return qint64(qFromLittleEndian<quint32>(file.constData() + at)); };
  WavePcm wave;
  bool haveFormat = false;
  qsizetype at = 12;
  while (at + 8 <= file.size()) {
    const QByteArray id = file.mid(at, 4);
    const qint64 size = le32(at + 4);
    const qsizetype body = at + 8;
    if (size > file.size() - body) throw refuse("a chunk runs past the end");
    if (id == "fmt ") {
      if (size < 16) throw refuse("a short format chunk");
      if (le16(body) != 1) throw refuse("not PCM");
      const int channels = le16(body + 2);
      const qint64 rate = le32(body + 4);
      const int bits = le16(body + 14);
      QAudioFormat::SampleFormat sample = QAudioFormat::Unknown;
      if (bits == 8) sample = QAudioFormat::UInt8;
      if (bits == 16) sample = QAudioFormat::Int16;
      if (bits == 32) sample = QAudioFormat::Int32;
      if (sample == QAudioFormat::Unknown || channels < 1 || rate < 1 || rate > 384000) {
        throw refuse("an unsupported sample format");
      }
      wave.format.setChannelCount(channels);
      wave.format.setSampleRate(int(rate));
      wave.format.setSampleFormat(sample);
      haveFormat = true;
    } else if (id == "data") {
      if (!haveFormat) throw refuse("samples before the format");
      wave.pcm = file.mid(body, size);
      return wave;
    }
    at = body + size + (size & 1);  // chunks are padded to even sizes
  }
  throw refuse("no samples");
}

}  // namespace kw
