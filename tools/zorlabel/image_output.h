#ifndef ZORLABEL_IMAGE_OUTPUT_H
#define ZORLABEL_IMAGE_OUTPUT_H

// Writes a picture to PNG, SVG or PDF, chosen by the file's suffix. Drawing happens in pixels
// at the tool's resolution; vector files are scaled so that their physical size matches it.

#include <functional>
#include <string>

#include <cairo.h>

namespace zorlabel {

enum class ImageFormat { Png, Svg, Pdf };

// False when the suffix is none of .png, .svg, .pdf (any case).
bool imageFormatForPath(const std::string& path, ImageFormat& format);
const char* imageFormatName(ImageFormat format);

// Largest canvas side the tool will allocate, in pixels.
constexpr int kMaxCanvasSide = 16384;

// Creates the file, lets `draw` paint a `width` x `height` pixel canvas, and writes it. False
// with a message (naming the path and the system's reason) when anything fails; a file that
// could not be completed is removed.
bool writeImage(const std::string& path, ImageFormat format, int width, int height, double dpi,
                const std::function<void(cairo_t*)>& draw, std::string& error);

}  // namespace zorlabel

#endif
