#ifndef ZOR_ENGINE_OUTPUT_STREAM_H
#define ZOR_ENGINE_OUTPUT_STREAM_H

#include <istream>
#include <streambuf>
#include <string>

namespace tex_base {

// A seekable input stream over bytes it owns, taken over without a copy (a std::istringstream
// copies what it is given).
class OutputStream : public std::istream {
 public:
  explicit OutputStream(std::string bytes) : std::istream(nullptr), buffer_(std::move(bytes)) { rdbuf(&buffer_); }
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  const std::string& bytes() const { return buffer_.bytes(); }

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(std::string bytes) : bytes_(std::move(bytes)) { reset(0); }
    const std::string& bytes() const { return bytes_; }

   protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override {
      if ((which & std::ios_base::in) == 0) return pos_type(off_type(-1));
      off_type base = 0;
      if (way == std::ios_base::cur) base = gptr() - eback();
      if (way == std::ios_base::end) base = static_cast<off_type>(bytes_.size());
      return seekpos(pos_type(base + offset), which);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
      const off_type at = off_type(position);
      if ((which & std::ios_base::in) == 0 || at < 0 || at > static_cast<off_type>(bytes_.size())) {
        return pos_type(off_type(-1));
      }
      reset(static_cast<std::size_t>(at));
      return position;
    }

   private:
    void reset(std::size_t at) {
      // The get area is read only; the cast is what std::streambuf's interface asks for.
      char* begin = const_cast<char*>(bytes_.data());
      setg(begin, begin + at, begin + bytes_.size());
    }
    std::string bytes_;
  };

  Buffer buffer_;
};

}  // namespace tex_base

#endif
