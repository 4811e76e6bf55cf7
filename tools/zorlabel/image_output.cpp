/*
 * Picks an output format from a path's suffix and renders a caller's drawing callback into a PNG,
 * SVG or PDF file through cairo. writeImage opens the file itself and routes every byte cairo
 * emits through writeToSink, which records write failures in a Sink so they can be told apart from
 * cairo errors. Sizes are checked before any surface is made, and a file that fails part way is
 * deleted.
 */
#include "image_output.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zorlabel {

namespace {

// The file is borrowed from writeImage; failed is set on the first short write.
struct Sink {
  std::FILE* file;
  bool failed;
};

cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned int length) {
  auto* sink = static_cast<Sink*>(closure);
  if (std::fwrite(data, 1, length, sink->file) != length) {
    sink->failed = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

std::string lowerSuffix(const std::string& path) {
  // The suffix is what follows the last dot, unless a slash comes after it: "Label.PNG" gives
  // "png" and "out.d/label" gives an empty suffix.
  std::size_t dot = path.rfind('.');
  std::size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string suffix = path.substr(dot + 1);
  for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return suffix;
}

}  // namespace

bool imageFormatForPath(const std::string& path, ImageFormat& format) {
  const std::string suffix = lowerSuffix(path);
  if (suffix == "png") {
    format = ImageFormat::Png;
  } else if (suffix == "svg") {
    format = ImageFormat::Svg;
  } else if (suffix == "pdf") {
    format = ImageFormat::Pdf;
  } else {
    return false;
  }
  return true;
}

const char* imageFormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return "png";
    case ImageFormat::Svg: return "svg";
    case ImageFormat::Pdf: return "pdf";
  }
  // Reached only for a value outside the enum.
  return "png";
}

bool writeImage(const std::string& path, ImageFormat format, int width, int height, double dpi,
                const std::function<void(cairo_t*)>& draw, std::string& error) {
  // Zero and negative sides are rejected along with oversized ones.
  if (width <= 0 || height <= 0 || width > kMaxCanvasSide || height > kMaxCanvasSide) {
    error = "picture of " + std::to_string(width) + " x " + std::to_string(height) +
            " pixels is too large to write (at most " + std::to_string(kMaxCanvasSide) +
            " per side)";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  Sink sink{file, false};
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  // The drawing is encoded as PNG only when it left the context without an error.
  if (format == ImageFormat::Png) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    status = cairo_status(cr);
    cairo_destroy(cr);
    if (status == CAIRO_STATUS_SUCCESS) {
      status = cairo_surface_write_to_png_stream(surface, writeToSink, &sink);
    }
    cairo_surface_destroy(surface);
  } else {
    // Vector surfaces are sized in points: at 144 dpi the scale is 0.5, so a 400-pixel side
    // becomes 200 points, and cairo_scale lets draw keep working in pixels.
    const double scale = 72.0 / dpi;
    cairo_surface_t* surface =
        format == ImageFormat::Svg
            ? cairo_svg_surface_create_for_stream(writeToSink, &sink, width * scale, height * scale)
            : cairo_pdf_surface_create_for_stream(writeToSink, &sink, width * scale, height * scale);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    draw(cr);
    status = cairo_status(cr);
    cairo_destroy(cr);
    // Finishing flushes the remaining output through the sink while the file is still open, so it
    // must come before fclose.
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
  }
  const bool closed = std::fclose(file) == 0;
  if (status != CAIRO_STATUS_SUCCESS || sink.failed || !closed) {
    error = "cannot write " + path + ": " +
            (sink.failed || !closed ? std::string(std::strerror(errno))
                                    : std::string(cairo_status_to_string(status)));
    std::remove(path.c_str());
    return false;
  }
  return true;
}

}  // namespace zorlabel
