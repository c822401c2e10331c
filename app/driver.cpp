#include "app/driver.h"

#include <locale.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "app/arguments.h"
#include "app/c_locale.h"
#include "app/display.h"
#include "app/float_environment.h"
#include "app/report.h"
#include "app/run_state.h"
#include "app/window.h"
#include "wav/get_put_wav_info.h"
#include "wav/output_file.h"

namespace {

// Numbers are printed with a full stop whatever the user's locale.
void UseCLocale() {
  if (CLocale() != nullptr) uselocale(CLocale());
}

void PrintHelp(const FilterEngine& engine) {
  std::printf(
      "usage: %s %s INPUT.wav\n%s"
      "INPUT.wav: 8-, 16-, 24- or 32-bit PCM, 32- or 64-bit float, u-law or A-law, 1 to 8\n"
      "  channels; a pipe too (sox in.flac -t wav - | %s %s /dev/stdin).\n"
      "Writes out.wav in the working directory in the input's format and shows input and\n"
      "output in the window \"Waveform\" until a key is pressed.\n"
      "Exit status: 0 a key was pressed; 1 an input cannot be used; 2 out.wav cannot be\n"
      "  written; 3 out.wav is written but no window can be shown; 255 an argument is missing.\n",
      engine.program_name, engine.file_argument, engine.summary, engine.program_name,
      engine.file_argument);
}

// --help or --version as the only argument: prints it and true.
bool AnsweredInformation(int argc, char** argv, const FilterEngine& engine) {
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--help") == 0) {
    PrintHelp(engine);
    return true;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", engine.program_name, WAVFILTERS_VERSION);
    return true;
  }
  return false;
}

}  // namespace

int RunProgram(const FilterEngine& engine, int argc, char** argv) {
  KeepSubnormals();
  UseCLocale();
  SetProgramName(engine.program_name);
  if (AnsweredInformation(argc, argv, engine)) return kExitKeyPressed;
  std::printf("sizeof is %d.\n", static_cast<int>(sizeof(float)));
  cv::Mat canvas = NewCanvas();
  if (!ArgumentsGiven(argc, engine)) return kExitUsage;

  const char* coefficient_path = argv[1];
  const char* wav_path = argv[2];
  if (!CoefficientFileComesFirst(coefficient_path, engine)) return kExitInputUnusable;
  WarnAboutExtraArguments(argc, argv);
  if (!engine.load(coefficient_path)) return kExitInputUnusable;
  engine.clear_state();
  switch (GetPutWavInfo(wav_path, engine.filter_block, engine.pair_state)) {
    case WavResult::kInputUnusable:
      return kExitInputUnusable;
    case WavResult::kOutputFailed:
      return kExitOutputFailed;
    case WavResult::kWritten:
      break;
  }
  DrawPlots(canvas);

  std::fflush(stdout);
  if (!DisplayAvailable()) {
    ReportError("no display to show the window \"%s\" on; %s is written", kWindowTitle,
                kOutputName);
    return kExitNoWindow;
  }
  ShowUntilKey(canvas);
  return kExitKeyPressed;
}
