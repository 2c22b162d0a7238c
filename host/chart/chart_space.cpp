// The chart space model and its export.
#include "host/chart/chart_space.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>

#include "host/chart/chart_renderer.h"
#include "host/chart/gif_writer.h"
#include "host/core/text.h"
#include "host/sys/file_io.h"

namespace host::chart {
namespace {

// Validates what is set on a chart space and turns the space into picture bytes or a file.
// gifBytes and exportPicture both get their pixels from draw, which checks the size, reuses one
// surface per thread and runs renderChartSpace. exportPicture encodes in memory and opens the file
// last, so a refused size or format never reaches the path. Failures come back as false, null or
// empty with the Error filled in; on success the Error is left untouched.
Error chartError(std::string message) {
  Error e = makeError(kErrInvalidArgument);
  e.message = std::move(message);
  return e;
}

// The name is parsed into a local first, so target changes only once the colour is known to be
// good.
bool setNamedColor(std::string_view name, std::optional<Color>& target, Error& error) {
  std::optional<Color> c = parseColor(name);
  if (!c) {
    error = chartError("Unknown colour \"" + std::string(name) +
                       "\": use a colour name such as \"darkred\" or \"#RRGGBB\".");
    return false;
  }
  target = c;
  return true;
}

// Destroying drops one reference, so several SurfacePtr can share a surface as long as each holds
// a reference of its own.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// The returned surface shares its pixels with the thread's cached one. The next draw of the same
// size on this thread paints over it, so callers must finish encoding before they draw again.
SurfacePtr draw(const ChartSpace& space, int width, int height, Error& error) {
  if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) {
    error = chartError("Picture size " + std::to_string(width) + " x " + std::to_string(height) +
                       " is out of range: each side must be 1 to " +
                       std::to_string(kMaxPictureSide) + " pixels.");
    return nullptr;
  }
  // The last surface of the thread is drawn on again when the size is the same: pictures of one
  // page come in one size, and a fresh surface of that size costs more than drawing on it.
  thread_local SurfacePtr cached;
  if (!cached || cairo_image_surface_get_width(cached.get()) != width ||
      cairo_image_surface_get_height(cached.get()) != height)
    cached.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  // The extra reference keeps the caller's surface alive even if a later call of another size
  // replaces the cached one.
  SurfacePtr surface(cairo_surface_reference(cached.get()));
  // Cairo reports a failed creation through the status of the surface it returns, not through a
  // null pointer. The reset keeps the failed surface out of the cache.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    cached.reset();
    error = chartError("The chart engine cannot make a picture of " + std::to_string(width) +
                       " x " + std::to_string(height) + " pixels.");
    return nullptr;
  }
  std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
  // A reused surface still holds the previous picture; the renderer's white ground covers it.
  renderChartSpace(space, cr.get(), width, height);
  return surface;
}

}  // namespace

bool Series::setColor(std::string_view name, Error& error) {
  return setNamedColor(name, color, error);
}

bool Chart::setType(int type, Error& error) {
  // Only numbers found in the type table reach type_, which lets typeInfo() dereference its lookup
  // without a check.
  if (!chartTypeInfo(type)) {
    error = chartError("Chart type " + std::to_string(type) + " is not one of 0 to " +
                       std::to_string(kChartTypeCount - 1) + ".");
    return false;
  }
  type_ = type;
  return true;
}

bool Chart::setPlotAreaColor(std::string_view name, Error& error) {
  return setNamedColor(name, plotAreaColor, error);
}

bool ChartSpace::engineAvailable(Error& error) {
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    error = chartError("The chart engine cannot start: no drawing surface.");
    return false;
  }
  // Without font files the font map still lists its generic families, but loads no font.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  // The default font map belongs to Pango and is not released here, while the context and the font
  // are owned and must be.
  PangoContext* context = map ? pango_font_map_create_context(map) : nullptr;
  PangoFontDescription* description = pango_font_description_from_string("Sans 9");
  PangoFont* font = context ? pango_font_map_load_font(map, context, description) : nullptr;
  pango_font_description_free(description);
  if (font) g_object_unref(font);
  if (context) g_object_unref(context);
  // The font has been released by now; its pointer is only compared with null.
  if (!font) {
    error = chartError("The chart engine cannot start: no fonts are installed.");
    return false;
  }
  return true;
}

void ChartSpace::clear() {
  charts_.clear();
  hasTitle = false;
  titleCaption.clear();
  titleBold = false;
}

std::string ChartSpace::gifBytes(int width, int height, Error& error) const {
  SurfacePtr surface = draw(*this, width, height, error);
  if (!surface) return {};
  std::string gif = encodeGif(surface.get());
  if (gif.empty()) error = chartError("The GIF encoder failed.");
  return gif;
}

bool ChartSpace::exportPicture(const std::string& path, std::string_view format, int width,
                               int height, Error& error) const {
  const std::string kind = lower(format);
  std::string bytes;
  if (kind == "gif") {
    bytes = gifBytes(width, height, error);
    if (bytes.empty()) return false;
  } else if (kind == "png") {
    SurfacePtr surface = draw(*this, width, height, error);
    if (!surface) return false;
    // Cairo delivers the PNG in pieces, and the closure pointer carries the string they are
    // appended to. The lambda captures nothing, so it converts to the plain function pointer cairo
    // expects.
    auto append = [](void* closure, const unsigned char* data, unsigned int length) {
      static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
      return CAIRO_STATUS_SUCCESS;
    };
    cairo_surface_write_to_png_stream(surface.get(), append, &bytes);
  } else {
    error = chartError("Picture format \"" + std::string(format) +
                       "\" is not supported: use \"gif\" or \"png\".");
    return false;
  }
  if (!sys::writeFile(path, bytes)) {
    error = makeError(kErrFileNotFound);
    error.message = "Cannot write the picture file " + path + ".";
    return false;
  }
  return true;
}

}  // namespace host::chart
