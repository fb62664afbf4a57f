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
  const double ideal = std::sqrt(12.0 * sigma * sigma / 3 + 1);
  int lower = static_cast<int>(std::floor(ideal));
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
    auto px = [&](int i) { return in[base + static_cast<size_t>(std::clamp(i, 0, length - 1)) * step]; };
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += px(i);
    for (int i = 0; i < length; ++i) {
      out[base + static_cast<size_t>(i) * step] = sum * scale;
      sum += px(i + radius + 1) - px(i - radius);
    }
  }
}

double lanczos(double x) {
  constexpr double a = 3;
  if (x == 0) return 1;
  if (x <= -a || x >= a) return 0;
  const double px = std::numbers::pi * x;
  return a * std::sin(px) * std::sin(px / a) / (px * px);
}

// Resampling weights along one axis: for each output position, the first input index and its weights.
struct Taps {
  std::vector<int> first;
  std::vector<std::vector<double>> weights;
};

Taps taps_for(int in_size, int out_size) {
  Taps taps;
  const double scale = static_cast<double>(in_size) / out_size;
  const double support = 3 * std::max(scale, 1.0);
  const double filter_scale = std::max(scale, 1.0);
  for (int o = 0; o < out_size; ++o) {
    const double center = (o + 0.5) * scale;
    const int lo = std::max(0, static_cast<int>(std::floor(center - support)));
    const int hi = std::min(in_size - 1, static_cast<int>(std::ceil(center + support)));
    std::vector<double> w;
    double total = 0;
    for (int i = lo; i <= hi; ++i) {
      const double v = lanczos((i + 0.5 - center) / filter_scale);
      w.push_back(v);
      total += v;
    }
    for (double& v : w) v /= total;
    taps.first.push_back(lo);
    taps.weights.push_back(std::move(w));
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
  if (r->bytes.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes.data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

void put_le(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

Rgba unpremultiply(std::uint32_t p) {
  const int a = static_cast<int>(p >> 24);
  if (a == 0) return {};
  auto ch = [&](int shift) { return std::min(255, (static_cast<int>((p >> shift) & 0xff) * 255 + a / 2) / a); };
  return {ch(16), ch(8), ch(0), a};
}

void gaussian_blur(Image& image, double radius) {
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
      box_pass(plane, scratch, h, w, 1, w, r);
      box_pass(scratch, plane, w, h, w, 1, r);
    }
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
  const Taps horizontal = taps_for(image.width, width);
  const Taps vertical = taps_for(image.height, height);
  // Rows first into a float buffer of width × source height, four channels.
  std::vector<double> mid(static_cast<size_t>(width) * image.height * 4);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::array<double, 4> acc{};
      const auto& w = horizontal.weights[x];
      for (size_t k = 0; k < w.size(); ++k) {
        const std::uint32_t p = image.at(horizontal.first[x] + static_cast<int>(k), y);
        for (int c = 0; c < 4; ++c) acc[c] += w[k] * ((p >> SHIFTS[c]) & 0xff);
      }
      std::copy(acc.begin(), acc.end(), mid.begin() + (static_cast<size_t>(y) * width + x) * 4);
    }
  }
  Image out(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::array<double, 4> acc{};
      const auto& w = vertical.weights[y];
      for (size_t k = 0; k < w.size(); ++k) {
        const double* p = &mid[(static_cast<size_t>(vertical.first[y] + k) * width + x) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += w[k] * p[c];
      }
      const std::uint8_t a = to_byte(acc[0]);
      auto ch = [&](int c) { return std::min<std::uint32_t>(to_byte(acc[c]), a); };
      out.pixels[static_cast<size_t>(y) * width + x] =
          (static_cast<std::uint32_t>(a) << 24) | (ch(1) << 16) | (ch(2) << 8) | ch(3);
    }
  }
  return out;
}

Result<std::string> encode_png(const Image& image) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height; ++y)
    std::memcpy(data + static_cast<size_t>(y) * stride, &image.pixels[static_cast<size_t>(y) * image.width],
                static_cast<size_t>(image.width) * 4);
  cairo_surface_mark_dirty(surface);
  std::string out;
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface, append_bytes, &out);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) return fail(std::string("PNG not written: ") + cairo_status_to_string(status));
  return out;
}

Result<Image> decode_png(const std::string& bytes) {
  Reader reader{bytes};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read_bytes, &reader);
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
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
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
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    out.push_back(static_cast<char>(images[i].width >= 256 ? 0 : images[i].width));
    out.push_back(static_cast<char>(images[i].height >= 256 ? 0 : images[i].height));
    out.push_back(0);   // no palette
    out.push_back(0);   // reserved
    put_le(out, 1, 2);  // planes
    put_le(out, 32, 2);
    put_le(out, static_cast<std::uint32_t>(pngs[i].size()), 4);
    put_le(out, offset, 4);
    offset += static_cast<std::uint32_t>(pngs[i].size());
  }
  for (const auto& png : pngs) out += png;
  return out;
}

}  // namespace tavro::launcher
