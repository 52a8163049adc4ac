#pragma once

#include "services/system/audio_playback_engine.h"

#include <QAudioDevice>

#include <map>
#include <memory>

class QSoundEffect;

namespace kw {

// The playback engine on Qt Multimedia: one QSoundEffect per loaded source,
// on the default audio output. Assets are read from the application's
// resources (":/assets/...").
class QtAudioPlaybackEngine final : public AudioPlaybackEngine {
 public:
  // The process-wide engine. It lives until the process ends, so that no
  // sound effect outlives the application object through a static.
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
    std::unique_ptr<QSoundEffect> effect;
    VoiceId voice = 0;  // the one voice an effect plays at a time
  };
  const Source* sourceOfVoice(VoiceId voice) const;

  bool initialized_ = false;
  QAudioDevice device_;
  std::map<SourceId, Source> sources_;
  SourceId nextSource_ = 1;
  VoiceId nextVoice_ = 1;
};

}  // namespace kw
