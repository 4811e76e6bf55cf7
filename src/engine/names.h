#ifndef ZOR_ENGINE_NAMES_H
#define ZOR_ENGINE_NAMES_H

#include <string>

namespace tex_base {

// The job name, which names TeX's outputs ("zorarticle.dvi", "zorarticle.log").
extern const char kJobName[];
// The file the document text is written to for TeX to read.
extern const char kDocumentFileName[];
// The private kpathsea configuration beside the staged files.
extern const char kConfigurationFileName[];

// A document that begins with "%&NAME " asks to be read with format NAME. TeX itself would
// skip such a line as a comment, so the request is taken off and the rest is what TeX reads.
struct FormatRequest {
  std::string format;
  std::string text;
};

// Splits `document` into its format request and the text after "%&NAME "; false when the
// document does not start with such a request or NAME is not a valid format name.
bool splitFormatRequest(const std::string& document, FormatRequest* request);

// Format names come from the document: only letters and digits, so that NAME.fmt is a plain
// file name and -fmt=NAME cannot carry anything else to pdfTeX.
bool isValidFormatName(const std::string& name);

// Whether a name of the support tree may become a file in the staged directory: a plain file
// name (no '/', no "..", no leading '.', nothing but letters, digits and "._+-"), short enough for
// any file system, and not one of the files the engine writes beside it (its configuration, the
// document) nor one of kpathsea's databases, which would redirect its searches.
bool isStageableName(const std::string& name);

}  // namespace tex_base

#endif
