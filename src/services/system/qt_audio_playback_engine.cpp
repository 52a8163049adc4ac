#include "services/system/qt_audio_playback_engine.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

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
  const QString resource = QStringLiteral(":/") + key;
  if (!QFile::exists(resource)) throw std::runtime_error("no sound asset " + key.toStdString());
  auto effect = std::make_unique<QSoundEffect>(device_);
  effect->setSource(QUrl(QStringLiteral("qrc") + resource));
  // A sample already in Qt's cache is ready at once; otherwise it decodes
  // on Qt's loader thread and reports its status.
  QSoundEffect* loading = effect.get();
  while (loading->status() == QSoundEffect::Loading) {
    co_await qCoro(loading, &QSoundEffect::statusChanged);
  }
  if (loading->status() != QSoundEffect::Ready) throw std::runtime_error("cannot decode sound asset " + key.toStdString());
  if (!initialized_) throw std::runtime_error("audio playback stopped while loading " + key.toStdString());
  const SourceId id = nextSource_++;
  sources_[id] = Source{std::move(effect), 0};
  co_return id;
}

AudioPlaybackEngine::VoiceId QtAudioPlaybackEngine::play(SourceId source, double volume) {
  auto found = sources_.find(source);
  if (!initialized_ || found == sources_.end()) throw std::runtime_error("no such sound source");
  QSoundEffect& effect = *found->second.effect;
  effect.setVolume(static_cast<float>(volume));
  effect.play();
  found->second.voice = nextVoice_++;
  return found->second.voice;
}

const QtAudioPlaybackEngine::Source* QtAudioPlaybackEngine::sourceOfVoice(VoiceId voice) const {
  for (const auto& [id, source] : sources_) {
    if (source.voice == voice) return &source;
  }
  return nullptr;
}

bool QtAudioPlaybackEngine::isValidVoice(VoiceId voice) const {
  const Source* source = sourceOfVoice(voice);
  return source && source->effect->isPlaying();
}

void QtAudioPlaybackEngine::stop(VoiceId voice) {
  if (const Source* source = sourceOfVoice(voice)) source->effect->stop();
}

void QtAudioPlaybackEngine::disposeAllSources() { sources_.clear(); }

void QtAudioPlaybackEngine::shutdown() {
  sources_.clear();
  device_ = QAudioDevice();
  initialized_ = false;
}

}  // namespace kw
