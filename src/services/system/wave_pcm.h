#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QString>

namespace kw {

// The samples of an uncompressed PCM WAV file and their format.
struct WavePcm {
  QAudioFormat format;
  QByteArray pcm;
};

// Reads a RIFF/WAVE file of 8-, 16- or 32-bit PCM. Throws for anything
// else, naming the file.
WavePcm decodeWavePcm(const QByteArray& file, const QString& name);

}  // namespace kw
