#pragma once

namespace kw {

// The kind of native window that hosts a view. A modal dialog is bound to
// its parent window natively.
enum class AppWindowContainerType { regular, dialog, modalDialog };

}  // namespace kw
