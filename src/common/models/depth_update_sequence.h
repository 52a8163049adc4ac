#pragma once

namespace kw {

// The numbering an order book's or a depth update's id follows. A book and
// an update are ordered by id only when both name the same known sequence:
// Binance books ("lastUpdateId") and updates ("u"), Bybit "u" and "u", OKX
// and Bitget "ts" and "ts". HTX books carry "ts" but its updates "version",
// so there only version is compared with version.
enum class DepthUpdateSequence { unknown, binance, bybit, okx, bitget, htxTimestamp, htxVersion };

}  // namespace kw
