// Separate 16-bit parsers on separate threads reaching their first TeX-font symbol together: the
// 16-bit font names are shared by the whole process and made on first use, so this is the one
// moment they could be seen half made. Nothing else in this program may draw such a symbol first.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tex/support/fakes.h"
#include "zortex/zortex.h"

namespace zortex {
namespace {

using testing::WideMetrics;
using testing::WideStrUtil;
using testing::WideWarner;
using Package = TexPackageTemplate<char16_t, std::u16string>;

struct Drawn {
  std::u16string text;
  std::u16string font;
};

constexpr int kThreads = 4;

TEST(WideThreads, FirstTexFontSymbolsOnSeveralThreadsGetTheirFontNames) {
  std::atomic<int> arrived{0};
  std::vector<std::vector<Drawn>> results(kThreads);
  // Not vector<bool>: its elements share bytes, and each thread writes its own.
  std::vector<char> failed(kThreads, 1);

  auto work = [&](int index) {
    WideMetrics metrics;
    WideStrUtil strUtil;
    WideWarner warner;
    ZorTexParserTemplate<char16_t, std::u16string> parser(&strUtil, &warner, true);
    FontInfoTemplate<char16_t, std::u16string> font;
    font.setName(u"Helvetica");
    font.setSize(10);
    // \alpha and \nabla come from the TeX font tables, \neq and \ldots from "serif".
    std::u16string line = u"\\alpha\\neq\\nabla\\ldots";
    char16_t* lines[] = {&line[0]};
    TexReal_point3 anchor{0, 0, 0};
    Package* package = nullptr;
    bool didFail = false;

    // Everyone is set up; start together so the first uses overlap as far as possible.
    arrived.fetch_add(1);
    while (arrived.load() < kThreads) std::this_thread::yield();

    parser.CreateZorTexPackageForDrawing(lines, 1, true, &metrics, &font, TexHorzAlignLeft,
                                         TexVertAlignBaseline, &didFail, 0.0, &anchor, &package);
    for (const Package* p = package; p != nullptr; p = p->next) {
      results[static_cast<std::size_t>(index)].push_back({p->text, p->fontInfo->getName()});
    }
    parser.DestroyZorTexPackage(package);
    failed[static_cast<std::size_t>(index)] = didFail ? 1 : 0;
  };

  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back(work, i);
  for (auto& t : threads) t.join();

  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    const auto& items = results[static_cast<std::size_t>(i)];
    EXPECT_EQ(failed[static_cast<std::size_t>(i)], 0);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].text, std::u16string(1, char16_t{44}));
    EXPECT_EQ(items[0].font, u"zorb_cmmi10");
    EXPECT_EQ(items[1].text, u"\u2260");
    EXPECT_EQ(items[1].font, u"serif");
    EXPECT_EQ(items[2].text, u"r");  // position 114
    EXPECT_EQ(items[2].font, u"zora_cmsy10");
    EXPECT_EQ(items[3].text, u"\u2026");
    EXPECT_EQ(items[3].font, u"serif");
  }
}

}  // namespace
}  // namespace zortex
