#pragma once

#include "foundation/service_registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <map>

namespace kw {

enum class AudioCue { loginSuccess, openPosition, error, closePosition, info };

// The sound cues. Playback comes with the application services; until then
// init() marks the sounds unavailable and nothing plays.
class AudioService : public Service {
 public:
  AudioService();

  static AudioService& to() { return find<AudioService>(); }

  // Never fails; completes with the service.
  virtual QCoro::Task<AudioService*> init();

  // The error cue: a failure, and an error or warning alert as it opens.
  // Silent until playback comes.
  virtual void playError();
  // A login with an exchange account succeeded.
  virtual void playLoginSuccess();
  // An order, take profit, stop loss or new price took effect.
  virtual void playOpenPosition();
  // A position closed or shrank.
  virtual void playClosePosition();

  const std::map<AudioCue, QString>& cues() const { return cues_; }
  bool soundsAvailable() const { return soundsAvailable_; }

 private:
  std::map<AudioCue, QString> cues_;
  bool soundsAvailable_ = false;
};

}  // namespace kw
