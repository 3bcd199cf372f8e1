/*
 * Checks run_on_thread. The work runs on a new thread and the call waits for it. A throw from the
 * work becomes a Work-stage error carrying the exception's text. Create and Join failures render
 * as fixed texts followed by the OS error.
 */
#include "big_stack.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

namespace {

TEST(RunOnThread, RunsTheWorkOnAThreadOfItsOwnAndWaits) {
  std::thread::id ran_on;
  auto ran = app::run_on_thread(8 << 20, [&] { ran_on = std::this_thread::get_id(); });
  ASSERT_TRUE(ran.has_value()) << app::to_string(ran.error());
  // A default id would mean the lambda never ran; an id equal to the caller's would mean no new
  // thread was used.
  EXPECT_NE(ran_on, std::thread::id());
  EXPECT_NE(ran_on, std::this_thread::get_id());
}

// A failing context build must end start-up with its reason, not take the process down.
TEST(RunOnThread, AnExceptionFromTheWorkIsItsFailure) {
  struct Case {
    std::function<void()> work;
    const char* text;
  };
  // A throw of a non-exception type has no message, so its text is the fixed "unknown exception".
  const Case cases[] = {
      {[] { throw std::runtime_error("no page files"); }, "no page files"},
      {[] { throw 7; }, "unknown exception"},
  };
  for (const auto& c : cases) {
    auto ran = app::run_on_thread(8 << 20, c.work);
    ASSERT_FALSE(ran.has_value()) << c.text;
    EXPECT_EQ(ran.error().stage, app::ThreadError::Stage::Work);
    EXPECT_EQ(app::to_string(ran.error()), c.text);
  }
}

TEST(RunOnThread, ThreadFailureTexts) {
  // The expected texts append base::to_string of the same error, so they hold for any code; 8 <<
  // 20 is 8388608 bytes, shown as 8MiB.
  auto os = base::IoError::from_os(11);
  EXPECT_EQ(app::to_string({app::ThreadError::Stage::Create, 8 << 20, os}),
            "unable to create thread with 8MiB stack: " + base::to_string(os));
  EXPECT_EQ(app::to_string({app::ThreadError::Stage::Join, 8 << 20, os}), "failed to join thread: " + base::to_string(os));
}

}  // namespace
