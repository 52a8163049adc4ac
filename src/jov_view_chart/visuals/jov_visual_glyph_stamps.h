#pragma once

#include <QRawFont>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kw {

struct JovVisualPixels;

// One font's glyphs as Qt's raster engine blends them from its glyph cache,
// for drawing them into an image directly: for each glyph and horizontal
// phase (the 1/64 pixel its origin lies past a whole pixel) the coverage
// Qt puts down and where, relative to the origin's whole pixel (floored
// across, rounded down the page). Each stamp is taken from Qt itself, by
// drawing the glyph alone in white on a clear image at that phase, so the
// coverage is the engine's own; how Qt blends it (through which gamma, if
// any) is found once per font by comparing with Qt's own drawing.
class JovVisualGlyphStamps {
 public:
  struct Stamp {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;  // width × height, row by row
    // Each pixel with coverage, row by row: its row in the top 16 bits, its
    // column in the next 8 (a stamp lies within its scratch image, at most
    // four times kLargestPixelSize plus 8 wide), its coverage in the low 8.
    // The box around a glyph's strokes holds many pixels of none.
    std::vector<std::uint32_t> lit;
    // The same pixels placed in an image of `placedStride` bytes a row:
    // each one's byte offset from the stamp's top left in the top bits, its
    // coverage in the low 8. Made again for an image of another stride.
    std::vector<std::uint64_t> placed;
    std::ptrdiff_t placedStride = 0;
    // False when Qt put down anything but grey coverage (a colour glyph,
    // coloured antialiasing): such a glyph is left to Qt.
    bool grey = true;
  };

  // Qt blends a glyph's partial coverage over an opaque pixel through a
  // gamma curve (its text contrast) in 16-bit linear steps: 8-bit channels
  // are read into it from a table, and read back out of a table of 4,081
  // entries; other pixels it blends as any coverage.
  struct Gamma {
    std::array<std::uint32_t, 256> linear{};
    std::vector<std::uint16_t> fromLinear;
    static Gamma of(float gamma);
  };

  // A pen colour's blend: the colour's own share at each coverage worked
  // out once, and the results over the last ground seen kept.
  struct Ink {
    Ink(std::uint32_t premultipliedColour, const Gamma* curve);
    std::uint32_t premultiplied = 0;
    const Gamma* gamma = nullptr;
    // Each channel's linear share at each coverage, for an opaque colour.
    std::array<std::array<std::uint32_t, 256>, 3> sourceShare{};
    // Results kept by the pixel and coverage they were blended from: the
    // pixel in the top 32 bits, the result in the low 32; a slot not yet
    // used holds the transparent pixel and its result at the slot's
    // coverage. Each pixel's results lie in a block of its own, one slot
    // for each coverage (so the slot tells the coverage), at the block its
    // hash gives: a chart's ground and bands repeat the same few pixels
    // under every caption, so a frame's glyphs read a few blocks, each of
    // them soon in the cache, where slots spread by pixel and coverage
    // alike missed it at nearly every glyph pixel.
    static constexpr std::size_t kKept = 16384;
    static constexpr std::size_t kKeptBlock = 256;
    std::array<std::uint64_t, kKept> kept;
  };

  // The stamps of the raw font, kept by the painting thread; they go with
  // the application. A font larger than this is drawn by Qt as outlines,
  // not from its glyph cache, and has no stamps.
  static JovVisualGlyphStamps* of(const QRawFont& font);
  static constexpr double kLargestPixelSize = 48.0;

  // Whether Qt's blending of this font's glyphs is known here.
  bool usable();
  // The glyph's stamp at the phase, taken at its first use. A stamp stays
  // in place until `trim` drops them all.
  Stamp& stamp(std::uint32_t glyph, int phaseX);
  // Drops the stamps once there are more than kStamps (texts of many
  // different glyphs would otherwise keep up to 64 of each); call it only
  // while no stamp is held.
  void trim();
  static constexpr std::size_t kStamps = 8192;
  // The ink of a premultiplied pen colour in this font's blend; kept until
  // a few other colours have been asked for.
  Ink& ink(std::uint32_t premultiplied);

  // A device position in Qt's 1/64 pixel units, as the raster engine takes
  // it (cut toward zero); false when it is too far out to hold.
  static bool toFixed(double at, int& fixed);

  // Blends a glyph's stamp (taken at the phase of `fixedX`) with its origin
  // at the fixed device position into the pixels, inside their clip.
  static void blend(const JovVisualPixels& pixels, Stamp& stamp, int fixedX, int fixedY, Ink& ink);

  explicit JovVisualGlyphStamps(QRawFont font) : font_(std::move(font)) {}

 private:
  Stamp take(std::uint32_t glyph, int phaseX) const;
  // Which blend Qt uses for this font, found by drawing a few glyphs with Qt
  // over a ground of every shade and blending them here under each gamma it
  // may use; false when none gives Qt's pixels (the font is left to Qt).
  bool calibrate();
  static void blendAt(Stamp& s, const JovVisualPixels& pixels, int x0, int y0, Ink& ink);

  QRawFont font_;
  std::unordered_map<std::uint64_t, Stamp> stamps_;
  bool calibrated_ = false;
  bool usable_ = false;
  std::optional<Gamma> gamma_;
  std::vector<std::unique_ptr<Ink>> inks_;
};

}  // namespace kw
