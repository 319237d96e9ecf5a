#pragma once
// A shell started on the fake runtime, with a fake device and a real window: the application's
// hooks note themselves in the device's log, so a test reads hooks and device calls in the
// order they happened.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/render_app.h"
#include "tests/fake_device9.h"
#include "tests/fake_direct3d9.h"
#include "tests/windows/platform_seams.h"

namespace shelltest {

// What the shell held when a hook ran: read from the shell itself, not from the fakes.
struct HookRun {
  std::string hook;
  bool deviceHeld;
  bool runtimeHeld;
  bool windowAlive;
};

// Overrides every hook of the shell. The hooks that work on the device note themselves in the
// device's log, among its calls; every hook is kept, with what the shell held, in Runs(). The
// hooks with a behaviour of the shell's own (window adjustment, statistics) keep it, and do
// their own part after it.
class HookedApp : public RenderApp {
 public:
  explicit HookedApp(fake::CallRecorder& log) : log(log) {}

  HRESULT AdjustWindowForModeChange() override;
  void UpdateStatsText() override;
  HRESULT AcceptDevice(const D3DCAPS9* caps, DWORD behaviorFlags, D3DFORMAT adapterFormat,
                       D3DFORMAT backBufferFormat) override;
  HRESULT InitOnce() override { return Quiet("InitOnce"); }
  HRESULT CreateDeviceResources() override { return Hook("CreateDeviceResources"); }
  HRESULT RestoreDeviceResources() override { return Hook("RestoreDeviceResources"); }
  HRESULT ReleaseVolatileResources() override { return Hook("ReleaseVolatileResources"); }
  HRESULT DestroyDeviceResources() override { return Hook("DestroyDeviceResources"); }
  HRESULT AdvanceFrame() override { return Hook("AdvanceFrame"); }
  HRESULT DrawFrame() override { return Hook("DrawFrame"); }
  HRESULT FinalTeardown() override { return Hook("FinalTeardown"); }

  int Count(const std::string& hook) const;
  const std::vector<HookRun>& Runs() const { return runs; }

  std::map<std::string, HRESULT> failing;  // hook name -> the result it gives instead of S_OK
  // Runs inside every hook, with its name: a test makes a hook report or keep a reference.
  std::function<void(const std::string&)> onHook;

 protected:
  // Noted in the device's log, then kept.
  HRESULT Hook(const char* name);
  // Kept only.
  HRESULT Quiet(const char* name);

 private:
  fake::CallRecorder& log;
  std::map<std::string, int> counts;
  std::vector<HookRun> runs;
};

// One HAL adapter (hardware transform and lighting) like fake::TypicalMachine, plus a
// reference device with the same capabilities.
fake::Machine MachineWithReference();

class ShellFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the runtime and the application (a HookedApp or a class derived from it); the test
  // may change the application before Start.
  template <class App = HookedApp>
  App& Prepare(fake::Machine machine = MachineWithReference()) {
    PrepareRuntime(std::move(machine));
    auto made = std::make_unique<App>(device);
    App& result = *made;
    app = std::move(made);
    return result;
  }
  // Runs Startup (Prepare first if the test did not).
  HRESULT Start();
  // Startup, then the log cleared and the boxes forgotten: a shell ready for the test's calls.
  void StartClean();

  // The device log's entries among `names`, in order.
  std::vector<std::string> Filtered(const std::vector<std::string>& names) const;
  // The hooks and the device's creations and releases, in order.
  std::vector<std::string> HooksAndLifetime() const;
  HWND Window() const { return app->window; }

  fake::Device device;
  std::unique_ptr<fake::Direct3D9> runtime;
  std::unique_ptr<seams::Direct3DFactory> factory;
  std::unique_ptr<HookedApp> app;
  seams::MessageBoxRecorder boxes;

 private:
  void PrepareRuntime(fake::Machine machine);
  void* faultHandler = nullptr;
};

}  // namespace shelltest
