#ifndef ZOR_ENGINE_DOCUMENT_FILES_H
#define ZOR_ENGINE_DOCUMENT_FILES_H

#include <string>
#include <vector>

namespace tex_base {

// The fixed beginning of every label document (after its format line): the class is loaded and
// the document begun. It ends with \begin{document}, whose last act is \ignorespaces, so the
// line end after it changes nothing.
extern const char kPrimedBeginning[];

// The file TeX reads first in a fork-server child, before the label: it restarts what would
// otherwise carry over from the server (the timer) and fixes what would otherwise come from the
// clock (the random seed). Cold runs read it too, so that both read the same.
extern const char kForkPrologueFile[];
extern const char kForkPrologueText[];
// The label's own part of the document, after the primed beginning.
extern const char kRequestFile[];

// One file of a run's directory.
struct DocumentFile {
  std::string name;
  std::string text;
};

// Whether `text` (a document without its format line) starts with the primed beginning, and then
// the rest of it (what a fork-server request holds).
bool splitPrimedDocument(const std::string& text, std::string* rest);

// The request file's text for the rest of a primed document.
std::string requestText(const std::string& rest);

// The files TeX reads for `text` in a cold run. A primed document is read the way a fork-server
// child reads it: the primed beginning as the main file, whose second line reads the prologue,
// then the request; any other document as one file.
std::vector<DocumentFile> coldDocumentFiles(const std::string& text);

// The fork server's main file: the primed beginning, then fonts every label may need are loaded
// in a group that leaves nothing else behind, then the prologue (where the server waits and
// forks) and the request.
std::string forkServerDocument();

}  // namespace tex_base

#endif
