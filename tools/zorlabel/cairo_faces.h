#ifndef ZORLABEL_CAIRO_FACES_H
#define ZORLABEL_CAIRO_FACES_H

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>

namespace zorlabel {

// The cairo font faces a painter draws with, one per FreeType face. Cairo shares its faces by
// FT_Face, so one face must always be made with the same load flags: a painter keeps its own
// set and never mixes flags within it.
class CairoFaces {
 public:
  explicit CairoFaces(int loadFlags) : loadFlags_(loadFlags) {}
  ~CairoFaces();
  CairoFaces(const CairoFaces&) = delete;
  CairoFaces& operator=(const CairoFaces&) = delete;

  // The cairo face over `face`, made on first use; null when cairo cannot make one.
  cairo_font_face_t* faceFor(FT_Library library, FT_Face face);

 private:
  int loadFlags_;
  std::map<FT_Face, cairo_font_face_t*> faces_;
};

}  // namespace zorlabel

#endif
