#pragma once

namespace kw {

class UiEngine;

// The window shell's side of the kit's KitWindowShell: view ids from the
// engine views, focus and activation over the window-control channel, and
// the engine's view-focus and the application's lifecycle notices.
class KitWindowShellBinding {
 public:
  // Installs it, with the notices of the running engine (UiEngine::current())
  // and of the application.
  static void install();
  // Passes the engine's view-focus notices on to the kit; once per engine.
  static void bindEngine(UiEngine& engine);
};

}  // namespace kw
