// The chunks of the input that the output carries with --keep-metadata:
// every one but the format, data, fact and size bookkeeping (fmt, data,
// fact, ds64, JUNK, PAD), byte for byte, in their order, each before or
// after the data as it stood. The output's own format chunk (and fact
// chunk) comes first; the chunks kept before the data follow it.
//
// From a file they are copied by offset, so no chunk is held in memory.
// From a stream they cannot be read twice: their bodies are held, in
// memory up to kHeldInMemory bytes in all, then in an unlinked temporary
// file (in $TMPDIR, else /tmp), up to kMostHeld bytes; a chunk beyond that
// is not copied, with a warning.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "wav/byte_order.h"

// Whether the chunks are kept; set from the command line.
bool KeepMetadata();
void SetKeepMetadata(bool keep);

// Whether a chunk of this tag is one the output carries.
bool IsMetadataChunk(const uint8_t* tag);

struct WavHeader;

// Where the chunks after the data begin: behind the data chunk and its pad
// byte.
uint64_t DataChunkEnd(const WavHeader& header);

constexpr uint64_t kHeldInMemory = uint64_t{1} << 20;
constexpr uint64_t kMostHeld = uint64_t{1} << 30;
constexpr int kMostKeptChunks = 4096;
constexpr int kMostReported = 16;

// A chunk that is not copied, and why, for a warning.
struct DroppedChunk {
  enum class Reason {
    kCutShort,    // the input ends inside it (available: the bytes there are)
    kCutHeader,   // the input ends inside a chunk header (available: its bytes)
    kNoChunk,     // an ID with a NUL byte: no chunk, the walk ends there
    kTooLarge,    // 4 GiB or more, which a 32-bit size cannot declare
    kTooMany,     // more than kMostKeptChunks chunks
    kNotHeld,     // a stream's chunk beyond kMostHeld bytes
    kHoldFailed,  // a stream's chunk the temporary file did not take (error: errno)
  };
  Reason reason;
  char tag[5];  // printable: other bytes as '?'
  uint64_t size = 0, available = 0;
  int error = 0;
};

class KeptChunks;

// One warning line for each chunk not copied.
void ReportDroppedChunks(const char* path, const KeptChunks& kept);

class KeptChunks {
 public:
  // `in` is the input; `from_stream` whether it can only be read forward.
  KeptChunks(std::FILE* in, bool from_stream);
  ~KeptChunks();
  KeptChunks(const KeptChunks&) = delete;
  KeptChunks& operator=(const KeptChunks&) = delete;

  // The byte order of the chunk sizes, read and written: RIFX's are
  // big-endian. The walk sets it from the RIFF header.
  void SetByteOrder(ByteOrder order) { order_ = order; }

  // Moves `in` past the chunk whose header the walk read, the stream at its
  // body (at input offset `body`), `size` bytes and its pad byte, keeping it
  // when its tag is one the output carries. False when the input ends
  // first, as the walk's own skip.
  bool PassChunkBeforeData(const uint8_t* chunk_header, uint64_t body, uint64_t size);
  // Walks the chunks behind the data, from input offset `at` to the end of
  // the input (`input_size`; kUnknownSize for a stream, which stands at
  // `position` and is read forward to `at`), keeping those the output
  // carries. No size is trusted further than the input goes. False when a
  // read failed.
  bool WalkAfterData(uint64_t at, uint64_t input_size, uint64_t position = 0);

  // The output's bytes of the kept chunks: headers, bodies, pad bytes.
  uint64_t Bytes() const { return before_bytes_ + after_bytes_; }
  // The most they may come to: the chunks after the data of a stream are
  // yet to come when the output's header goes out.
  uint64_t MostBytes() const;
  bool AnyAfterData() const { return after_bytes_ > 0; }
  // The first kMostReported chunks not copied, and the count of the others.
  const std::vector<DroppedChunk>& dropped() const { return dropped_; }
  uint64_t more_dropped() const { return more_dropped_; }

  // Writes the chunks kept before the data; once they are written, moves
  // past them (a header written again). Leaves the input where it stood.
  // False, with errno set, when a read or a write failed.
  bool WriteBeforeData(std::FILE* out);
  bool WriteAfterData(std::FILE* out);

 private:
  struct Kept {
    uint8_t tag[4];
    uint32_t size;
    uint64_t offset;  // of its body in the input, or in what holds it
    bool after_data;
  };
  void Drop(DroppedChunk::Reason reason, const uint8_t* tag, uint64_t size, uint64_t available,
            int error = 0);
  // Keeps or drops a chunk at `body`, the stream at its body; moves past
  // its body (not its pad byte). False when the input ends first.
  bool Take(const uint8_t* chunk_header, uint64_t body, uint64_t size, bool after_data);
  bool Skip(uint64_t bytes);
  // Reads `size` bytes of the stream into what holds them; false when the
  // input ends first (`*got`: the bytes it gave), or the hold failed.
  bool Hold(uint64_t size, uint64_t* got, int* error);
  bool Write(std::FILE* out, bool after_data);
  bool CopyBody(const Kept& chunk, std::FILE* out);

  std::FILE* in_;
  bool from_stream_;
  ByteOrder order_ = ByteOrder::kLittleEndian;
  std::vector<Kept> kept_;
  std::vector<DroppedChunk> dropped_;
  uint64_t more_dropped_ = 0;
  uint64_t before_bytes_ = 0, after_bytes_ = 0;
  bool before_written_ = false;
  // A stream's bodies, one after another: in memory, then in a file.
  std::vector<uint8_t> held_;
  std::FILE* held_file_ = nullptr;
  uint64_t held_bytes_ = 0;
};
