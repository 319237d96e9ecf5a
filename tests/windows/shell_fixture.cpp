#include "tests/windows/shell_fixture.h"

#include <algorithm>
#include <cstdio>

#include "tests/windows/shell_reset.h"

namespace shelltest {

int HookedApp::Count(const std::string& hook) const {
  const auto count = counts.find(hook);
  return count == counts.end() ? 0 : count->second;
}

HRESULT HookedApp::Hook(const char* name) {
  log.Note(name);
  return Quiet(name);
}

HRESULT HookedApp::Quiet(const char* name) {
  runs.push_back(HookRun{name, device != nullptr, direct3D != nullptr,
                         window != nullptr && IsWindow(window) != 0});
  ++counts[name];
  if (onHook) onHook(name);
  const auto failure = failing.find(name);
  return failure == failing.end() ? S_OK : failure->second;
}

HRESULT HookedApp::AdjustWindowForModeChange() {
  RenderApp::AdjustWindowForModeChange();
  return Quiet("AdjustWindowForModeChange");
}

void HookedApp::UpdateStatsText() {
  RenderApp::UpdateStatsText();
  Quiet("UpdateStatsText");
}

HRESULT HookedApp::AcceptDevice(const D3DCAPS9*, DWORD, D3DFORMAT, D3DFORMAT) {
  return Quiet("AcceptDevice");
}

fake::Machine MachineWithReference() {
  fake::Machine machine = fake::TypicalMachine();
  machine.adapters[0].Device(D3DDEVTYPE_REF, D3DDEVCAPS_HWTRANSFORMANDLIGHT,
                             D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE);
  return machine;
}

namespace {

// A call through a released object crashes the test process; the crash then names the case
// and the exception before the process ends, so it reads as that case's failure.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::fprintf(stderr, "%s.%s crashed: exception 0x%08lx at %p\n",
               test != nullptr ? test->test_suite_name() : "?",
               test != nullptr ? test->name() : "?",
               exception->ExceptionRecord->ExceptionCode,
               exception->ExceptionRecord->ExceptionAddress);
  std::fflush(stderr);
  return EXCEPTION_EXECUTE_HANDLER;
}

// The system swallows a fault raised inside some of the window procedure's calls (a repaint
// that UpdateWindow sends among them), so a call through a released object there would pass
// unseen. A vectored handler sees every fault first; those in this program's own code count.
LONG faultsInTheProgram = 0;
void* lastFault = nullptr;

bool InThisProgram(void* address) {
  HMODULE module = nullptr;
  return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module) &&
         module == GetModuleHandleA(nullptr);
}

LONG WINAPI NoteFault(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION &&
      InThisProgram(record->ExceptionAddress)) {
    ++faultsInTheProgram;
    lastFault = record->ExceptionAddress;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void ShellFixture::SetUp() {
  SetUnhandledExceptionFilter(ReportCrash);
  faultsInTheProgram = 0;
  faultHandler = AddVectoredExceptionHandler(1, NoteFault);
  ForgetShell();
}

void ShellFixture::TearDown() {
  if (app && app->window != nullptr && IsWindow(app->window)) {
    SendMessageA(app->window, WM_CLOSE, 0, 0);
  }
  app.reset();
  ForgetShell();
  RemoveVectoredExceptionHandler(faultHandler);
  EXPECT_EQ(0, faultsInTheProgram) << "a fault in the program's own code at " << lastFault
                                   << ", swallowed by the system";
}

void ShellFixture::PrepareRuntime(fake::Machine machine) {
  machine.createDevice = device.Creator();
  // The old factory goes first: its destructor puts the real runtime back.
  factory.reset();
  runtime = std::make_unique<fake::Direct3D9>(std::move(machine));
  factory = std::make_unique<seams::Direct3DFactory>(runtime.get());
}

HRESULT ShellFixture::Start() {
  if (!app) Prepare();
  return app->Startup(GetModuleHandleA(nullptr));
}

void ShellFixture::StartClean() {
  ASSERT_EQ(S_OK, Start());
  ASSERT_EQ(0u, boxes.Boxes().size()) << boxes.Boxes()[0].text;
  device.ClearLog();
  runtime->ClearLog();
  boxes.Clear();
}

std::vector<std::string> ShellFixture::Filtered(const std::vector<std::string>& names) const {
  std::vector<std::string> kept;
  for (const std::string& method : device.Methods()) {
    if (std::find(names.begin(), names.end(), method) != names.end()) kept.push_back(method);
  }
  return kept;
}

std::vector<std::string> ShellFixture::HooksAndLifetime() const {
  return Filtered({"Created", "Release", "Reset", "CreateDeviceResources", "RestoreDeviceResources",
                   "ReleaseVolatileResources", "DestroyDeviceResources"});
}

}  // namespace shelltest
