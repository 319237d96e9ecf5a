// The service's parts that decide alone: the rate per client, the comparison of secrets, the
// settings from a file and the command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "service/credentials.h"
#include "service/rate_limit.h"
#include "service/serve_config.h"

namespace {

using service::RateLimit;
using std::chrono::milliseconds;

// Times are passed in as t0 plus an offset, so nothing sleeps and the sums are exact: at 2 a
// second the emptied bucket holds 0.8 of a request after 400 ms and a whole one after 500 ms.
TEST(RateLimit, ABurstThenTheRateAndEachAddressOnItsOwn) {
  RateLimit rate(2, 3);  // 2 a second, 3 at once
  const RateLimit::Clock::time_point t0{};
  unsigned retry = 0;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(rate.Take("10.0.0.1", t0, retry)) << i;
  EXPECT_FALSE(rate.Take("10.0.0.1", t0, retry));
  // The next request is half a second away, so the expected 1 is a wait in whole seconds, rounded
  // up.
  EXPECT_EQ(retry, 1u);
  EXPECT_TRUE(rate.Take("10.0.0.2", t0, retry)) << "another address has its own bucket";
  EXPECT_FALSE(rate.Take("10.0.0.1", t0 + milliseconds(400), retry));
  EXPECT_TRUE(rate.Take("10.0.0.1", t0 + milliseconds(500), retry)) << "one request back after half a second";
  // The request regained by 500 ms has just been spent. The refusals before it must cost nothing,
  // or that one would have failed too.
  EXPECT_FALSE(rate.Take("10.0.0.1", t0 + milliseconds(500), retry));
  // A long pause refills the burst, no more.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(rate.Take("10.0.0.1", t0 + std::chrono::hours(1), retry)) << i;
  EXPECT_FALSE(rate.Take("10.0.0.1", t0 + std::chrono::hours(1), retry));
}

TEST(RateLimit, ZeroLetsEverythingThrough) {
  RateLimit rate(0, 0);
  unsigned retry = 0;
  // The clock stands still for all 100 calls, so nothing can refill: a rate of 0 has to switch the
  // limit off rather than leave an empty bucket.
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(rate.Take("a", RateLimit::Clock::time_point{}, retry));
}

TEST(SameSecret, EqualOnlyWhenEveryByteAndTheLengthAgree) {
  struct Case {
    const char* given;
    const char* secret;
    bool same;
  };
  // The near misses are a byte short, a byte long, in another case, wrong in the last byte, or
  // followed by a newline. A comparison that stopped at the shorter length would accept some of
  // them.
  const Case cases[] = {
      {"s3cret", "s3cret", true},   {"s3cre", "s3cret", false},  {"s3cretX", "s3cret", false},
      {"S3cret", "s3cret", false},  {"", "s3cret", false},       {"", "", false},
      {"s3cres", "s3cret", false},  {"s3cret\n", "s3cret", false},
  };
  for (const Case& c : cases) EXPECT_EQ(service::SameSecret(c.given, c.secret), c.same) << c.given;
}

std::string TempFile(const std::string& text) {
  char name[] = "/tmp/capscout-serve-config-XXXXXX";
  const int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  close(fd);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before a test reads it. The caller removes the file.
  std::ofstream(name) << text;
  return name;
}

TEST(ServeConfig, TheFileThenTheCommandLineWhereverConfigStands) {
  const std::string file = TempFile(
      "# the studio's service\nstore = /srv/fleet.db\nlisten = 0.0.0.0:9000\nrate = 2.5  # a second\nburst = 7\n"
      "body-limit = 1000000\n");
  service::ServeConfig config;
  std::string error;
  // The rate of 9 stands before --config and still beats the file's 2.5, so position does not
  // decide. The brackets keep the colons of ::1 apart from the port's and are not part of the
  // host.
  ASSERT_TRUE(service::ReadServeConfig({"--rate", "9", "--config", file, "--listen=[::1]:8443"}, config, error))
      << error;
  EXPECT_EQ(config.store, "/srv/fleet.db");
  EXPECT_EQ(config.host, "::1");
  EXPECT_EQ(config.port, 8443u);
  EXPECT_EQ(config.limits.requestsPerSecond, 9);
  EXPECT_EQ(config.limits.burst, 7u);
  EXPECT_EQ(config.limits.bodyBytes, 1000000u);
  std::remove(file.c_str());
}

TEST(ServeConfig, BadSettingsAreRefusedWithTheirPlace) {
  const std::string file = TempFile("store = a.db\nrate fast\n");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"s.db", "--config", file}, ":2: expected 'name = value'"},
      {{"s.db", "--listen", "8080"}, "HOST:PORT"},
      {{"s.db", "--listen", "localhost:70000"}, "HOST:PORT"},
      {{"s.db", "--rate", "-1"}, "needs a number"},
      {{"s.db", "--threads", "0"}, "above 0"},
      {{"s.db", "--body-timeout", "0"}, "above 0"},
      {{"s.db", "--max-connections", "0"}, "above 0"},
      {{"s.db", "--burst", "0"}, "above 0"},
      {{"s.db", "--body-limit", "12k"}, "needs a number"},
      {{"s.db", "--team-token", "x"}, "never given on the command line"},
      {{"s.db", "--tls-certificate", "c.pem"}, "go together"},
      {{"s.db", "--colour", "red"}, "unknown setting 'colour'"},
      {{"s.db", "-x"}, "unknown option '-x'"},
      {{"a.db", "b.db"}, "one STORE"},
      {{}, "needs a STORE"},
  };
  for (const Case& c : cases) {
    service::ServeConfig config;
    std::string error;
    EXPECT_FALSE(service::ReadServeConfig(c.args, config, error)) << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  std::remove(file.c_str());
}

}  // namespace
