#pragma once

namespace kw {

// The main window's initial binding: lazy factories for its page
// controllers. Nothing is created until it is first looked up.
class MainBinding {
 public:
  void dependencies();
};

}  // namespace kw
