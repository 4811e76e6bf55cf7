#include "engine/kpathsea.h"

namespace tex_base {

const char kFixedSourceDateEpoch[] = "1704067200";  // 2024-01-01 00:00 UTC

namespace {

struct Setting {
  const char* name;
  const char* value;
};

// TeX Live's texmf.cnf capacities. The LaTeX format was made under them, and pdfTeX's own
// compiled-in values are far too small to load it.
const Setting kCapacities[] = {
    {"main_memory", "5000000"},    {"extra_mem_top", "0"},       {"extra_mem_bot", "0"},
    {"font_mem_size", "8000000"},  {"font_max", "9000"},         {"hash_extra", "600000"},
    {"pool_size", "6250000"},      {"string_vacancies", "90000"}, {"max_strings", "500000"},
    {"pool_free", "47500"},        {"strings_free", "100"},      {"buf_size", "200000"},
    {"trie_size", "1100000"},      {"hyph_size", "8191"},        {"nest_size", "1000"},
    {"max_in_open", "15"},         {"param_size", "20000"},      {"save_size", "200000"},
    {"stack_size", "10000"},       {"dvi_buf_size", "16384"},    {"error_line", "79"},
    {"half_error_line", "50"},     {"max_print_line", "79"},
};

// What a run may do besides reading its staged files and writing its outputs: nothing.
const Setting kRestrictions[] = {
    {"shell_escape", "f"},   {"shell_escape_commands", ""}, {"openin_any", "p"},
    {"openout_any", "p"},    {"MKTEXTEX", "0"},            {"MKTEXTFM", "0"},
    {"MKTEXMF", "0"},        {"MKTEXPK", "0"},             {"MKTEXFMT", "0"},
    {"MKOCP", "0"},          {"MKOFM", "0"},
};

// Where kpathsea finds texmf.cnf: the run's own directory only.
const char kConfigurationPathVariable[] = "TEXMFCNF";

// Every other kpathsea variable that names a place to look. Each is set to the run's search path,
// so that no compiled-in default can lead a search into the system tree.
const char* const kSearchVariables[] = {
    "TEXMF",      "TEXMFROOT",    "TEXMFDIST",    "TEXMFMAIN",   "TEXMFLOCAL",
    "TEXMFSYSVAR", "TEXMFSYSCONFIG", "TEXMFVAR", "TEXMFCONFIG",  "TEXMFHOME",   "TEXMFCACHE",
    "TEXMFDBS",   "VARTEXFONTS", "WEB2C",       "TEXINPUTS",    "TFMFONTS",    "TEXFORMATS",
    "TEXPOOL",    "VFFONTS",    "PKFONTS",      "GFFONTS",      "GLYPHFONTS",  "TEXFONTS",
    "T1FONTS",    "AFMFONTS",   "TTFONTS",      "OPENTYPEFONTS", "TEXFONTMAPS", "ENCFONTS",
    "TEXPSHEADERS", "TEXCONFIG", "MFINPUTS",    "MPINPUTS",     "OFMFONTS",    "OVFFONTS",
    "MISCFONTS",  "SFDFONTS",   "LIGFONTS",     "CMAPFONTS",    "FONTFEATURES", "FONTCIDMAPS",
};

}  // namespace

std::string runSearchPath(const std::string& treeDirectory, const std::string& jobDirectory) {
  return treeDirectory + ":" + jobDirectory;
}

std::string privateTexmfCnf(const std::string& searchPath) {
  std::string text = "% Private configuration of one confined TeX run.\n";
  for (const char* variable : kSearchVariables) {
    text += std::string(variable) + " = " + searchPath + "\n";
  }
  for (const Setting& setting : kRestrictions) {
    text += std::string(setting.name) + " = " + setting.value + "\n";
  }
  for (const Setting& setting : kCapacities) {
    text += std::string(setting.name) + " = " + setting.value + "\n";
  }
  return text;
}

std::vector<std::string> confinedEnvironment(const std::string& searchPath, const std::string& jobDirectory) {
  std::vector<std::string> environment;
  environment.push_back(std::string(kConfigurationPathVariable) + "=" + jobDirectory);
  for (const char* variable : kSearchVariables) {
    environment.push_back(std::string(variable) + "=" + searchPath);
  }
  for (const Setting& setting : kRestrictions) {
    environment.push_back(std::string(setting.name) + "=" + setting.value);
  }
  environment.push_back("HOME=" + jobDirectory);
  environment.push_back("LC_ALL=C");
  // A POSIX zone string: no zone file to read.
  environment.push_back("TZ=UTC0");
  environment.push_back(std::string("SOURCE_DATE_EPOCH=") + kFixedSourceDateEpoch);
  environment.push_back("FORCE_SOURCE_DATE=1");
  return environment;
}

}  // namespace tex_base
