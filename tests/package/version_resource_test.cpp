// The version resource of each Windows program, read back through the system's own version
// calls as Explorer's Properties and inventory tools read it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One program under test; its path is a macro set by the build.
struct Program {
  const char* path;
  const char* file;         // its OriginalFilename and InternalName
  const char* description;  // the start of its FileDescription
};

const Program kPrograms[] = {
    {CAPSCOUT_PATH, "Capscout", "Capscout: "},
    {INITPROBE_PATH, "Initprobe", "Initprobe: "},
    {READER_PATH, "capscout-report", "capscout-report: "},
};

// GoogleTest finds this by argument-dependent lookup. Without it a failure would print the
// struct's raw bytes, which are only pointers.
void PrintTo(const Program& program, std::ostream* out) { *out << program.file; }

// Loads the version block of one program anew for each test. The pointers VerQueryValueA gives out
// lie inside block, so they hold only while block is unchanged and are not freed.
class VersionResource : public testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(GetParam().path, &ignored);
    // A fatal failure in SetUp keeps the test body from running, so the tests use block without
    // checking it again.
    ASSERT_NE(0u, size) << GetParam().path << " has no version resource";
    block.resize(size);
    ASSERT_TRUE(GetFileVersionInfoA(GetParam().path, 0, size, block.data()));
  }

  // A string of the first translation the resource lists, or "(none)".
  std::string Text(const char* name) {
    struct Translation { WORD language, codePage; };
    Translation* translations = nullptr;
    UINT length = 0;
    // The length is in bytes here; a list shorter than one entry would let translations[0] read
    // past its end.
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &length) ||
        length < sizeof(Translation)) {
      return "(none)";
    }
    char path[96];
    // The strings are filed under language and code page in hexadecimal: 0x0409 with 1200 (0x04b0)
    // gives \StringFileInfo\040904b0\ProductName.
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translations[0].language,
                  translations[0].codePage, name);
    char* value = nullptr;
    if (!VerQueryValueA(block.data(), path, reinterpret_cast<void**>(&value), &length) ||
        length == 0) {
      return "(none)";
    }
    return std::string(value);
  }

  std::vector<char> block;
};

TEST_P(VersionResource, CarriesTheProjectsVersionInItsFixedPart) {
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), length);
  EXPECT_EQ(0xFEEF04BDu, fixed->dwSignature);
  // MAKELONG takes the low word first. Version 1.2.3 gives 0x00010002 here and 0x00030000 below,
  // with 0 as the fourth number.
  const DWORD high = MAKELONG(CAPSCOUT_VERSION_MINOR, CAPSCOUT_VERSION_MAJOR);
  const DWORD low = MAKELONG(0, CAPSCOUT_VERSION_PATCH);
  EXPECT_EQ(high, fixed->dwFileVersionMS);
  EXPECT_EQ(low, fixed->dwFileVersionLS);
  EXPECT_EQ(high, fixed->dwProductVersionMS);
  EXPECT_EQ(low, fixed->dwProductVersionLS);
  EXPECT_EQ(static_cast<DWORD>(VFT_APP), fixed->dwFileType);
  EXPECT_EQ(static_cast<DWORD>(VOS_NT_WINDOWS32), fixed->dwFileOS);
}

TEST_P(VersionResource, NamesTheProductTheFileAndTheCopyright) {
  const std::string file = GetParam().file;
  EXPECT_EQ("Capscout", Text("ProductName"));
  EXPECT_EQ(CAPSCOUT_VERSION, Text("ProductVersion"));
  EXPECT_EQ(CAPSCOUT_VERSION, Text("FileVersion"));
  EXPECT_EQ(file + ".exe", Text("OriginalFilename"));
  EXPECT_EQ(file, Text("InternalName"));
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(0u, Text("FileDescription").rfind(GetParam().description, 0)) << Text("FileDescription");
  EXPECT_EQ("Copyright (C) 2026 The Capscout developers", Text("LegalCopyright"));
}

// The shell looks up icon 101, menu 141, accelerators 113 and dialog 144 in its own module and
// must find none of them: the version is the only resource a program carries.
BOOL CALLBACK CollectType(HMODULE, LPSTR type, LONG_PTR types) {
  // A predefined type arrives as a small integer in place of a string pointer, so it is kept as a
  // number and not read as text. A type with a name would be kept as an address and fail the
  // comparison as well.
  reinterpret_cast<std::vector<ULONG_PTR>*>(types)->push_back(reinterpret_cast<ULONG_PTR>(type));
  // TRUE asks for the next type; FALSE would end the enumeration and hide later ones.
  return TRUE;
}

TEST_P(VersionResource, IsTheOnlyResourceOfTheProgram) {
  // Opened as data, the program is mapped for its resources but not run.
  HMODULE module = LoadLibraryExA(GetParam().path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(nullptr, module);
  std::vector<ULONG_PTR> types;
  EnumResourceTypesA(module, CollectType, reinterpret_cast<LONG_PTR>(&types));
  EXPECT_EQ(std::vector<ULONG_PTR>{reinterpret_cast<ULONG_PTR>(RT_VERSION)}, types);
  EXPECT_EQ(nullptr, FindResourceA(module, MAKEINTRESOURCEA(101), RT_GROUP_ICON));
  EXPECT_EQ(nullptr, FindResourceA(module, MAKEINTRESOURCEA(141), RT_MENU));
  EXPECT_EQ(nullptr, FindResourceA(module, MAKEINTRESOURCEA(113), RT_ACCELERATOR));
  EXPECT_EQ(nullptr, FindResourceA(module, MAKEINTRESOURCEA(144), RT_DIALOG));
  FreeLibrary(module);
}

INSTANTIATE_TEST_SUITE_P(EveryWindowsProgram, VersionResource, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& info) {
                           // GoogleTest allows no hyphen in a test name, so capscout-report
                           // becomes capscout_report.
                           std::string name = info.param.file;
                           for (char& c : name) if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
