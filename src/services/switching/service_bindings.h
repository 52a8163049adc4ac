#pragma once

namespace kw {

// Connects the lower service themes to the services above them, which they
// may not include:
// - the settings to the account service's current account and account
//   cache, the market-data service's market list, and the neighbours the
//   market-mode switch touches (the market-data hub, the account streams;
//   the home board's are installed by installHomePresentationBindings());
// - the market-data hub's futures candle closes to the order service's
//   position prices.
// Each binding looks its service up at every call, so the order of
// registration does not matter; calling it again changes nothing.
void installServiceBindings();

}  // namespace kw
