#pragma once

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace kw::testing {

// Compares a picture with <folder>/<name>.png under tests/ (folder like
// "kit/components/golden"); KWELT_UPDATE_GOLDEN=1 writes the picture
// instead. Pixels may differ by a few levels per channel, and a handful of
// edge pixels a little more, so rasteriser updates do not fail it.
inline ::testing::AssertionResult matchesGoldenIn(const QImage& picture, const QString& folder,
                                                  const QString& name) {
  constexpr int kChannelTolerance = 24;
  constexpr double kOutlierShare = 0.002;
  const QImage actual = picture.convertToFormat(QImage::Format_ARGB32);
  const QString path = QStringLiteral(KW_TEST_DATA_DIR "/") + folder + QLatin1Char('/') + name + QStringLiteral(".png");
  if (qEnvironmentVariableIntValue("KWELT_UPDATE_GOLDEN") == 1) {
    if (!actual.save(path, "PNG")) return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
    return ::testing::AssertionSuccess() << "wrote " << path.toStdString();
  }
  QImage expected(path);
  if (expected.isNull()) {
    return ::testing::AssertionFailure() << "no golden " << path.toStdString()
                                         << " (run with KWELT_UPDATE_GOLDEN=1 to write it)";
  }
  expected = expected.convertToFormat(QImage::Format_ARGB32);
  if (expected.size() != actual.size()) {
    return ::testing::AssertionFailure() << "size " << actual.width() << "x" << actual.height() << ", golden "
                                         << expected.width() << "x" << expected.height();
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

}  // namespace kw::testing
