#include "windowing/models/app_window_entry.h"

namespace kw {

AppWindowEntry::AppWindowEntry(QString windowId, AppWindowSceneType scene, QString title,
                               const Value& arguments, AppWindowLifecycleState lifecycleState,
                               std::optional<qint64> viewId, std::optional<QString> singletonKey,
                               std::optional<QString> parentWindowId)
    : windowId_(std::move(windowId)),
      scene_(scene),
      title_(std::move(title)),
      arguments_(arguments.isMap() ? arguments.deepCopy() : Value::map()),
      lifecycleState_(lifecycleState),
      viewId_(viewId),
      singletonKey_(std::move(singletonKey)),
      parentWindowId_(std::move(parentWindowId)) {}

}  // namespace kw
