#pragma once
// The call log and fault injection shared by the fake runtime's objects.

#include <windows.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace fake {

struct Call {
  std::string method;
  std::vector<unsigned long long> args;
};

class CallRecorder {
 public:
  // Makes the given call fail with hr: every call, or only the nth (counted from 1). A call
  // that can succeed in more than one way answers a success code as given.
  void FailCall(const std::string& method, HRESULT hr, unsigned nth = 0);

  const std::vector<Call>& Log() const { return log; }
  std::vector<Call> CallsTo(const std::string& method) const;
  size_t CountCalls(const std::string& method) const;
  // The logged method names in order, for checking sequences.
  std::vector<std::string> Methods() const;
  void ClearLog() { log.clear(); }

  // Logs an event that is not a call, such as an application hook, so that it appears in
  // order among the calls.
  void Note(const std::string& event) { log.push_back(Call{event, {}}); }

  // Logs the call; returns the injected failure for it, or S_OK.
  HRESULT Record(const char* method, std::initializer_list<unsigned long long> args = {});

  // For benchmarks: without the log a call costs no allocation (and a failure meant for the
  // nth call only is never injected); every call may also do a fixed amount of work, the
  // stand-in for what a real runtime spends answering.
  void SetLogging(bool on) { logging = on; }
  void SetWorkPerCall(unsigned iterations) { workPerCall = iterations; }

 private:
  struct Fault {
    HRESULT hr;
    unsigned nth;
  };
  std::vector<Call> log;
  std::map<std::string, Fault> faults;
  bool logging = true;
  unsigned workPerCall = 0;
};

// A pointer as a logged argument.
inline unsigned long long Arg(const void* pointer) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace fake
