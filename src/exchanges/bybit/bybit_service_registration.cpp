#include "exchanges/bybit/by_bit_service.h"

#include "exchanges/bybit/bybit_spot_adapter.h"

namespace kw {

TradePlatformRegistration ByBitService::platformRegistration() {
  TradePlatformRegistration registration = TradePlatformRegistration::serviceOf<ByBitService>(QStringLiteral("ByBit"));
  // The spot adapter, on the socket service's trade sockets.
  registration.spotAdapter = &bybit::makeSpotAdapter;
  return registration;
}

}  // namespace kw
