#include "trading/trade_lines/pending_spot_tpsl_display.h"

namespace kw {

namespace {

PendingSpotTpSlDisplay& slot() {
  static PendingSpotTpSlDisplay display;
  return display;
}

}  // namespace

void PendingSpotTpSlDisplay::install(PendingSpotTpSlDisplay display) { slot() = std::move(display); }

const PendingSpotTpSlDisplay& PendingSpotTpSlDisplay::installed() { return slot(); }

}  // namespace kw
