// stdio streams over memory, for code that reads or writes a FILE*.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// A read stream over a copy of `bytes`.
class ReadStream {
 public:
  explicit ReadStream(std::string bytes)
      : bytes_(std::move(bytes)), file_(fmemopen(bytes_.data(), bytes_.size(), "rb")) {}
  ~ReadStream() { std::fclose(file_); }
  std::FILE* get() const { return file_; }
  size_t size() const { return bytes_.size(); }

 private:
  std::string bytes_;
  std::FILE* file_;
};

// A write stream whose bytes can be read back.
class WriteStream {
 public:
  WriteStream() : file_(open_memstream(&buffer_, &size_)) {}
  ~WriteStream() {
    std::fclose(file_);
    std::free(buffer_);
  }
  std::FILE* get() const { return file_; }
  std::string bytes() {
    std::fflush(file_);
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};
