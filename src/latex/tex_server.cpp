/*
 * Starts the engine server with a support-tree file opener and the document prefix, passing on its
 * result.
 */
#include "zorlatex/tex_server.h"

#include "latex/document.h"
#include "latex/file_opener.h"
#include "platform/tex_engine.h"

namespace zorlatex {

bool startTeXServer() {
  MyFileOpener opener;
  return tex_base::startEngineServer(opener, kDocumentPrefix);
}

}  // namespace zorlatex
