#ifndef ZORLATEX_DVI_H
#define ZORLATEX_DVI_H

#include "zortex/export.h"

namespace zorlatex {

// One DVI file held in memory; owns its bytes (always an array).
class ZOR_API DVI {
 public:
  DVI();
  // Copies `length` bytes from `data`; allocates even for length 0.
  DVI(unsigned char* data, unsigned long length);
  ~DVI();
  DVI(const DVI&) = delete;
  DVI& operator=(const DVI&) = delete;

  unsigned char* getData() const;
  unsigned long getLength() const;
  // Releases what is held and adopts `data` (allocated with new[]) without copying.
  void setDataAndLength(unsigned char* data, unsigned long length);

 private:
  unsigned char* data_;
  unsigned long length_;
};

// Receiver of DVI events. Positions and lengths are raw DVI units (h right, v down).
class ZOR_API DVICallbacks {
 public:
  DVICallbacks() = default;
  virtual ~DVICallbacks();
  virtual void drawChar(int h, int v, unsigned char code) = 0;
  virtual void drawWideChar(int h, int v, unsigned int code) = 0;
  virtual void setFont(int fontNumber) = 0;
  virtual void drawRule(int h, int v, int height, int width) = 0;
  virtual void beginPage(int& h, int& v) = 0;
  virtual void makeFont(char const* name, int fontNumber, int scaledSize, int designSize) = 0;
  // `text` points into the DVI being processed and is not NUL-terminated.
  virtual void doSpecial(unsigned char const* text, int length) = 0;
};

class ZOR_API NullDVICallbacks : public DVICallbacks {
 public:
  ~NullDVICallbacks() override;
  void drawChar(int, int, unsigned char) override {}
  void drawWideChar(int, int, unsigned int) override {}
  void setFont(int) override {}
  void drawRule(int, int, int, int) override {}
  void beginPage(int&, int&) override {}
  void makeFont(char const*, int, int, int) override {}
  void doSpecial(unsigned char const*, int) override {}
};

class ZOR_API DVIParser {
 public:
  explicit DVIParser(DVICallbacks& callbacks);
  void process(DVI const& dvi);

 private:
  DVICallbacks& callbacks_;
};

}  // namespace zorlatex

#endif
