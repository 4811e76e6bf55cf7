/*
 * Fills in message formats by plain substitution, never through printf.
 */
#include "warner.h"

namespace zorlabel {

std::string formatMessage(const char* format, const std::vector<std::string>& args) {
  std::string out;
  if (!format) return out;
  std::size_t next = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      out.push_back(*p);
      continue;
    }
    if (p[1] == 's') {
      if (next < args.size()) out += args[next];
      ++next;
      ++p;
    } else if (p[1] == '%') {
      out.push_back('%');
      ++p;
    } else {
      out.push_back('%');
    }
  }
  return out;
}

}  // namespace zorlabel
