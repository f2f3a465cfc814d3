// A screen back end that hands the keyboard's keys through, except after a stop request:
// then every wait for a key gets Esc, so each screen backs out along its own way to the
// end of the program.
#pragma once

#include <atomic>

#include "screen/pc_keys.h"
#include "screen/screen_backend.h"

class StopAwareKeys : public ScreenBackend {
 public:
  StopAwareKeys(ScreenBackend* inner, const std::atomic<bool>* stop) : inner_(inner), stop_(stop) {}
  bool start(StartupDisplay& found) override { return inner_->start(found); }
  void stop() override { inner_->stop(); }
  void set_mode(int mode) override { inner_->set_mode(mode); }
  void select_page(int page) override { inner_->select_page(page); }
  void present(std::span<const std::uint8_t> cells, int rows, int cols, int cursor_row,
               int cursor_col) override {
    inner_->present(cells, rows, cols, cursor_row, cursor_col);
  }
  void set_cursor(int row, int col) override { inner_->set_cursor(row, col); }
  void set_cursor_shape(int start_line, int end_line) override {
    inner_->set_cursor_shape(start_line, end_line);
  }
  int read_key() override {
    if (stopped()) return CH_ESC;
    const int key = inner_->read_key();
    return stopped() ? CH_ESC : key;
  }
  void discard_typeahead() override { inner_->discard_typeahead(); }
  bool input_ended() override { return stopped() || inner_->input_ended(); }
  void beep() override { inner_->beep(); }

 private:
  bool stopped() const { return stop_ != nullptr && stop_->load(); }
  ScreenBackend* inner_;
  const std::atomic<bool>* stop_;
};

// While it lives, StopAwareKeys stands in front of the installed back end.
class StopAwareKeysInstalled {
 public:
  StopAwareKeysInstalled(ScreenBackend* inner, const std::atomic<bool>* stop)
      : keys_(inner, stop), before_(inner) {
    screen_install_backend(&keys_);
  }
  ~StopAwareKeysInstalled() { screen_install_backend(before_); }
  StopAwareKeysInstalled(const StopAwareKeysInstalled&) = delete;
  StopAwareKeysInstalled& operator=(const StopAwareKeysInstalled&) = delete;

 private:
  StopAwareKeys keys_;
  ScreenBackend* before_;
};
