#pragma once

#include "common/values/app_constants.h"
#include "services/order/order_lists_fixture.h"
#include "common/models/order_rows.h"
#include "services/platform/rows/order_trade_line_rows.h"
#include "services/system/audio_service.h"

#include <memory>
#include <vector>

namespace kw::test {

// Counts the cues the order service plays.
struct RecordingAudio : AudioService {
  void playOpenPosition() override { ++opens; }
  void playClosePosition() override { ++closes; }
  int opens = 0;
  int closes = 0;
};

// Keeps the cues the order service plays, in order, while it is registered.
struct CueListAudio : AudioService {
  explicit CueListAudio(std::vector<AudioCue>& out) : out_(out) {}
  void playOpenPosition() override { out_.push_back(AudioCue::openPosition); }
  void playClosePosition() override { out_.push_back(AudioCue::closePosition); }
  std::vector<AudioCue>& out_;
};
struct ScopedCueListAudio {
  explicit ScopedCueListAudio(std::vector<AudioCue>& out) {
    ServiceRegistry::instance().remove<AudioService>(QString(), true);
    ServiceRegistry::instance().put<AudioService>(std::make_unique<CueListAudio>(out));
  }
  ~ScopedCueListAudio() { ServiceRegistry::instance().remove<AudioService>(QString(), true); }
};

// The lists fixture with a recording AudioService and one stored account per
// exchange ("id:1" Binance .. "id:5" HTX), so the per-exchange silences apply
// and refreshes reach the fake exchanges.
class OrderCuesFixture : public OrderListsFixture {
 protected:
  OrderCuesFixture() {
    ServiceRegistry::instance().remove<AudioService>(QString(), true);
    audio = &static_cast<RecordingAudio&>(ServiceRegistry::instance().put<AudioService>(std::make_unique<RecordingAudio>()));
    ValueList accounts;
    int id = 1;
    for (const char* platform : {"Binance", "OKX", "Bitget", "ByBit", "HTX"}) {
      accounts.push_back(row({{"id", id++}, {"platform", platform}, {"name", platform}}));
    }
    AppConstants::apiAccount().assign(accounts);
  }
  ~OrderCuesFixture() override {
    AppConstants::apiAccount().clear();
    ServiceRegistry::instance().remove<AudioService>(QString(), true);
  }
  static QString keyOf(const QString& platform) {
    const QStringList order{"BINANCE", "OKX", "BITGET", "BYBIT", "HTX"};
    return QStringLiteral("id:") + QString::number(order.indexOf(platform.toUpper()) + 1);
  }
  qint64 now() const { return clock().nowMs(); }
  void advance(qint64 ms) { time->advance(ms); }

  RecordingAudio* audio = nullptr;
};

}  // namespace kw::test
