// GIF encoding. Charts are mostly flat colours with antialiased edges, so the palette is built
// from a histogram of 15-bit colour bins: with at most 256 bins in use every bin gets its own
// entry (the mean of its pixels, which is the exact colour of a flat area); with more, the 256
// most used bins become the palette and every other bin maps to its nearest entry. One pass to
// count, one to map; no dithering, which would only add noise to the flat areas.
#include "host/chart/gif_writer.h"

#include <gd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace host::chart {
namespace {

constexpr size_t kBins = 1 << 15;

inline uint32_t binOf(uint32_t argb) {
  return ((argb >> 9) & 0x7c00) | ((argb >> 6) & 0x03e0) | ((argb >> 3) & 0x001f);
}

// Bin counts and colour sums, kept per thread between pictures; only the bins a picture used
// are cleared afterwards, so a picture costs no fresh megabyte of zeroed memory.
struct Histogram {
  std::vector<uint32_t> count = std::vector<uint32_t>(kBins, 0);
  std::vector<uint64_t> r = std::vector<uint64_t>(kBins, 0), g = r, b = r;
  std::vector<uint32_t> used;

  void add(uint32_t argb, uint32_t n) {
    const uint32_t bin = binOf(argb);
    if (count[bin] == 0) used.push_back(bin);
    count[bin] += n;
    r[bin] += uint64_t((argb >> 16) & 0xff) * n;
    g[bin] += uint64_t((argb >> 8) & 0xff) * n;
    b[bin] += uint64_t(argb & 0xff) * n;
  }
  void reset() {
    for (uint32_t bin : used) count[bin] = 0, r[bin] = g[bin] = b[bin] = 0;
    used.clear();
  }
};

struct GdImageDeleter {
  void operator()(gdImagePtr im) const { gdImageDestroy(im); }
};

}  // namespace

std::string encodeGif(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data || width <= 0 || height <= 0) return {};
  auto row = [&](int y) { return reinterpret_cast<const uint32_t*>(data + size_t(y) * stride); };

  // Flat areas make long runs of one colour: each run is counted once and kept (bin and
  // length, row by row) for the mapping pass, which then fills runs instead of pixels.
  thread_local Histogram h;
  thread_local std::vector<std::pair<uint32_t, uint32_t>> runs;
  h.reset();
  runs.clear();
  for (int y = 0; y < height; ++y) {
    const uint32_t* p = row(y);
    for (int x = 0; x < width;) {
      const uint32_t c = p[x] & 0xffffff;
      int end = x + 1;
      while (end < width && (p[end] & 0xffffff) == c) ++end;
      h.add(c, uint32_t(end - x));
      runs.emplace_back(binOf(c), uint32_t(end - x));
      x = end;
    }
  }
  std::vector<uint32_t> used = h.used;
  std::sort(used.begin(), used.end(),
            [&](uint32_t a, uint32_t b) { return h.count[a] > h.count[b]; });
  const size_t entries = std::min<size_t>(used.size(), 256);

  std::unique_ptr<gdImage, GdImageDeleter> image(gdImageCreate(width, height));
  if (!image) return {};
  std::array<std::array<int, 3>, 256> palette{};
  thread_local std::vector<uint8_t> indexOf(kBins, 0);
  for (size_t i = 0; i < entries; ++i) {
    const uint32_t bin = used[i], n = h.count[bin];
    palette[i] = {int((h.r[bin] + n / 2) / n), int((h.g[bin] + n / 2) / n),
                  int((h.b[bin] + n / 2) / n)};
    gdImageColorAllocate(image.get(), palette[i][0], palette[i][1], palette[i][2]);
    indexOf[bin] = uint8_t(i);
  }
  for (size_t u = entries; u < used.size(); ++u) {
    const uint32_t bin = used[u], n = h.count[bin];
    const int r = int(h.r[bin] / n), g = int(h.g[bin] / n), b = int(h.b[bin] / n);
    int best = 0, bestDistance = 1 << 30;
    for (size_t i = 0; i < entries; ++i) {
      const int dr = r - palette[i][0], dg = g - palette[i][1], db = b - palette[i][2];
      const int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
      if (d < bestDistance) bestDistance = d, best = int(i);
    }
    indexOf[bin] = uint8_t(best);
  }
  size_t next = 0;
  for (int y = 0; y < height; ++y) {
    unsigned char* out = image->pixels[y];
    for (uint32_t x = 0; x < uint32_t(width); ++next) {
      const auto [bin, length] = runs[next];
      std::memset(out + x, indexOf[bin], length);
      x += length;
    }
  }

  int size = 0;
  void* bytes = gdImageGifPtr(image.get(), &size);
  if (!bytes) return {};
  std::string gif(static_cast<const char*>(bytes), size_t(size));
  gdFree(bytes);
  return gif;
}

}  // namespace host::chart
