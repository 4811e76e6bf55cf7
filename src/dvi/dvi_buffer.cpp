#include "zorlatex/dvi.h"

#include <cstring>

namespace zorlatex {

DVI::DVI() : data_(nullptr), length_(0) {}

// An array is allocated even for length 0, so that a DVI made from another one is never
// mistaken for an empty (default-constructed) one. A null source with a non-zero length has
// nothing to copy from; the bytes are then zero rather than whatever the allocator left.
DVI::DVI(unsigned char* data, unsigned long length)
    : data_(new unsigned char[length]), length_(length) {
  if (length == 0) return;
  if (data != nullptr) {
    std::memcpy(data_, data, length);
  } else {
    std::memset(data_, 0, length);
  }
}

DVI::~DVI() { delete[] data_; }

unsigned char* DVI::getData() const { return data_; }

unsigned long DVI::getLength() const { return length_; }

// Handing back the array already held must not free it under the caller's feet: only the
// length changes then.
void DVI::setDataAndLength(unsigned char* data, unsigned long length) {
  if (data != data_) {
    delete[] data_;
    data_ = data;
  }
  length_ = length;
}

DVICallbacks::~DVICallbacks() = default;

NullDVICallbacks::~NullDVICallbacks() = default;

}  // namespace zorlatex
