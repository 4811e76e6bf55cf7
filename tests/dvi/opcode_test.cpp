// Hand-built DVI byte sequences against the events they must produce.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "dvi/dvi_bytes.h"
#include "dvi/recording_callbacks.h"
#include "zorlatex/dvi.h"

namespace zortest {
namespace {

using Events = std::vector<std::string>;

// One row of a parameterized opcode test: the bytes fed to `interpret` and the exact event strings
// it must return, in order.
struct Case {
  // Becomes the test name through the generator lambdas below, so within one array it must be
  // unique and use only letters, digits and underscores.
  char const* name;
  std::vector<unsigned char> bytes;
  // An empty list means the bytes must produce no events at all.
  Events expected;
};

// gtest finds this overload in the same namespace, so a failing row is printed by its name rather
// than as a dump of its bytes and strings.
void PrintTo(Case const& c, std::ostream* os) { *os << c.name; }

// The fixture adds nothing; each row is checked only by the single `TEST_P` below.
class OpcodeCase : public ::testing::TestWithParam<Case> {};

TEST_P(OpcodeCase, ReportsExpectedEvents) {
  // `interpret` runs a fresh parse of the row's bytes each time, so no state carries over from
  // earlier rows.
  EXPECT_EQ(interpret(GetParam().bytes), GetParam().expected);
}

// A marker character after a movement shows where h and v are.
DviBytes B() { return DviBytes(); }

// clang-format off
Case const kCharacterCases[] = {
  {"empty", {}, {}},
  {"preamble_and_post_only", B().pre("").op(op::post), {}},
  {"preamble_with_longest_comment", B().pre(std::string(255, 'c')).op(op::post), {}},
  {"set_char_does_not_advance",
   B().bop().op(65).op(66).op(op::eop),
   {"beginPage 0 0", "drawChar 0 0 65", "drawChar 0 0 66"}},
  {"set_char_0_and_127", B().op(0).op(127), {"drawChar 0 0 0", "drawChar 0 0 127"}},
  {"set1_is_wide_put1_is_narrow",
   B().op(op::set1).be(200, 1).op(op::put1).be(200, 1),
   {"drawWideChar 0 0 200", "drawChar 0 0 200"}},
  {"set2_set3_set4_unsigned",
   B().op(op::set1 + 1).be(0x0102, 2).op(op::set1 + 2).be(0xFFFFFF, 3)
      .op(op::set1 + 3).be(0xFFFFFFFF, 4),
   {"drawWideChar 0 0 258", "drawWideChar 0 0 16777215", "drawWideChar 0 0 4294967295"}},
  {"put2_put3_put4_unsigned",
   B().op(op::put1 + 1).be(0x8000, 2).op(op::put1 + 2).be(0x800000, 3)
      .op(op::put1 + 3).be(0x80000000, 4),
   {"drawWideChar 0 0 32768", "drawWideChar 0 0 8388608", "drawWideChar 0 0 2147483648"}},
  {"characters_report_current_position",
   B().op(op::right1 + 1).be(300, 2).op(op::down1 + 1).be(400, 2)
      .op(op::set1).be(1, 1).op(op::put1 + 1).be(2, 2).op(3),
   {"drawWideChar 300 400 1", "drawWideChar 300 400 2", "drawChar 300 400 3"}},
};

// Parameters are read as height then width. A rule is drawn only when both are positive, but
// `set_rule` always moves h by the width. For example, height 10 and width -100 draw nothing and
// leave h at -100.
Case const kRuleCases[] = {
  {"set_rule_draws_and_advances",
   B().op(op::set_rule).be(5, 4).be(7, 4).op(0),
   {"drawRule 0 0 5 7", "drawChar 7 0 0"}},
  {"set_rule_zero_height_only_advances",
   B().op(op::set_rule).be(0, 4).be(100, 4).op(0), {"drawChar 100 0 0"}},
  {"set_rule_negative_width_moves_back",
   B().op(op::set_rule).be(10, 4).be(-100, 4).op(0), {"drawChar -100 0 0"}},
  {"set_rule_negative_height_still_advances",
   B().op(op::set_rule).be(-1, 4).be(30, 4).op(0), {"drawChar 30 0 0"}},
  {"put_rule_draws_without_moving",
   B().op(op::right1).be(3, 1).op(op::put_rule).be(5, 4).be(7, 4).op(0),
   {"drawRule 3 0 5 7", "drawChar 3 0 0"}},
  {"put_rule_empty_draws_nothing",
   B().op(op::put_rule).be(0, 4).be(7, 4).op(op::put_rule).be(7, 4).be(-7, 4).op(0),
   {"drawChar 0 0 0"}},
  {"rule_at_current_position",
   B().op(op::right1 + 3).be(1000, 4).op(op::down1 + 3).be(-2000, 4)
      .op(op::set_rule).be(0x7FFFFFFF, 4).be(1, 4),
   {"drawRule 1000 -2000 2147483647 1"}},
};

// Each register group with the sign extension of its 1..4 byte parameters.
Case const kSignCases[] = {
  {"right1_255_is_minus_1", B().op(op::right1).be(255, 1).op(0), {"drawChar -1 0 0"}},
  {"right1_127", B().op(op::right1).be(127, 1).op(0), {"drawChar 127 0 0"}},
  {"right2_8000", B().op(op::right1 + 1).be(0x8000, 2).op(0), {"drawChar -32768 0 0"}},
  {"right2_7fff", B().op(op::right1 + 1).be(0x7FFF, 2).op(0), {"drawChar 32767 0 0"}},
  {"right3_128_0_0", B().op(op::right1 + 2).raw({128, 0, 0}).op(0), {"drawChar -8388608 0 0"}},
  {"right3_ff_ff_fe", B().op(op::right1 + 2).raw({255, 255, 254}).op(0), {"drawChar -2 0 0"}},
  {"right4_all_ff", B().op(op::right1 + 3).raw({255, 255, 255, 255}).op(0), {"drawChar -1 0 0"}},
  {"right4_most_negative", B().op(op::right1 + 3).raw({128, 0, 0, 0}).op(0),
   {"drawChar -2147483648 0 0"}},
  {"w3_negative_then_w0",
   B().op(op::w1 + 2).raw({255, 255, 0}).op(0).op(op::w0).op(0),
   {"drawChar -256 0 0", "drawChar -512 0 0"}},
  {"x2_negative_then_x0",
   B().op(op::x1 + 1).be(-5, 2).op(0).op(op::x0).op(0),
   {"drawChar -5 0 0", "drawChar -10 0 0"}},
  {"down1_255", B().op(op::down1).be(255, 1).op(0), {"drawChar 0 -1 0"}},
  {"down3_most_negative", B().op(op::down1 + 2).raw({128, 0, 0}).op(0), {"drawChar 0 -8388608 0"}},
  {"y4_then_y0", B().op(op::y1 + 3).be(-70000, 4).op(0).op(op::y0).op(0),
   {"drawChar 0 -70000 0", "drawChar 0 -140000 0"}},
  {"z1_negative_then_z0", B().op(op::z1).be(-3, 1).op(0).op(op::z0).op(0),
   {"drawChar 0 -3 0", "drawChar 0 -6 0"}},
};

// In `w_and_x_are_separate`, w1 5 moves h to 5 and x1 100 moves it to 105. Then w0 gives 110 and
// x0 gives 210, so neither register overwrote the other. The wrap cases show h and v follow 32-bit
// two's-complement wrap: 0x7FFFFFFF plus 1 is reported as -2147483648.
Case const kRegisterCases[] = {
  {"w_and_x_are_separate",
   B().op(op::w1).be(5, 1).op(op::x1).be(100, 1).op(op::w0).op(0).op(op::x0).op(0),
   {"drawChar 110 0 0", "drawChar 210 0 0"}},
  {"y_and_z_are_separate",
   B().op(op::y1).be(5, 1).op(op::z1).be(100, 1).op(op::y0).op(0).op(op::z0).op(0),
   {"drawChar 0 110 0", "drawChar 0 210 0"}},
  {"registers_start_at_zero",
   B().op(op::w0).op(op::x0).op(op::y0).op(op::z0).op(0), {"drawChar 0 0 0"}},
  {"horizontal_moves_leave_v", B().op(op::down1).be(9, 1).op(op::right1).be(4, 1).op(0),
   {"drawChar 4 9 0"}},
  {"h_wraps_around",
   B().op(op::right1 + 3).be(0x7FFFFFFF, 4).op(op::right1).be(1, 1).op(0),
   {"drawChar -2147483648 0 0"}},
  {"v_wraps_around_downwards",
   B().op(op::down1 + 3).be(INT_MIN, 4).op(op::down1).be(-1, 1).op(0),
   {"drawChar 0 2147483647 0"}},
  {"w0_sum_wraps",
   B().op(op::w1 + 3).be(0x40000000, 4).op(op::w0).op(0),
   {"drawChar -2147483648 0 0"}},
};

// Font numbers of `fnt1`..`fnt3` are unsigned, while `fnt4` keeps its 32 bits as a signed int. In
// the `makeFont` event, the number follows the area-plus-name and is itself followed by `fntDef`'s
// last two arguments. A `doSpecial` event logs the length, then the text, with the unprintable
// bytes in the expected strings written as `\xHH`.
Case const kFontAndSpecialCases[] = {
  {"fnt_num_0_5_63",
   B().op(op::fnt_num_0).op(op::fnt_num_0 + 5).op(op::fnt_num_0 + 63),
   {"setFont 0", "setFont 5", "setFont 63"}},
  {"fnt1_255_is_unsigned", B().op(op::fnt1).be(255, 1), {"setFont 255"}},
  {"fnt2_fnt3_unsigned",
   B().op(op::fnt1 + 1).be(0xFFFF, 2).op(op::fnt1 + 2).be(0x800000, 3),
   {"setFont 65535", "setFont 8388608"}},
  {"fnt4_keeps_its_bits", B().op(op::fnt1 + 3).be(0xFFFFFFFF, 4), {"setFont -1"}},
  {"fnt_def1_then_fnt1_same_number",
   B().fntDef(1, 200, "", "cmr10", 655360, 655360).op(op::fnt1).be(200, 1),
   {"makeFont cmr10 200 655360 655360", "setFont 200"}},
  {"fnt_def_joins_area_and_name",
   B().fntDef(1, 3, "fonts/", "cmbx12", 786432, 786432),
   {"makeFont fonts/cmbx12 3 786432 786432"}},
  {"fnt_def2_fnt_def3_unsigned",
   B().fntDef(2, 0xFFFF, "", "a", 1, 2).fntDef(3, 0x800000, "", "b", 3, 4),
   {"makeFont a 65535 1 2", "makeFont b 8388608 3 4"}},
  {"fnt_def4_signed", B().fntDef(4, -7, "", "c", -1, 0x7FFFFFFF),
   {"makeFont c -7 -1 2147483647"}},
  {"fnt_def_empty_name", B().fntDef(1, 1, "", "", 10, 10).op(0),
   {"makeFont  1 10 10", "drawChar 0 0 0"}},
  {"fnt_def_moves_past_name",
   B().fntDef(1, 9, "ab", "cd", 1, 1).op(66), {"makeFont abcd 9 1 1", "drawChar 0 0 66"}},
  {"special_abc_then_next_command",
   B().special("abc").op(65), {"doSpecial 3 abc", "drawChar 0 0 65"}},
  {"empty_special", B().special("").op(65), {"doSpecial 0 ", "drawChar 0 0 65"}},
  {"xxx4_length", B().op(op::xxx1 + 3).be(2, 4).text("hi").op(66),
   {"doSpecial 2 hi", "drawChar 0 0 66"}},
  {"xxx2_text_with_any_bytes", B().op(op::xxx1 + 1).be(3, 2).raw({0, 249, 248}).op(67),
   {"doSpecial 3 \\x00\\xF9\\xF8", "drawChar 0 0 67"}},
};

// `eop` resets nothing, and h, v, w, x, y, z and the stack all reset only at `bop`. Both `post`
// and `post_post` stop processing, so the `bop`, special and font definition after them yield no
// events.
Case const kStructureCases[] = {
  {"nop_and_eop_are_silent", B().op(op::nop).op(op::eop).op(65), {"drawChar 0 0 65"}},
  {"undefined_250_to_255_are_skipped",
   B().op(250).op(251).op(252).op(253).op(254).op(255).op(65), {"drawChar 0 0 65"}},
  {"preamble_is_skipped_with_its_comment",
   B().pre(std::string("\xF8\x8B", 2)).op(65), {"drawChar 0 0 65"}},
  {"no_preamble_required", B().op(66), {"drawChar 0 0 66"}},
  {"bop_resets_position",
   B().op(op::right1).be(9, 1).op(op::down1).be(9, 1).bop().op(65),
   {"beginPage 0 0", "drawChar 0 0 65"}},
  {"second_page_resets_w_x_y_z",
   B().bop().op(op::w1).be(7, 1).op(op::x1).be(8, 1).op(op::y1).be(9, 1).op(op::z1).be(10, 1)
      .op(op::eop).bop().op(op::w0).op(op::x0).op(op::y0).op(op::z0).op(65),
   {"beginPage 0 0", "beginPage 0 0", "drawChar 0 0 65"}},
  {"second_page_empties_the_stack",
   B().bop().op(op::right1).be(5, 1).op(op::push).op(op::push).op(op::eop)
      .bop().op(op::right1).be(3, 1).op(op::pop).op(65),
   {"beginPage 0 0", "beginPage 0 0", "drawChar 3 0 65"}},
  {"commands_between_eop_and_bop_keep_state",
   B().bop().op(op::right1).be(5, 1).op(op::eop).op(65),
   {"beginPage 0 0", "drawChar 5 0 65"}},
  {"post_ends_processing",
   B().bop().op(65).op(op::eop).op(op::post).op(66).special("x")
      .fntDef(1, 0, "", "cmr10", 1, 1).bop(),
   {"beginPage 0 0", "drawChar 0 0 65"}},
  {"post_post_ends_processing", B().op(65).op(op::post_post).op(66), {"drawChar 0 0 65"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Characters, OpcodeCase, ::testing::ValuesIn(kCharacterCases),
                         [](auto const& info) { return std::string(info.param.name); });
// Each instantiation uses the same generator, which turns a Case's name into its test name. A
// duplicate name within one array would clash.
INSTANTIATE_TEST_SUITE_P(Rules, OpcodeCase, ::testing::ValuesIn(kRuleCases),
                         [](auto const& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(SignExtension, OpcodeCase, ::testing::ValuesIn(kSignCases),
                         [](auto const& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Registers, OpcodeCase, ::testing::ValuesIn(kRegisterCases),
                         [](auto const& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(FontsAndSpecials, OpcodeCase, ::testing::ValuesIn(kFontAndSpecialCases),
                         [](auto const& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Structure, OpcodeCase, ::testing::ValuesIn(kStructureCases),
                         [](auto const& info) { return std::string(info.param.name); });

// Prints h, v and then, through w0/x0/y0/z0 moves, each of w, x, y, z as a position difference.
DviBytes& revealRegisters(DviBytes& b) {
  // Each group is bracketed by push/pop, so its move is undone before the next one. Character 0
  // shows h,v; then 1 and 2 show h+w and h+x, and 3 and 4 show v+y and v+z.
  return b.op(op::push).op(0).op(op::w0).op(1).op(op::pop)
      .op(op::push).op(op::x0).op(2).op(op::pop)
      .op(op::push).op(op::y0).op(3).op(op::pop)
      .op(op::push).op(op::z0).op(4).op(op::pop);
}

// right1 1 and down1 2 give h=1, v=2. Setting w and x then moves h by 10 and 20, to 31. Setting y
// and z moves v by 30 and 40, to 72.
TEST(PushPop, PopRestoresAllSixRegisters) {
  DviBytes b;
  b.op(op::right1).be(1, 1).op(op::down1).be(2, 1);
  b.op(op::w1).be(10, 1).op(op::x1).be(20, 1).op(op::y1).be(30, 1).op(op::z1).be(40, 1);
  // Now h = 31, v = 72, w = 10, x = 20, y = 30, z = 40.
  b.op(op::push);
  // Negative values overwrite all four spacing registers. If pop restored only h and v, the reveal
  // would show them: for example, w0 would draw at 30 instead of 41.
  b.op(op::w1).be(-1, 1).op(op::x1).be(-2, 1).op(op::y1).be(-3, 1).op(op::z1).be(-4, 1);
  b.op(op::right1).be(50, 1).op(op::down1).be(60, 1);
  b.op(op::pop);
  revealRegisters(b);
  Events const expected = {"drawChar 31 72 0", "drawChar 41 72 1", "drawChar 51 72 2",
                           "drawChar 31 102 3", "drawChar 31 112 4"};
  EXPECT_EQ(interpret(b), expected);
}

// Level i holds h = i, v = 2i; popping from the deepest level walks back in reverse.
DviBytes nestedPushes(int levels) {
  DviBytes b;
  for (int i = 0; i < levels; ++i) {
    b.op(op::push).op(op::right1).be(1, 1).op(op::down1).be(2, 1);
  }
  return b;
}

TEST(PushPop, NestedToMaximumDepthRestoreInOrder) {
  DviBytes b = nestedPushes(170);
  // Each step draws at the current level and then pops. The draws go 170,340 first, then 169,338,
  // and so on, ending at 1,2 before the last pop.
  for (int i = 0; i < 170; ++i) b.op(0).op(op::pop);
  // After all 170 pops, the state is back to the start, so this draw is at 0,0. That makes 171
  // expected events in all.
  b.op(0);
  Events expected;
  for (int level = 170; level >= 0; --level) {
    expected.push_back("drawChar " + std::to_string(level) + " " + std::to_string(2 * level) + " 0");
  }
  EXPECT_EQ(interpret(b), expected);
}

TEST(PushPop, PushBeyondMaximumDepthIsIgnored) {
  DviBytes b = nestedPushes(170);
  b.op(op::push);  // 171st: refused, the state goes on unchanged
  // The move takes h from 170 to 171. Had the extra push been accepted, the following pop would
  // restore 170,340 instead of 169,338.
  b.op(op::right1).be(1, 1).op(0);
  b.op(op::pop).op(0);  // takes level 170, saved when h was 169
  Events const expected = {"drawChar 171 340 0", "drawChar 169 338 0"};
  EXPECT_EQ(interpret(b), expected);
}

TEST(PushPop, PopOnEmptyStackIsIgnored) {
  DviBytes b;
  // right1 5 and w1 3 leave h at 8. Both pops find an empty stack and change nothing, so w0 still
  // adds 3, giving 11.
  b.op(op::right1).be(5, 1).op(op::w1).be(3, 1).op(op::pop).op(op::pop).op(0).op(op::w0).op(1);
  Events const expected = {"drawChar 8 0 0", "drawChar 11 0 1"};
  EXPECT_EQ(interpret(b), expected);
}

TEST(PushPop, StackIsPerPageAndUnderflowAfterPageIsHarmless) {
  DviBytes b;
  // Page one leaves two entries on the stack, saved at h=1 and h=2.
  b.bop().op(op::right1).be(1, 1).op(op::push).op(op::right1).be(1, 1).op(op::push).op(op::eop);
  // The push saves h=4 and the first pop restores it. The second pop finds the stack empty. If
  // page one's entries had survived, that pop would restore h=2 instead.
  b.bop().op(op::right1).be(4, 1).op(op::push).op(op::right1).be(1, 1).op(op::pop).op(op::pop).op(0);
  Events const expected = {"beginPage 0 0", "beginPage 0 0", "drawChar 4 0 0"};
  EXPECT_EQ(interpret(b), expected);
}

TEST(BeginPage, ReceiverSetsThePageStart) {
  DviBytes b;
  b.bop().op(65).op(op::right1).be(10, 1).op(66);
  std::vector<unsigned char> bytes = b;
  zorlatex::DVI dvi(bytes.data(), bytes.size());
  RecordingCallbacks recorder;
  // With these fields set, the recorder changes the page start it is handed. The logged
  // `beginPage` still reads 0 0, but the characters show h and v starting from 1000,2000. right1
  // 10 then gives 1010.
  recorder.movePageStart = true;
  recorder.pageStartH = 1000;
  recorder.pageStartV = 2000;
  zorlatex::DVIParser(recorder).process(dvi);
  Events const expected = {"beginPage 0 0", "drawChar 1000 2000 65", "drawChar 1010 2000 66"};
  EXPECT_EQ(recorder.events, expected);
}

TEST(BeginPage, ReceiverStartDoesNotLeakIntoNextPageOrSpacingRegisters) {
  // The receiver's start applies to h and v only; w..z are still reset after the call.
  DviBytes b;
  // w is set to 50 on page one. If it survived the second `bop`, w0 would move h to 57 rather than
  // leave it at 7.
  b.bop().op(op::w1).be(50, 1).op(op::eop).bop().op(op::w0).op(65);
  std::vector<unsigned char> bytes = b;
  zorlatex::DVI dvi(bytes.data(), bytes.size());
  RecordingCallbacks recorder;
  recorder.movePageStart = true;
  recorder.pageStartH = 7;
  recorder.pageStartV = 8;
  zorlatex::DVIParser(recorder).process(dvi);
  Events const expected = {"beginPage 0 0", "beginPage 0 0", "drawChar 7 8 65"};
  EXPECT_EQ(recorder.events, expected);
}

TEST(Special, TextIsHandedOverInPlace) {
  DviBytes b;
  b.op(65).special("abc").op(66);
  std::vector<unsigned char> bytes = b;
  zorlatex::DVI dvi(bytes.data(), bytes.size());
  RecordingCallbacks recorder;
  zorlatex::DVIParser(recorder).process(dvi);
  ASSERT_EQ(recorder.specialTexts.size(), 1u);
  // The special text arrives as a pointer into the DVI's own bytes, not a copy. Its length comes
  // separately through `specialLengths`.
  EXPECT_EQ(recorder.specialTexts[0], dvi.getData() + 3);  // after 'A', xxx1, the length byte
  EXPECT_EQ(recorder.specialLengths[0], 3);
}

TEST(Parser, NothingCarriesOverBetweenCalls) {
  DviBytes first;
  // Leaves h=11, v=9, w=6 and two saved states when the first call ends.
  first.op(op::right1).be(5, 1).op(op::w1).be(6, 1).op(op::push).op(op::push).op(op::down1).be(9, 1);
  DviBytes second;
  // If state carried over, the pop would restore h=11 and w0 would add 6, drawing at 17. The
  // expected 0,0 shows the stack, position and w all start empty and zero on each `process` call.
  second.op(op::pop).op(op::w0).op(65);
  std::vector<unsigned char> a = first, c = second;
  zorlatex::DVI dviA(a.data(), a.size()), dviC(c.data(), c.size());
  RecordingCallbacks recorder;
  zorlatex::DVIParser parser(recorder);
  parser.process(dviA);
  parser.process(dviC);
  Events const expected = {"drawChar 0 0 65"};
  EXPECT_EQ(recorder.events, expected);
}

// An empty type, so that `EXPECT_THROW` can only be satisfied by the exception this receiver
// raises.
struct Thrown {};

// Overrides only `drawChar`; every other callback is inherited from `NullDVICallbacks`.
class ThrowingOnSecondChar : public zorlatex::NullDVICallbacks {
 public:
  int chars = 0;
  void drawChar(int, int, unsigned char) override {
    // Throws from inside the callback, during processing of the second character byte.
    if (++chars == 2) throw Thrown{};
  }
};

TEST(Parser, ReceiverExceptionEndsProcessingAndPropagates) {
  std::vector<unsigned char> bytes = DviBytes().op(65).op(66).op(67);
  zorlatex::DVI dvi(bytes.data(), bytes.size());
  ThrowingOnSecondChar receiver;
  zorlatex::DVIParser parser(receiver);
  // The exception must leave `process` unchanged rather than being caught inside the parser.
  EXPECT_THROW(parser.process(dvi), Thrown);
  // A count of 2 shows processing stopped at the throw; byte 67 never reached the receiver.
  EXPECT_EQ(receiver.chars, 2);
}

}  // namespace
}  // namespace zortest
