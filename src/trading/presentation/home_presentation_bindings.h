#pragma once

namespace kw {

// Connects the services below to the home presentation bridge, which sits
// above them: the settings' market-mode switch to the chart board's and the
// positions panel's resets, and the market-data hub to the board's chart
// windows. The bridge is looked up at every call; the settings' other
// neighbours stay as they are installed.
void installHomePresentationBindings();

}  // namespace kw
