#pragma once

#include "foundation/observable.h"
#include "kit/components/chart/tools_bar/chart_tools_bar_context.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kw {

// One place of the chart toolbar that rebuilds on its own: each build asks
// the resolver for a fresh context, and the builder watches what it read,
// so only the slots that read a change rebuild. The old content goes with
// deleteLater, so a tap may rebuild its own slot.
class ChartToolbarSlot : public QWidget {
  Q_OBJECT
 public:
  using Resolver = std::function<std::optional<ChartToolsBarContext>()>;
  // The content for this context (null: the slot takes no space).
  using Builder = std::function<QWidget*(const std::optional<ChartToolsBarContext>& context, ChartToolbarSlot& slot)>;

  // contextChanged: told when the resolver's answer may have changed (the
  // active panel or the panel list); may be null.
  ChartToolbarSlot(const QString& name, Resolver resolver, Builder builder, Signal<>* contextChanged,
                   QWidget* parent = nullptr);

  template <class T>
  void watch(ObservableValue<T>* value) {
    if (value) value->changes([this](const T&) { rebuild(); }, watches_);
  }
  template <class T>
  void watch(ObservableList<T>* list) {
    if (list) list->changes([this](const std::vector<T>&) { rebuild(); }, watches_);
  }

  void rebuild();
  QWidget* content() const { return content_; }
  // Builds since construction (the first included).
  int buildCount() const { return buildCount_; }

 private:
  Resolver resolver_;
  Builder builder_;
  QPointer<QWidget> content_;
  Lifetime watches_;
  Lifetime lifetime_;
  int buildCount_ = 0;
};

}  // namespace kw
