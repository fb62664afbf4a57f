/*
 * Draws scan progress as a single line on standard error that is rewritten in place, and collects
 * the words shown beside it. StepCapture takes the scanner's output one character at a time and
 * keeps the last finished line, which the caller passes to ProgressBar::draw.
 */
#include "cli/progress_bar.h"

#include <algorithm>
#include <cstdio>

#include "platform/terminal.h"

namespace tavro::cli {

using platform::Stream;

// The width is read once, so a later resize of the terminal isn't followed.
ProgressBar::ProgressBar()
    : enabled_(platform::is_terminal(Stream::error)), columns_(enabled_ ? platform::terminal_columns(Stream::error) : 80) {}

void ProgressBar::draw(int pct, const std::string& step) {
  if (!enabled_) return;
  pct = std::clamp(pct, 0, 100);
  // "[#####.....]  45%  step", fitted into the terminal's width.
  const int room = std::max(10, std::min(40, columns_ - 30));
  // At 80 columns room is 40, so 45 percent fills 40 * 45 / 100 = 18 places. The clamp above keeps
  // both string lengths from going negative.
  const int filled = room * pct / 100;
  std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                     std::string(static_cast<std::size_t>(room - filled), '.') + "] ";
  char figure[8];
  std::snprintf(figure, sizeof figure, "%3d%%", pct);
  line += figure;
  line += "  " + step;
  // Kept one short of the width: a wrapped line would leave remains, since "\r" goes back only to
  // the start of the current row.
  if (line.size() >= static_cast<std::size_t>(columns_)) line.resize(static_cast<std::size_t>(std::max(1, columns_ - 1)));
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::clear() {
  if (!enabled_ || !drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

std::string StepCapture::last_line() const {
  // The bar reads while the scan's thread may be writing, so a copy is made under the lock.
  std::lock_guard lock(mutex_);
  return last_;
}

StepCapture::int_type StepCapture::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  std::lock_guard lock(mutex_);
  const char c = traits_type::to_char_type(ch);
  if (c == '\n') {
    // The step's words without the indent they are written with.
    const auto first = current_.find_first_not_of(' ');
    last_ = first == std::string::npos ? std::string() : current_.substr(first);
    current_.clear();
  } else {
    current_ += c;
  }
  return ch;
}

}  // namespace tavro::cli
