#ifndef ZORLABEL_WARNER_H
#define ZORLABEL_WARNER_H

// The warning sink: the library's printf-style formats are filled in here (never handed to
// printf, so no format can read arguments that are not there), printed to standard error and
// kept for the JSON answer.

#include <cstdio>
#include <string>
#include <vector>

#include <zortex/collaborators.h>

#include "text_codec.h"

namespace zorlabel {

// Substitutes `args` for the "%s" conversions of `format` in order ("%%" is a percent sign).
// Any other conversion is copied as it stands; missing arguments become empty text.
std::string formatMessage(const char* format, const std::vector<std::string>& args);

template <class CharT>
class Warner : public zortex::WarnerTemplate<CharT> {
 public:
  explicit Warner(std::FILE* stream = stderr) : stream_(stream) {}

  void warn(const char* message) override { emit(formatMessage(message, {})); }

  void warnWithText(const char* format, const CharT* text) override {
    emit(formatMessage(format, {toUtf8(text)}));
  }

  void warnWithReasonAndText(const char* format, const char* reason, const CharT* text) override {
    emit(formatMessage(format, {reason ? std::string(reason) : std::string(), toUtf8(text)}));
  }

  const std::vector<std::string>& messages() const { return messages_; }

  // Null silences the stream; messages are still kept.
  void setStream(std::FILE* stream) { stream_ = stream; }

 private:
  void emit(const std::string& message) {
    messages_.push_back(message);
    if (stream_) std::fprintf(stream_, "zorlabel: warning: %s\n", message.c_str());
  }

  std::FILE* stream_;
  std::vector<std::string> messages_;
};

}  // namespace zorlabel

#endif
