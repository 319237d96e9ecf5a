/*
 * Holds what the service's HTML pages share: the style sheet and script as text built into the
 * program, the two encodings for data, and the frame around a body. PageHtml links to paths under
 * /static/ and StaticFile answers them, so a path changed in one must change in the other.
 * PageHtml inserts the body as it is given, so whoever builds one must first put data through
 * Escaped, or through UrlEncoded for a query value in a link.
 */
#include "service/site.h"

#include "fleet/fleet_page.h"
#include "report_reader/html_text.h"

namespace service {

namespace {

// The script below sets and removes the class `dragging` on form.upload, so those names must stay
// the same in both. The text ends at the first parenthesis followed by a double quote, a pair the
// style sheet therefore cannot contain.
const char kStyle[] = R"(body { font: 16px/1.5 system-ui, sans-serif; margin: 1.5rem auto; max-width: 62rem; padding: 0 1rem; color: #1a1a1a; }
h1 { font-size: 1.5rem; margin: 0 0 .5rem; }
h2 { font-size: 1.15rem; margin: 1.8rem 0 .5rem; border-bottom: 1px solid #bbb; }
nav { margin-bottom: 1rem; font-size: .95rem; }
nav a { margin-right: 1rem; }
form.upload { border: 2px dashed #888; border-radius: .5rem; padding: 1rem; margin: 1rem 0; }
form.upload.dragging { border-color: #1d4ed8; background: #eef3ff; }
label { display: block; margin: .8rem 0 .2rem; font-weight: 600; }
input[type=text], input[type=password], textarea { width: 100%; box-sizing: border-box; font: inherit; padding: .3rem; }
textarea { min-height: 6rem; font-family: ui-monospace, monospace; font-size: .85rem; }
button { font: inherit; padding: .4rem 1.2rem; margin-top: 1rem; }
.verdict { font-size: 1.3rem; font-weight: 700; padding: .6rem .8rem; border-radius: .4rem; }
.verdict.met { background: #e5f6e8; color: #14532d; }
.verdict.maybe { background: #fff7d6; color: #713f12; }
.verdict.missed, .verdict.refused { background: #fde8e4; color: #7c2d12; }
.receipt { font-size: 1.1rem; }
.note { color: #555; }
table { border-collapse: collapse; margin: .4rem 0 1rem; }
th, td { border: 1px solid #bbb; padding: .2rem .5rem; text-align: left; vertical-align: top; }
thead th { background: #eee; }
pre { white-space: pre-wrap; overflow-wrap: anywhere; background: #f6f6f6; padding: .5rem; }
@media (max-width: 600px) { body { font-size: 15px; padding: 0 .5rem; } table { display: block; overflow-x: auto; } }
)";

// Dropping a file on the form puts it in the file field, where the browser allows it.
const char kScript[] = R"("use strict";
document.addEventListener("DOMContentLoaded", function () {
  var form = document.querySelector("form.upload");
  var input = form && form.querySelector("input[type=file]");
  if (!input) return;
  ["dragenter", "dragover"].forEach(function (name) {
    form.addEventListener(name, function (event) { event.preventDefault(); form.classList.add("dragging"); });
  });
  ["dragleave", "drop"].forEach(function (name) {
    form.addEventListener(name, function () { form.classList.remove("dragging"); });
  });
  form.addEventListener("drop", function (event) {
    event.preventDefault();
    if (event.dataTransfer && event.dataTransfer.files.length) input.files = event.dataTransfer.files;
  });
});
)";

}  // namespace

// Whatever is not named falls back to default-src 'none', so a script that fetches data or a web
// font would need a directive added here. form-action, frame-ancestors and base-uri have no such
// fallback and must be spelled out.
const char kFleetSectionsPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; style-src-attr 'unsafe-inline'; img-src 'self'; "
    "form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

std::string Escaped(std::string_view text) { return report_reader::HtmlText(text); }

// Works byte by byte, so a character of several UTF-8 bytes becomes several escapes: "a b/é" gives
// "a%20b%2F%C3%A9".
std::string UrlEncoded(std::string_view text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up would be negative and index before the start of
    // kDigits. As unsigned, 0xE9 gives 14 and 9, so "%E9".
    const unsigned char byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        byte == '-' || byte == '_' || byte == '.' || byte == '~') {
      out += c;
    } else {
      out += '%';
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    }
  }
  return out;
}

// The title is escaped here and must come in raw, or its entities would show as text. The fleet
// style sheet is linked first, so that at equal specificity the service's own rules win.
std::string PageHtml(const std::string& title, const std::string& body, bool fleetStyle) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         Escaped(title) + "</title>\n" +
         (fleetStyle ? "<link rel=\"stylesheet\" href=\"/static/fleet.css\">\n" : "") +
         "<link rel=\"stylesheet\" href=\"/static/service.css\">\n"
         "<script src=\"/static/service.js\" defer></script></head><body>\n" +
         body + "</body></html>\n";
}

// Compares the whole path with three fixed names and reads nothing from disk. On false,
// `contentType` and `text` are left as they were.
bool StaticFile(const std::string& path, std::string& contentType, std::string& text) {
  if (path == "/static/service.css") {
    contentType = "text/css; charset=utf-8";
    text = kStyle;
  } else if (path == "/static/fleet.css") {
    contentType = "text/css; charset=utf-8";
    text = fleet::FleetPageStyle();
  } else if (path == "/static/service.js") {
    contentType = "text/javascript; charset=utf-8";
    text = kScript;
  } else {
    return false;
  }
  return true;
}

}  // namespace service
