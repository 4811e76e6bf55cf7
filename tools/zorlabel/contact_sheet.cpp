/*
 * Builds `zorlabel sheet`, which loads each PNG argument into a cairo surface with a downscale
 * factor. It sizes a grid from the pictures' scaled dimensions and paints every cell, its picture
 * and a caption. Captions go through runLabel and the Painter like any other label. The surfaces
 * stay owned by unique_ptrs until the function returns, while the Picture copies hold the same raw
 * pointers for drawing. Success prints a small JSON object with the sheet's size and picture
 * count.
 */
#include "contact_sheet.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "commands.h"
#include "image_output.h"
#include "json_writer.h"
#include "painter.h"

namespace zorlabel {

namespace {

// Pictures are shrunk to fit within these bounds and never enlarged.
constexpr int kMaxPictureWidth = 560;
constexpr int kMaxPictureHeight = 320;
constexpr int kGap = 12;
constexpr int kCaptionHeight = 26;

struct Picture {
  std::string path;
  std::string caption;
  cairo_surface_t* surface = nullptr;
  double scale = 1;
};

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

// Cairo's PNG read callback, which treats a short read as an error.
cairo_status_t readFromFile(void* closure, unsigned char* data, unsigned int length) {
  return std::fread(data, 1, length, static_cast<std::FILE*>(closure)) == length
             ? CAIRO_STATUS_SUCCESS
             : CAIRO_STATUS_READ_ERROR;
}

bool loadPicture(Picture& picture, std::string& error) {
  std::FILE* file = std::fopen(picture.path.c_str(), "rb");
  if (!file) {
    error = "cannot read " + picture.path + ": " + std::strerror(errno);
    return false;
  }
  // Cairo answers "out of memory" for data that is not PNG at all, so the signature is checked
  // here to say what is actually wrong.
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  unsigned char head[sizeof kSignature] = {};
  // A file shorter than eight bytes also counts as not being a PNG.
  const bool isPng = std::fread(head, 1, sizeof head, file) == sizeof head &&
                     std::memcmp(head, kSignature, sizeof head) == 0;
  // The file is rewound so that cairo reads the PNG from its first byte, signature included.
  if (!isPng || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    error = "cannot read " + picture.path + ": not a PNG picture (sheet lays out PNG files)";
    return false;
  }
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readFromFile, file);
  std::fclose(file);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    error = "cannot read " + picture.path + ": " +
            cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    return false;
  }
  picture.surface = surface;
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  // The scale is the smallest of 1 and the two fit ratios; a 1120 x 320 picture gives min(1, 0.5,
  // 1) = 0.5, drawn at 560 x 160. std::max(1, ...) keeps a zero side from dividing by zero.
  picture.scale = std::min({1.0, static_cast<double>(kMaxPictureWidth) / std::max(1, w),
                            static_cast<double>(kMaxPictureHeight) / std::max(1, h)});
  return true;
}

}  // namespace

int makeContactSheet(FontRegistry& registry, const Options& options) {
  ImageFormat format;
  if (!imageFormatForPath(options.output, format) || format != ImageFormat::Png) {
    return fail(kExitUsage, "sheet writes PNG: " + options.output + " needs a .png suffix");
  }
  std::vector<Picture> pictures;
  // Destroys every loaded surface on each return path, including an early failure on a later
  // picture.
  std::vector<std::unique_ptr<cairo_surface_t, SurfaceDeleter>> owned;
  for (const std::string& arg : options.texts) {
    Picture picture;
    // "a.png=Cap" splits at the first '='; without one the caption is the part after the last '/',
    // so "shots/a.png" gives "a.png".
    const std::size_t eq = arg.find('=');
    picture.path = arg.substr(0, eq);
    if (eq != std::string::npos) {
      picture.caption = arg.substr(eq + 1);
    } else {
      const std::size_t slash = picture.path.rfind('/');
      picture.caption = slash == std::string::npos ? picture.path : picture.path.substr(slash + 1);
    }
    std::string error;
    if (!loadPicture(picture, error)) return fail(kExitFailure, error);
    owned.emplace_back(picture.surface);
    pictures.push_back(picture);
  }

  // With 5 pictures and 3 columns, rows = (5 + 3 - 1) / 3 = 2.
  const int columns = std::min<int>(options.columns, static_cast<int>(pictures.size()));
  const int rows = (static_cast<int>(pictures.size()) + columns - 1) / columns;
  // Columns share the widest picture's width; each row is as tall as its tallest picture.
  int cellWidth = 160;
  std::vector<int> pictureHeights(static_cast<std::size_t>(rows), 20);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const Picture& p = pictures[i];
    cellWidth = std::max(cellWidth, static_cast<int>(cairo_image_surface_get_width(p.surface) * p.scale));
    int& rowHeight = pictureHeights[i / static_cast<std::size_t>(columns)];
    rowHeight = std::max(rowHeight, static_cast<int>(cairo_image_surface_get_height(p.surface) * p.scale));
  }
  // The cell gets a gap of padding inside it on each side of the picture.
  cellWidth += 2 * kGap;
  std::vector<int> rowTops;
  int height = kGap;
  for (int pictureHeight : pictureHeights) {
    rowTops.push_back(height);
    // Each row advances by its picture band, the caption strip, the two gaps inside the cell and
    // one gap between rows.
    height += pictureHeight + kCaptionHeight + 2 * kGap + kGap;
  }
  // The total width is the columns of cells plus a gap before, between and after them.
  const int width = columns * cellWidth + (columns + 1) * kGap;

  // Captions are labels like any other: literal text, centred under each picture.
  LabelSettings caption;
  caption.family = "sans-serif";
  caption.pointSize = 10;
  caption.dpi = 96;
  caption.wide = true;
  // With interpretation off, the caption is laid out as literal text.
  caption.interpret = false;
  caption.quiet = true;
  caption.horzAlign = zortex::TexHorzAlignCenter;
  caption.vertAlign = zortex::TexVertAlignTop;
  Painter painter(registry, caption.dpi);

  std::string error;
  const bool written = writeImage(
      options.output, format, width, height, 96,
      [&](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
        cairo_paint(cr);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
          const Picture& p = pictures[i];
          const int column = static_cast<int>(i) % columns;
          const int row = static_cast<int>(i) / columns;
          const int pictureHeight = pictureHeights[static_cast<std::size_t>(row)];
          const int cellHeight = pictureHeight + kCaptionHeight + 2 * kGap;
          const double cellX = kGap + column * (cellWidth + kGap);
          const double cellY = rowTops[static_cast<std::size_t>(row)];
          cairo_set_source_rgb(cr, 1, 1, 1);
          cairo_rectangle(cr, cellX, cellY, cellWidth, cellHeight);
          cairo_fill(cr);
          const double w = cairo_image_surface_get_width(p.surface) * p.scale;
          const double h = cairo_image_surface_get_height(p.surface) * p.scale;
          cairo_save(cr);
          // Centres the scaled picture horizontally in the cell and vertically within its row's
          // picture band, below the top gap.
          cairo_translate(cr, cellX + (cellWidth - w) / 2, cellY + kGap + (pictureHeight - h) / 2);
          cairo_scale(cr, p.scale, p.scale);
          cairo_set_source_surface(cr, p.surface, 0, 0);
          cairo_paint(cr);
          cairo_restore(cr);

          LabelSettings text = caption;
          text.lines = {p.caption};
          std::string why;
          // A caption that fails the text check is left out, but its picture is still drawn.
          if (!checkLabelText(text, why)) continue;
          text.anchorX = cellX + cellWidth / 2.0;
          // The anchor sits centred, 8 pixels below the picture band; with top alignment the text
          // hangs down from it.
          text.anchorY = cellY + kGap + pictureHeight + 8;
          LabelOutcome outcome = runLabel(registry, text, {LabelQuery::Package});
          // Captions are drawn unrotated in dark grey.
          painter.drawItems(cr, outcome.items, 0, Rgb{0.25, 0.25, 0.25});
        }
      },
      error);
  if (!written) return fail(kExitFailure, error);
  JsonWriter json;
  json.beginObject();
  json.key("command").value("sheet");
  json.key("output").value(options.output);
  json.key("width").value(width).key("height").value(height);
  json.key("images").value(static_cast<int>(pictures.size()));
  json.endObject();
  std::printf("%s\n", json.str().c_str());
  return kExitOk;
}

}  // namespace zorlabel
