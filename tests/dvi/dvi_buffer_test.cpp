/*
 * Checks who owns the bytes of a DVI buffer and what an empty receiver does with them. The
 * pointer-and-length constructor copies into a fresh array: it allocates even for length zero and
 * zero-fills when the source is null. setDataAndLength adopts the caller's array without copying
 * and releases the one held before, unless it is that same array. The later tests run DVIParser
 * with NullDVICallbacks, alone and subclassed, showing that processing leaves the buffer's bytes
 * unchanged and that a receiver sees only the events it overrides.
 */
#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "dvi/dvi_bytes.h"
#include "dvi/recording_callbacks.h"
#include "zorlatex/dvi.h"

namespace zortest {
namespace {

using zorlatex::DVI;

// With a copy, two DVI objects would each hold and release the same array.
static_assert(!std::is_copy_constructible<DVI>::value, "DVI owns its bytes exclusively");
static_assert(!std::is_copy_assignable<DVI>::value, "DVI owns its bytes exclusively");

TEST(DviBuffer, DefaultIsEmpty) {
  DVI dvi;
  EXPECT_EQ(dvi.getData(), nullptr);
  EXPECT_EQ(dvi.getLength(), 0u);
}

// A source of length zero still yields a non-null array of its own, so getData() is null only for
// a default DVI.
TEST(DviBuffer, ZeroLengthCopyStillAllocates) {
  unsigned char source[] = {1, 2, 3};
  DVI fromBuffer(source, 0);
  EXPECT_NE(fromBuffer.getData(), nullptr);
  EXPECT_NE(fromBuffer.getData(), source);
  EXPECT_EQ(fromBuffer.getLength(), 0u);
  EXPECT_EQ(source[0], 1);  // nothing was written back

  DVI fromNull(nullptr, 0);
  EXPECT_NE(fromNull.getData(), nullptr);
  EXPECT_EQ(fromNull.getLength(), 0u);
}

TEST(DviBuffer, CopiesTheCallersBytes) {
  std::vector<unsigned char> source = {10, 20, 30, 40};
  DVI dvi(source.data(), source.size());
  ASSERT_EQ(dvi.getLength(), 4u);
  EXPECT_NE(dvi.getData(), source.data());
  source.assign({0, 0, 0, 0});
  EXPECT_EQ(std::vector<unsigned char>(dvi.getData(), dvi.getData() + 4),
            (std::vector<unsigned char>{10, 20, 30, 40}));
}

TEST(DviBuffer, SecondDviFromFirstIsIndependent) {
  unsigned char source[] = {7, 8, 9};
  DVI first(source, 3);
  DVI second(first.getData(), first.getLength());
  first.getData()[0] = 99;
  EXPECT_EQ(second.getData()[0], 7);
  EXPECT_EQ(second.getLength(), 3u);
}

// A null source is not read; the requested length is kept and every byte is zero.
TEST(DviBuffer, NullSourceWithLengthGivesZeroBytes) {
  DVI dvi(nullptr, 5);
  ASSERT_NE(dvi.getData(), nullptr);
  ASSERT_EQ(dvi.getLength(), 5u);
  for (unsigned long i = 0; i < 5; ++i) EXPECT_EQ(dvi.getData()[i], 0) << i;
}

TEST(DviBuffer, SetDataAndLengthAdoptsWithoutCopying) {
  unsigned char source[] = {1, 2};
  // Adopting twice in a row means each call must release the array it replaces.
  DVI dvi(source, 2);  // the old array is released; the leak checker of the sanitizer build
                       // catches it if it is not
  auto* adopted = new unsigned char[3]{4, 5, 6};
  dvi.setDataAndLength(adopted, 3);
  EXPECT_EQ(dvi.getData(), adopted);
  EXPECT_EQ(dvi.getLength(), 3u);

  auto* again = new unsigned char[1]{7};
  dvi.setDataAndLength(again, 1);
  EXPECT_EQ(dvi.getData(), again);
  EXPECT_EQ(dvi.getData()[0], 7);
}

TEST(DviBuffer, SetDataAndLengthOnEmptyAndBackToEmpty) {
  DVI dvi;
  auto* adopted = new unsigned char[2]{65, 66};
  dvi.setDataAndLength(adopted, 2);
  EXPECT_EQ(dvi.getData(), adopted);
  dvi.setDataAndLength(nullptr, 0);
  EXPECT_EQ(dvi.getData(), nullptr);
  EXPECT_EQ(dvi.getLength(), 0u);
}

TEST(DviBuffer, ReadoptingTheHeldArrayKeepsIt) {
  unsigned char source[] = {65, 66, 67};
  DVI dvi(source, 3);
  unsigned char* held = dvi.getData();
  // Adopting the held pointer with a shorter length keeps the array and only shortens the view.
  dvi.setDataAndLength(held, 2);  // freeing it first would leave the DVI dangling
  EXPECT_EQ(dvi.getData(), held);
  EXPECT_EQ(dvi.getLength(), 2u);
  // Bytes below 128 are set_char commands, so the two bytes kept read as characters 65 and 66; a
  // third event would mean the old length of 3 was still used.
  EXPECT_EQ(interpret(std::vector<unsigned char>(held, held + 2)),
            (std::vector<std::string>{"drawChar 0 0 65", "drawChar 0 0 66"}));
}

// A null array with a nonzero length makes the parser read nothing, so no event is recorded.
TEST(DviBuffer, NullDataWithLengthIsNotRead) {
  DVI dvi;
  dvi.setDataAndLength(nullptr, 64);
  RecordingCallbacks recorder;
  zorlatex::DVIParser(recorder).process(dvi);
  EXPECT_TRUE(recorder.events.empty());
}

// beginPage takes h and v by reference; the null receiver must not move them.
TEST(NullCallbacks, BeginPageLeavesThePositionAlone) {
  zorlatex::NullDVICallbacks null;
  int h = 0, v = 0;
  null.beginPage(h, v);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(v, 0);
}

TEST(NullCallbacks, ProcessingLeavesTheDviUnchanged) {
  DviBytes b;
  // The fixture has a preamble, a page with a font definition, character 72, a special and a rule
  // whose height and width are 1, then eop and post.
  b.pre("x").bop().fntDef(1, 0, "", "cmr10", 655360, 655360).op(op::fnt_num_0).op(72)
      .special("s").op(op::set_rule).be(1, 4).be(1, 4).op(op::eop).op(op::post);
  std::vector<unsigned char> bytes = b;
  DVI dvi(bytes.data(), bytes.size());
  zorlatex::NullDVICallbacks null;
  zorlatex::DVIParser(null).process(dvi);
  EXPECT_EQ(std::vector<unsigned char>(dvi.getData(), dvi.getData() + dvi.getLength()), bytes);
}

// A receiver that overrides one event and inherits the empty rest, as a measuring one does.
class SpecialsOnly : public zorlatex::NullDVICallbacks {
 public:
  std::vector<std::string> texts;
  void doSpecial(unsigned char const* text, int length) override {
    texts.emplace_back(reinterpret_cast<char const*>(text), static_cast<std::size_t>(length));
  }
};

TEST(NullCallbacks, DerivedReceiverSeesOnlyWhatItOverrides) {
  DviBytes b;
  // The right1 move between the two specials is parsed but reaches no event here, since
  // SpecialsOnly overrides only doSpecial.
  b.bop().op(65).special("one").op(op::right1).be(5, 1).special("two").op(op::eop).op(op::post);
  std::vector<unsigned char> bytes = b;
  DVI dvi(bytes.data(), bytes.size());
  SpecialsOnly receiver;
  zorlatex::DVIParser(receiver).process(dvi);
  EXPECT_EQ(receiver.texts, (std::vector<std::string>{"one", "two"}));
}

}  // namespace
}  // namespace zortest
