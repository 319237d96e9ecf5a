// The frame timer on both clock paths, with time stepped by the test.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "shell/frame_timer.h"
#include "shell/shell_state.h"

namespace {

enum class ClockPath { Counter, Milliseconds };

// GoogleTest finds this overload by the parameter's type and uses it to print the path in failure
// messages.
void PrintTo(ClockPath path, std::ostream* os) {
  *os << (path == ClockPath::Counter ? "Counter" : "Milliseconds");
}

// The two clocks read differently, so a path that reads the other clock shows; the
// millisecond clock starts above 2^31, where reading it as a signed number goes negative.
constexpr LONGLONG kTicksAtStart = 7000;                  // counter path, 1000 ticks a second
constexpr DWORD kMillisecondsAtStart = 0x80000000u + 9000;  // millisecond path

// The time both fake clocks hand out. Only SetUp and Wait change it, so no real time enters a
// test.
LONGLONG ticks = 0;
DWORD milliseconds = 0;

// What the absolute clock must read on `path` after `seconds` have passed since the start.
float AbsoluteAfter(ClockPath path, double seconds) {
  // The sum stays in double and is rounded to float once, at the end. The counter path starts at
  // 7000 * 0.001 = 7 s, the millisecond path at about 2147492.6 s.
  const double start = path == ClockPath::Counter ? kTicksAtStart * 0.001
                                                  : kMillisecondsAtStart * 0.001;
  return static_cast<float>(start + seconds);
}

// At 1000 ticks a second one tick is a millisecond, which lets Wait add the same number to both
// clocks.
BOOL WINAPI CounterFrequency(LARGE_INTEGER* value) {
  value->QuadPart = 1000;
  return TRUE;
}
// Reporting no counter is what sends the timer to the millisecond clock.
BOOL WINAPI NoCounterFrequency(LARGE_INTEGER*) { return FALSE; }
BOOL WINAPI Counter(LARGE_INTEGER* value) {
  value->QuadPart = ticks;
  return TRUE;
}
DWORD WINAPI Milliseconds() { return milliseconds; }

class FrameTimerTest : public testing::TestWithParam<ClockPath> {
 protected:
  // The timer's state outlives a test, so it is reset before and after each one. The platform's
  // functions must be saved before they are replaced, or TearDown would put the fakes back.
  void SetUp() override {
    ResetFrameTimerForTesting();
    ticks = kTicksAtStart;
    milliseconds = kMillisecondsAtStart;
    saved = {platform::queryCounterFrequency, platform::queryCounter, platform::millisecondClock};
    platform::queryCounterFrequency =
        GetParam() == ClockPath::Counter ? CounterFrequency : NoCounterFrequency;
    // Both fakes are installed on both paths; only the frequency answer selects one. A read of the
    // wrong clock then gives a plausible but different time instead of going unnoticed.
    platform::queryCounter = Counter;
    platform::millisecondClock = Milliseconds;
  }
  void TearDown() override {
    platform::queryCounterFrequency = saved.frequency;
    platform::queryCounter = saved.counter;
    platform::millisecondClock = saved.clock;
    ResetFrameTimerForTesting();
  }

  // The casts drop fractions of a millisecond, so steps should be whole milliseconds, as 0.25 s =
  // 250 is.
  static void Wait(double seconds) {
    ticks += static_cast<LONGLONG>(seconds * 1000);
    milliseconds += static_cast<DWORD>(seconds * 1000);
  }
  static float AppTime() { return FrameTimer(TimerGetAppTime); }
  static float Elapsed() { return FrameTimer(TimerGetElapsedTime); }

  struct {
    platform::CounterFunction frequency;
    platform::CounterFunction counter;
    platform::MillisecondClockFunction clock;
  } saved;
};

constexpr float kTolerance = 1e-4f;

// No start has been given, so the value of the first reading is left open and only the difference
// over one second is checked.
TEST_P(FrameTimerTest, FirstStopOnlyChoosesTheClockAndStoresNoReading) {
  EXPECT_EQ(0.0f, FrameTimer(TimerStop));
  const float before = AppTime();
  Wait(1.0);
  EXPECT_NEAR(before + 1.0f, AppTime(), kTolerance) << "a stop reading was stored";
}

TEST_P(FrameTimerTest, StartBeginsApplicationTimeAndElapsedMeasuresBetweenQueries) {
  FrameTimer(TimerStop);
  EXPECT_EQ(0.0f, FrameTimer(TimerStart));
  EXPECT_NEAR(0.0f, AppTime(), kTolerance);
  Wait(1.5);
  EXPECT_NEAR(1.5f, AppTime(), kTolerance);
  EXPECT_NEAR(1.5f, Elapsed(), kTolerance);
  Wait(0.25);
  EXPECT_NEAR(0.25f, Elapsed(), kTolerance);
  // Each elapsed query measures from the one before it. With no Wait between them the two readings
  // are identical, so the result is exactly 0 and needs no tolerance. The AppTime query above did
  // not move that reference point.
  EXPECT_EQ(0.0f, Elapsed());
}

// One second running, two stopped and half a second running again must add up to 1.5, not 3.5.
TEST_P(FrameTimerTest, StoppedTimeStandsStillAndResumesWhereItStopped) {
  FrameTimer(TimerStart);
  Wait(1.0);
  FrameTimer(TimerStop);
  FrameTimer(TimerStop);  // a second stop changes nothing
  Wait(2.0);
  EXPECT_NEAR(1.0f, AppTime(), kTolerance);
  EXPECT_EQ(0.0f, Elapsed()) << "elapsed time is exactly 0 while stopped";
  FrameTimer(TimerStart);
  EXPECT_NEAR(1.0f, AppTime(), kTolerance);
  Wait(0.5);
  EXPECT_NEAR(1.5f, AppTime(), kTolerance);
}

TEST_P(FrameTimerTest, AdvanceStepsTheStoppedClockByATenth) {
  FrameTimer(TimerStart);
  Wait(1.0);
  FrameTimer(TimerStop);
  // The result is dropped on purpose: time still pending from the run is taken here, so the last
  // check sees the three steps of 0.1 s alone.
  Elapsed();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(0.0f, FrameTimer(TimerAdvance));
  EXPECT_NEAR(1.3f, AppTime(), kTolerance);
  EXPECT_NEAR(0.3f, Elapsed(), kTolerance);
}

TEST_P(FrameTimerTest, AdvanceWhileRunningFreezesQueriesUntilTheNextStart) {
  FrameTimer(TimerStart);
  Wait(1.0);
  FrameTimer(TimerAdvance);  // the stop reading becomes 0.1 s past the clock's origin
  const float frozen = AppTime();
  Wait(5.0);
  // Exact equality holds because both queries use the same stored reading. The absolute check that
  // follows expects 6.0 because it counts both waits, 1 + 5 s.
  EXPECT_EQ(frozen, AppTime());
  // A float this far from zero keeps a quarter of a second; the clocks differ by millions.
  EXPECT_NEAR(AbsoluteAfter(GetParam(), 6.0), FrameTimer(TimerGetAbsoluteTime), 0.5f)
      << "the absolute clock always reads fresh, from the path's own clock";
  FrameTimer(TimerStart);
  Wait(1.0);
  EXPECT_NE(frozen, AppTime());
}

// Reset is given to a running timer and needs no Start after it. Elapsed time begins again too: it
// must read 0.5, not 3.5.
TEST_P(FrameTimerTest, ResetRestartsApplicationTimeAndRuns) {
  FrameTimer(TimerStart);
  Wait(3.0);
  EXPECT_EQ(0.0f, FrameTimer(TimerReset));
  EXPECT_NEAR(0.0f, AppTime(), kTolerance);
  Wait(0.5);
  EXPECT_NEAR(0.5f, AppTime(), kTolerance);
  EXPECT_NEAR(0.5f, Elapsed(), kTolerance);
}

TEST_P(FrameTimerTest, UnknownCommandsAnswerMinusOneAndChangeNothing) {
  FrameTimer(TimerStart);
  Wait(1.0);
  for (const int command : {7, -1, 100}) {
    EXPECT_EQ(-1.0f, FrameTimer(static_cast<FrameTimerCommand>(command))) << command;
  }
  // A command that had stopped the clock or moved its start would show here as something other
  // than the full second.
  EXPECT_NEAR(1.0f, AppTime(), kTolerance);
}

INSTANTIATE_TEST_SUITE_P(FrameTimer, FrameTimerTest,
                         testing::Values(ClockPath::Counter, ClockPath::Milliseconds),
                         [](const testing::TestParamInfo<ClockPath>& info) {
                           return info.param == ClockPath::Counter ? "Counter" : "Milliseconds";
                         });

}  // namespace
