#pragma once

#include "kit/components/switch_progress_panel.h"
#include "kit/components/window_bar.h"
#include "kit/widgets/text_widget.h"

#include <QStringList>

#include <vector>

// What a switch progress panel shows, read back from its parts.
namespace kw::testing {

inline std::vector<SwitchTaskStatus> rowStatuses(const SwitchProgressPanel& panel) {
  std::vector<SwitchTaskStatus> out;
  for (SwitchStatusMark* m : panel.rowMarks()) out.push_back(m->status());
  return out;
}

inline QStringList rowTexts(const SwitchProgressPanel& panel) {
  QStringList out;
  for (TextWidget* t : panel.rowTitles()) out << t->text();
  return out;
}

inline QString titleText(const SwitchProgressPanel& panel) { return panel.titleBar()->leftPart()->text(); }

}  // namespace kw::testing
