#pragma once

// capscout-report's command on files written in a folder of the test's own, removed with
// everything in it at the end: for tests that write files beside their reports (-o) or look at
// what a folder holds.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/reader_fixture.h"

namespace reader_test {

class ReaderFolder : public ReaderCommand {
 protected:
  // Tests run side by side, in this clone and in others: the folder's name is drawn at random.
  void SetUp() override {
    folder_ = std::filesystem::path(testing::TempDir()) /
              ("capscout-reader-" + std::to_string(std::random_device{}()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    ReaderCommand::TearDown();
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

 private:
  std::filesystem::path folder_;
};

}  // namespace reader_test
