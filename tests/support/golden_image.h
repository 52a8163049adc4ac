#pragma once

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace kw::testing {

// Compares two pictures of the same scene. Pixels may differ by a few
// levels per channel, and a handful of edge pixels a little more, so
// rasteriser updates do not fail it.
inline ::testing::AssertionResult matchesImage(const QImage& picture, const QImage& reference, const QString& name) {
  constexpr int kChannelTolerance = 24;
  constexpr double kOutlierShare = 0.002;
  const QImage actual = picture.convertToFormat(QImage::Format_ARGB32);
  const QImage expected = reference.convertToFormat(QImage::Format_ARGB32);
  if (expected.size() != actual.size()) {
    return ::testing::AssertionFailure() << "size " << actual.width() << "x" << actual.height() << ", "
                                         << name.toStdString() << " " << expected.width() << "x" << expected.height();
  }
  qsizetype outliers = 0;
  int worst = 0;
  for (int y = 0; y < actual.height(); ++y) {
    for (int x = 0; x < actual.width(); ++x) {
      const QRgb a = actual.pixel(x, y);
      const QRgb e = expected.pixel(x, y);
      const int diff = std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                                 std::abs(qBlue(a) - qBlue(e)), std::abs(qAlpha(a) - qAlpha(e))});
      worst = std::max(worst, diff);
      if (diff > kChannelTolerance) ++outliers;
    }
  }
  const auto allowed = static_cast<qsizetype>(kOutlierShare * actual.width() * actual.height());
  if (outliers > allowed) {
    return ::testing::AssertionFailure() << outliers << " pixels differ from " << name.toStdString()
                                         << " by more than " << kChannelTolerance << " (worst " << worst << ")";
  }
  return ::testing::AssertionSuccess();
}

// Compares a picture with <folder>/<name>.png under tests/ (folder like
// "kit/components/golden") as matchesImage does; KWELT_UPDATE_GOLDEN=1
// writes the picture instead.
inline ::testing::AssertionResult matchesGoldenIn(const QImage& picture, const QString& folder,
                                                  const QString& name) {
  const QString path = QStringLiteral(KW_TEST_DATA_DIR "/") + folder + QLatin1Char('/') + name + QStringLiteral(".png");
  if (qEnvironmentVariableIntValue("KWELT_UPDATE_GOLDEN") == 1) {
    if (!picture.convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
      return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
    }
    return ::testing::AssertionSuccess() << "wrote " << path.toStdString();
  }
  const QImage expected(path);
  if (expected.isNull()) {
    return ::testing::AssertionFailure() << "no golden " << path.toStdString()
                                         << " (run with KWELT_UPDATE_GOLDEN=1 to write it)";
  }
  return matchesImage(picture, expected, name);
}

}  // namespace kw::testing
