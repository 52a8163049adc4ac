#pragma once

#include "windowing/models/app_window_entry.h"

#include <QWidget>

namespace kw {

// Shown in a view whose window has no page of its own: the window's title,
// why nothing is shown, the entry's id, scene, view and state, and its
// arguments as JSON.
class AppWindowPlaceholderPage : public QWidget {
  Q_OBJECT
 public:
  explicit AppWindowPlaceholderPage(const AppWindowEntry& entry, QWidget* parent = nullptr);

  const AppWindowEntry& entry() const { return entry_; }

 private:
  AppWindowEntry entry_;
};

}  // namespace kw
