#ifndef ZOR_TESTS_DVI_DVI_BYTES_H
#define ZOR_TESTS_DVI_DVI_BYTES_H

#include <cstdint>
#include <string>
#include <vector>

namespace zortest {

// Opcodes of the DVI format, written out here independently of the interpreter's own table.
namespace op {
constexpr unsigned set_char_0 = 0;
constexpr unsigned set1 = 128;
constexpr unsigned set_rule = 132;
constexpr unsigned put1 = 133;
constexpr unsigned put_rule = 137;
constexpr unsigned nop = 138;
constexpr unsigned bop = 139;
constexpr unsigned eop = 140;
constexpr unsigned push = 141;
constexpr unsigned pop = 142;
constexpr unsigned right1 = 143;
constexpr unsigned w0 = 147;
constexpr unsigned w1 = 148;
constexpr unsigned x0 = 152;
constexpr unsigned x1 = 153;
constexpr unsigned down1 = 157;
constexpr unsigned y0 = 161;
constexpr unsigned y1 = 162;
constexpr unsigned z0 = 166;
constexpr unsigned z1 = 167;
constexpr unsigned fnt_num_0 = 171;
constexpr unsigned fnt1 = 235;
constexpr unsigned xxx1 = 239;
constexpr unsigned fnt_def1 = 243;
constexpr unsigned pre = 247;
constexpr unsigned post = 248;
constexpr unsigned post_post = 249;
}  // namespace op

// Builds DVI byte fixtures by hand. Numbered commands are addressed as base + size - 1, e.g.
// `op(op::right1 + 2)` is right3.
class DviBytes {
 public:
  DviBytes& op(unsigned opcode) {
    bytes_.push_back(static_cast<unsigned char>(opcode));
    return *this;
  }
  // The low `size` bytes of `value` (sign-filled beyond 8), most significant first.
  DviBytes& be(std::int64_t value, int size) {
    for (int i = size - 1; i >= 0; --i) {
      std::uint64_t const bits = static_cast<std::uint64_t>(value);
      bytes_.push_back(i < 8 ? static_cast<unsigned char>((bits >> (8 * i)) & 0xFF)
                             : (value < 0 ? 0xFF : 0x00));
    }
    return *this;
  }
  DviBytes& raw(std::vector<unsigned char> const& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
  }
  DviBytes& text(std::string const& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  DviBytes& fill(std::size_t count, unsigned char byte) {
    bytes_.insert(bytes_.end(), count, byte);
    return *this;
  }
  // pre with TeX's usual num/den/mag and the given comment.
  DviBytes& pre(std::string const& comment) {
    op(op::pre).be(2, 1).be(25400000, 4).be(473628672, 4).be(1000, 4);
    return be(static_cast<std::int64_t>(comment.size()), 1).text(comment);
  }
  // bop with page counters 1..10 and a back-pointer of -1, none of which is reported.
  DviBytes& bop() {
    op(op::bop);
    for (int i = 1; i <= 10; ++i) be(i, 4);
    return be(-1, 4);
  }
  // fnt_def1..fnt_def4 (by `size`) with checksum 0.
  DviBytes& fntDef(int size, std::int64_t k, std::string const& area, std::string const& name,
                   std::int64_t scaled, std::int64_t design) {
    op(op::fnt_def1 + static_cast<unsigned>(size) - 1).be(k, size);
    be(0, 4).be(scaled, 4).be(design, 4);
    be(static_cast<std::int64_t>(area.size()), 1).be(static_cast<std::int64_t>(name.size()), 1);
    return text(area).text(name);
  }
  DviBytes& special(std::string const& body) {
    return op(op::xxx1).be(static_cast<std::int64_t>(body.size()), 1).text(body);
  }

  std::size_t size() const { return bytes_.size(); }
  std::vector<unsigned char> const& bytes() const { return bytes_; }
  operator std::vector<unsigned char>() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

}  // namespace zortest

#endif
