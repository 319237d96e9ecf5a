// The requirement words, their reader and the matcher, on reports built line by line whose
// candidates differ in exactly the field under test.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "report_reader/report_check.h"
#include "requirements/requirement_match.h"
#include "requirements/requirement_reader.h"
#include "requirements/requirement_words.h"
#include "tests/report_text.h"

namespace {

using report_text::Caps;
using report_text::ReportBuilder;
using requirements::Verdict;

// One candidate line: its device type's capabilities, its vertex processing and its formats.
struct Line {
  D3DCAPS9 caps = Caps(0, D3DDEVTYPE_HAL, 0x0300, 0x0300);
  DWORD flags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
  D3DFORMAT display = D3DFMT_X8R8G8B8;
  D3DFORMAT backBuffer = D3DFMT_A8R8G8B8;
};

std::string ReportOf(const std::vector<Line>& lines) {
  fake::Machine machine = report_text::TwoAdapters();
  fake::Direct3D9 runtime(machine);
  ReportBuilder builder("PC");
  builder.Adapters(runtime);
  for (const Line& line : lines) builder.Candidate(line.caps, line.flags, line.display, line.backBuffer);
  return builder.text();
}

// EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. A word that
// fails is still added, so positions in the list keep matching those in `words`.
requirements::RequirementList Read(const std::vector<std::string>& words) {
  requirements::RequirementList list;
  for (const std::string& word : words) {
    requirements::Requirement requirement;
    std::string why;
    EXPECT_TRUE(requirements::ReadRequirement(word, requirement, why)) << word << ": " << why;
    list.push_back(requirement);
  }
  return list;
}

// Candidates go through report text and back, not straight to the matcher, so a verdict rests on
// what a report can say. This is how formats with the same words become ambiguous. `missed` in a
// verdict holds positions in `words`.
Verdict MatchOn(const std::vector<Line>& lines, const std::vector<std::string>& words) {
  report_reader::CheckReading reading;
  report_reader::ScanReport(ReportOf(lines), reading);
  EXPECT_TRUE(reading.problems.empty());
  return requirements::Match(Read(words), reading.candidates);
}

// at() throws for a group that is not there, where [] would read past the end of a verdict without
// groups.
std::vector<std::string> MissTexts(const Verdict& verdict, size_t group = 0) {
  std::vector<std::string> texts;
  for (const requirements::Miss& miss : verdict.groups.at(group).misses) texts.push_back(miss.text);
  return texts;
}

using Change = std::function<void(Line&)>;

struct KindCase {
  const char* requirement;
  Change meets;   // made from the default line: a candidate that meets the requirement
  Change misses;  // made from that one, differing in the field under test alone
  const char* missText;
};

TEST(Requirements, EachKindIsMetAndMissedByCandidatesThatDifferInItsFieldAlone) {
  const Change same = [](Line&) {};
  // Several misses sit just below the limit: streams 7 against 8, pixel shader 1.3 against 1.4. A
  // texture of 2048 x 4096 misses 4096 x 2048 although its area is the same, as width and height
  // are judged apart. vp=hardware takes flags 0x50 as well as 0x40, but vp=pure does not take
  // 0x40.
  const KindCase cases[] = {
      {"type=HAL", same, [](Line& l) { l.caps.DeviceType = D3DDEVTYPE_SW; }, "device type SW, needs HAL"},
      {"type=REF", [](Line& l) { l.caps.DeviceType = D3DDEVTYPE_REF; },
       [](Line& l) { l.caps.DeviceType = D3DDEVTYPE_SW; }, "device type SW, needs REF"},
      {"vp=pure", [](Line& l) { l.flags = 0x50; }, [](Line& l) { l.flags = 0x40; },
       "no candidate with vertex processing pure hardware"},
      {"vp=hardware", same, [](Line& l) { l.flags = 0x20; },
       "no candidate with vertex processing hardware or pure hardware"},
      {"vp=hardware", [](Line& l) { l.flags = 0x50; }, [](Line& l) { l.flags = 0x80; },
       "no candidate with vertex processing hardware or pure hardware"},
      {"vp=mixed", [](Line& l) { l.flags = 0x80; }, [](Line& l) { l.flags = 0x40; },
       "no candidate with vertex processing mixed"},
      {"vp=software", [](Line& l) { l.flags = 0x20; }, [](Line& l) { l.flags = 0x80; },
       "no candidate with vertex processing software"},
      {"vs>=2.0", [](Line& l) { l.caps.VertexShaderVersion = 0x0200; },
       [](Line& l) { l.caps.VertexShaderVersion = 0x0101; }, "vertex shader 1.1, needs 2.0"},
      {"vs>=2.0", same, [](Line& l) { l.caps.VertexShaderVersion = 0x0100; }, "vertex shader 1.0, needs 2.0"},
      {"ps>=1.4", [](Line& l) { l.caps.PixelShaderVersion = 0x0104; },
       [](Line& l) { l.caps.PixelShaderVersion = 0x0103; }, "pixel shader 1.3, needs 1.4"},
      {"streams>=8", [](Line& l) { l.caps.MaxStreams = 8; }, [](Line& l) { l.caps.MaxStreams = 7; },
       "streams 7, needs 8"},
      {"vsconst>=256", same, [](Line& l) { l.caps.MaxVertexShaderConst = 96; },
       "vertex shader constants 96, needs 256"},
      {"display=X8R8G8B8", same, [](Line& l) { l.display = D3DFMT_X1R5G5B5; },
       "no candidate with display X8R8G8B8"},
      {"backbuffer=A8R8G8B8", same, [](Line& l) { l.backBuffer = D3DFMT_X8R8G8B8; },
       "no candidate with back buffer A8R8G8B8"},
      {"backbuffer=A2R10G10B10", [](Line& l) { l.backBuffer = D3DFMT_A2R10G10B10; },
       [](Line& l) { l.backBuffer = D3DFMT_A2B10G10R10; }, "no candidate with back buffer A2R10G10B10"},
      {"texture>=4096x2048", [](Line& l) { l.caps.MaxTextureWidth = 4096, l.caps.MaxTextureHeight = 2048; },
       [](Line& l) { l.caps.MaxTextureWidth = 2048, l.caps.MaxTextureHeight = 4096; },
       "texture size 2048 x 4096, needs 4096 x 2048"},
      {"texture>=2048", [](Line& l) { l.caps.MaxTextureWidth = l.caps.MaxTextureHeight = 2048; },
       [](Line& l) { l.caps.MaxTextureHeight = 1024; }, "texture size 2048 x 1024, needs 2048 x 2048"},
      {"mipmaps", same, [](Line& l) { l.caps.TextureCaps = 0; }, "no mipmaps, needs mipmaps"},
      {"nonpow2", same, [](Line& l) { l.caps.TextureCaps |= D3DPTEXTURECAPS_POW2; },
       "textures in powers of two only, needs textures of any size"},
      {"nonsquare", same, [](Line& l) { l.caps.TextureCaps |= D3DPTEXTURECAPS_SQUAREONLY; },
       "square textures only, needs textures that are not square"},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.requirement);
    Line met;
    c.meets(met);
    // Starts from the line that meets, after its change, so the two differ in nothing but what
    // `misses` sets. For vp=pure the flags go to 0x50 and then to 0x40.
    Line missed = met;
    c.misses(missed);

    const Verdict alone = MatchOn({met}, {c.requirement});
    EXPECT_TRUE(alone.met);
    EXPECT_TRUE(alone.surely);

    const Verdict other = MatchOn({missed}, {c.requirement});
    EXPECT_FALSE(other.met);
    ASSERT_EQ(1u, other.groups.size());
    // Exactly one miss text, so no other field is blamed; `missed` holds the requirement's
    // position in the list, here 0.
    EXPECT_EQ(std::vector<std::string>{c.missText}, MissTexts(other));
    EXPECT_EQ(std::vector<size_t>{0}, other.missed);

    // Side by side (the second first), only the one that meets counts, with its own cell.
    const Verdict both = MatchOn({missed, met}, {c.requirement});
    EXPECT_TRUE(both.met);
    EXPECT_EQ(1u, both.meeting);
    // Cells are summed over the groups, because a type= case puts the two lines in different
    // groups. Just one cell must come out, with the formats and flags of the line that meets.
    size_t cells = 0;
    for (const requirements::GroupVerdict& group : both.groups) {
      for (const requirements::MetCell& cell : group.cells) {
        ++cells;
        EXPECT_EQ(met.display, cell.adapterFormat);
        EXPECT_EQ(met.backBuffer, cell.backBufferFormat);
        EXPECT_EQ(met.flags, cell.behaviorFlags);
      }
    }
    EXPECT_EQ(1u, cells);
  }
}

TEST(Requirements, AFormatWhoseWordsStandForTwoMayBeMet) {
  Line abgr;
  abgr.backBuffer = D3DFMT_X8B8G8R8;  // written as "8:8:8:8 ABGR", the words of A8B8G8R8 too
  // The report keeps words, not the format's number, so both names must get the same cautious
  // answer, although the line was built from only one of them.
  for (const char* asked : {"backbuffer=X8B8G8R8", "backbuffer=A8B8G8R8"}) {
    SCOPED_TRACE(asked);
    const Verdict verdict = MatchOn({abgr}, {asked});
    EXPECT_TRUE(verdict.met);
    EXPECT_FALSE(verdict.surely);
    ASSERT_EQ(1u, verdict.groups[0].cells.size());
    EXPECT_TRUE(verdict.groups[0].cells[0].maybe);
    ASSERT_EQ(1u, verdict.groups[0].maybeNotes.size());
    // Adding 11 skips the characters of "backbuffer=" and leaves the format's name.
    EXPECT_EQ(std::string("back buffer ") + (asked + 11) +
                  " may be: the report's words '8:8:8:8 ABGR' stand for A8B8G8R8 or X8B8G8R8",
              verdict.groups[0].maybeNotes[0]);
  }
  // A sure candidate beside it makes the whole answer sure.
  Line sure = abgr;
  sure.backBuffer = D3DFMT_A8R8G8B8;
  EXPECT_TRUE(MatchOn({abgr, sure}, {"vs>=3.0"}).surely);
  // Doubt covers only the formats that share the words. A8R8G8B8 is written with ARGB, so it is
  // missed outright.
  EXPECT_FALSE(MatchOn({abgr}, {"backbuffer=A8R8G8B8"}).met);
}

TEST(Requirements, TheNearestCandidateMissesByOneFieldOrByTwo) {
  // Two candidates each missing one requirement: the first in the report is the nearest, and
  // as another candidate has the pure device it missed, the miss names its own kind.
  Line hardware, pure;
  pure.flags = 0x50;
  pure.backBuffer = D3DFMT_X8R8G8B8;
  Verdict verdict = MatchOn({hardware, pure}, {"vp=pure", "backbuffer=A8R8G8B8"});
  EXPECT_FALSE(verdict.met);
  EXPECT_EQ(6u, verdict.groups[0].nearest.firstLine);
  // Differs from the "no candidate with" wording of the cases above, which is for a value that no
  // candidate there has.
  EXPECT_EQ(std::vector<std::string>{"vertex processing hardware, needs pure hardware"}, MissTexts(verdict));

  // Missed by two fields, told in the order of the requirements.
  Line old;
  old.caps.VertexShaderVersion = 0x0101;
  old.caps.PixelShaderVersion = 0x0104;
  verdict = MatchOn({old}, {"ps>=2.0", "mipmaps", "vs>=3.0"});
  EXPECT_EQ((std::vector<std::string>{"pixel shader 1.4, needs 2.0", "vertex shader 1.1, needs 3.0"}),
            MissTexts(verdict));
  // Positions 0 and 2, as mipmaps, at 1, is met.
  EXPECT_EQ((std::vector<size_t>{0, 2}), verdict.missed);

  // The nearest is the one that misses fewest, not the first.
  Line distant = old, closer = old;
  distant.display = D3DFMT_R5G6B5;
  closer.caps.PixelShaderVersion = 0x0200;
  verdict = MatchOn({distant, closer}, {"ps>=2.0", "vs>=3.0", "display=X8R8G8B8"});
  EXPECT_EQ(7u, verdict.groups[0].nearest.firstLine);
  EXPECT_EQ(std::vector<std::string>{"vertex shader 1.1, needs 3.0"}, MissTexts(verdict));
}

// REF is judged only when type=REF is asked for: where HAL misses and REF meets, the report
// misses, its misses are HAL's, and the REF candidates are counted as left out.
TEST(Requirements, AReferenceOnlyAdapterBesideAHardwareOne) {
  // The HAL candidate fails vs>=3.0 and the REF one would meet it, so the first two verdicts turn
  // on whether REF is judged.
  Line hal;
  hal.caps.VertexShaderVersion = 0x0101;
  Line ref;
  ref.caps = Caps(1, D3DDEVTYPE_REF, 0x0300, 0x0300);
  ref.flags = 0x20;

  Verdict verdict = MatchOn({hal, ref}, {"vs>=3.0"});
  EXPECT_FALSE(verdict.met);
  EXPECT_EQ(1u, verdict.candidates);
  EXPECT_EQ(1u, verdict.referenceLeftOut);
  ASSERT_EQ(1u, verdict.groups.size());
  EXPECT_EQ(uint32_t{D3DDEVTYPE_HAL}, verdict.groups[0].deviceType);
  EXPECT_EQ(std::vector<std::string>{"vertex shader 1.1, needs 3.0"}, MissTexts(verdict, 0));
  EXPECT_EQ(std::vector<size_t>{0}, verdict.missed);

  // Asking for REF brings its group in but does not drop the HAL group, which stays with nothing
  // that meets. One group that meets is enough, and `missed` is then empty although HAL meets
  // nothing.
  verdict = MatchOn({hal, ref}, {"vs>=3.0", "type=REF"});
  EXPECT_TRUE(verdict.met);
  EXPECT_EQ(0u, verdict.referenceLeftOut);
  ASSERT_EQ(2u, verdict.groups.size());
  EXPECT_EQ(0u, verdict.groups[0].meeting);
  EXPECT_EQ(1u, verdict.groups[1].meeting);
  EXPECT_EQ(1u, verdict.groups[1].ordinal);
  EXPECT_TRUE(verdict.missed.empty());

  // A HAL device asked for leaves REF out as well; a software device is judged as HAL is.
  verdict = MatchOn({hal, ref}, {"type=HAL", "vs>=3.0"});
  EXPECT_FALSE(verdict.met);
  EXPECT_EQ(1u, verdict.referenceLeftOut);
  EXPECT_EQ(std::vector<size_t>{1}, verdict.missed);
  // Takes REF's capabilities and changes only the type, so the different verdict comes from the
  // type alone.
  Line sw = ref;
  sw.caps.DeviceType = D3DDEVTYPE_SW;
  verdict = MatchOn({hal, sw}, {"vs>=3.0"});
  EXPECT_TRUE(verdict.met);
  EXPECT_EQ(0u, verdict.referenceLeftOut);
  EXPECT_EQ(2u, verdict.candidates);
}

TEST(Requirements, NoCandidateMeetsNothing) {
  // An empty `missed` does not mean success: here it is empty because there is no group to judge.
  // `met` has to be asked.
  const Verdict verdict = MatchOn({}, {"vs>=1.0"});
  EXPECT_FALSE(verdict.met);
  EXPECT_TRUE(verdict.groups.empty());
  EXPECT_TRUE(verdict.missed.empty());
}

TEST(RequirementReader, EverySpellingReadsBackAsTheTableWritesIt) {
  // As typed, then as written back. Letter case is ignored, a missing minor version reads as 0,
  // equal texture sides fold into one number, and 016 is decimal 16, not octal 14.
  const std::pair<const char*, const char*> cases[] = {
      {"VS>=2", "vs>=2.0"},
      {"ps>=1.4", "ps>=1.4"},
      {"type=hal", "type=HAL"},
      {"Type=Ref", "type=REF"},
      {"vp=Hardware", "vp=hardware"},
      {"display=d3dfmt_x8r8g8b8", "display=X8R8G8B8"},
      {"backbuffer=A2R10G10B10", "backbuffer=A2R10G10B10"},
      {"texture>=4096X2048", "texture>=4096x2048"},
      {"texture>=2048x2048", "texture>=2048"},
      {"streams>=016", "streams>=16"},
      {"MIPMAPS", "mipmaps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    requirements::Requirement requirement;
    std::string why;
    ASSERT_TRUE(requirements::ReadRequirement(c.first, requirement, why)) << why;
    EXPECT_EQ(c.second, requirement.text);
    // Reading the written form again must give an equal requirement, so the text can stand in for
    // it.
    requirements::Requirement again;
    ASSERT_TRUE(requirements::ReadRequirement(requirement.text, again, why));
    EXPECT_TRUE(again == requirement);
  }
}

TEST(RequirementReader, BadWordsSayWhatWasExpected) {
  // The second text need only occur in the message. Some numbers are set just past their range:
  // 1.256 has a minor version above 255, and 4294967296 is 2^32, one more than 32 bits hold. These
  // must be refused, not cut to a smaller value.
  const std::pair<const char*, const char*> cases[] = {
      {"ps>=two", "expected a shader version such as 2.0 or 1.4 after 'ps>='"},
      {"ps>=1.256", "shader version"},
      {"vs>=", "shader version"},
      {"vs>=2.0.1", "shader version"},
      {"vs=2.0", "'vs' takes '>=', as in 'vs>=2.0'"},
      {"vs", "(quoted, as a shell reads"},
      {"vs", "'vs' takes '>=', as in 'vs>=2.0' (quoted, as a shell reads '>' itself)"},
      {"type=XYZ", "HAL, REF or SW"},
      {"vp=fast", "pure, hardware, mixed or software"},
      {"streams>=-1", "a whole number"},
      {"streams>=4294967296", "a whole number"},
      {"display=X8R8G8B9", "a format name"},
      {"texture>=4096x", "a texture size"},
      {"mipmaps=1", "'mipmaps' stands alone"},
      {"shaders>=2.0", "not a requirement word; the words are type=, vp=, vs>=, ps>="},
      {"", "not a requirement word"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    requirements::Requirement requirement;
    std::string why;
    EXPECT_FALSE(requirements::ReadRequirement(c.first, requirement, why));
    EXPECT_NE(std::string::npos, why.find(c.second)) << why;
  }
}

TEST(RequirementReader, AFileHoldsAnyNumberALineWithCommentsAndTellsBadLines) {
  // Mixes what a file may hold: comments on their own and after words, an empty line, a tab, a
  // CRLF end and a last line without any end. Each bad word shares its line with a good one, to
  // show that only the word is dropped.
  const char text[] =
      "# our game's minimum\n"
      "vs>=2.0 ps>=2.0   # shaders\n"
      "\n"
      "type=HAL\tvp=fast  backbuffer=A8R8G8B8\r\n"
      "  texture>=2048 ps>=two\n"
      "mipmaps";
  requirements::RequirementList list;
  requirements::RequirementProblems problems;
  // False says that something was bad, but the list is still filled with the good words in file
  // order, so a caller must look at the result and not at the list.
  EXPECT_FALSE(requirements::ReadRequirementsText(text, list, problems));
  EXPECT_EQ("vs>=2.0 ps>=2.0 type=HAL backbuffer=A8R8G8B8 texture>=2048 mipmaps",
            requirements::RequirementsText(list));
  ASSERT_EQ(2u, problems.size());
  EXPECT_EQ(4u, problems[0].line);
  EXPECT_EQ("vp=fast", problems[0].text);
  EXPECT_EQ(5u, problems[1].line);
  EXPECT_EQ("bad requirement 'ps>=two': expected a shader version such as 2.0 or 1.4 after 'ps>='",
            requirements::ProblemMessage(problems[1]));
}

// A wrong file given as a requirements file (a log, a page, a report's lines) is all bad
// words: the first few are kept to be shown, the rest counted.
TEST(RequirementReader, BadWordsBeyondThoseShownAreCountedNotKept) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "word" + std::to_string(i) + " vs>=2\n";
  requirements::RequirementList list;
  requirements::RequirementProblems problems;
  EXPECT_FALSE(requirements::ReadRequirementsText(text, list, problems));
  EXPECT_EQ(1000u, problems.size());
  ASSERT_EQ(requirements::RequirementProblems::kKept, problems.kept().size());
  EXPECT_EQ("word19", problems.kept().back().text);
  EXPECT_EQ(20u, problems.kept().back().line);
  // The same requirement given 1000 times is held once.
  EXPECT_EQ("vs>=2.0", requirements::RequirementsText(list));
}

TEST(RequirementWords, EveryKindHasItsRowAndEveryRowItsHelpLine) {
  const std::string help = requirements::RequirementWordsHelp();
  for (size_t i = 0; i < requirements::kRequirementWordsCount; ++i) {
    const requirements::RequirementWord& word = requirements::kRequirementWords[i];
    SCOPED_TRACE(word.name);
    // Compares addresses: WordOf must return the table's own row, so two rows with the same kind
    // would fail here.
    EXPECT_EQ(&word, &requirements::WordOf(word.kind));
    // Two spaces before and one after keep a short word from being found inside a longer one.
    EXPECT_NE(std::string::npos, help.find(std::string("  ") + word.name + word.op + word.value + " "));
    requirements::Requirement example;
    std::string why;
    EXPECT_TRUE(requirements::ReadRequirement(word.example, example, why)) << why;
    EXPECT_EQ(word.example, example.text);
  }
  // Takes NonSquare as the last kind, so its value plus one is the number of kinds. A kind added
  // after it has to be named here instead, or the count no longer agrees with the table.
  EXPECT_EQ(static_cast<size_t>(requirements::RequirementKind::NonSquare) + 1,
            requirements::kRequirementWordsCount);
}

}  // namespace
