/*
 * Blurs, resizes and encodes images held as 32-bit words of premultiplied alpha, red, green and
 * blue. The blur imitates a Gaussian with three box passes in each direction, and the resize
 * applies a Lanczos filter to rows and then to columns. Both keep fractions in float until the
 * end, then round and cap each colour at its alpha, because premultiplied pixels need that. PNG
 * data passes through cairo by way of small stream callbacks, and the ICO writer wraps such PNGs
 * in a directory of its own.
 */
#include "launcher/raster.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace tavro::launcher {

namespace {

constexpr std::array<int, 4> SHIFTS = {24, 16, 8, 0};  // a, r, g, b

// Box sizes whose three passes give the variance of a Gaussian of deviation sigma.
std::array<int, 3> boxes_for_gauss(double sigma) {
  // For sigma 12 the ideal width is sqrt(577), about 24.02, so the odd sizes around it are 23 and
  // 25. m_ideal is 1.5 and rounds to 2, giving 23, 23, 25.
  const double ideal = std::sqrt(12.0 * sigma * sigma / 3 + 1);
  int lower = static_cast<int>(std::floor(ideal));
  // Sizes must be odd so that a box has a centre pixel and (size - 1) / 2 is its exact radius.
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const double m_ideal = (12 * sigma * sigma - 3.0 * lower * lower - 4.0 * 3 * lower - 3.0 * 3) / (-4.0 * lower - 4);
  const int m = static_cast<int>(std::lround(m_ideal));
  std::array<int, 3> sizes{};
  for (int i = 0; i < 3; ++i) sizes[i] = i < m ? lower : upper;
  return sizes;
}

// One box pass along rows (stride 1) or columns (stride width) of one channel plane.
void box_pass(const std::vector<float>& in, std::vector<float>& out, int count, int length, int step, int line_step,
              int radius) {
  const float scale = 1.0f / static_cast<float>(2 * radius + 1);
  for (int line = 0; line < count; ++line) {
    const size_t base = static_cast<size_t>(line) * line_step;
    // Positions beyond either end repeat the edge pixel, so borders do not fade towards zero.
    auto px = [&](int i) { return in[base + static_cast<size_t>(std::clamp(i, 0, length - 1)) * step]; };
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += px(i);
    for (int i = 0; i < length; ++i) {
      out[base + static_cast<size_t>(i) * step] = sum * scale;
      // The window slides by adding the pixel that enters and dropping the one that leaves, so the
      // cost does not grow with the radius. With radius 1, the values 3, 6, 9 have sums 12, 18, 24
      // and become 4, 6, 8. The dropped pixel is read from the input again, so in and out must be
      // different buffers.
      sum += px(i + radius + 1) - px(i - radius);
    }
  }
}

double lanczos(double x) {
  constexpr double a = 3;
  // Zero needs its own answer because the formula below would divide zero by zero.
  if (x == 0) return 1;
  if (x <= -a || x >= a) return 0;
  const double px = std::numbers::pi * x;
  return a * std::sin(px) * std::sin(px / a) / (px * px);
}

// Resampling weights along one axis: for each output position, the first input index, the
// number of taps and (in one flat array, `stride` per position) their weights.
struct Taps {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;
  int stride = 0;
};

Taps taps_for(int in_size, int out_size) {
  Taps taps;
  const double scale = static_cast<double>(in_size) / out_size;
  // When shrinking, the filter is stretched by the scale so that it covers all source pixels
  // falling into one output pixel; when enlarging it keeps its natural width. From 256 to 64 the
  // scale is 4, the support 12 and the stride 26.
  const double filter_scale = std::max(scale, 1.0);
  const double support = 3 * filter_scale;
  taps.stride = static_cast<int>(std::ceil(support)) * 2 + 2;
  taps.weights.assign(static_cast<size_t>(out_size) * taps.stride, 0.0f);
  for (int o = 0; o < out_size; ++o) {
    // The half places the sample at the pixel's centre. In the 256 to 64 case output 0 is centred
    // on 2.0 and uses inputs 0 to 14.
    const double center = (o + 0.5) * scale;
    const int lo = std::max(0, static_cast<int>(std::floor(center - support)));
    // The last limit keeps the taps inside this position's slot of the flat array.
    const int hi = std::min({in_size - 1, static_cast<int>(std::ceil(center + support)), lo + taps.stride - 1});
    double total = 0;
    std::vector<double> w;
    for (int i = lo; i <= hi; ++i) {
      w.push_back(lanczos((i + 0.5 - center) / filter_scale));
      total += w.back();
    }
    // Dividing by the total makes the weights sum to one, so a flat colour keeps its brightness
    // even where the image edge cuts the filter short.
    for (size_t k = 0; k < w.size(); ++k) taps.weights[static_cast<size_t>(o) * taps.stride + k] = static_cast<float>(w[k] / total);
    taps.first.push_back(lo);
    taps.count.push_back(hi - lo + 1);
  }
  return taps;
}

std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct Reader {
  const std::string& bytes;
  size_t at = 0;
};

cairo_status_t read_bytes(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<Reader*>(closure);
  // at never passes the size, so the subtraction cannot wrap. A request for more than is left
  // fails without moving the position.
  if (r->bytes.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes.data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

void put_le(std::string& out, std::uint32_t v, int bytes) {
  // The lowest byte goes first: 256 in two bytes is written as 0, 1.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

Rgba unpremultiply(std::uint32_t p) {
  const int a = static_cast<int>(p >> 24);
  // A fully transparent pixel has no colour to recover, and dividing by its alpha would fail.
  if (a == 0) return {};
  // Adding a / 2 rounds to nearest: channel 64 at alpha 128 gives 16384 / 128 = 128. The cap
  // covers a channel larger than its alpha.
  auto ch = [&](int shift) { return std::min(255, (static_cast<int>((p >> shift) & 0xff) * 255 + a / 2) / a); };
  return {ch(16), ch(8), ch(0), a};
}

void gaussian_blur(Image& image, double radius) {
  // A radius of zero or less leaves the image as it is.
  if (radius <= 0 || image.pixels.empty()) return;
  const int w = image.width;
  const int h = image.height;
  const auto sizes = boxes_for_gauss(radius);
  std::vector<float> plane(image.pixels.size());
  std::vector<float> scratch(image.pixels.size());
  std::vector<std::uint32_t> out(image.pixels.size(), 0);
  for (const int shift : SHIFTS) {
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<float>((image.pixels[i] >> shift) & 0xff);
    for (const int size : sizes) {
      const int r = (size - 1) / 2;
      // Rows go from plane to scratch and columns back again, so after each pair the result is in
      // plane, ready for the next box size.
      box_pass(plane, scratch, h, w, 1, w, r);
      box_pass(scratch, plane, w, h, w, 1, r);
    }
    // Values are rounded once, after all passes, so rounding errors do not build up.
    for (size_t i = 0; i < plane.size(); ++i) out[i] |= static_cast<std::uint32_t>(to_byte(plane[i])) << shift;
  }
  // Premultiplied colour never exceeds its alpha.
  for (auto& p : out) {
    const std::uint32_t a = p >> 24;
    std::uint32_t r = std::min((p >> 16) & 0xff, a), g = std::min((p >> 8) & 0xff, a), b = std::min(p & 0xff, a);
    p = (a << 24) | (r << 16) | (g << 8) | b;
  }
  std::copy(out.begin(), out.end(), image.pixels.begin());  // in place: a surface may draw on this buffer
}

Image lanczos_resize(const Image& image, int width, int height) {
  // Taps are the same for every frame of one size: kept per thread for the sizes last used.
  thread_local int cached_in_w = -1, cached_out_w = -1, cached_in_h = -1, cached_out_h = -1;
  // Each thread has its own copy, so no lock is needed. The sizes start at -1, which makes the
  // first call compute both axes, and each axis is recomputed only when its own sizes change.
  thread_local Taps horizontal, vertical;
  if (cached_in_w != image.width || cached_out_w != width) {
    horizontal = taps_for(image.width, width);
    cached_in_w = image.width, cached_out_w = width;
  }
  if (cached_in_h != image.height || cached_out_h != height) {
    vertical = taps_for(image.height, height);
    cached_in_h = image.height, cached_out_h = height;
  }
  const int in_w = image.width;

  // Four channels of a pixel as one vector: each tap is one multiply-add.
  using F4 = float __attribute__((vector_size(16)));
  // Alpha sits in element 0; the packing at the end relies on this order.
  const auto unpack = [](std::uint32_t p) {
    return F4{static_cast<float>(p >> 24), static_cast<float>((p >> 16) & 0xff), static_cast<float>((p >> 8) & 0xff),
              static_cast<float>(p & 0xff)};
  };

  // Rows first, into width x source height; only the span of each row that holds visible
  // pixels is filtered (most of a wheel frame is empty).
  std::vector<F4> mid(static_cast<size_t>(width) * image.height, F4{0, 0, 0, 0});
  // Lets the column pass skip rows whose intermediate values are all zero.
  std::vector<char> row_used(image.height, 0);
  std::vector<F4> line(in_w);
  std::vector<int> visible(in_w + 1, 0);
  for (int y = 0; y < image.height; ++y) {
    const std::uint32_t* row = &image.pixels[static_cast<size_t>(y) * in_w];
    int lo = 0;
    while (lo < in_w && row[lo] == 0) ++lo;
    if (lo == in_w) continue;
    // No lower bound is needed here, since the pixel at lo is known to be visible.
    int hi = in_w - 1;
    while (row[hi] == 0) --hi;
    row_used[y] = 1;
    // visible[i]: how many of the first i pixels of the row are not transparent.
    visible[lo] = 0;
    for (int x = lo; x <= hi; ++x) {
      line[x] = unpack(row[x]);
      // Entries outside lo to hi + 1 may be left from earlier rows; the limits on first and last
      // below keep them from being read.
      visible[x + 1] = visible[x] + (row[x] != 0);
    }
    F4* out_row = &mid[static_cast<size_t>(y) * width];
    for (int x = 0; x < width; ++x) {
      const int first = std::max(horizontal.first[x], lo);
      const int last = std::min(horizontal.first[x] + horizontal.count[x] - 1, hi);
      // Equal counts at both ends mean that the filter covers only transparent pixels, so the zero
      // already in mid is right.
      if (first > last || visible[last + 1] == visible[first]) continue;
      // Shifted back by the first input index, so that w[i] is the weight of source column i even
      // when lo has cut the range.
      const float* w = &horizontal.weights[static_cast<size_t>(x) * horizontal.stride] - horizontal.first[x];
      // Two sums, so that consecutive multiply-adds do not wait for each other.
      F4 even = {0, 0, 0, 0}, odd = {0, 0, 0, 0};
      int i = first;
      for (; i + 1 <= last; i += 2) {
        even += w[i] * line[i];
        odd += w[i + 1] * line[i + 1];
      }
      // An odd number of taps leaves one over after the pairs.
      if (i <= last) even += w[i] * line[i];
      out_row[x] = even + odd;
    }
  }

  Image out(width, height);
  std::vector<F4> acc(width);
  for (int y = 0; y < height; ++y) {
    const float* w = &vertical.weights[static_cast<size_t>(y) * vertical.stride];
    bool any = false;
    std::fill(acc.begin(), acc.end(), F4{0, 0, 0, 0});
    for (int k = 0, n = vertical.count[y]; k < n; ++k) {
      const int sy = vertical.first[y] + k;
      // An empty row would add only zeros. The remaining weights are not scaled up, so edges still
      // fade correctly into transparency.
      if (!row_used[sy]) continue;
      any = true;
      const F4* src = &mid[static_cast<size_t>(sy) * width];
      const float wk = w[k];
      for (int x = 0; x < width; ++x) acc[x] += wk * src[x];
    }
    if (!any) continue;
    std::uint32_t* dst = &out.pixels[static_cast<size_t>(y) * width];
    // Lanczos weights can be negative, so a sum may fall below 0 or pass 255. It is clamped before
    // the cast because a float out of range has no defined integer value: -3.2 gives 0, 254.6
    // gives 255 and 260 gives 255.
    const auto byte = [](float v) { return static_cast<std::uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
    for (int x = 0; x < width; ++x) {
      const std::uint32_t a = byte(acc[x][0]);
      // Overshoot can also lift a colour above its alpha, hence the cap on each channel.
      dst[x] = (a << 24) | (std::min(byte(acc[x][1]), a) << 16) | (std::min(byte(acc[x][2]), a) << 8) |
               std::min(byte(acc[x][3]), a);
    }
  }
  return out;
}

Result<std::string> encode_png(const Image& image) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Copied row by row because cairo chooses the surface's stride, which need not equal width times
  // four.
  for (int y = 0; y < image.height; ++y)
    std::memcpy(data + static_cast<size_t>(y) * stride, &image.pixels[static_cast<size_t>(y) * image.width],
                static_cast<size_t>(image.width) * 4);
  cairo_surface_mark_dirty(surface);
  std::string out;
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface, append_bytes, &out);
  // Destroyed before the status is looked at, so the failing path frees it too.
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) return fail(std::string("PNG not written: ") + cairo_status_to_string(status));
  return out;
}

Result<Image> decode_png(const std::string& bytes) {
  Reader reader{bytes};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read_bytes, &reader);
  // On failure cairo returns an error surface rather than null, and that is released like any
  // other.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    const std::string why = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    return fail("PNG not read: " + why);
  }
  // Whatever the file's format, draw it onto an ARGB32 surface.
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(argb);
  cairo_set_source_surface(cr, surface, 0, 0);
  // SOURCE replaces the target's pixels, alpha included, instead of blending over them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Drawing has to be complete before the pixels are read directly.
  cairo_surface_flush(argb);
  Image image(w, h);
  const unsigned char* data = cairo_image_surface_get_data(argb);
  const int stride = cairo_image_surface_get_stride(argb);
  for (int y = 0; y < h; ++y)
    std::memcpy(&image.pixels[static_cast<size_t>(y) * w], data + static_cast<size_t>(y) * stride, static_cast<size_t>(w) * 4);
  cairo_surface_destroy(argb);
  cairo_surface_destroy(surface);
  return image;
}

std::string encode_ico(const std::vector<Image>& images) {
  std::vector<std::string> pngs;
  for (const Image& image : images) {
    auto png = encode_png(image);
    pngs.push_back(png ? *png : std::string());
  }
  std::string out;
  put_le(out, 0, 2);  // reserved
  put_le(out, 1, 2);  // icon
  put_le(out, static_cast<std::uint32_t>(images.size()), 2);
  // Image data begins after the 6-byte header and 16 bytes for each entry: with six images the
  // first PNG starts at 102, and if it has 500 bytes the second starts at 602.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    // One byte cannot hold 256, so the format writes that edge as 0.
    out.push_back(static_cast<char>(images[i].width >= 256 ? 0 : images[i].width));
    out.push_back(static_cast<char>(images[i].height >= 256 ? 0 : images[i].height));
    out.push_back(0);   // no palette
    out.push_back(0);   // reserved
    put_le(out, 1, 2);  // planes
    // Bits per pixel, four channels of eight.
    put_le(out, 32, 2);
    put_le(out, static_cast<std::uint32_t>(pngs[i].size()), 4);
    put_le(out, offset, 4);
    offset += static_cast<std::uint32_t>(pngs[i].size());
  }
  // The order must match the loop above, where the offsets were added up.
  for (const auto& png : pngs) out += png;
  return out;
}

}  // namespace tavro::launcher
