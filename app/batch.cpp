/*
 * Decides which inputs of a batch may be filtered without one file destroying another. PlanBatch
 * checks the directories, gathers every input with its output and picture paths, and only then
 * fills in the refusals, since each depends on the whole list. Files are compared by device and
 * inode, so different spellings and links to one file are recognised. WrittenOutputs repeats part
 * of the check during the run: its RefusalOf is asked before an input is filtered, and Add is
 * called once its output is written.
 */
#include "app/batch.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/report.h"
#include "wav/output_file.h"

namespace {

// What a path names, to tell when two paths name one file.
struct Identity {
  // Stays false when stat fails; such an identity equals nothing, not even another unknown one.
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
};

Identity IdentityOf(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0) return {};
  return {true, status.st_dev, status.st_ino};
}

bool SameFile(const Identity& a, const Identity& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

// The path's last component: "b.wav" of "a/b.wav".
const char* FileName(const char* path) { return path + DirectoryLength(path); }

// The directory part of a path: "a" of "a/b.wav", "." of "b.wav".
std::string DirectoryOf(const char* path) {
  const size_t length = DirectoryLength(path);
  if (length == 0) return ".";
  // The length includes the slash, which is dropped: 2 for "a/b.wav" gives "a". For "/b.wav" it is
  // 1, and the slash is kept because it is the root directory.
  return std::string(path, length == 1 ? 1 : length - 1);
}

// Whether two paths name one file, or one place for a file that is not
// there yet.
bool SamePlace(const char* a, const char* b) {
  const Identity file_a = IdentityOf(a), file_b = IdentityOf(b);
  // If just one of them exists they differ, and SameFile says so. Names are compared only when
  // neither exists, with their directories compared by identity, so "x.png" and "./x.png" are one
  // place.
  if (file_a.known || file_b.known) return SameFile(file_a, file_b);
  return std::strcmp(FileName(a), FileName(b)) == 0 &&
         SameFile(IdentityOf(DirectoryOf(a).c_str()), IdentityOf(DirectoryOf(b).c_str()));
}

// A path such as "in/" or "in/.." ends in no usable file name.
bool NamesAFile(const char* name) {
  return name[0] != '\0' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

std::string OutputPath(const char* directory, const char* name) {
  std::string path = directory;
  // back() needs a non-empty string; PlanBatch ensures it, as stat fails on an empty directory
  // name.
  if (path.back() != '/') path += '/';
  return path + name;
}

// Why input `i` is not filtered, or "".
std::string RefusalOf(size_t i, const std::vector<BatchInput>& inputs,
                      const std::vector<Identity>& identities, const char* coefficient_path,
                      const Identity& coefficients, const char* directory) {
  const BatchInput& input = inputs[i];
  const char* name = FileName(input.path);
  if (!NamesAFile(name)) return "its name gives no file to write in " + std::string(directory);
  for (size_t j = 0; j < inputs.size(); ++j) {
    // The test is symmetric, so x/a.wav and y/a.wav are both refused rather than the first one
    // winning.
    if (j != i && std::strcmp(FileName(inputs[j].path), name) == 0) {
      return std::string(inputs[j].path) + " has the same name; both would be written to " +
             input.output;
    }
  }
  const Identity output = IdentityOf(input.output.c_str());
  if (SameFile(output, coefficients)) {
    return "its output " + input.output + " would replace the coefficient file " + coefficient_path;
  }
  // Includes the input itself, which catches an output directory that is the input's own.
  for (size_t j = 0; j < inputs.size(); ++j) {
    if (SameFile(output, identities[j])) {
      return "its output " + input.output + " would replace the input " + inputs[j].path;
    }
  }
  if (input.picture.empty()) return "";
  // Another input's files count too: with one directory for both, the picture of a.wav is
  // a.wav.png, which is also the output of an input named a.wav.png.
  for (const BatchInput& other : inputs) {
    const std::string clash =
        PictureClash(input.picture.c_str(), other.output.c_str(), other.path, coefficient_path);
    if (!clash.empty()) return "its picture " + input.picture + " " + clash;
  }
  return "";
}

// False after reporting that `directory` is not one to write into; `what`
// names its role ("output").
bool DirectoryExists(const char* directory, const char* what) {
  struct stat status;
  const bool found = stat(directory, &status) == 0;
  if (found && S_ISDIR(status.st_mode)) return true;
  // errno is saved at once, before later calls can change it. It says nothing when stat succeeded
  // on something else, hence ENOTDIR.
  const int error = found ? ENOTDIR : errno;
  ReportError("%s: cannot be written into: %s; the %s directory must exist", directory,
              std::strerror(error), what);
  return false;
}

}  // namespace

bool PlanBatch(const char* directory, const char* picture_directory, const char* coefficient_path,
               char* const* paths, int count, std::vector<BatchInput>* inputs) {
  if (!DirectoryExists(directory, "output") ||
      (picture_directory != nullptr && !DirectoryExists(picture_directory, "picture"))) {
    return false;
  }
  inputs->clear();
  std::vector<Identity> identities;
  for (int i = 0; i < count; ++i) {
    const char* name = FileName(paths[i]);
    const std::string picture =
        picture_directory == nullptr ? "" : OutputPath(picture_directory, name) + ".png";
    inputs->push_back({paths[i], OutputPath(directory, name), picture, ""});
    // Kept in step with `inputs`: identities[j] belongs to inputs[j].
    identities.push_back(IdentityOf(paths[i]));
  }
  const Identity coefficients = IdentityOf(coefficient_path);
  for (size_t i = 0; i < inputs->size(); ++i) {
    (*inputs)[i].refusal =
        RefusalOf(i, *inputs, identities, coefficient_path, coefficients, directory);
  }
  return true;
}

// The reasons are phrases without a subject, so that callers can put "its picture NAME" or "it" in
// front.
std::string PictureClash(const char* picture, const char* output, const char* input,
                         const char* coefficient_path) {
  if (std::strcmp(picture, "-") == 0) return "would go to standard output; name a PNG file";
  if (SamePlace(picture, input)) return std::string("would replace the input ") + input;
  if (SamePlace(picture, coefficient_path)) {
    return std::string("would replace the coefficient file ") + coefficient_path;
  }
  if (SamePlace(picture, output)) return std::string("would replace the output ") + output;
  return "";
}

void WrittenOutputs::Add(const BatchInput& input) {
  // A FIFO or a device is written into, not replaced: several outputs may
  // lead to one (/dev/null).
  struct stat status;
  if (stat(input.output.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  // The key is read from the file as it is now, so this has to follow the writing: a file renamed
  // into place has a new inode.
  written_[{status.st_dev, status.st_ino}] = input.path;
}

std::string WrittenOutputs::RefusalOf(const BatchInput& input) const {
  const Identity output = IdentityOf(input.output.c_str());
  // An output that does not exist yet replaces nothing. A link to DIR/a.wav that dangled during
  // planning is known here once a.wav is written, and is caught below.
  if (!output.known) return "";
  const auto found = written_.find({output.device, output.inode});
  if (found == written_.end()) return "";
  return "its output " + input.output + " leads to the file the output of " + found->second +
         " was written to";
}
