/*
 * Cuts a report's bytes into lines at LF, checks each line's end and trailing blanks, and hands
 * the content to a sink as a small state machine directs: computer name, empty line, adapter
 * block, candidates. Bytes come in through Feed, and Finish must follow the last of them: it hands
 * over an unended last line and tells what the final state shows to be missing. A line that does
 * not fit becomes a problem and reading goes on with the next. Findings about line ends, blanks
 * and UTF-8 gather in the scanner's own fields.
 */
#include "report_reader/report_scan.h"

#include <cstring>

#include "report_reader/text_bytes.h"

namespace report_reader {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A form feed, a vertical tab, a no-break space or an ideographic space in UTF-8, or a
// no-break space of a Windows code page (0xA0 after an ASCII byte, where UTF-8 cannot have it).
bool EndsInBlankLookalike(std::string_view text) {
  if (text.empty()) return false;
  if (text.back() == '\f' || text.back() == '\v') return true;
  if (EndsWith(text, "\xC2\xA0") || EndsWith(text, "\xE3\x80\x80")) return true;
  // A0 can also end a UTF-8 character: C3 A0 is an accented letter, and its C3 keeps it from
  // counting here.
  return text.back() == '\xA0' &&
         (text.size() == 1 || static_cast<unsigned char>(text[text.size() - 2]) < 0x80);
}

}  // namespace

void ReportScanner::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t newline = bytes.find('\n');
    if (newline == std::string_view::npos) {
      // The tail may end in the CR of a CRLF, so the line end is judged only once the LF has come.
      pending_.append(bytes);
      return;
    }
    if (pending_.empty()) {
      // A line that lies whole in this piece is passed on as a view, without a copy; only one
      // begun in an earlier piece is joined in pending_.
      Line(bytes.substr(0, newline), true);
    } else {
      pending_.append(bytes.substr(0, newline));
      Line(pending_, true);
      pending_.clear();
    }
    bytes.remove_prefix(newline + 1);
  }
}

void ReportScanner::Finish() {
  // This comes before the look at the state, as the last line may still move the state on.
  if (!pending_.empty()) {
    Line(pending_, false);
    pending_.clear();
  }
  switch (state_) {
    case State::ComputerName:
      sink_.Problem(1, "the computer name (the report is empty)");
      break;
    case State::HeaderEnd:
      sink_.Problem(lineNumber_ + 1, "an empty line after the computer name");
      break;
    case State::AdapterBlock:
      // A report that stops after the header is whole: no candidate was offered. Adapter
      // lines, though, are always followed by the empty line that ends their block.
      if (adapterLinesSeen_) sink_.Problem(lineNumber_ + 1, "the empty line that ends the adapter block");
      break;
    case State::Candidates:
      break;
  }
}

void ReportScanner::Line(std::string_view text, bool ended) {
  ++lineNumber_;
  // Lines count from 1, so 0 can stand for "none yet".
  if (firstNotUtf8_ == 0 && !IsUtf8(text)) firstNotUtf8_ = lineNumber_;
  if (ended) {
    const bool crlf = !text.empty() && text.back() == '\r';
    if (crlf) text.remove_suffix(1);
    const LineEnd end = crlf ? LineEnd::CrLf : LineEnd::Lf;
    if (lineEnd_ == LineEnd::Unknown) {
      lineEnd_ = end;
      sink_.LineEndChosen(end);
    } else if (end != lineEnd_) {
      sink_.Problem(lineNumber_, lineEnd_ == LineEnd::CrLf
                                     ? "a CRLF line end, as the lines before it have"
                                     : "an LF line end, as the lines before it have");
    }
  } else {
    sink_.Problem(lineNumber_, "a line end after the last line");
  }
  const size_t content = text.find_last_not_of(" \t") + 1;  // 0 for a line of blanks only
  if (content < text.size()) {
    if (blankEnds_.lines++ == 0) blankEnds_.firstLine = lineNumber_;
    text.remove_suffix(text.size() - content);
  }
  // Looked at after the blanks are cut, so a no-break space with spaces behind it is found too.
  // The count grows only when the left side of && holds.
  if (EndsInBlankLookalike(text) && blankEnds_.lookalikes++ == 0) blankEnds_.firstLookalike = lineNumber_;
  if (text.find('\0') != std::string_view::npos) {
    sink_.Problem(lineNumber_, "text without NUL bytes");
    // The unreadable name still uses up its place; otherwise the empty line after it would be
    // taken for the computer name.
    if (state_ == State::ComputerName) state_ = State::HeaderEnd;
    return;
  }

  switch (state_) {
    case State::ComputerName:
      sink_.ComputerName(text);
      state_ = State::HeaderEnd;
      return;
    case State::HeaderEnd:
      // The state moves on before Classify, which reads it. A missing empty line then costs one
      // problem, and the line itself is still read as part of the adapter block.
      state_ = State::AdapterBlock;
      if (text.empty()) return;
      sink_.Problem(lineNumber_, "an empty line after the computer name");
      Classify(text);
      return;
    case State::AdapterBlock:
    case State::Candidates:
      Classify(text);
      return;
  }
}

// Each line is read by its own form, so that a line out of place still counts for what it is.
void ReportScanner::Classify(std::string_view text) {
  const bool inBlock = state_ == State::AdapterBlock;
  if (text.empty()) {
    if (inBlock) {
      state_ = State::Candidates;
      sink_.AdapterBlockEnd(lineNumber_);
    } else {
      sink_.Problem(lineNumber_, "a candidate line, not an empty line");
    }
  } else if (StartsWith(text, report_grammar::kAdapterLinePrefix)) {
    if (!inBlock) sink_.Problem(lineNumber_, "a candidate line (adapter lines stand before the empty line that ends their block)");
    Adapter(text);
  } else if (text[0] == '#') {
    if (inBlock) {
      sink_.Problem(lineNumber_, "an adapter line or the empty line that ends the adapter block");
      // Moving on here tells the missing empty line once and not again for each candidate that
      // follows. The sink gets no AdapterBlockEnd in this case.
      state_ = State::Candidates;
    }
    Candidate(text);
  } else {
    sink_.Problem(lineNumber_, inBlock ? "an adapter line ('Adapter#...') or an empty line"
                                       : "a candidate line ('#<adapter>  Vertex: ...')");
  }
}

void ReportScanner::Candidate(std::string_view text) {
  report_grammar::CapsLineFields fields;
  std::string expected;
  if (report_grammar::ReadCapsLine(text, fields, expected)) {
    sink_.Candidate(lineNumber_, fields);
  } else {
    sink_.Problem(lineNumber_, expected);
  }
}

void ReportScanner::Adapter(std::string_view text) {
  report_grammar::AdapterLineFields fields;
  std::string expected;
  if (report_grammar::ReadAdapterLine(text, fields, expected)) {
    // Set only for a line that could be read; Finish asks for the end of the block only if there
    // was one.
    adapterLinesSeen_ = true;
    sink_.Adapter(lineNumber_, fields);
  } else {
    sink_.Problem(lineNumber_, expected);
  }
}

BlankEnds ScanReport(std::string_view bytes, ReportSink& sink) {
  ReportScanner scanner(sink);
  scanner.Feed(bytes);
  scanner.Finish();
  return scanner.blankEnds();
}

}  // namespace report_reader
