/*
 * Builds report text for tests by calling WriteAdapterList and ComposeCapsLine, so the input
 * follows the wording of those writers. Pieces are appended in call order and never rearranged:
 * the constructor writes the header, and Adapters has to be called before the candidates for its
 * block to stand above them. Each piece passes through Ended just once, as a second pass would put
 * another CR before each LF.
 */
#include "tests/report_text.h"

#include <cstdio>

#include "report_language/report_lines.h"

namespace report_text {

D3DCAPS9 Caps(UINT ordinal, D3DDEVTYPE type, DWORD vertexShader, DWORD pixelShader) {
  D3DCAPS9 caps = fake::MakeCaps(ordinal, type);
  caps.VertexShaderVersion = vertexShader;
  caps.PixelShaderVersion = pixelShader;
  caps.MaxStreams = 16;
  caps.MaxVertexShaderConst = 256;
  // Plain assignment leaves the power-of-two and square-only bits clear.
  caps.TextureCaps = D3DPTEXTURECAPS_MIPMAP;
  caps.MaxTextureWidth = 8192;
  caps.MaxTextureHeight = 4096;
  return caps;
}

ReportBuilder::ReportBuilder(const std::string& computer, bool crlf) : crlf_(crlf) {
  text_ = Ended(computer + "\n\n");
}

std::string ReportBuilder::Ended(std::string lines) const {
  if (!crlf_) return lines;
  std::string out;
  for (const char c : lines) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

ReportBuilder& ReportBuilder::Adapters(fake::Direct3D9& runtime) {
  // WriteAdapterList writes to a FILE, so its text is caught in a temporary one and read back from
  // the start.
  FILE* file = std::tmpfile();
  WriteAdapterList(file, &runtime);
  std::rewind(file);
  std::string block;
  for (int c; (c = std::fgetc(file)) != EOF;) block.push_back(static_cast<char>(c));
  std::fclose(file);
  text_ += Ended(block);
  return *this;
}

ReportBuilder& ReportBuilder::Candidate(const D3DCAPS9& caps, DWORD flags, D3DFORMAT display,
                                        D3DFORMAT backBuffer, int times) {
  char line[kCapsLineSize];
  ComposeCapsLine(line, sizeof(line), &caps, flags, display, backBuffer);
  for (int i = 0; i < times; ++i) text_ += Ended(line);
  return *this;
}

ReportBuilder& ReportBuilder::Raw(const std::string& line) {
  text_ += Ended(line + "\n");
  return *this;
}

fake::Machine TwoAdapters() {
  fake::Machine machine;
  machine.AddAdapter().Named("First Card", "first.dll", "\\\\.\\DISPLAY1");
  machine.AddAdapter().Named("Second Card", "second.dll", "\\\\.\\DISPLAY2");
  return machine;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  // Steps one place on, so "aa" is found twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace report_text
