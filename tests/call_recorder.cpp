/*
 * Keeps the log of calls made to a fake runtime and decides what each call answers. Record logs
 * the call before it looks for a fault, because a fault for the nth call is matched against the
 * log itself.
 */
#include "tests/call_recorder.h"

namespace fake {

void CallRecorder::FailCall(const std::string& method, HRESULT hr, unsigned nth) {
  // A method holds one fault at a time; setting another replaces it.
  faults[method] = Fault{hr, nth};
}

std::vector<Call> CallRecorder::CallsTo(const std::string& method) const {
  std::vector<Call> calls;
  for (const Call& call : log) {
    if (call.method == method) calls.push_back(call);
  }
  return calls;
}

size_t CallRecorder::CountCalls(const std::string& method) const {
  size_t count = 0;
  for (const Call& call : log) count += call.method == method ? 1 : 0;
  return count;
}

std::vector<std::string> CallRecorder::Methods() const {
  std::vector<std::string> methods;
  for (const Call& call : log) methods.push_back(call.method);
  return methods;
}

namespace {

// A dependency chain the compiler cannot shorten.
void Work(unsigned iterations) {
  unsigned value = iterations;
  for (unsigned i = 0; i < iterations; ++i) value = value * 1664525u + 1013904223u;
  // The volatile store makes the result observable, so the loop cannot be dropped.
  volatile unsigned sink = value;
  (void)sink;
}

}  // namespace

HRESULT CallRecorder::Record(const char* method, std::initializer_list<unsigned long long> args) {
  if (workPerCall != 0) Work(workPerCall);
  if (logging) log.push_back(Call{method, std::vector<unsigned long long>(args)});
  if (faults.empty()) return S_OK;
  const auto fault = faults.find(method);
  if (fault == faults.end()) return S_OK;
  if (fault->second.nth == 0) return fault->second.hr;
  // The current call is already logged, so nth 1 hits the first. ClearLog restarts this count.
  if (logging && fault->second.nth == CountCalls(method)) return fault->second.hr;
  return S_OK;
}

}  // namespace fake
