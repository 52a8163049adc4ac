#include "services/system/qt_audio_playback_engine.h"

#include "services/system/wave_pcm.h"

#include <QAudioSink>
#include <QBuffer>
#include <QFile>
#include <QMediaDevices>

#include <stdexcept>

namespace kw {

QtAudioPlaybackEngine& QtAudioPlaybackEngine::instance() {
  static auto* engine = new QtAudioPlaybackEngine();
  return *engine;
}

QtAudioPlaybackEngine::QtAudioPlaybackEngine() = default;
QtAudioPlaybackEngine::~QtAudioPlaybackEngine() = default;

void QtAudioPlaybackEngine::initialize() {
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) throw std::runtime_error("no audio output device");
  device_ = device;
  initialized_ = true;
}

QCoro::Task<AudioPlaybackEngine::SourceId> QtAudioPlaybackEngine::loadAsset(QString key) {
  if (!initialized_) throw std::runtime_error("audio playback is not running");
  QFile file(QStringLiteral(":/") + key);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("no sound asset " + key.toStdString());
  WavePcm wave = decodeWavePcm(file.readAll(), key);
  if (!device_.isFormatSupported(wave.format)) {
    throw std::runtime_error("the audio output cannot play the format of " + key.toStdString());
  }
  auto source = std::make_unique<Source>();
  source->format = wave.format;
  source->pcm = std::move(wave.pcm);
  const SourceId id = nextSource_++;
  sources_[id] = std::move(source);
  co_return id;
}

AudioPlaybackEngine::VoiceId QtAudioPlaybackEngine::play(SourceId id, double volume) {
  auto found = sources_.find(id);
  if (!initialized_ || found == sources_.end()) throw std::runtime_error("no such sound source");
  Source& source = *found->second;
  if (source.sink) source.sink->stop();
  source.sink = std::make_unique<QAudioSink>(device_, source.format);
  source.sink->setVolume(volume);
  source.buffer = std::make_unique<QBuffer>(&source.pcm);
  source.buffer->open(QIODevice::ReadOnly);
  source.sink->start(source.buffer.get());
  if (source.sink->error() != QAudio::NoError) throw std::runtime_error("the audio output refused to play");
  source.voice = nextVoice_++;
  return source.voice;
}

const QtAudioPlaybackEngine::Source* QtAudioPlaybackEngine::sourceOfVoice(VoiceId voice) const {
  for (const auto& [id, source] : sources_) {
    if (source->voice == voice) return source.get();
  }
  return nullptr;
}

bool QtAudioPlaybackEngine::isValidVoice(VoiceId voice) const {
  const Source* source = sourceOfVoice(voice);
  if (!source || !source->sink) return false;
  // A sink that has played its buffer out goes idle.
  return source->sink->state() == QAudio::ActiveState;
}

void QtAudioPlaybackEngine::stop(VoiceId voice) {
  if (const Source* source = sourceOfVoice(voice); source && source->sink) source->sink->stop();
}

void QtAudioPlaybackEngine::disposeAllSources() { sources_.clear(); }

void QtAudioPlaybackEngine::shutdown() {
  sources_.clear();
  device_ = QAudioDevice();
  initialized_ = false;
}

}  // namespace kw
