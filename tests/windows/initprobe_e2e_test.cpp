// Initprobe as a process on Wine's real Direct3D 9 runtime.
#include <gtest/gtest.h>

#include "tests/windows/box_finder.h"

namespace {

box_finder::BoxRun RunInitprobe(bool runtimeAvailable) {
  box_finder::Launch launch;
  launch.program = INITPROBE_PATH;
  launch.caption = "Initprobe";
  // Without Vulkan here, asking Wine for its Vulkan renderer makes Direct3DCreate9 fail.
  if (!runtimeAvailable) launch.environment.push_back({"WINE_D3D_CONFIG", "renderer=vulkan"});
  return box_finder::RunToBox(launch);
}

TEST(InitprobeEndToEnd, ReportsSuccessWhenTheRuntimeCanBeCreated) {
  const box_finder::BoxRun run = RunInitprobe(true);
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(run.boxFound);
  EXPECT_EQ("Initprobe", run.caption);
  EXPECT_EQ("DirectX 3D Initialization successful!", run.text);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(0u, run.exitCode);
}

TEST(InitprobeEndToEnd, ReportsFailureWhenTheRuntimeIsUnavailable) {
  const box_finder::BoxRun run = RunInitprobe(false);
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(run.boxFound);
  EXPECT_EQ("Initprobe", run.caption);
  EXPECT_EQ("Couldn't initialize Direct 3D System!", run.text);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
}

}  // namespace
