#pragma once

namespace kw {

// Connects the shared utilities (exchange table, formatting) to the
// services they read: the settings service's data source, time zone and
// date format, and the registered exchange services. Each reader looks its
// service up at every call, so the order of registration does not matter;
// calling it again changes nothing. (The market list that formatDecimal
// consults joins once the stream service holds one.)
void installTradePlatformBindings();

}  // namespace kw
