#include "app/driver.h"

#include <locale.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "app/arguments.h"
#include "app/c_locale.h"
#include "app/display.h"
#include "app/float_environment.h"
#include "app/help.h"
#include "app/report.h"
#include "app/run_state.h"
#include "app/standard_descriptors.h"
#include "app/window.h"
#include "wav/get_put_wav_info.h"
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

}  // namespace

int RunProgram(const FilterEngine& engine, int argc, char** argv) {
  OpenClosedStandardDescriptors();
  KeepSubnormals();
  UseCLocale();
  SetProgramName(engine.program_name);
  const CommandLine line = ReadCommandLine(argc, argv);
  if (AnsweredInformation(line, engine)) return kExitKeyPressed;
  std::printf("sizeof is %d.\n", static_cast<int>(sizeof(float)));
  cv::Mat canvas = NewCanvas();
  if (!CommandLineUsable(line, engine)) return kExitUsage;

  const char* coefficient_path = line.files[0];
  const char* wav_path = line.files[1];
  if (line.output_path != nullptr) SetOutputName(line.output_path);
  if (!CoefficientFileComesFirst(coefficient_path, engine)) return kExitInputUnusable;
  WarnAboutExtraArguments(line);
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
  if (line.no_window) return kExitWritten;
  DrawPlots(canvas);

  std::fflush(stdout);
  if (!DisplayAvailable()) {
    ReportError("no display to show the window \"%s\" on; %s is written", kWindowTitle,
                OutputName());
    return kExitNoWindow;
  }
  ShowUntilKey(canvas);
  return kExitKeyPressed;
}
