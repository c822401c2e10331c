#include "app/canvas_png.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>

#include "app/report.h"
#include "wav/output_failure.h"
#include "wav/output_file.h"

namespace {

// The stream the encoder writes to, and what stopped it: a failed write's
// errno, or libpng's own message.
struct Encoding {
  std::FILE* stream;
  int write_errno = 0;
  char message[128] = "";
};

// libpng leaves the encoder by longjmp once this returns.
void KeepError(png_structp png, png_const_charp message) {
  auto* encoding = static_cast<Encoding*>(png_get_error_ptr(png));
  std::snprintf(encoding->message, sizeof encoding->message, "%s", message);
}

void IgnoreWarning(png_structp, png_const_charp) {}

void WriteBytes(png_structp png, png_bytep data, size_t length) {
  auto* encoding = static_cast<Encoding*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, encoding->stream) != length) {
    encoding->write_errno = errno;
    png_error(png, "write error");
  }
}

void FlushBytes(png_structp png) {
  auto* encoding = static_cast<Encoding*>(png_get_io_ptr(png));
  if (std::fflush(encoding->stream) != 0) {
    encoding->write_errno = errno;
    png_error(png, "write error");
  }
}

// False when libpng stops. Nothing in this frame has a destructor: libpng
// leaves it by longjmp.
bool Encode(const cv::Mat& canvas, Encoding* encoding) {
  std::snprintf(encoding->message, sizeof encoding->message, "out of memory");
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, encoding, KeepError, IgnoreWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, encoding, WriteBytes, FlushBytes);
  png_set_IHDR(png, info, canvas.cols, canvas.rows, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Most of a row is the row above it (white, the grid's vertical lines),
  // so "up" leaves runs of zeros, which run-length coding packs in a tenth
  // of the time of zlib's full search, for a third more bytes: for the
  // example signal's canvas, 1.9 ms and 7.7 KB against 21 ms and 5.7 KB
  // with every filter tried per row (libpng's default) at level 9.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  png_set_bgr(png);
  for (int y = 0; y < canvas.rows; ++y) png_write_row(png, canvas.ptr<png_byte>(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WriteCanvasPng(const cv::Mat& canvas, const char* path) {
  CV_Assert(canvas.type() == CV_8UC3);
  OutputFile file;
  if (!file.Create(path)) {
    ReportCreateFailure(path, file, errno);
    return false;
  }
  Encoding encoding{file.stream()};
  if (!Encode(canvas, &encoding)) {
    file.Discard();
    if (encoding.write_errno != 0) {
      ReportWriteFailure(path, encoding.write_errno);
    } else {
      ReportError("%s: cannot be written: %s", path, encoding.message);
    }
    return false;
  }
  if (!file.Commit()) {
    ReportWriteFailure(path, errno);
    return false;
  }
  return true;
}
