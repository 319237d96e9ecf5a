#pragma once

// A fixture that runs capscout-report's command on files it writes in a folder of the test's
// own, removed with everything in it at the end.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "report_reader/reader_command.h"

namespace reader_test {

class ReaderCommand : public testing::Test {
 protected:
  // Tests run side by side, in this clone and in others: the folder's name is drawn at random.
  ReaderCommand()
      : folder_(std::filesystem::path(testing::TempDir()) /
                ("capscout-reader-" + std::to_string(std::random_device{}()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(folder_);
  }
  ~ReaderCommand() override {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }

  std::string Folder() const { return folder_.string() + "/"; }
  std::string Path(const std::string& name) const { return Folder() + name; }
  std::string File(const std::string& name, const std::string& text) {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  int Run(const std::vector<std::string>& args) {
    out.clear();
    err.clear();
    return report_reader::RunReader(args, out, err);
  }
  std::string out, err;

 private:
  std::filesystem::path folder_;
};

}  // namespace reader_test
