/*
 * Brings decoded RGBA pictures into sRGB and applies the EXIF orientation. to_srgb takes its
 * source profile from source_profile, which uses an embedded ICC profile, builds one from the gAMA
 * and cHRM values, or returns null when the picture is taken as sRGB already. Grey profiles are
 * converted through a 256-entry table and RGB profiles in place by a Little CMS transform.
 * cmyk_to_srgb does the same for CMYK data with a CMYK ICC profile. exif_orientation reads the
 * orientation tag, and oriented remaps pixels by it.
 */
#include "media/internal/web_look.h"

#include <lcms2.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "lib/handle.h"
#include "media/internal/pixel_work.h"

namespace vireta::media {

namespace {

using Profile = Handle<void, cmsCloseProfile>;
using Transform = Handle<void, cmsDeleteTransform>;
using Curve = Handle<cmsToneCurve, cmsFreeToneCurve>;

// The web view takes a gAMA within 5 % of 1/2.2 for sRGB itself.
bool near_srgb(double gamma) { return std::abs(gamma * 2.2 - 1) < 0.05; }

// Parametric type 4 is the piecewise sRGB decoding: a 2.4 power segment from 0.04045 up and a
// linear 1/12.92 slope below it.
Curve srgb_curve() {
  const cmsFloat64Number p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  return Curve(cmsBuildParametricToneCurve(nullptr, 4, p));
}

// The profile the chunks describe: sRGB's primaries and white unless cHRM
// gives others; gAMA's power curve, sRGB's without one.
Profile chunk_profile(const FileColour& c) {
  const auto& ch = c.chromaticities;
  // cHRM's eight values are read in pairs: white at 0 and 1, then red, green and blue at 2, 4 and
  // 6. Without cHRM each falls back to the sRGB value given. Luminance Y is 1 for each.
  const auto xy = [&](int i, double x, double y) { return cmsCIExyY{ch ? (*ch)[i] : x, ch ? (*ch)[i + 1] : y, 1}; };
  const cmsCIExyY white = xy(0, 0.3127, 0.3290);
  const cmsCIExyYTRIPLE primaries = {xy(2, 0.64, 0.33), xy(4, 0.30, 0.60), xy(6, 0.15, 0.06)};
  // gAMA holds the encoding exponent, so the curve is its reciprocal: a gAMA of 0.5 gives a power
  // 2 curve. All three channels share this one curve.
  Curve curve = c.gamma ? Curve(cmsBuildGamma(nullptr, 1 / *c.gamma)) : srgb_curve();
  if (!curve) return nullptr;
  cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
  return Profile(cmsCreateRGBProfile(&white, &primaries, curves));
}

Profile source_profile(const FileColour& c) {
  if (!c.icc.empty()) return Profile(cmsOpenProfileFromMem(c.icc.data(), static_cast<cmsUInt32Number>(c.icc.size())));
  // An sRGB chunk, or a gamma that is zero, negative or NaN (the negated test is true for NaN
  // too), means no conversion. A failed ICC parse above also yields null, so to_srgb leaves the
  // pixels as they are.
  if (c.srgb || (c.gamma && !(*c.gamma > 0))) return nullptr;
  // gAMA alone, close to sRGB's, is taken for sRGB.
  if (!c.chromaticities && (!c.gamma || near_srgb(*c.gamma))) return nullptr;
  return chunk_profile(c);
}

}  // namespace

void to_srgb(Rgba& picture, const FileColour& colour) {
  const Profile source = source_profile(colour);
  // Null means the picture is treated as sRGB, so the pixels stay untouched.
  if (!source) return;
  const Profile srgb(cmsCreate_sRGBProfile());
  const std::size_t pixels = std::size_t{picture.width} * picture.height;
  std::uint8_t* px = picture.pixels.data();
  const cmsColorSpaceSignature space = cmsGetColorSpace(source.get());
  if (space == cmsSigGrayData) {
    // A grey profile maps each level on its own: one table of the 256, made
    // without the engine's shortcuts, whose coarse grid misses dark levels by several.
    const Transform t(
        cmsCreateTransform(source.get(), TYPE_GRAY_8, srgb.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE));
    if (!t) return;
    std::array<std::uint8_t, 256> in{};
    std::array<std::uint8_t, std::size_t{256} * 3> out{};
    // Every grey level from 0 to 255 is fed in once, and out holds three RGB bytes for each. Level
    // v lands at out[v*3] to out[v*3+2].
    for (int i = 0; i < 256; ++i) in[i] = static_cast<std::uint8_t>(i);
    cmsDoTransform(t.get(), in.data(), out.data(), 256);
    parallel_rows(
        pixels,
        [&](std::size_t s, std::size_t e) {
          // Each of R, G and B is looked up by its own value through its own channel of the table.
          // The alpha byte at offset 3 is left alone.
          for (std::size_t i = s; i < e; ++i)
            for (int k = 0; k < 3; ++k) px[i * 4 + k] = out[px[i * 4 + k] * 3 + k];
        },
        1 << 16);
    return;
  }
  // Profiles of any other colour space leave the picture unchanged.
  if (space != cmsSigRgbData) return;
  // No cache: the one transform serves several threads.
  const Transform t(cmsCreateTransform(source.get(), TYPE_RGBA_8, srgb.get(), TYPE_RGBA_8, INTENT_PERCEPTUAL,
                                       cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE));
  if (!t) return;
  parallel_rows(
      pixels,
      [&](std::size_t s, std::size_t e) {
        // Converts each range in place, and COPY_ALPHA carries the alpha byte through.
        cmsDoTransform(t.get(), px + s * 4, px + s * 4, static_cast<cmsUInt32Number>(e - s));
      },
      1 << 14);
}

bool cmyk_to_srgb(Rgba& picture, std::span<const std::uint8_t> icc) {
  // For an empty, unreadable or non-CMYK profile, or a transform that cannot be built, this
  // returns false and leaves the pixels untouched.
  if (icc.empty()) return false;
  const Profile source(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
  if (!source || cmsGetColorSpace(source.get()) != cmsSigCmykData) return false;
  const Profile srgb(cmsCreate_sRGBProfile());
  // In place, four bytes in and four out; the fourth becomes opaque alpha after.
  const Transform t(
      cmsCreateTransform(source.get(), TYPE_CMYK_8_REV, srgb.get(), TYPE_RGBA_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
  if (!t) return false;
  std::uint8_t* px = picture.pixels.data();
  parallel_rows(
      std::size_t{picture.width} * picture.height,
      [&](std::size_t s, std::size_t e) {
        cmsDoTransform(t.get(), px + s * 4, px + s * 4, static_cast<cmsUInt32Number>(e - s));
        for (std::size_t i = s; i < e; ++i) px[i * 4 + 3] = 255;
      },
      1 << 14);
  return true;
}

int exif_orientation(std::span<const std::uint8_t> exif) {
  if (exif.size() < 8) return 1;
  // The block must start at the TIFF header: "II" means little-endian and "MM" big-endian, and
  // every later number is read in that order. Any malformed input gives 1, the upright value.
  const bool le = exif[0] == 'I' && exif[1] == 'I';
  if (!le && !(exif[0] == 'M' && exif[1] == 'M')) return 1;
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(le ? exif[at] | exif[at + 1] << 8 : exif[at] << 8 | exif[at + 1]);
  };
  const auto u32 = [&](std::size_t at) { return le ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
  if (u16(2) != 42) return 1;
  // The first directory's offset counts from the start of the block. Example: "II", 42 and offset
  // 8 put the two-byte entry count at bytes 8 and 9 and the first 12-byte entry at byte 10.
  const std::size_t ifd = u32(4);
  if (ifd + 2 > exif.size()) return 1;
  const std::size_t count = u16(ifd);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = ifd + 2 + i * 12;
    if (at + 12 > exif.size()) return 1;
    // Orientation: one SHORT, held in the entry itself.
    if (u16(at) != 0x0112) continue;
    if (u16(at + 2) != 3) return 1;
    // A SHORT sits in the first two bytes of the entry's value field. Values outside 1 to 8 are
    // treated as 1.
    const std::uint32_t v = u16(at + 8);
    return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
  }
  return 1;
}

Rgba oriented(Rgba picture, int orientation) {
  if (orientation < 2 || orientation > 8) return picture;
  const std::size_t W = picture.width, H = picture.height;
  const bool swap = orientation >= 5;
  // Values 5 to 8 transpose the picture, so the output's width is the source's height. The byte
  // count is the same either way.
  Rgba out{swap ? picture.height : picture.width, swap ? picture.width : picture.height, {}};
  out.pixels.resize(picture.pixels.size());
  const std::size_t ow = out.width;
  const std::uint8_t* src = picture.pixels.data();
  std::uint8_t* dst = out.pixels.data();
  parallel_rows(
      out.height,
      [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
          for (std::size_t x = 0; x < ow; ++x) {
            // Each output pixel pulls from its source pixel. Example with 6 and a source 4 wide
            // and 3 tall: the output is 3 wide and 4 tall, and output (0,0) reads source (0,2),
            // the bottom-left pixel, which is a quarter turn clockwise.
            std::size_t sx = x, sy = y;
            switch (orientation) {
              case 2: sx = W - 1 - x; break;
              case 3: sx = W - 1 - x, sy = H - 1 - y; break;
              case 4: sy = H - 1 - y; break;
              case 5: sx = y, sy = x; break;
              case 6: sx = y, sy = H - 1 - x; break;
              case 7: sx = W - 1 - y, sy = H - 1 - x; break;
              // Only 8 reaches this case, because 1 and out-of-range values returned early.
              default: sx = W - 1 - y, sy = x; break;
            }
            std::memcpy(dst + (y * ow + x) * 4, src + (sy * W + sx) * 4, 4);
          }
        }
      },
      16);
  return out;
}

}  // namespace vireta::media
