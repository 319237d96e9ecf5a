#pragma once

// What every page of the service shares: the frame (its style sheet and script are files of the
// service, so the policy allows no inline script), the escaping of everything from data, and
// the links into the service.

#include <string>
#include <string_view>

namespace service {

// Text from data (a report, a form, a query) as HTML: the one function every page escapes with.
std::string Escaped(std::string_view text);

// A query value, percent-encoded for a link.
std::string UrlEncoded(std::string_view text);

// A whole page: <head> with the title and the service's style sheet and script (with
// `fleetStyle`, the fleet page's style sheet before it), then `body`.
std::string PageHtml(const std::string& title, const std::string& body, bool fleetStyle = false);

// The policy of a page that draws the fleet page's sections: their bars are sized by a style
// attribute, so style attributes are allowed there; scripts stay the service's own files.
extern const char kFleetSectionsPolicy[];

// The service's own files under /static/: their type and text, or false.
bool StaticFile(const std::string& path, std::string& contentType, std::string& text);

}  // namespace service
