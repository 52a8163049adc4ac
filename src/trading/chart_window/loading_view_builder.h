#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace kw {

// Builds the modal loading view that the full-screen mask holds while a
// chart's order change runs. Services cannot make widgets, so the UI
// installs the builder; without one no view is built and the mask shows
// nothing.
class LoadingViewBuilder {
 public:
  // text: a translation key or a text. The caller owns the view.
  using Builder = std::function<QObject*(const QString& text)>;

  static void install(Builder builder);
  static bool installed();
  // Null when no builder is installed.
  static QObject* build(const QString& text);
};

}  // namespace kw
