#pragma once

#include "services/system/audio_playback_engine.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>

#include <map>
#include <memory>

class QAudioSink;
class QBuffer;

namespace kw {

// The playback engine on Qt Multimedia: each source is a WAV asset from the
// application's resources (":/assets/...") decoded once into memory, and
// plays through its own QAudioSink on the default audio output.
//
// QSoundEffect would do the same, but Qt 6.4's sample cache can hand a
// sample to its loading thread while that thread is ending, and the sample
// then never loads: a preload that follows another would hang.
class QtAudioPlaybackEngine final : public AudioPlaybackEngine {
 public:
  // The process-wide engine. It lives until the process ends, so that no
  // audio sink outlives the application object through a static.
  static QtAudioPlaybackEngine& instance();

  QtAudioPlaybackEngine();
  ~QtAudioPlaybackEngine() override;

  bool isInitialized() const override { return initialized_; }
  // Fails when the system offers no audio output.
  void initialize() override;
  QCoro::Task<SourceId> loadAsset(QString key) override;
  VoiceId play(SourceId source, double volume) override;
  bool isValidVoice(VoiceId voice) const override;
  void stop(VoiceId voice) override;
  void disposeAllSources() override;
  void shutdown() override;

 private:
  struct Source {
    QAudioFormat format;
    QByteArray pcm;
    // The source's one voice: a new play of it restarts it. The sink is
    // declared last so that it goes before the buffer it reads.
    std::unique_ptr<QBuffer> buffer;
    std::unique_ptr<QAudioSink> sink;
    VoiceId voice = 0;
  };
  const Source* sourceOfVoice(VoiceId voice) const;

  bool initialized_ = false;
  QAudioDevice device_;
  std::map<SourceId, std::unique_ptr<Source>> sources_;
  SourceId nextSource_ = 1;
  VoiceId nextVoice_ = 1;
};

}  // namespace kw
