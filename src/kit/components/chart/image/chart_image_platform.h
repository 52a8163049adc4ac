#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace kw {

// What the chart image export needs of the desktop: a folder chosen by the
// user and a PNG encoder. The dialog one serves until another is installed;
// tests install fakes.
class ChartImagePlatform {
 public:
  virtual ~ChartImagePlatform() = default;

  // The folder the user picked, or none (or an empty path) when the choice
  // was cancelled. The confirm button reads confirmText. May throw.
  virtual QCoro::Task<std::optional<QString>> chooseFolder(QWidget* parent, QString confirmText) = 0;
  // The image as PNG bytes; empty when it cannot be encoded.
  virtual QByteArray encodePng(const QImage& image) const;

  // Null restores the dialog platform.
  static void install(std::shared_ptr<ChartImagePlatform> platform);
  static std::shared_ptr<ChartImagePlatform> current();
};

}  // namespace kw
