// The fixture of the state files' tests: the user's state folder is a scratch folder's
// "state", made by the first state file.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/system_names.h"
#include "tests/support/env_var.h"
#include "tests/support/temp_dir.h"

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class StateFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { state_folder_.emplace(STATE_FOLDER_VARIABLE, state_.c_str()); }
  void TearDown() override { state_folder_.reset(); }

  TempDir dir_;
  std::string root_ = dir_.path().string();
  std::string state_ = path_in_folder(root_, "state");

 private:
  std::optional<EnvVar> state_folder_;
};
