// GIF encoding of a drawn picture: the cairo ARGB surface quantised to a palette of at most
// 256 colours and written through libgd.
#pragma once

#include <cairo.h>

#include <string>

namespace host::chart {

// The GIF bytes of an image surface in CAIRO_FORMAT_ARGB32 or RGB24 (alpha is ignored: charts
// are drawn on an opaque ground). Empty when the encoder fails.
std::string encodeGif(cairo_surface_t* surface);

}  // namespace host::chart
