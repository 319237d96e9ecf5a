// Hostile runtimes: the input becomes a machine for the fake runtime (a few adapters, a few
// hundred modes, any capabilities and answers, any identifier bytes), injected call failures
// and an allocation-failure schedule. The enumeration runs twice, once with the report tool's
// refusing hook writing candidate lines to a memory stream and once accepting, followed by the
// settings choice; anything that breaks what the report and the searches rely on aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "enumeration/enumeration_records.h"
#include "report_language/report_lines.h"
#include "shell/behavior_flags.h"
#include "shell/settings_choice.h"
#include "tests/alloc_fault.h"
#include "tests/fake_direct3d9.h"
#include "tests/tree_checks.h"

namespace {

// Aborting is what makes libFuzzer treat the input as a crash and keep it; the message on stderr
// tells which check failed.
[[noreturn]] void Fail(const std::string& what, const std::string& detail = "") {
  std::fprintf(stderr, "enumeration_fuzz: %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ",
               detail.c_str());
  std::abort();
}

const D3DFORMAT kFormats[] = {
    D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5,  D3DFMT_A2R10G10B10, D3DFMT_A8R8G8B8,
    D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_D16,     D3DFMT_D24S8,       D3DFMT_D32,
    D3DFMT_D15S1,    D3DFMT_D24X8,    D3DFMT_D24X4S4, D3DFMT_UNKNOWN,     D3DFMT_P8,
};

// Draws 0 to 14 take a format from the table and 15 takes any 32-bit value, so about one in
// sixteen is arbitrary. Once the input has run out the provider answers the lowest value, which
// gives the table's first entry.
D3DFORMAT PickFormat(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange<int>(0, 15) == 15)
    return static_cast<D3DFORMAT>(in.ConsumeIntegral<uint32_t>());
  return in.PickValueInArray(kFormats);
}

// Half the draws come from a short list so that sizes repeat and match each other; the rest may be
// any 32-bit number, up to 0xFFFFFFFF.
UINT PickDimension(FuzzedDataProvider& in) {
  static const UINT kSizes[] = {0, 320, 480, 600, 640, 768, 800, 1024, 1200, 1600};
  return in.ConsumeBool() ? in.PickValueInArray(kSizes) : in.ConsumeIntegral<uint32_t>();
}

// Fills a text field with arbitrary bytes, terminated or filled to the brim.
void FillField(FuzzedDataProvider& in, char* field, size_t size) {
  const size_t length = in.ConsumeIntegralInRange<size_t>(0, size);
  const std::string bytes = in.ConsumeBytesAsString(length);
  std::memcpy(field, bytes.data(), bytes.size());
}

// An answer that depends on the call's arguments, so the same question gets the same answer.
uint32_t Mix(uint32_t seed, std::initializer_list<uint32_t> values) {
  uint32_t h = seed ^ 0x9E3779B9u;
  for (const uint32_t v : values) h = (h ^ v) * 0x01000193u + (h >> 13);
  return h;
}

// Each refuse field is a threshold for Refuse, from 0 for no refusals to 255 for nearly all. The
// machine's callbacks hold a copy of this struct, so they do not depend on the caller's.
struct Answers {
  uint32_t seed = 0;
  uint8_t refuseType = 0, refuseFormat = 0, refuseDepth = 0, refuseMultisample = 0;
  uint8_t qualityMode = 0;
};

// The low byte decides whether to refuse and the next bits choose the error. With hash 0x0450 and
// threshold 0x60, 0x50 is below 0x60, so the call is refused, and 4 % 4 == 0 makes it E_FAIL.
HRESULT Refuse(uint32_t hash, uint8_t threshold) {
  if ((hash & 0xFF) >= threshold) return D3D_OK;
  return (hash >> 8) % 4 == 0 ? E_FAIL : D3DERR_NOTAVAILABLE;
}

fake::Machine DecodeMachine(FuzzedDataProvider& in, const Answers& answers) {
  fake::Machine machine;
  const int adapters = in.ConsumeIntegralInRange(0, 3);
  for (int a = 0; a < adapters; ++a) {
    fake::Adapter& adapter = machine.AddAdapter("");
    // FillField writes no terminator of its own. It relies on these zeros to end a text shorter
    // than its field; a text as long as the field stays unterminated.
    adapter.identifier = D3DADAPTER_IDENTIFIER9{};
    FillField(in, adapter.identifier.Description, sizeof(adapter.identifier.Description));
    FillField(in, adapter.identifier.Driver, sizeof(adapter.identifier.Driver));
    FillField(in, adapter.identifier.DeviceName, sizeof(adapter.identifier.DeviceName));
    adapter.Desktop(PickDimension(in), PickDimension(in), in.ConsumeIntegral<uint8_t>(),
                    PickFormat(in));
    const int modes = in.ConsumeIntegralInRange(0, 300);
    // The loop also ends with the input, so a short input does not add hundreds of identical
    // default modes.
    for (int m = 0; m < modes && in.remaining_bytes() > 0; ++m) {
      const D3DFORMAT asked = in.PickValueInArray(kFormats);
      // About one mode in eight draws its format afresh, so the answer can carry another format
      // than the one asked for.
      const D3DFORMAT format = in.ConsumeIntegralInRange(0, 7) == 0 ? PickFormat(in) : asked;
      adapter.ModeAnsweredFor(asked, PickDimension(in), PickDimension(in),
                              in.ConsumeIntegral<uint8_t>(), format);
    }
    // The count is drawn without regard to the modes added above, so for this format it may be
    // larger or smaller than the real list.
    if (in.ConsumeIntegralInRange(0, 7) == 0) {
      adapter.claimedModeCounts[in.PickValueInArray(kFormats)] =
          in.ConsumeIntegralInRange<UINT>(0, 1000);
    }
    for (const D3DDEVTYPE type :
         {D3DDEVTYPE_HAL, D3DDEVTYPE_REF, D3DDEVTYPE_SW, static_cast<D3DDEVTYPE>(4)}) {
      if (!in.ConsumeBool()) continue;
      D3DCAPS9 caps = {};
      const std::string bytes =
          in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, sizeof(caps)));
      // A short draw leaves the tail of the structure zero. The bytes can reach AdapterOrdinal and
      // DeviceType as well, so these need not agree with the adapter and type the entry is stored
      // under.
      std::memcpy(&caps, bytes.data(), bytes.size());
      adapter.devices[type] = caps;
    }
  }
  machine.checkDeviceType = [answers](UINT adapter, D3DDEVTYPE type, D3DFORMAT display,
                                      D3DFORMAT back, BOOL windowed) {
    // The first number in the list, 1 to 4 across the four callbacks, keeps their answers apart
    // even where the other arguments are alike.
    return Refuse(Mix(answers.seed, {1, adapter, static_cast<uint32_t>(type), display, back,
                                     static_cast<uint32_t>(windowed)}),
                  answers.refuseType);
  };
  machine.checkDeviceFormat = [answers](UINT adapter, D3DDEVTYPE type, D3DFORMAT display,
                                        DWORD usage, D3DRESOURCETYPE resource, D3DFORMAT check) {
    return Refuse(Mix(answers.seed, {2, adapter, static_cast<uint32_t>(type), display, usage,
                                     static_cast<uint32_t>(resource), check}),
                  answers.refuseFormat);
  };
  machine.checkDepthStencilMatch = [answers](UINT adapter, D3DDEVTYPE type, D3DFORMAT display,
                                             D3DFORMAT target, D3DFORMAT depth) {
    return Refuse(
        Mix(answers.seed, {3, adapter, static_cast<uint32_t>(type), display, target, depth}),
        answers.refuseDepth);
  };
  machine.checkMultiSampleType = [answers](UINT adapter, D3DDEVTYPE type, D3DFORMAT surface,
                                           BOOL windowed, D3DMULTISAMPLE_TYPE multisample,
                                           DWORD* qualities) {
    const uint32_t hash =
        Mix(answers.seed, {4, adapter, static_cast<uint32_t>(type), surface,
                           static_cast<uint32_t>(windowed), static_cast<uint32_t>(multisample)});
    const HRESULT hr = Refuse(hash, answers.refuseMultisample);
    // The count is written even when the call is refused. Modes 0 to 3 give the table's value for
    // every question; 4 to 7 add 0 to 7 from the hash, and the sum may wrap: mode 7 with hash % 8
    // == 3 gives 0xFFFFFFFF + 3 = 2.
    if (qualities != nullptr) {
      static const DWORD kQualities[] = {1, 0, 4, 0xFFFFFFFF};
      *qualities = kQualities[answers.qualityMode % 4] + (answers.qualityMode >= 4 ? hash % 8 : 0);
    }
    return hr;
  };
  return machine;
}

// FailCall receives these names as text, and the fuzzer's entry compares them with
// "GetAdapterIdentifier", so the spelling matters.
const char* const kFailableCalls[] = {
    "GetAdapterIdentifier",  "GetAdapterModeCount",    "EnumAdapterModes",
    "GetAdapterDisplayMode", "GetDeviceCaps",          "CheckDeviceType",
    "CheckDeviceFormat",     "CheckDepthStencilMatch", "CheckDeviceMultiSampleType",
};
const HRESULT kFailures[] = {E_FAIL, D3DERR_NOTAVAILABLE, D3DERR_INVALIDCALL, E_OUTOFMEMORY,
                             D3DERR_DRIVERINTERNALERROR};

// The application's requirements, set on each enumerator before it runs.
struct Requirements {
  bool custom = false;  // otherwise the enumerator's defaults stand
  UINT minWidth = 0, minHeight = 0, minColor = 0, minAlpha = 0, minDepth = 0, minStencil = 0;
  // windowedOnly and fullscreenOnly are drawn independently, so both can be set at once.
  bool needsDepthBuffer = false, mixed = false, windowedOnly = false, fullscreenOnly = false;

  void ApplyTo(DeviceEnumerator& enumerator) const {
    if (!custom) return;
    enumerator.minFullscreenWidth = minWidth;
    enumerator.minFullscreenHeight = minHeight;
    enumerator.minColorBitCount = minColor;
    enumerator.minAlphaBitCount = minAlpha;
    enumerator.minDepthBitCount = minDepth;
    enumerator.minStencilBitCount = minStencil;
    enumerator.needsDepthBuffer = needsDepthBuffer;
    enumerator.offersMixedVertexProcessing = mixed;
    enumerator.windowedOnly = windowedOnly;
    enumerator.fullscreenOnly = fullscreenOnly;
  }
};

// Without custom requirements the function returns after a single draw and leaves the rest of the
// input to the machine. The upper bounds pass what the formats offer, such as 33 depth bits
// against the 32 of D3DFMT_D32, so a requirement may be impossible to meet.
Requirements DecodeRequirements(FuzzedDataProvider& in) {
  Requirements r;
  r.custom = in.ConsumeBool();
  if (!r.custom) return r;
  r.minWidth = in.ConsumeIntegralInRange<UINT>(0, 2000);
  r.minHeight = in.ConsumeIntegralInRange<UINT>(0, 2000);
  r.minColor = in.ConsumeIntegralInRange<UINT>(0, 12);
  r.minAlpha = in.ConsumeIntegralInRange<UINT>(0, 9);
  r.minDepth = in.ConsumeIntegralInRange<UINT>(0, 33);
  r.minStencil = in.ConsumeIntegralInRange<UINT>(0, 9);
  r.needsDepthBuffer = in.ConsumeBool();
  r.mixed = in.ConsumeBool();
  r.windowedOnly = in.ConsumeBool();
  r.fullscreenOnly = in.ConsumeBool();
  return r;
}

// The report pass: every candidate gets one line, written to `lines`, and is refused.
FILE* lines = nullptr;
// Counts the calls to WriteAndRefuse in the current report pass, for CheckReport to compare with
// the lines written. The callback's signature has no room for context, so this and the stream are
// shared through globals.
unsigned questions = 0;

// Every candidate the enumeration asks about names one of the four kinds.
void CheckKind(VertexProcessingType type) {
  if (type > PURE_HARDWARE_VP) Fail("vertex processing of no known kind", std::to_string(type));
}

bool WriteAndRefuse(const D3DCAPS9* caps, VertexProcessingType type, D3DFORMAT adapterFormat,
                    D3DFORMAT backBufferFormat) {
  ++questions;
  CheckKind(type);
  char line[kCapsLineSize];
  ComposeCapsLine(line, sizeof(line), caps, BehaviorFlagsFor(type), adapterFormat,
                  backBufferFormat);
  // fputs adds no newline; the composed line must bring its own, or CheckReport finds lines run
  // together.
  std::fputs(line, lines);
  return false;
}

uint32_t acceptSeed = 0;
bool AcceptSome(const D3DCAPS9* caps, VertexProcessingType type, D3DFORMAT adapterFormat,
                D3DFORMAT backBufferFormat) {
  CheckKind(type);
  // Accepts about three candidates in four. The answer is computed from the candidate alone, so
  // asking again about the same one cannot change it.
  return Mix(acceptSeed, {caps->AdapterOrdinal, static_cast<uint32_t>(caps->DeviceType),
                          static_cast<uint32_t>(type), adapterFormat, backBufferFormat}) %
             4 !=
         0;
}

// The expression is built on the first call and kept, because the fuzzer runs this check a great
// many times and building it is slow.
const std::regex& CandidateLine() {
  static const std::regex form(
      R"(#\d+  Vertex: \d+\.\d+  Pixel: \d+\.\d+( HAL | REF | SW | 0x[0-9a-f]+ ))"
      R"(( _SOFTWARE_ | _HARDWARE_ | _MIXED_ | _PURE_ )* \.MaxStreams:\d+  \.MaxVConst:\d+ )"
      R"([0-9: A-Za-z_,]*  [0-9: A-Za-z_,]*  2\^n:[01]  sq:[01]  mm:[01]  w:\d+ h:\d+)");
  return form;
}

// Walks the text line by line in two states: adapter lines until the first empty line, candidate
// lines after it. A second empty line is not a separator and fails the candidate pattern.
void CheckReport(const std::string& text, unsigned adapterLines) {
  size_t start = 0;
  unsigned lineNumber = 0, candidates = 0;
  bool blankSeen = false;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) Fail("report does not end with a newline");
    const std::string line = text.substr(start, end - start);
    ++lineNumber;
    if (!blankSeen) {
      if (line.empty()) {
        blankSeen = true;
      } else if (line.rfind("Adapter#", 0) != 0) {
        Fail("adapter block holds another line", line);
      }
    } else {
      // The 1 is for the newline that substr left out, and the strict bound keeps a byte for the
      // terminating zero.
      if (line.size() + 1 >= kCapsLineSize) Fail("line longer than the line buffer", line);
      if (!std::regex_match(line, CandidateLine())) Fail("malformed candidate line", line);
      ++candidates;
    }
    start = end + 1;
  }
  if (!blankSeen) Fail("no blank line after the adapter block");
  // Taking away the blank line and the candidates leaves the adapter lines: with 8 lines of which
  // 5 are candidates, 8 - 1 - 5 = 2.
  if (lineNumber - 1 - candidates != adapterLines) {
    Fail("adapter block has the wrong number of lines",
         std::to_string(lineNumber - 1 - candidates) + " for " + std::to_string(adapterLines));
  }
  if (candidates != questions) {
    Fail("lines differ from acceptance calls",
         std::to_string(candidates) + " lines, " + std::to_string(questions) + " calls");
  }
}

// The adapter lines WriteAdapterList writes: one per identifier it can read, its calls being
// the first to GetAdapterIdentifier. `nth` is the injected failure's (0: every call), or -1.
unsigned ReadableAdapters(UINT count, long nth) {
  // With 3 adapters, a failure of the 2nd call leaves 2 lines, while a failure of the 5th comes
  // after the list is written and leaves all 3.
  if (nth < 0) return count;
  if (nth == 0) return 0;
  return count - (static_cast<UINT>(nth) <= count ? 1 : 0);
}

void CheckOutcome(HRESULT hr) {
  // Running out of memory is the one failure that may come out, whether from the allocation
  // schedule or an injected E_OUTOFMEMORY. Other injected errors have to be absorbed by the
  // enumeration.
  if (hr != S_OK && hr != E_OUTOFMEMORY) Fail("enumeration ended with", std::to_string(hr));
}

}  // namespace

// The small settings are drawn before the machine, which can use up the whole input. Changing the
// order or range of a draw changes what existing corpus inputs mean.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Answers answers;
  answers.seed = in.ConsumeIntegral<uint32_t>();
  answers.refuseType = in.ConsumeIntegral<uint8_t>();
  answers.refuseFormat = in.ConsumeIntegral<uint8_t>();
  answers.refuseDepth = in.ConsumeIntegral<uint8_t>();
  answers.refuseMultisample = in.ConsumeIntegral<uint8_t>();
  answers.qualityMode = in.ConsumeIntegralInRange<uint8_t>(0, 7);
  acceptSeed = in.ConsumeIntegral<uint32_t>();
  const bool startFullscreen = in.ConsumeBool();
  const unsigned failAt = in.ConsumeIntegralInRange<unsigned>(0, 400);
  const auto failMode = in.ConsumeBool() ? alloc_fault::Mode::Once : alloc_fault::Mode::FromThenOn;
  const int faults = in.ConsumeIntegralInRange(0, 3);
  struct Fault {
    const char* method;
    HRESULT hr;
    unsigned nth;
  } injected[3] = {};
  for (int f = 0; f < faults; ++f) {
    injected[f] = {in.PickValueInArray(kFailableCalls), in.PickValueInArray(kFailures),
                   in.ConsumeIntegralInRange<unsigned>(0, 40)};
  }
  const Requirements requirements = DecodeRequirements(in);
  fake::Machine machine = DecodeMachine(in, answers);

  for (const bool reportPass : {true, false}) {
    // Each pass gets a new runtime over the same machine, so call counts for the injected failures
    // and the reference count start over.
    fake::Direct3D9 runtime(machine);
    long identifierFault = -1;  // a later failure of the same call replaces an earlier one
    for (int f = 0; f < faults; ++f) {
      runtime.FailCall(injected[f].method, injected[f].hr, injected[f].nth);
      if (std::strcmp(injected[f].method, "GetAdapterIdentifier") == 0) {
        identifierFault = injected[f].nth;
      }
    }
    const unsigned adapterLines =
        ReadableAdapters(static_cast<UINT>(machine.adapters.size()), identifierFault);
    // Armed before the enumerator exists, and read only after the inner block has destroyed it, so
    // the counts cover its whole life.
    alloc_fault::Arm(failAt, failMode);
    {
      DeviceEnumerator enumerator;
      requirements.ApplyTo(enumerator);
      enumerator.SetDirect3D(&runtime);

      if (reportPass) {
        char* text = nullptr;
        size_t length = 0;
        lines = open_memstream(&text, &length);
        questions = 0;
        // This must run before the enumeration: ReadableAdapters assumes that the first
        // GetAdapterIdentifier calls are the list's own.
        WriteAdapterList(lines, &runtime);
        enumerator.acceptCallback = WriteAndRefuse;
        CheckOutcome(enumerator.EnumerateAdapters());
        // A memory stream's buffer and length are dependable only after a flush or close, so the
        // stream is closed before the text is read. The buffer then belongs to the caller and is
        // released with free.
        std::fclose(lines);
        CheckReport(std::string(text, length), adapterLines);
        std::free(text);
        // The list may be null, for instance when memory ran out early, and that counts as keeping
        // nothing.
        if (enumerator.adapters != nullptr && enumerator.adapters->Size() != 0) {
          Fail("an adapter was kept although every candidate was refused");
        }
      } else {
        enumerator.acceptCallback = AcceptSome;
        const HRESULT hr = enumerator.EnumerateAdapters();
        CheckOutcome(hr);
        // The tree is checked after E_OUTOFMEMORY too: an enumeration cut short must still leave
        // records that hold together. The settings search runs only on a complete one.
        const std::string problem = checks::TreeProblem(enumerator);
        if (!problem.empty()) Fail("tree", problem);
        if (hr == S_OK) {
          DeviceSettings settings;
          // Starting from zeros means a field the search leaves unset has the same value on every
          // run of an input.
          std::memset(&settings, 0, sizeof(settings));
          const RECT client = {0, 0, 400, 300};
          // Finding no settings is a legitimate result, since the machine may offer nothing
          // suitable; only a reported success is examined.
          if (SUCCEEDED(ChooseInitialSettings(SettingsSearch{enumerator, &runtime, client},
                                              settings, startFullscreen))) {
            const std::string chosen = checks::SettingsProblem(enumerator, settings);
            if (!chosen.empty()) Fail("settings", chosen);
            if (settings.CurrentCombo() == nullptr) Fail("a choice without a combination");
          }
        }
      }
    }
    const unsigned allocations = alloc_fault::Allocations(), frees = alloc_fault::Frees();
    alloc_fault::Disarm();
    if (allocations != frees) {
      Fail("leak",
           std::to_string(allocations) + " allocations, " + std::to_string(frees) + " frees");
    }
    // The one reference left is the runtime's own, so whatever the enumerator took must have been
    // given back by its destruction.
    if (runtime.References() != 1) Fail("the enumeration changed the runtime's references");
  }
  return 0;
}
