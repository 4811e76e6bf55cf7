#include "cairo_faces.h"

#include <cairo-ft.h>
#include FT_MODULE_H

namespace zorlabel {

namespace {

// Cairo may keep a font face in its caches after we release it, so the face carries its own
// references to the FT_Face and the FreeType library and drops them when cairo is done.
struct FaceHold {
  FT_Library library;
  FT_Face face;
};

const cairo_user_data_key_t kFaceHoldKey = {};

void releaseFaceHold(void* data) {
  auto* hold = static_cast<FaceHold*>(data);
  FT_Done_Face(hold->face);
  FT_Done_Library(hold->library);
  delete hold;
}

}  // namespace

CairoFaces::~CairoFaces() {
  for (auto& entry : faces_) cairo_font_face_destroy(entry.second);
}

cairo_font_face_t* CairoFaces::faceFor(FT_Library library, FT_Face face) {
  auto found = faces_.find(face);
  if (found != faces_.end()) return found->second;
  cairo_font_face_t* made = cairo_ft_font_face_create_for_ft_face(face, loadFlags_);
  if (cairo_font_face_status(made) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(made);
    return nullptr;
  }
  auto* hold = new FaceHold{library, face};
  FT_Reference_Library(hold->library);
  FT_Reference_Face(hold->face);
  if (cairo_font_face_set_user_data(made, &kFaceHoldKey, hold, releaseFaceHold) != CAIRO_STATUS_SUCCESS) {
    releaseFaceHold(hold);
    cairo_font_face_destroy(made);
    return nullptr;
  }
  faces_.emplace(face, made);
  return made;
}

}  // namespace zorlabel
