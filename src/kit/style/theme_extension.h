#pragma once

#include <memory>

namespace kw {

// An extra set of values a theme carries beside its standard ones; found by
// its type. Instances are shared and immutable.
class ThemeExtension : public std::enable_shared_from_this<ThemeExtension> {
 public:
  virtual ~ThemeExtension() = default;

  // The values between this (t = 0) and other (t = 1); an extension of
  // another kind gives this one unchanged.
  virtual std::shared_ptr<const ThemeExtension> lerp(const std::shared_ptr<const ThemeExtension>& other,
                                                     double t) const = 0;
};

}  // namespace kw
