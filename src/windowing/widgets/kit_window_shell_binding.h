#pragma once

namespace kw {

// The window shell's side of the kit's KitWindowShell: view ids from the
// engine views, focus and activation over the window-control channel, and
// the engine's view-focus and the application's lifecycle notices.
class KitWindowShellBinding {
 public:
  // Installs it for the running engine (UiEngine::current()); its notices
  // start then. A second call changes nothing.
  static void install();
};

}  // namespace kw
