#pragma once

namespace kw {

// Whether a window manager runs on the display. On an X server without one
// nobody answers a maximise, minimise or full-screen request, yet Qt would
// record the new state and, for example, keep the resize edges off for a
// window that never grew. Other platforms always have their compositor.
bool windowManagerRuns();

}  // namespace kw
