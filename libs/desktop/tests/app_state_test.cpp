/*
 * Checks desktop::AppState as a store keyed by type. get<T> is null until a T is held. manage and
 * emplace succeed only for the first value of a type and keep that value. When threads race,
 * exactly one registration wins.
 */
#include "desktop/app_state.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The deleted copy constructor and the mutex member make it immovable, so only emplace, which
// builds in place, can store it.
struct Store {  // not movable, like a value holding its own lock
  explicit Store(std::string name) : name(std::move(name)) {}
  Store(const Store&) = delete;
  std::string name;
  std::mutex lock;
};

TEST(AppState, LooksUpByTypeAndKeepsTheFirstValue) {
  desktop::AppState state;
  EXPECT_EQ(state.get<int>(), nullptr);
  EXPECT_TRUE(state.manage(7));
  EXPECT_TRUE(state.manage(std::string("text")));
  EXPECT_FALSE(state.manage(8));  // the held value stays
  ASSERT_NE(state.get<int>(), nullptr);
  EXPECT_EQ(*state.get<int>(), 7);
  EXPECT_EQ(*state.get<std::string>(), "text");
  EXPECT_EQ(state.get<long>(), nullptr);
}

TEST(AppState, EmplacesValuesThatCannotMove) {
  desktop::AppState state;
  EXPECT_TRUE(state.emplace<Store>("first"));
  Store* held = state.get<Store>();
  EXPECT_FALSE(state.emplace<Store>("second"));
  // A refused emplace leaves the stored object at the same address, still named first.
  EXPECT_EQ(state.get<Store>(), held);
  EXPECT_EQ(held->name, "first");
}

TEST(AppState, OneRegistrationWinsAcrossThreads) {
  desktop::AppState state;
  std::vector<std::jthread> threads;
  std::atomic<int> wins = 0;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      if (state.manage(i)) ++wins;
      EXPECT_NE(state.get<int>(), nullptr);
    });
  }
  // Clearing the jthreads joins every thread, so wins is final before it is checked.
  threads.clear();
  EXPECT_EQ(wins, 1);
}

}  // namespace
