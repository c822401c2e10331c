/*
 * Carries the chunks of a WAV input other than the format, data and bookkeeping over to the
 * output, and notes those it must leave out. Chunks before the data come in through
 * PassChunkBeforeData and later ones through WalkAfterData; both use Take, which applies the
 * limits and adds an entry to kept_ or a note through Drop. An entry points into the input for a
 * file, and into held_ or held_file_, filled by Hold, for a stream. Write later replays the
 * entries of one side through CopyBody, and ReportDroppedChunks turns the notes into warnings.
 */
#include "wav/kept_chunks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "app/report.h"
#include "wav/fields.h"
#include "wav/riff_layout.h"
#include "wav/wav_header.h"

namespace {

// Nothing in KeptChunks reads this flag, so testing it is up to the code that uses the class.
bool keep_metadata = false;

// The bookkeeping the output writes for itself, or leaves out.
constexpr const char* kNotCarried[] = {"fmt ", "data", "fact", "ds64", "JUNK", "PAD "};

// A chunk's body and pad byte in the output; a chunk's 32-bit size must
// not be the 0xFFFFFFFF that hands over to a ds64 chunk.
constexpr uint64_t kLargestKept = kRf64Size32 - 1;

// The size is widened to 64 bits first, so a body close to 4 GiB does not wrap when the header and
// pad byte are added. A 5-byte body comes to 8 + 5 + 1 = 14 bytes.
uint64_t OutputBytes(uint32_t size) { return kChunkHeaderSize + uint64_t{size} + (size & 1); }

// Copy, Skip and Hold share this scratch space, so they must not run on two threads at once.
uint8_t copy_buffer[1 << 16];

// Whether four bytes can be a chunk ID, which is text padded with spaces:
// one with a NUL byte is none (the zeros a copy may leave at a file's end).
bool IsChunkId(const uint8_t* tag) { return std::memchr(tag, 0, 4) == nullptr; }

// An unlinked temporary file in $TMPDIR, else /tmp; null with errno set.
std::FILE* TemporaryFile() {
  const char* directory = std::getenv("TMPDIR");
  if (directory == nullptr || directory[0] == '\0') directory = "/tmp";
  char name[PATH_MAX];
  // snprintf returns the length the whole name needs, so a result of sizeof name or more means the
  // name was cut.
  if (std::snprintf(name, sizeof name, "%s/.wavchunks.XXXXXX", directory) >=
      static_cast<int>(sizeof name)) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  const int fd = mkostemp(name, O_CLOEXEC);
  if (fd < 0) return nullptr;
  // With its name gone the file lasts only while it is open, so closing it or ending the process
  // frees the space.
  unlink(name);
  std::FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) close(fd);
  return file;
}

// Copies `bytes` from `in` at its position to `out`; false when `in` ends
// first or a write fails.
bool Copy(std::FILE* in, uint64_t bytes, std::FILE* out) {
  while (bytes > 0) {
    const size_t step = static_cast<size_t>(std::min<uint64_t>(bytes, sizeof copy_buffer));
    if (std::fread(copy_buffer, 1, step, in) != step) {
      // A plain end of file sets no errno, but callers of Write are promised one.
      if (!std::ferror(in)) errno = EIO;  // the input is shorter than it was
      return false;
    }
    if (std::fwrite(copy_buffer, 1, step, out) != step) return false;
    bytes -= step;
  }
  return true;
}

}  // namespace

bool KeepMetadata() { return keep_metadata; }

void SetKeepMetadata(bool keep) { keep_metadata = keep; }

bool IsMetadataChunk(const uint8_t* tag) {
  for (const char* bookkeeping : kNotCarried) {
    if (std::memcmp(tag, bookkeeping, 4) == 0) return false;
  }
  return true;
}

// Data of 5 bytes at offset 44 ends at 44 + 5 + 1 = 50.
uint64_t DataChunkEnd(const WavHeader& header) {
  return header.data_offset + header.data_size + (header.data_size & 1);
}

KeptChunks::KeptChunks(std::FILE* in, bool from_stream) : in_(in), from_stream_(from_stream) {}

KeptChunks::~KeptChunks() {
  if (held_file_ != nullptr) std::fclose(held_file_);
}

// A stream's later chunks can add at most the bodies that still fit under kMostHeld and, for each
// free place in kept_, a header and a pad byte. Take enforces the same two limits, so they must
// change together. With nothing kept yet this gives 1 GiB + 4096 * 9 bytes.
uint64_t KeptChunks::MostBytes() const {
  if (!from_stream_) return Bytes();
  const uint64_t chunks_left = kMostKeptChunks - kept_.size();
  return Bytes() + (kMostHeld - held_bytes_) + chunks_left * (kChunkHeaderSize + 1);
}

// Storing only the first kMostReported drops bounds the memory and the warnings, however many
// chunks are refused.
void KeptChunks::Drop(DroppedChunk::Reason reason, const uint8_t* tag, uint64_t size,
                      uint64_t available, int error) {
  if (dropped_.size() >= static_cast<size_t>(kMostReported)) {
    ++more_dropped_;
    return;
  }
  DroppedChunk dropped{reason, {}, size, available, error};
  for (int i = 0; i < 4; ++i) {
    const uint8_t c = tag[i];
    dropped.tag[i] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  dropped_.push_back(dropped);
}

// Seeking beyond the end of a file succeeds, so true does not prove that a file holds the bytes;
// WalkAfterData compares sizes first. Reading a stream does notice its end.
bool KeptChunks::Skip(uint64_t bytes) {
  if (!from_stream_) return fseeko(in_, static_cast<off_t>(bytes), SEEK_CUR) == 0;
  while (bytes > 0) {
    const size_t step = static_cast<size_t>(std::min<uint64_t>(bytes, sizeof copy_buffer));
    if (std::fread(copy_buffer, 1, step, in_) != step) return false;
    bytes -= step;
  }
  return true;
}

// Appends at held_bytes_ but leaves advancing that count to Take, so a chunk that fails midway is
// forgotten. False with *error at 0 means the stream ended; otherwise *got tells Take how much of
// the body is already consumed.
bool KeptChunks::Hold(uint64_t size, uint64_t* got, int* error) {
  *got = 0;
  *error = 0;
  // With 1,000,000 bytes held, a chunk of 100,000 would pass the 1,048,576 allowed in memory and
  // opens the file. The held bytes go to its start, so offsets already in kept_ stay valid.
  if (held_file_ == nullptr && held_bytes_ + size > kHeldInMemory) {
    held_file_ = TemporaryFile();
    if (held_file_ == nullptr || (!held_.empty() && std::fwrite(held_.data(), 1, held_.size(),
                                                                held_file_) != held_.size())) {
      *error = errno;
      // held_ is still intact here, so the chunks kept earlier survive the failure in memory.
      if (held_file_ != nullptr) std::fclose(held_file_);
      held_file_ = nullptr;
      return false;
    }
    held_.clear();
    held_.shrink_to_fit();
  }
  // A failed chunk or a read by CopyBody may have moved the position, and C requires a seek
  // between reading and writing the same stream.
  if (held_file_ != nullptr && fseeko(held_file_, static_cast<off_t>(held_bytes_), SEEK_SET) != 0) {
    *error = errno;
    return false;
  }
  while (*got < size) {
    const size_t step = static_cast<size_t>(std::min<uint64_t>(size - *got, sizeof copy_buffer));
    const size_t read = std::fread(copy_buffer, 1, step, in_);
    if (held_file_ == nullptr) {
      held_.insert(held_.end(), copy_buffer, copy_buffer + read);
    } else if (std::fwrite(copy_buffer, 1, read, held_file_) != read) {
      *error = errno;
    }
    *got += read;
    if (read < step || *error != 0) break;
  }
  if (*got == size && *error == 0) return true;
  // Once the file is in use held_ is empty, and without the minimum this would grow it to
  // held_bytes_ zeros.
  held_.resize(std::min<uint64_t>(held_.size(), held_bytes_));  // what was held before
  return false;
}

// A chunk over a limit is still moved past, so the walk can go on to the next one.
bool KeptChunks::Take(const uint8_t* chunk_header, uint64_t body, uint64_t size, bool after_data) {
  if (!IsMetadataChunk(chunk_header)) return Skip(size);
  if (size > kLargestKept) {
    Drop(DroppedChunk::Reason::kTooLarge, chunk_header, size, 0);
    return Skip(size);
  }
  if (kept_.size() >= static_cast<size_t>(kMostKeptChunks)) {
    Drop(DroppedChunk::Reason::kTooMany, chunk_header, size, 0);
    return Skip(size);
  }
  Kept chunk;
  std::memcpy(chunk.tag, chunk_header, 4);
  chunk.size = static_cast<uint32_t>(size);
  chunk.offset = body;
  chunk.after_data = after_data;
  if (from_stream_) {
    if (held_bytes_ + size > kMostHeld) {
      Drop(DroppedChunk::Reason::kNotHeld, chunk_header, size, 0);
      return Skip(size);
    }
    uint64_t got;
    int error;
    if (!Hold(size, &got, &error)) {
      if (error == 0) {  // the stream ended inside the chunk
        Drop(DroppedChunk::Reason::kCutShort, chunk_header, size, got);
        return false;
      }
      Drop(DroppedChunk::Reason::kHoldFailed, chunk_header, size, 0, error);
      // Only the part Hold has not consumed is skipped, which leaves the stream at the pad byte.
      return Skip(size - got);
    }
    // Replaces the input offset, which is of no use for a stream that cannot be read twice.
    chunk.offset = held_bytes_;
    held_bytes_ += size;
  } else if (!Skip(size)) {
    return false;
  }
  kept_.push_back(chunk);
  (after_data ? after_bytes_ : before_bytes_) += OutputBytes(chunk.size);
  return true;
}

bool KeptChunks::PassChunkBeforeData(const uint8_t* chunk_header, uint64_t body, uint64_t size) {
  return Take(chunk_header, body, size, false) && Skip(size & 1);
}

// Running out of input is no failure: the result says only whether a read error occurred.
bool KeptChunks::WalkAfterData(uint64_t at, uint64_t input_size, uint64_t position) {
  if (from_stream_ ? at < position || !Skip(at - position)
                   : fseeko(in_, static_cast<off_t>(at), SEEK_SET) != 0) {
    return std::ferror(in_) == 0;
  }
  for (;;) {
    uint8_t chunk_header[kChunkHeaderSize] = {};
    const size_t got = std::fread(chunk_header, 1, sizeof chunk_header, in_);
    if (got < sizeof chunk_header) {
      // No bytes at all is the regular end of the input; fewer than a whole header is a cut one.
      if (got > 0) Drop(DroppedChunk::Reason::kCutHeader, chunk_header, 0, got);
      break;
    }
    if (!IsChunkId(chunk_header)) {
      Drop(DroppedChunk::Reason::kNoChunk, chunk_header, 0, 0);
      break;
    }
    const uint64_t size = Load32(chunk_header + 4, order_);
    const uint64_t body = at + kChunkHeaderSize;
    // Comparing with what remains, rather than adding size to body, avoids a sum that could wrap.
    if (!from_stream_ && size > input_size - body) {
      if (IsMetadataChunk(chunk_header)) {
        Drop(DroppedChunk::Reason::kCutShort, chunk_header, size, input_size - body);
      }
      break;
    }
    if (!Take(chunk_header, body, size, true)) break;
    // A pad byte the input leaves out at its end is no loss.
    if ((size & 1) != 0 && std::fgetc(in_) == EOF) break;
    at = body + size + (size & 1);
  }
  return std::ferror(in_) == 0;
}

bool KeptChunks::CopyBody(const Kept& chunk, std::FILE* out) {
  if (!from_stream_) {
    return fseeko(in_, static_cast<off_t>(chunk.offset), SEEK_SET) == 0 &&
           Copy(in_, chunk.size, out);
  }
  // If only empty bodies were held, held_.data() may be null, so a zero size is answered without
  // using it.
  if (held_file_ == nullptr) {
    return chunk.size == 0 ||
           std::fwrite(held_.data() + chunk.offset, 1, chunk.size, out) == chunk.size;
  }
  return fseeko(held_file_, static_cast<off_t>(chunk.offset), SEEK_SET) == 0 &&
         Copy(held_file_, chunk.size, out);
}

// The input's position is restored for a file because CopyBody seeks in the same stream that the
// data is read from.
bool KeptChunks::Write(std::FILE* out, bool after_data) {
  const off_t input_at = from_stream_ ? 0 : ftello(in_);
  for (const Kept& chunk : kept_) {
    if (chunk.after_data != after_data) continue;
    uint8_t header[kChunkHeaderSize];
    std::memcpy(header, chunk.tag, 4);
    Store32(chunk.size, order_, header + 4);
    if (std::fwrite(header, 1, sizeof header, out) != sizeof header || !CopyBody(chunk, out)) {
      return false;
    }
    if ((chunk.size & 1) != 0 && std::fputc(0, out) == EOF) return false;
  }
  return from_stream_ || fseeko(in_, input_at, SEEK_SET) == 0;
}

// A repeated call expects `out` to stand where the first one began, and steps over before_bytes_
// bytes. No chunk may be added before the data between the two calls, or the step would be too
// long.
bool KeptChunks::WriteBeforeData(std::FILE* out) {
  if (before_written_) return fseeko(out, static_cast<off_t>(before_bytes_), SEEK_CUR) == 0;
  before_written_ = true;
  return Write(out, false);
}

bool KeptChunks::WriteAfterData(std::FILE* out) { return Write(out, true); }

void ReportDroppedChunks(const char* path, const KeptChunks& kept) {
  using Reason = DroppedChunk::Reason;
  for (const DroppedChunk& d : kept.dropped()) {
    switch (d.reason) {
      case Reason::kCutShort:
        ReportWarning("%s: the \"%s\" chunk after the data declares %" PRIu64
                      " bytes, but the file ends %" PRIu64 " bytes into it; it is not copied",
                      path, d.tag, d.size, d.available);
        break;
      case Reason::kCutHeader:
        ReportWarning("%s: the file ends %" PRIu64
                      " bytes into the header of a chunk after the last; they are not copied",
                      path, d.available);
        break;
      case Reason::kNoChunk:
        ReportWarning(
            "%s: what follows the last chunk after the data is no chunk (its ID \"%s\" "
            "holds a NUL byte); it is not copied",
            path, d.tag);
        break;
      case Reason::kTooLarge:
        ReportWarning("%s: the \"%s\" chunk of %" PRIu64
                      " bytes is not copied: a 32-bit chunk size cannot declare 4 GiB",
                      path, d.tag, d.size);
        break;
      case Reason::kTooMany:
        ReportWarning("%s: the \"%s\" chunk is not copied: at most %d chunks are kept", path, d.tag,
                      kMostKeptChunks);
        break;
      // The shift turns bytes into MiB: 2^30 gives 1024.
      case Reason::kNotHeld:
        ReportWarning("%s: the \"%s\" chunk of %" PRIu64
                      " bytes is not copied: a stream's chunks are held up to %" PRIu64
                      " MiB in all",
                      path, d.tag, d.size, kMostHeld >> 20);
        break;
      case Reason::kHoldFailed:
        ReportWarning("%s: the \"%s\" chunk of %" PRIu64
                      " bytes is not copied: a temporary file to hold it failed: %s",
                      path, d.tag, d.size, std::strerror(d.error));
        break;
    }
  }
  // After 20 drops, 16 have had their own line and this one reports 4.
  if (kept.more_dropped() > 0) {
    ReportWarning("%s: %" PRIu64 " more chunks are not copied", path, kept.more_dropped());
  }
}
