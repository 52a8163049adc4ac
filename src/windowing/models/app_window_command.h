#pragma once

namespace kw {

// A command offered on the window command bus. It carries no data.
struct AppWindowCommand {
  bool operator==(const AppWindowCommand&) const = default;
};

}  // namespace kw
