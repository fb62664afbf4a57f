#pragma once

#include <mutex>
#include <streambuf>
#include <string>

namespace tavro::cli {

// A one-line progress bar on standard error, drawn only when that is a terminal.
class ProgressBar {
 public:
  ProgressBar();
  bool shown() const { return enabled_; }
  // Redraws the line: the bar at pct (0-100) and the step's words after it.
  void draw(int pct, const std::string& step);
  // Removes the line, so that what follows starts on a clean one.
  void clear();

 private:
  bool enabled_;
  int columns_;
  bool drawn_ = false;
};

// Keeps the last line written through it: the scan's step lines ("[3/5] Startup...") become the
// words of the progress bar instead of going to standard output, which --json keeps clean.
class StepCapture : public std::streambuf {
 public:
  std::string last_line() const;

 protected:
  int_type overflow(int_type ch) override;

 private:
  mutable std::mutex mutex_;
  std::string current_;
  std::string last_;
};

}  // namespace tavro::cli
