#include "app/driver.h"

#include <locale.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "app/batch.h"
#include "app/c_locale.h"
#include "app/canvas_png.h"
#include "app/display.h"
#include "app/float_environment.h"
#include "app/help.h"
#include "app/output_stream.h"
#include "app/report.h"
#include "app/run_state.h"
#include "app/standard_descriptors.h"
#include "app/window.h"
#include "wav/get_put_wav_info.h"
#include "wav/kept_chunks.h"
#include "wav/output_failure.h"
#include "wav/output_file.h"

namespace {

// Numbers are printed with a full stop whatever the user's locale.
void UseCLocale() {
  if (CLocale() != nullptr) uselocale(CLocale());
}

// --help or --version: prints it and true.
bool AnsweredInformation(const CommandLine& line, const FilterEngine& engine) {
  if (line.problem[0] != '\0') return false;
  if (line.help) {
    PrintHelp(engine);
    return true;
  }
  if (line.version) {
    std::printf("%s %s\n", engine.program_name, WAVFILTERS_VERSION);
    return true;
  }
  return false;
}

// Filters one input into the output file as a process of its own would:
// from the run state and the engine's state at rest. The exit status of
// that run, up to the picture and the window. A picture that the output's
// rules would not let be replaced is refused first, as out.wav is.
int FilterInput(const FilterEngine& engine, const char* wav_path, const char* picture_path) {
  ResetRunState();
  engine.clear_state();
  if (picture_path != nullptr && !OutputReplaceable(picture_path)) {
    ReportNotReplaceable(picture_path);
    return kExitOutputFailed;
  }
  switch (GetPutWavInfo(wav_path, engine.filter_block, engine.pair_state)) {
    case WavResult::kInputUnusable:
      return kExitInputUnusable;
    case WavResult::kOutputFailed:
      return kExitOutputFailed;
    case WavResult::kWritten:
      break;
  }
  return kExitWritten;
}

// Draws the plots of the input just filtered on `canvas`, white still,
// once, and writes them to `picture_path` when there is one: kExitWritten,
// or kExitOutputFailed after saying why the picture cannot be written.
int DrawPicture(cv::Mat& canvas, const char* picture_path) {
  DrawPlots(canvas);
  if (picture_path != nullptr && !WriteCanvasPng(canvas, picture_path)) return kExitOutputFailed;
  return kExitWritten;
}

// Shows the plots until a key is pressed; `written` says where the output
// went, for when there is no display.
int ShowPlots(const cv::Mat& canvas, const std::string& written) {
  std::fflush(stdout);
  if (!DisplayAvailable()) {
    ReportError("no display to show the window \"%s\" on; %s", kWindowTitle, written.c_str());
    return kExitNoWindow;
  }
  ShowUntilKey(canvas);
  return kExitKeyPressed;
}

// Every input in turn, each one's failure its own: the highest status of
// them, or, when all were written, the window's. The window shows the last
// input written; each input written has its picture when the run asks for
// them.
int FilterBatch(const FilterEngine& engine, const std::vector<BatchInput>& inputs,
                const CommandLine& line, cv::Mat& canvas) {
  int worst = kExitWritten;
  bool drawn = false;
  WrittenOutputs written;
  for (const BatchInput& input : inputs) {
    const std::string refusal = input.refusal.empty() ? written.RefusalOf(input) : input.refusal;
    if (!refusal.empty()) {
      ReportError("%s: not filtered: %s", input.path, refusal.c_str());
      worst = std::max(worst, kExitInputUnusable);
      continue;
    }
    SetOutputName(input.output.c_str());
    const char* picture = input.picture.empty() ? nullptr : input.picture.c_str();
    const int status = FilterInput(engine, input.path, picture);
    worst = std::max(worst, status);
    if (status == kExitWritten) written.Add(input);
    if (status == kExitWritten && (!line.no_window || picture != nullptr)) {
      canvas = NewCanvas();
      worst = std::max(worst, DrawPicture(canvas, picture));
      drawn = !line.no_window;
    }
  }
  if (!drawn) return worst;
  std::string where = std::string("the outputs are written in ") + line.output_dir;
  if (line.plot_path != nullptr) where += std::string(", their pictures in ") + line.plot_path;
  const int shown = ShowPlots(canvas, where);
  return worst != kExitWritten ? worst : shown;
}

}  // namespace

int RunProgram(const FilterEngine& engine, int argc, char** argv) {
  OpenClosedStandardDescriptors();
  KeepSubnormals();
  UseCLocale();
  SetProgramName(engine.program_name);
  const CommandLine line = ReadCommandLine(argc, argv);
  if (AnsweredInformation(line, engine)) return kExitKeyPressed;
  if (line.problem[0] == '\0' && line.output_path != nullptr) {
    SetOutputName(line.output_path);
    if (!TakeOutputStream(line.output_path)) return kExitOutputFailed;
  }
  std::printf("sizeof is %d.\n", static_cast<int>(sizeof(float)));
  cv::Mat canvas = NewCanvas();
  if (!CommandLineUsable(line, engine)) return kExitUsage;
  SetKeepMetadata(line.keep_metadata);

  const char* coefficient_path = line.files[0];
  if (!CoefficientFileComesFirst(coefficient_path, engine)) return kExitInputUnusable;
  std::vector<BatchInput> batch;
  if (line.output_dir != nullptr && !PlanBatch(line.output_dir, line.plot_path, coefficient_path,
                                               line.files + 1, line.file_count - 1, &batch)) {
    return kExitOutputFailed;
  }
  if (line.output_dir == nullptr && line.plot_path != nullptr) {
    const std::string clash =
        PictureClash(line.plot_path, OutputName(), line.files[1], coefficient_path);
    if (!clash.empty()) {
      ReportError("%s: cannot be written: it %s", line.plot_path, clash.c_str());
      return kExitOutputFailed;
    }
  }
  WarnAboutExtraArguments(line);
  if (!engine.load(coefficient_path)) return kExitInputUnusable;
  if (line.output_dir != nullptr) return FilterBatch(engine, batch, line, canvas);

  const int status = FilterInput(engine, line.files[1], line.plot_path);
  if (status != kExitWritten || (line.no_window && line.plot_path == nullptr)) return status;
  if (DrawPicture(canvas, line.plot_path) != kExitWritten) return kExitOutputFailed;
  if (line.no_window) return kExitWritten;
  std::string written = OutputName();
  written += line.plot_path == nullptr ? " is written"
                                       : std::string(" and ") + line.plot_path + " are written";
  return ShowPlots(canvas, written);
}
