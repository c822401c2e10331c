/*
 * Turns the bytes of an X window dump into a BGR OpenCV image. ReadXwd loads the whole file,
 * decodes the header words through Be32 and returns an empty image if a check on them fails. It
 * then builds each pixel as one integer in the file's byte order and splits it by the header's
 * colour masks, Shift giving the distance down to the low bits.
 */
#include "tests/xwd_image.h"

#include <cstdint>
#include <vector>

#include "tests/wav_builder.h"

namespace {

// Header fields, in file order; every field is a big-endian CARD32.
enum Field {
  kHeaderSize,
  kFileVersion,
  kPixmapFormat,
  kPixmapDepth,
  kWidth,
  kHeight,
  kXOffset,
  kByteOrder,
  kBitmapUnit,
  kBitmapBitOrder,
  kBitmapPad,
  kBitsPerPixel,
  kBytesPerLine,
  kVisualClass,
  kRedMask,
  kGreenMask,
  kBlueMask,
  kBitsPerRgb,
  kColormapEntries,
  kColorCount,
  // Five header words after kColorCount have no name here but still count: 25 fields of 4 bytes
  // make the 100 bytes ReadXwd requires before reading any.
  kFieldCount = 25,
};
constexpr int kColorEntryBytes = 12;

uint32_t Be32(const std::string& bytes, size_t at) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

int Shift(uint32_t mask) {
  int shift = 0;
  // A zero mask has no set bit to stop at, so it is tested first and gives 0; 0x00FF0000 gives 16.
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

cv::Mat ReadXwd(const std::string& path) {
  const std::string bytes = testwav::ReadFile(path);
  if (bytes.size() < kFieldCount * 4) return {};
  uint32_t field[kFieldCount];
  for (int i = 0; i < kFieldCount; ++i) field[i] = Be32(bytes, 4 * i);
  const uint32_t bpp = field[kBitsPerPixel];
  if (field[kFileVersion] != 7 || field[kPixmapFormat] != 2 || (bpp != 32 && bpp != 24)) return {};
  const size_t pixels = field[kHeaderSize] + size_t{field[kColorCount]} * kColorEntryBytes;
  const int width = static_cast<int>(field[kWidth]), height = static_cast<int>(field[kHeight]);
  if (bytes.size() < pixels + size_t{field[kBytesPerLine]} * height) return {};

  cv::Mat image(height, width, CV_8UC3);
  const bool msb_first = field[kByteOrder] == 1;
  const int bytes_per_pixel = static_cast<int>(bpp / 8);
  const uint32_t masks[3] = {field[kBlueMask], field[kGreenMask], field[kRedMask]};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t at = pixels + size_t{field[kBytesPerLine]} * y + size_t(x) * bytes_per_pixel;
      uint32_t value = 0;
      for (int i = 0; i < bytes_per_pixel; ++i) {
        const uint32_t byte = static_cast<uint8_t>(bytes[at + i]);
        // Bytes 11 22 33 00 (hex) make 0x11223300 when the most significant comes first, else
        // 0x00332211.
        value |= msb_first ? byte << (8 * (bytes_per_pixel - 1 - i)) : byte << (8 * i);
      }
      cv::Vec3b& out = image.at<cv::Vec3b>(y, x);
      for (int c = 0; c < 3; ++c)
        out[c] = static_cast<uint8_t>((value & masks[c]) >> Shift(masks[c]));
    }
  }
  return image;
}
