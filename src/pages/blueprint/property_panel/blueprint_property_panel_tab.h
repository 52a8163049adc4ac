#pragma once

namespace kw {

// The two tabs of the blueprint editor's property panel.
enum class BlueprintPropertyPanelTab { property, runtime };

}  // namespace kw
