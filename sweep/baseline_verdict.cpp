/*
 * Sorts the differences in a comparison into lost, gained and changed, and lets the gravest decide
 * the verdict. VerdictOf walks the adapters and devices of the JSON; CapabilityMove looks up how a
 * changed capability is ranked and compares its text on side a, the baseline, with side b, the new
 * report. The moves are flags rather than a single answer, because one change can be better in one
 * number and worse in another.
 */
#include "sweep/baseline_verdict.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

namespace sweep {

namespace {

using Json = nlohmann::ordered_json;

// How a capability's value is ranked: every number in it higher is better, "yes" is better,
// "yes" is worse (a restriction), or a list of kinds where more is better.
enum class Rank { Numbers, YesBetter, YesWorse, Kinds };

struct CapabilityRank {
  const char* name;
  Rank rank;
};

// The names must match the comparison's capability text exactly. A difference in a capability
// without a row here counts as other, so it can make the verdict changed but not lost or gained.
const CapabilityRank kRanks[] = {
    {"vertex shader", Rank::Numbers},      {"pixel shader", Rank::Numbers},
    {"streams", Rank::Numbers},            {"vertex shader constants", Rank::Numbers},
    {"texture size", Rank::Numbers},       {"mipmaps", Rank::YesBetter},
    {"powers of two only", Rank::YesWorse}, {"square only", Rank::YesWorse},
    {"vertex processing", Rank::Kinds},
};

// Where capabilities moved: better, worse, or elsewhere (a value that has no order).
struct Moves {
  bool better = false;
  bool worse = false;
  bool other = false;
  void Add(const Moves& more) {
    better = better || more.better;
    worse = worse || more.worse;
    other = other || more.other;
  }
};

// Picks the digits out of the text and skips what stands between them, so "2048x1024" gives 2048
// and 1024. strtod takes a decimal point along: "3.0" is one number, not two.
std::vector<double> Numbers(const std::string& text) {
  std::vector<double> numbers;
  const char* at = text.c_str();
  while (*at != '\0') {
    if (*at >= '0' && *at <= '9') {
      char* end = nullptr;
      numbers.push_back(std::strtod(at, &end));
      at = end;
    } else {
      ++at;
    }
  }
  return numbers;
}

std::set<std::string> Kinds(const std::string& text) {
  std::set<std::string> kinds;
  size_t start = 0;
  // An empty text gives an empty set. After the last kind, start lands past the end of the text,
  // which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(", ", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) kinds.insert(text.substr(start, end - start));
    start = end + 2;
  }
  return kinds;
}

Moves NumbersMove(const std::string& a, const std::string& b) {
  const std::vector<double> before = Numbers(a), after = Numbers(b);
  Moves moves;
  if (before.size() != after.size()) {
    moves.other = true;  // another number of distinct values
    return moves;
  }
  // Numbers are compared by position and both flags can be set: "2048x2048" against "4096x1024" is
  // better and worse at once, which VerdictOf counts as lost.
  for (size_t i = 0; i < before.size(); ++i) {
    moves.better = moves.better || after[i] > before[i];
    moves.worse = moves.worse || after[i] < before[i];
  }
  return moves;
}

Moves KindsMove(const std::string& a, const std::string& b) {
  const std::set<std::string> before = Kinds(a), after = Kinds(b);
  Moves moves;
  for (const std::string& kind : before) moves.worse = moves.worse || after.count(kind) == 0;
  for (const std::string& kind : after) moves.better = moves.better || before.count(kind) == 0;
  return moves;
}

Moves CapabilityMove(const std::string& name, const std::string& a, const std::string& b) {
  const CapabilityRank* rank = nullptr;
  for (const CapabilityRank& entry : kRanks) {
    if (name == entry.name) rank = &entry;
  }
  Moves moves;
  if (rank == nullptr || a == b) {
    moves.other = a != b;
    return moves;
  }
  switch (rank->rank) {
    case Rank::Numbers:
      return NumbersMove(a, b);
    case Rank::Kinds:
      return KindsMove(a, b);
    case Rank::YesBetter:
    case Rank::YesWorse: {
      if ((a != "yes" && a != "no") || (b != "yes" && b != "no")) {
        moves.other = true;  // "yes, no": capability sets that differ
        return moves;
      }
      // The values differ here, so b alone gives the direction: mipmaps going from "yes" to "no"
      // leave up false, which is worse; "square only" going from "no" to "yes" sets up, which is
      // worse for YesWorse.
      const bool up = b == "yes";
      moves.better = up == (rank->rank == Rank::YesBetter);
      moves.worse = !moves.better;
      return moves;
    }
  }
  return moves;
}

// A null or other non-string value becomes empty text, which the yes/no ranks treat as a value
// without order.
std::string Text(const Json& value) { return value.is_string() ? value.get<std::string>() : ""; }

}  // namespace

Verdict VerdictOf(const Json& comparison) {
  bool lost = false, gained = false, changed = false;
  // A missing "same" is read as true, here and for the adapters, so an entry without it adds no
  // difference.
  if (comparison.contains("computer") && !comparison["computer"].value("same", true)) {
    changed = true;
  }
  for (const Json& adapter : comparison.value("adapters", Json::array())) {
    if (adapter.value("same", true)) continue;
    if (adapter["b"].is_null()) {
      lost = true;
    } else if (adapter["a"].is_null()) {
      gained = true;
    } else {
      changed = true;  // another identity: neither better nor worse
    }
  }
  for (const Json& device : comparison.value("devices", Json::array())) {
    lost = lost || !device.value("onlyInA", Json::array()).empty();
    gained = gained || !device.value("onlyInB", Json::array()).empty();
    Moves moves;
    for (const Json& change : device.value("changes", Json::array())) {
      moves.Add(CapabilityMove(Text(change["capability"]), Text(change["a"]), Text(change["b"])));
    }
    lost = lost || moves.worse;
    gained = gained || moves.better;
    changed = changed || moves.other;
  }
  if (lost) return Verdict::Lost;
  if (changed) return Verdict::Changed;
  if (gained) return Verdict::Gained;
  return Verdict::Same;
}

const char* VerdictWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::Same:
      return "same";
    case Verdict::Gained:
      return "gained";
    case Verdict::Changed:
      return "changed";
    case Verdict::Lost:
      return "lost";
  }
  return "";
}

}  // namespace sweep
