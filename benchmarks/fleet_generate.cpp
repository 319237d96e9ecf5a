// Writes a generated fleet of Capscout reports for the fleet benchmark:
//   fleet_generate DIR FIRST COUNT
// machines FIRST .. FIRST + COUNT - 1, each DIR/M<number>/r<k>/DeviceDump.txt with the file's
// time one day apart per report. Adapters come from 300 adapter and driver profiles (100 cards,
// three drivers each) drawn with a skewed popularity; a machine has one to four adapters, and
// some machines have later reports after a driver update. Every machine is the same whichever
// batch it is written in.
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "report_language/report_grammar.h"

namespace {

constexpr int kCards = 100;
constexpr int kDrivers = 3;
constexpr int kProfiles = kCards * kDrivers;
// In the past, as a fleet's reports are: capscout-fleet refuses a file time in the future.
constexpr std::time_t kFirstDay = 1735689600;  // 2025-01-01

const D3DFORMAT kDisplays[] = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A2R10G10B10};
const D3DFORMAT kBackBuffers[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                                  D3DFMT_A1R5G5B5, D3DFMT_A2R10G10B10};
const DWORD kKinds[] = {D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE,
                        D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DCREATE_SOFTWARE_VERTEXPROCESSING};
const unsigned kShaders[][2] = {{0x101, 0x104}, {0x200, 0x200}, {0x200, 0x300}, {0x300, 0x300}};

// Card c's popularity falls as 1 / (c + 1): a few cards are most of the fleet.
int DrawCard(std::mt19937& random) {
  static const std::vector<double> weights = [] {
    std::vector<double> w;
    for (int c = 0; c < kCards; ++c) w.push_back(1.0 / (c + 1));
    return w;
  }();
  std::discrete_distribution<int> card(weights.begin(), weights.end());
  return card(random);
}

// One adapter's candidate lines: what its card and driver offer.
void AppendCandidates(std::string& text, unsigned ordinal, int profile) {
  const int card = profile / kDrivers, driver = profile % kDrivers;
  // A later driver raises the shader model of some cards.
  const unsigned* shaders = kShaders[std::min(3, card % 4 + (driver == 2 && card % 3 == 0 ? 1 : 0))];
  report_grammar::CapsLineFields f;
  f.ordinal = ordinal;
  f.vertexShaderMajor = static_cast<uint8_t>(shaders[0] >> 8);
  f.vertexShaderMinor = static_cast<uint8_t>(shaders[0] & 0xFF);
  f.pixelShaderMajor = static_cast<uint8_t>(shaders[1] >> 8);
  f.pixelShaderMinor = static_cast<uint8_t>(shaders[1] & 0xFF);
  f.maxStreams = card % 2 ? 16 : 8;
  f.maxVertexShaderConst = shaders[0] >= 0x300 ? 256 : 96;
  f.mipmap = true;
  f.pow2 = card % 5 == 0;
  f.maxTextureWidth = f.maxTextureHeight = 2048u << (card % 3);
  const int displays = 1 + card % 3, backBuffers = 2 + (card + driver) % 4;
  const int kinds = card % 7 == 0 ? 1 : 3;
  const int types = card % 4 == 0 ? 2 : 1;
  char line[260];
  for (int t = 0; t < types; ++t) {
    f.deviceType = t == 0 ? D3DDEVTYPE_HAL : D3DDEVTYPE_REF;
    for (int d = 0; d < displays; ++d) {
      for (int b = 0; b < backBuffers; ++b) {
        for (int k = 3 - kinds; k < 3; ++k) {
          f.adapterFormat = report_grammar::CanonicalFormat(kDisplays[d]);
          f.backBufferFormat = report_grammar::CanonicalFormat(kBackBuffers[b]);
          f.behaviorFlags = kKinds[k];
          const size_t length = report_grammar::ComposeCapsFields(line, sizeof(line), f);
          // Windowed and fullscreen candidates, as Capscout writes them.
          for (int twice = 0; twice < 2; ++twice) {
            for (size_t i = 0; i + 1 < length; ++i) text += line[i];
            text += "\r\n";
          }
        }
      }
    }
  }
}

std::string Report(const std::string& computer, const std::vector<int>& profiles) {
  std::string text = computer + "\r\n\r\n";
  for (size_t i = 0; i < profiles.size(); ++i) {
    const int card = profiles[i] / kDrivers, driver = profiles[i] % kDrivers;
    text += "Adapter#" + std::to_string(i) + "  'Vendor" + std::to_string(card % 7) + " Model " +
            std::to_string(card) + "'  vendor" + std::to_string(card % 7) + "_" +
            std::to_string(driver) + ".dll  \"\\\\.\\DISPLAY" + std::to_string(i + 1) + "\"\r\n";
  }
  text += "\r\n";
  for (size_t i = 0; i < profiles.size(); ++i) AppendCandidates(text, static_cast<unsigned>(i), profiles[i]);
  return text;
}

bool WriteReport(const std::string& folder, const std::string& text, std::time_t when) {
  mkdir(folder.c_str(), 0755);
  const std::string path = folder + "/DeviceDump.txt";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) return false;
  const utimbuf times{when, when};
  return utime(path.c_str(), &times) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fleet_generate DIR FIRST COUNT\n");
    return 2;
  }
  const std::string dir = argv[1];
  const long first = std::atol(argv[2]), count = std::atol(argv[3]);
  mkdir(dir.c_str(), 0755);
  for (long m = first; m < first + count; ++m) {
    std::mt19937 random(static_cast<unsigned>(m) * 2654435761u + 23);
    const int roll = static_cast<int>(random() % 100);
    const size_t adapters = roll < 70 ? 1 : roll < 90 ? 2 : roll < 97 ? 3 : 4;
    std::vector<int> profiles;
    for (size_t a = 0; a < adapters; ++a) {
      // A second adapter is often the same card.
      const int card = a > 0 && random() % 2 ? profiles[0] / kDrivers : DrawCard(random);
      profiles.push_back(card * kDrivers + static_cast<int>(random() % 2));
    }
    char name[32];
    std::snprintf(name, sizeof(name), "M%06ld", m);
    const std::string folder = dir + "/" + name;
    mkdir(folder.c_str(), 0755);
    // 15 machines in 100 have a second report after a driver update, 5 of them a third.
    const int reports = roll % 20 < 2 ? 3 : roll % 20 < 3 ? 2 : 1;
    for (int r = 0; r < reports; ++r) {
      if (r > 0) {
        for (int& profile : profiles) profile = profile / kDrivers * kDrivers + std::min(kDrivers - 1, profile % kDrivers + 1);
      }
      if (!WriteReport(folder + "/r" + std::to_string(r + 1), Report(name, profiles), kFirstDay + r * 86400 + m % 86400)) {
        std::perror(folder.c_str());
        return 1;
      }
    }
  }
  return 0;
}
