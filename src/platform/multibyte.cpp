// Double-byte code-set questions of the 8-bit tokenizer, answered from the code set of the
// calling thread's LC_CTYPE locale.

#include <langinfo.h>

#include <atomic>
#include <cstddef>
#include <cstring>

#include "platform/host_utils.h"

namespace {

enum CodesetFamily : int {
  kSingleByte = 0,
  kShiftJis = 1,      // lead bytes 0x81-0x9F and 0xE0-0xFC
  kWideLeadRange = 2  // GBK, GB18030, Big5, EUC-KR / UHC: lead bytes 0x81-0xFE
};

struct CodesetName {
  const char* name;  // upper case, without '-', '_' and blanks
  CodesetFamily family;
};

// Names as the C library and the Windows code pages spell these code sets. Big5-HKSCS is a
// superset of Big5 with the same byte structure, and is what Hong Kong locales report.
constexpr CodesetName kMultiByteCodesets[] = {
    {"SHIFTJIS", kShiftJis},       {"SJIS", kShiftJis},          {"CP932", kShiftJis},
    {"MS932", kShiftJis},          {"WINDOWS31J", kShiftJis},    {"WINDOWS932", kShiftJis},
    {"MSKANJI", kShiftJis},        {"GBK", kWideLeadRange},      {"CP936", kWideLeadRange},
    {"MS936", kWideLeadRange},     {"WINDOWS936", kWideLeadRange}, {"GB18030", kWideLeadRange},
    {"BIG5", kWideLeadRange},      {"BIG5HKSCS", kWideLeadRange}, {"CP950", kWideLeadRange},
    {"MS950", kWideLeadRange},     {"WINDOWS950", kWideLeadRange}, {"EUCKR", kWideLeadRange},
    {"CP949", kWideLeadRange},     {"MS949", kWideLeadRange},    {"WINDOWS949", kWideLeadRange},
    {"UHC", kWideLeadRange},
};

// Longer names than this are none of the above.
constexpr std::size_t kMaxNormalisedName = 16;

CodesetFamily classify(const char* codeset) {
  if (codeset == nullptr) return kSingleByte;
  char normalised[kMaxNormalisedName + 1];
  std::size_t length = 0;
  for (const char* p = codeset; *p != 0; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '-' || c == '_' || c == ' ') continue;
    if (length == kMaxNormalisedName) return kSingleByte;
    normalised[length++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
  }
  normalised[length] = 0;
  for (const CodesetName& entry : kMultiByteCodesets) {
    if (std::strcmp(entry.name, normalised) == 0) return entry.family;
  }
  return kSingleByte;
}

// -1 while no override is in force; otherwise the CodesetFamily to answer with.
std::atomic<int> overrideFamily{-1};

// The tokenizer asks once per line and then about every byte in a double-byte code set, so the
// classification of the last code set seen is kept per thread. It is keyed on the code set's
// name itself (not on where the C library keeps it), so a locale change is noticed even if the
// new name lands at the old address.
struct CodesetCache {
  char name[kMaxNormalisedName * 2 + 1] = {};
  bool valid = false;
  CodesetFamily family = kSingleByte;
};

CodesetFamily currentFamily() {
  const int forced = overrideFamily.load(std::memory_order_relaxed);
  if (forced >= 0) return static_cast<CodesetFamily>(forced);

  thread_local CodesetCache cache;
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr) return kSingleByte;
  if (cache.valid && std::strncmp(cache.name, codeset, sizeof cache.name) == 0) return cache.family;

  const CodesetFamily family = classify(codeset);
  if (std::strlen(codeset) < sizeof cache.name) {
    std::strcpy(cache.name, codeset);
    cache.family = family;
    cache.valid = true;
  }
  return family;
}

}  // namespace

bool utIsMultiByteCharSet() { return currentFamily() != kSingleByte; }

bool utIsMultiByteLead(unsigned char byte) {
  switch (currentFamily()) {
    case kShiftJis:
      return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case kWideLeadRange:
      return byte >= 0x81 && byte <= 0xFE;
    case kSingleByte:
      break;
  }
  return false;
}

void utOverrideCodesetForTesting(const char* codeset) {
  overrideFamily.store(codeset == nullptr ? -1 : static_cast<int>(classify(codeset)),
                       std::memory_order_relaxed);
}
