/*
 * Checks FormatName from both sides: sample values must give the expected text with and without
 * the D3DFMT_ prefix, and a sweep counts how many values have a name at all. The sweep covers 0 to
 * 255 and then the eight four-character codes, which lie above that range, so no value is counted
 * twice.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "report_language/format_name.h"

namespace {

TEST(FormatName, NamesWithAndWithoutThePrefix) {
  const struct {
    DWORD format;
    const char* name;
  } cases[] = {
      {22, "X8R8G8B8"},         {0, "UNKNOWN"},       {101, "INDEX16"},
      {0x31545844, "DXT1"},     {0x3154454D, "MULTI2_ARGB8"}, {0x59565955, "UYVY"},
      {117, "CxV8U8"},          {70, "D16_LOCKABLE"}, {35, "A2R10G10B10"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.name, FormatName(static_cast<D3DFORMAT>(c.format), false)) << c.format;
    EXPECT_EQ(std::string("D3DFMT_") + c.name, FormatName(static_cast<D3DFORMAT>(c.format), true))
        << c.format;
  }
}

TEST(FormatName, ExactlyFiftySixValuesHaveNames) {
  const DWORD fourCCs[] = {0x3154454D, 0x31545844, 0x32545844, 0x32595559,
                           0x33545844, 0x34545844, 0x35545844, 0x59565955};
  std::set<std::string> names;
  unsigned named = 0;
  // Unnamed values must answer the same text in both forms, so the prefix is never put before
  // "Unknown format".
  auto check = [&](DWORD value) {
    const std::string name = FormatName(static_cast<D3DFORMAT>(value), true);
    if (name == "Unknown format") {
      EXPECT_STREQ("Unknown format", FormatName(static_cast<D3DFORMAT>(value), false)) << value;
      return;
    }
    ++named;
    EXPECT_EQ(0u, name.rfind("D3DFMT_", 0)) << value;
    names.insert(name);
  };
  for (DWORD value = 0; value < 256; ++value) check(value);
  for (const DWORD value : fourCCs) check(value);
  EXPECT_EQ(56u, named);
  EXPECT_EQ(56u, names.size()) << "every name is distinct";
  // Gaps between named values, which a lookup by neighbouring value would get wrong.
  for (const DWORD unknown : {1u, 37u, 72u, 74u, 76u, 78u, 82u, 103u}) {
    EXPECT_STREQ("Unknown format", FormatName(static_cast<D3DFORMAT>(unknown), false)) << unknown;
  }
}

}  // namespace
