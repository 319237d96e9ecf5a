#include "report_language/report_lines.h"

#include <cstring>

#include "report_language/report_grammar.h"

namespace {

// The length of a text field that the runtime may have filled to the brim without a
// terminator.
size_t FieldLength(const char* field, size_t size) {
  const void* terminator = std::memchr(field, '\0', size);
  return terminator ? static_cast<size_t>(static_cast<const char*>(terminator) - field) : size;
}

// A runtime's text field as the report shows it: terminated, and with every control character
// (a line break above all, which would split the adapter's line) shown as '?'.
template <size_t N>
struct ShownField {
  explicit ShownField(const char (&field)[N]) {
    const size_t length = FieldLength(field, N);
    for (size_t i = 0; i < length; ++i) {
      const auto byte = static_cast<unsigned char>(field[i]);
      text[i] = byte < 0x20 || byte == 0x7F ? '?' : field[i];
    }
    text[length] = '\0';
  }
  char text[N + 1];
};

}  // namespace

void WriteAdapterLine(FILE* report, UINT ordinal, const char* description, const char* driver,
                      const char* deviceName) {
  using namespace report_grammar;
  std::fprintf(report, "%s%u%s%s%s%s%s%s%s\n", kAdapterLinePrefix, ordinal,
               kAdapterDescriptionOpen, description, kAdapterDriverOpen, driver,
               kAdapterDeviceNameOpen, deviceName, kAdapterLineClose);
}

void WriteAdapterList(FILE* report, IDirect3D9* direct3D) {
  const UINT count = direct3D->GetAdapterCount();
  for (UINT ordinal = 0; ordinal < count; ++ordinal) {
    D3DADAPTER_IDENTIFIER9 identifier = {};
    if (direct3D->GetAdapterIdentifier(ordinal, 0, &identifier) != S_OK) continue;
    WriteAdapterLine(report, ordinal, ShownField(identifier.Description).text,
                     ShownField(identifier.Driver).text, ShownField(identifier.DeviceName).text);
  }
  std::fputs("\n", report);
}

void ComposeCapsLine(char* line, size_t size, const D3DCAPS9* caps, DWORD behaviorFlags,
                     D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat) {
  report_grammar::ComposeCapsFields(
      line, size,
      report_grammar::FieldsFromCaps(*caps, behaviorFlags, adapterFormat, backBufferFormat));
}
