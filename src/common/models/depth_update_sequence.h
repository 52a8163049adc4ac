#pragma once

namespace kw {

// The numbering an order book's or a depth update's id follows. A book and
// an update are ordered by id only when both name the same known sequence:
// Binance books ("lastUpdateId") and updates ("u"), Bybit "u" and "u", OKX
// "seqId" and "seqId", Bitget "seq" (else "ts"). HTX books carry "ts" but
// its updates "version", so there only version is compared with version.
enum class DepthUpdateSequence { unknown, binance, bybit, okx, bitget, htxTimestamp, htxVersion };

// Whether the exchange's book channel starts with a full book of its own
// when it is subscribed: there a fresh book comes from subscribing again,
// while Binance's stream only ever sends increments to a REST snapshot.
constexpr bool depthChannelOpensWithFullBook(DepthUpdateSequence sequence) {
  return sequence != DepthUpdateSequence::unknown && sequence != DepthUpdateSequence::binance;
}

}  // namespace kw
