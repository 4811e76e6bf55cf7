// Damaged and hostile DVI: nothing is read outside the buffer or written outside the
// interpreter's fixed storage (the sanitizer build checks the accesses), processing always ends,
// and what is reported is a sane prefix of what the intact file reports.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dvi/dvi_bytes.h"
#include "dvi/recording_callbacks.h"
#include "dvi/test_data_files.h"
#include "zorlatex/dvi.h"

namespace zortest {
namespace {

using Events = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

// The empty vector is a prefix of anything, so a cut that reports nothing still passes.
bool isPrefix(Events const& prefix, Events const& whole) {
  return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

// Offset of the post command, from the pointer in the trailer.
std::size_t postOffset(Bytes const& bytes) {
  // A DVI trailer ends with post_post, the four-byte post pointer, the id byte and padding bytes
  // of 223; stepping back over the padding leaves the id byte at end - 1 and the pointer in the
  // four bytes before it.
  std::size_t end = bytes.size();
  while (end > 0 && bytes[end - 1] == 223) --end;
  std::size_t q = 0;
  // The pointer is big-endian: the bytes 00 00 01 2C give 300.
  for (std::size_t i = end - 5; i < end - 1; ++i) q = (q << 8) | bytes[i];
  return q;
}

// Parameterized by the name of a file in the DVI test data.
class EveryPrefix : public ::testing::TestWithParam<std::string> {};

// Whatever the cut, the events are exactly those of the complete commands before it: a command
// cut short reports nothing, and nothing after it is guessed at.
TEST_P(EveryPrefix, ReportsAPrefixOfTheWholeFile) {
  Bytes const whole = readBytes(dviDataPath(GetParam()));
  // The events of the intact file, against which every cut is held.
  Events const all = interpret(whole);
  std::size_t const post = postOffset(whole);
  ASSERT_LT(post, whole.size());
  // 248 is the post opcode; if the trailer pointer were read wrongly, this fails before the cuts
  // are tried.
  ASSERT_EQ(whole[post], 248);
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    Events const got = interpret(Bytes(whole.begin(), whole.begin() + length));
    ASSERT_TRUE(isPrefix(got, all)) << "cut at " << length;
    // Each event costs at least one input byte, so a cut of n bytes reports at most n events.
    ASSERT_LE(got.size(), length) << "cut at " << length;
    // Once the post command is inside the cut, every drawing command lies before the cut, so all
    // events must be reported.
    if (length > post) {
      ASSERT_EQ(got, all) << "cut at " << length;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, EveryPrefix,
                         ::testing::Values("plain.dvi", "math.dvi", "fonts.dvi", "twopages.dvi",
                                           "rule.dvi"));

TEST(Prefixes, SampledCutsOfALongDocument) {
  Bytes const whole = readBytes(dviDataPath("book.dvi"));
  Events const all = interpret(whole);
  // A fixed seed, so a failing cut is the same on every run.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> cut(0, whole.size());
  for (int i = 0; i < 12; ++i) {
    std::size_t const length = cut(random);
    Events const got = interpret(Bytes(whole.begin(), whole.begin() + length));
    ASSERT_TRUE(isPrefix(got, all)) << "cut at " << length;
  }
}

// Checks every event against the buffer it came from.
class SanityCallbacks : public zorlatex::DVICallbacks {
 public:
  // The span of the DVI's own buffer, which every special's text must lie within.
  explicit SanityCallbacks(zorlatex::DVI const& dvi)
      : begin_(dvi.getData()), end_(dvi.getData() + dvi.getLength()) {}
  std::size_t events = 0;
  std::size_t insane = 0;

  void drawChar(int, int, unsigned char) override { ++events; }
  void drawWideChar(int, int, unsigned int) override { ++events; }
  void setFont(int) override { ++events; }
  void drawRule(int, int, int height, int width) override {
    ++events;
    // A reported rule must have positive height and width.
    if (height <= 0 || width <= 0) ++insane;
  }
  void beginPage(int& h, int& v) override {
    ++events;
    // Each page must begin at the origin.
    if (h != 0 || v != 0) ++insane;
  }
  void makeFont(char const* name, int, int, int) override {
    ++events;
    // Font names are held to 255 bytes, as the hostile cases show for longer names.
    if (std::strlen(name) > 255) ++insane;
  }
  void doSpecial(unsigned char const* text, int length) override {
    ++events;
    // Checks the pointer lies in the buffer first, so comparing length with end_ - text only
    // measures room that exists.
    if (length < 0 || text < begin_ || text > end_ || length > end_ - text) ++insane;
  }

 private:
  unsigned char const* begin_;
  unsigned char const* end_;
};

void expectSane(Bytes const& bytes, std::string const& what) {
  // DVI takes a non-const pointer, hence the const_cast over the test's bytes.
  zorlatex::DVI dvi(const_cast<unsigned char*>(bytes.data()), bytes.size());
  SanityCallbacks sanity(dvi);
  zorlatex::DVIParser(sanity).process(dvi);
  EXPECT_EQ(sanity.insane, 0u) << what;
  // Bounds the work: corrupt counts cannot make the parser report more events than bytes.
  EXPECT_LE(sanity.events, bytes.size()) << what;  // every event costs at least one byte
}

TEST(Corruption, RandomByteFlipsOfRealFiles) {
  std::mt19937 random(1234567);
  for (char const* file : {"math.dvi", "fonts.dvi", "twopages.dvi"}) {
    Bytes const original = readBytes(dviDataPath(file));
    std::uniform_int_distribution<std::size_t> position(0, original.size() - 1);
    std::uniform_int_distribution<int> flips(1, 8), byte(0, 255);
    for (int variant = 0; variant < 1500; ++variant) {
      Bytes damaged = original;
      for (int n = flips(random); n > 0; --n) {
        damaged[position(random)] = static_cast<unsigned char>(byte(random));
      }
      expectSane(damaged, std::string(file) + " variant " + std::to_string(variant));
      // Two runs over the same bytes must agree, so no state carries from one interpretation into
      // the next.
      EXPECT_EQ(interpret(damaged), interpret(damaged));
    }
  }
}

// Lengths from 0 to 400, the empty buffer included.
TEST(Corruption, RandomGarbage) {
  std::mt19937 random(42);
  std::uniform_int_distribution<int> length(0, 400), byte(0, 255);
  for (int variant = 0; variant < 3000; ++variant) {
    Bytes garbage(static_cast<std::size_t>(length(random)));
    for (unsigned char& b : garbage) b = static_cast<unsigned char>(byte(random));
    expectSane(garbage, "garbage " + std::to_string(variant));
  }
}

// Every opcode as the very last byte, after a marker character.
TEST(Truncation, EveryOpcodeAtTheEnd) {
  // Each opcode comes after 'A' (65), so the first event is always that character.
  for (unsigned opcode = 0; opcode < 256; ++opcode) {
    Events const got = interpret(DviBytes().op(65).op(opcode));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], "drawChar 0 0 65") << opcode;
    EXPECT_LE(got.size(), 2u) << opcode;
    // 0–127 are set_char and 171–234 fnt_num, which report an event with no parameter bytes; every
    // other opcode either needs bytes that are missing or, like nop, push or pop, reports nothing.
    bool const completeWithoutParameters = opcode < 128 || (opcode >= 171 && opcode <= 234);
    EXPECT_EQ(got.size(), completeWithoutParameters ? 2u : 1u) << opcode;
  }
}

// Each command is complete in the full fixture; cut anywhere inside it, only the marker
// character before it is reported. Payload bytes are letters, which would show up as
// characters if a cut command's text were read as commands.
struct CutCommand {
  char const* name;
  Bytes command;
};

// Gives gtest a name for the parameter in messages instead of a dump of its bytes.
void PrintTo(CutCommand const& c, std::ostream* os) { *os << c.name; }

class CutInside : public ::testing::TestWithParam<CutCommand> {};

// Cut 0 keeps only the marker; the last cut leaves the command one byte short.
TEST_P(CutInside, ReportsNothingForThePartialCommand) {
  Bytes const& command = GetParam().command;
  Bytes whole = DviBytes().op(65).raw(command);
  // Without this, a command that never reports anything would pass every cut trivially.
  ASSERT_GT(interpret(whole).size(), 1u) << "the complete fixture must report something";
  for (std::size_t cut = 0; cut < command.size(); ++cut) {
    Bytes const partial(whole.begin(), whole.begin() + 1 + cut);
    EXPECT_EQ(interpret(partial), Events{"drawChar 0 0 65"}) << "cut after " << cut << " bytes";
  }
}

// clang-format off
CutCommand const kCutCommands[] = {
  {"set2", DviBytes().op(op::set1 + 1).be(300, 2)},
  {"set4", DviBytes().op(op::set1 + 3).be(70000, 4)},
  {"put1", DviBytes().op(op::put1).be(66, 1)},
  {"put3", DviBytes().op(op::put1 + 2).be(66, 3)},
  {"set_rule", DviBytes().op(op::set_rule).be(1, 4).be(2, 4)},
  {"put_rule", DviBytes().op(op::put_rule).be(1, 4).be(2, 4)},
  {"bop", DviBytes().bop()},
  {"fnt1", DviBytes().op(op::fnt1).be(3, 1)},
  {"fnt4", DviBytes().op(op::fnt1 + 3).be(3, 4)},
  {"fnt_def1", DviBytes().fntDef(1, 5, "AB", "CDE", 10, 10)},
  {"fnt_def4", DviBytes().fntDef(4, 5, "", "ABC", 10, 10)},
  {"xxx1", DviBytes().special("ABC")},
  {"xxx4", DviBytes().op(op::xxx1 + 3).be(3, 4).text("ABC")},
  {"pre_then_char", DviBytes().pre("ABCDEF").op(66)},
  {"right4_then_char", DviBytes().op(op::right1 + 3).be(5, 4).op(66)},
  {"w2_then_char", DviBytes().op(op::w1 + 1).be(5, 2).op(66)},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Commands, CutInside, ::testing::ValuesIn(kCutCommands),
                         [](auto const& info) { return std::string(info.param.name); });

struct HostileCase {
  char const* name;
  Bytes bytes;
  Events expected;
};

void PrintTo(HostileCase const& c, std::ostream* os) { *os << c.name; }

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, ReportsExpectedEvents) { EXPECT_EQ(interpret(GetParam().bytes), GetParam().expected); }

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// Each push is followed by a move right of one, so after n pushes h is n and a later position
// shows which saved level a pop restored.
DviBytes pushes(int count) {
  DviBytes b;
  for (int i = 0; i < count; ++i) b.op(op::push).op(op::right1).be(1, 1);
  return b;
}

// Bare pops that move nothing, so only the restored stack level changes the position.
DviBytes pops(int count) {
  DviBytes b;
  for (int i = 0; i < count; ++i) b.op(op::pop);
  return b;
}

// clang-format off
HostileCase const kHostileCases[] = {
  {"xxx4_longest_length", DviBytes().op(65).op(op::xxx1 + 3).be(0xFFFFFFFF, 4).text("ABC"),
   {"drawChar 0 0 65"}},
  {"xxx4_length_above_int", DviBytes().op(65).op(op::xxx1 + 3).be(0x80000000, 4).text("ABC"),
   {"drawChar 0 0 65"}},
  {"xxx4_int_max_length", DviBytes().op(65).op(op::xxx1 + 3).be(0x7FFFFFFF, 4).text("ABC"),
   {"drawChar 0 0 65"}},
  {"xxx1_one_byte_short", DviBytes().op(65).op(op::xxx1).be(4, 1).text("ABC"), {"drawChar 0 0 65"}},
  {"xxx1_exactly_to_the_end", DviBytes().op(op::xxx1).be(3, 1).text("ABC"), {"doSpecial 3 ABC"}},
  {"fnt_def4_huge_number_and_name_short",
   DviBytes().op(65).op(op::fnt_def1 + 3).be(0xFFFFFFFF, 4).be(0, 4).be(0, 4).be(0, 4).be(255, 1).be(255, 1)
      .text(repeat('A', 10)),
   {"drawChar 0 0 65"}},
  {"font_name_of_510_bytes_is_cut_to_255",
   DviBytes().fntDef(1, 7, repeat('a', 255), repeat('n', 255), 1, 2).op(66),
   {"makeFont " + repeat('a', 255) + " 7 1 2", "drawChar 0 0 66"}},
  {"font_name_of_400_bytes_keeps_area_first",
   DviBytes().fntDef(1, 7, repeat('a', 200), repeat('n', 200), 1, 2).op(66),
   {"makeFont " + repeat('a', 200) + repeat('n', 55) + " 7 1 2", "drawChar 0 0 66"}},
  {"font_name_of_255_bytes_is_whole",
   DviBytes().fntDef(1, 7, repeat('a', 100), repeat('n', 155), 1, 2).op(66),
   {"makeFont " + repeat('a', 100) + repeat('n', 155) + " 7 1 2", "drawChar 0 0 66"}},
  {"font_name_of_256_bytes_loses_one",
   DviBytes().fntDef(1, 7, repeat('a', 1), repeat('n', 255), 1, 2).op(66),
   {"makeFont a" + repeat('n', 254) + " 7 1 2", "drawChar 0 0 66"}},
  {"name_with_nul_byte_ends_early",
   DviBytes().fntDef(1, 7, "", std::string("ab\0cd", 5), 1, 2).op(66),
   {"makeFont ab 7 1 2", "drawChar 0 0 66"}},
  {"pushes_far_beyond_the_limit_then_one_pop",
   DviBytes(pushes(10000)).op(0).op(op::pop).op(1),
   {"drawChar 10000 0 0", "drawChar 169 0 1"}},
  {"pops_far_beyond_the_pushes",
   DviBytes(pushes(171)).raw(pops(10000).bytes()).op(0),
   {"drawChar 0 0 0"}},
  {"pops_on_empty_stack", DviBytes().op(op::right1).be(9, 1).raw(pops(1000).bytes()).op(0),
   {"drawChar 9 0 0"}},
  {"right4_max_three_times",
   DviBytes().op(op::right1 + 3).be(0x7FFFFFFF, 4).op(op::right1 + 3).be(0x7FFFFFFF, 4)
      .op(op::right1 + 3).be(0x7FFFFFFF, 4).op(0),
   {"drawChar 2147483645 0 0"}},
  {"down4_min_twice", DviBytes().op(op::down1 + 3).be(0x80000000, 4)
      .op(op::down1 + 3).be(0x80000000, 4).op(0), {"drawChar 0 0 0"}},
  {"w0_repeated_past_max", DviBytes().op(op::w1 + 3).be(0x7FFFFFFF, 4).op(op::w0).op(op::w0).op(0),
   {"drawChar 2147483645 0 0"}},
  {"z0_repeated_past_min", DviBytes().op(op::z1 + 3).be(-0x7FFFFFFF, 4).op(op::z0).op(0),
   {"drawChar 0 2 0"}},
  {"set_rule_min_width_twice",
   DviBytes().op(op::set_rule).be(1, 4).be(0x80000000, 4).op(op::set_rule).be(1, 4).be(0x80000000, 4)
      .op(0),
   {"drawChar 0 0 0"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, Hostile, ::testing::ValuesIn(kHostileCases),
                         [](auto const& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zortest
