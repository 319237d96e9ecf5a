/*
 * Builds the two pages a customer sees: the upload form, and the answer to an upload. Each
 * assembles its body as a string and hands it to PageHtml with a title. AnswerPage branches on the
 * upload's result first, and only an accepted report reaches Verdict, which chooses the wording.
 * Text that comes from requests, reports or requirements passes through Escaped before it joins
 * the markup.
 */
#include "service/customer_pages.h"

#include "requirements/requirement_reader.h"
#include "service/site.h"

namespace service {

namespace {

const char kAnotherLink[] = "<p><a href=\"/\">Check another report</a></p>\n";

// Escapes the items but not `id`, which must therefore be a fixed word such as "misses" or
// "reasons".
std::string ListOf(const std::vector<std::string>& items, const char* id) {
  std::string html = "<ul id=\"" + std::string(id) + "\">\n";
  for (const std::string& item : items) html += "<li>" + Escaped(item) + "</li>\n";
  return html + "</ul>\n";
}

// The cases run from the most to the least favourable, and the order matters: `met` is also true
// when `surely` is, so the sure answer has to be tested before the "may" one.
std::string Verdict(const UploadAnswer& answer) {
  const requirements::Verdict& verdict = answer.check.verdict;
  // With no requirements there is nothing to judge, so the page only confirms receipt, whatever
  // the verdict's flags say.
  if (answer.check.requirements.empty()) {
    return "<p class=\"verdict met\" id=\"verdict\">Your report was received.</p>\n"
           "<p class=\"note\">This service checks no requirements.</p>\n";
  }
  if (verdict.met && verdict.surely) {
    return "<p class=\"verdict met\" id=\"verdict\">Your PC meets the requirements.</p>\n";
  }
  if (verdict.met) {
    return "<p class=\"verdict maybe\" id=\"verdict\">Your PC may meet the requirements.</p>\n"
           "<p class=\"note\">The report's words for a display format stand for more than one format, one of "
           "them the one needed; the support team can tell you more.</p>\n";
  }
  // Reached only when no candidate meets every requirement, so there are misses to explain.
  return "<p class=\"verdict missed\" id=\"verdict\">Your PC does not meet the requirements.</p>\n"
         "<h2>What it misses</h2>\n" +
         ListOf(PlainMisses(answer), "misses");
}

}  // namespace

std::string CustomerPage(const std::string& csrf, bool askToken,
                         const requirements::RequirementList& requirements) {
  std::string body =
      "<h1>Can this PC run the game?</h1>\n"
      "<p>Run <strong>Capscout.exe</strong> from the zip you were given; it writes a file "
      "<strong>DeviceDump.txt</strong> beside itself. Send that file here and this page tells you at once "
      "whether the PC meets the requirements.</p>\n";
  if (!requirements.empty()) {
    // The parameter has the same name as the namespace; before `::` the language looks only for
    // namespaces and types, so this still finds the function.
    body += "<p class=\"note\">Requirements: " + Escaped(requirements::RequirementsText(requirements)) + "</p>\n";
  }
  // A browser sends a file's contents only with multipart/form-data; other encodings would send
  // just its name. The hidden csrf field returns the caller's token with the form.
  body += "<form class=\"upload\" method=\"post\" action=\"/upload\" enctype=\"multipart/form-data\">\n"
          "<input type=\"hidden\" name=\"csrf\" value=\"" + Escaped(csrf) + "\">\n"
          "<label for=\"report\">DeviceDump.txt (choose it, or drop it on this box)</label>\n"
          "<input type=\"file\" id=\"report\" name=\"report\" accept=\".txt,text/plain\">\n"
          "<label for=\"text\">or paste the file's text</label>\n"
          "<textarea id=\"text\" name=\"text\" spellcheck=\"false\"></textarea>\n"
          "<label for=\"ticket\">Ticket number or e-mail (optional: names this PC for the support team)</label>\n"
          "<input type=\"text\" id=\"ticket\" name=\"ticket\" maxlength=\"200\" autocomplete=\"email\">\n";
  // Asked for only when the caller says that uploads need a code.
  if (askToken) {
    body += "<label for=\"token\">Upload code (from the support team)</label>\n"
            "<input type=\"password\" id=\"token\" name=\"token\" autocomplete=\"off\">\n";
  }
  body += "<button type=\"submit\" id=\"send\">Check this report</button>\n</form>\n";
  return PageHtml("Check your PC", body);
}

std::string AnswerPage(const UploadAnswer& answer) {
  // These two results store nothing, so the page gives reasons and returns before the machine,
  // verdict and receipt are used.
  if (answer.result == UploadResult::Refused || answer.result == UploadResult::BadRequest) {
    return PageHtml("Report not accepted",
                    "<h1>The file could not be read as a report</h1>\n"
                    "<p class=\"verdict refused\" id=\"verdict\">Nothing was stored.</p>\n" +
                        ListOf(answer.reasons, "reasons") +
                        "<p>Send the DeviceDump.txt that Capscout.exe wrote, as it is.</p>\n" + kAnotherLink);
  }
  std::string body = "<h1>The answer for " + Escaped(answer.machine) + "</h1>\n" + Verdict(answer);
  // Skipped when the list is empty, as Verdict has then already said that nothing is checked.
  if (!answer.check.requirements.empty()) {
    body += "<p class=\"note\">Requirements: " +
            Escaped(requirements::RequirementsText(answer.check.requirements)) + "</p>\n";
  }
  body += "<p class=\"receipt\">Receipt number: <strong id=\"receipt\">" +
          std::to_string(answer.outcome.report) + "</strong> (quote it in your ticket)</p>\n";
  // A repeated report still gets its full answer and receipt number; this note is the only
  // difference.
  if (answer.result == UploadResult::AlreadyStored) {
    body += "<p class=\"note\">This report had been sent before; it is kept once.</p>\n";
  }
  return PageHtml("Your PC: the answer", body + kAnotherLink);
}

}  // namespace service
