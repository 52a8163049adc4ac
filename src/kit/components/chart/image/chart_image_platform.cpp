#include "kit/components/chart/image/chart_image_platform.h"

#include "kit/components/chart/image/chart_folder_dialog_platform.h"

#include <QBuffer>
#include <QImageWriter>

#include <mutex>

namespace kw {
namespace {

std::mutex platformMutex;
std::shared_ptr<ChartImagePlatform> installedPlatform;

}  // namespace

QByteArray ChartImagePlatform::encodePng(const QImage& image) const {
  QByteArray bytes;
  if (image.isNull()) return bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(image)) return QByteArray();
  return bytes;
}

void ChartImagePlatform::install(std::shared_ptr<ChartImagePlatform> platform) {
  std::lock_guard lock(platformMutex);
  installedPlatform = std::move(platform);
}

std::shared_ptr<ChartImagePlatform> ChartImagePlatform::current() {
  std::lock_guard lock(platformMutex);
  if (!installedPlatform) installedPlatform = std::make_shared<ChartFolderDialogPlatform>();
  return installedPlatform;
}

}  // namespace kw
