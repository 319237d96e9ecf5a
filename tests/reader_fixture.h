#pragma once

// A fixture that runs capscout-report's command on files it writes and removes.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "report_reader/reader_command.h"

namespace reader_test {

class ReaderCommand : public testing::Test {
 protected:
  std::string File(const std::string& name, const std::string& text) {
    // Tests run side by side in separate processes, in this clone and in others: each test's
    // files carry its own name and a number drawn once a process.
    static const std::string run = std::to_string(std::random_device{}());
    const std::string path = testing::TempDir() + "capscout-" + run + "-" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + name;
    std::ofstream(path, std::ios::binary) << text;
    files_.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const std::string& path : files_) std::remove(path.c_str());
  }
  int Run(const std::vector<std::string>& args) {
    out.clear();
    err.clear();
    return report_reader::RunReader(args, out, err);
  }
  std::string out, err;

 private:
  std::vector<std::string> files_;
};

}  // namespace reader_test
