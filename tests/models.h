// Reference models of the two filters, written straight from their
// difference equations, for checking the engines and the programs.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace model {

// One Direct Form I section: y = a0 x + a1 x1 + a2 x2 - b1 y1 - b2 y2.
struct Section {
  float a0, a1, a2, b1, b2;
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  float Step(float x) {
    const float y = a0 * x + a1 * x1 + a2 * x2 - b1 * y1 - b2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

struct Cascade {
  std::vector<Section> sections;
  float Step(float x) {
    for (Section& s : sections) x = s.Step(x);
    return x;
  }
};

// y[n] = h[0] x[n] + h[1] x[n-1] + ..., summed from h[0] on, starting at +0.
struct Fir {
  std::vector<float> taps;
  std::vector<float> past;  // past[0] is the newest input
  float Step(float x) {
    past.insert(past.begin(), x);
    if (past.size() > taps.size()) past.pop_back();
    float sum = 0.0f;
    for (size_t k = 0; k < taps.size(); ++k) sum += (k < past.size() ? past[k] : 0.0f) * taps[k];
    return sum;
  }
};

// The numbers of a text of short lines, one per line, rounded to float.
inline std::vector<float> Numbers(const std::string& text) {
  std::vector<float> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    values.push_back(static_cast<float>(std::strtod(line.c_str(), nullptr)));
  }
  return values;
}

// A cascade from the entries a0 a1 a2 b1 b2 of each section in turn; a
// section the entries reach only in part keeps a0 = 1 and zeros.
inline Cascade CascadeOf(const std::vector<float>& entries) {
  Cascade cascade;
  for (size_t k = 0; k < entries.size(); k += 5) {
    float c[5] = {1, 0, 0, 0, 0};
    for (size_t j = 0; j < 5 && k + j < entries.size(); ++j) c[j] = entries[k + j];
    cascade.sections.push_back(Section{c[0], c[1], c[2], c[3], c[4]});
  }
  return cascade;
}

}  // namespace model
