/*
 * Exercises Outbox, which collects replies, channel messages and channel ends posted from any
 * thread and hands them to the page in batches on the main loop. Loop gives the outbox its two
 * callbacks: one that schedules a drain job, kept until turn() runs it, and one that receives each
 * drained batch. The test checks that one drain carries everything posted before it, that order
 * within each channel holds, that a post after a drain schedules a new drain, and that nothing is
 * delivered after close().
 */
#include "outbox.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using desktop::Outbox;

// A main loop that runs what was scheduled when the test says so.
struct Loop {
  // Guards work only: the schedule callback may be called from the sender threads, while batches
  // is written by drains that run inside turn() on the test thread.
  std::mutex mutex;
  std::vector<std::move_only_function<void()>> work;
  std::vector<std::vector<Outbox::Item>> batches;

  std::shared_ptr<Outbox> outbox() {
    return std::make_shared<Outbox>(
        [this](std::move_only_function<void()> job) {
          std::scoped_lock lock(mutex);
          work.push_back(std::move(job));
        },
        [this](std::vector<Outbox::Item> items) { batches.push_back(std::move(items)); });
  }
  // Swaps the pending jobs out under the lock and runs them unlocked, so a job that schedules more
  // work does not deadlock; returns how many jobs ran.
  std::size_t turn() {
    std::vector<std::move_only_function<void()>> due;
    {
      std::scoped_lock lock(mutex);
      due.swap(work);
    }
    for (auto& job : due) job();
    return due.size();
  }
};

TEST(Outbox, PostsFromAnyThreadArriveInOrderOneDrainPerBatchAndNothingAfterClose) {
  Loop loop;
  auto outbox = loop.outbox();
  std::vector<std::jthread> senders;
  for (std::uint32_t channel = 0; channel < 4; ++channel) {
    senders.emplace_back([&, channel] {
      for (std::uint64_t i = 0; i < 100; ++i) outbox->channel_message(channel, i, std::to_string(i));
      outbox->channel_end(channel, 100);
    });
  }
  // Clearing joins every jthread, so all 404 channel posts come before the reply below.
  senders.clear();
  outbox->reply(7, true, "null");
  EXPECT_EQ(loop.turn(), 1u) << "one drain for everything posted before it ran";
  ASSERT_EQ(loop.batches.size(), 1u);
  const auto& batch = loop.batches[0];
  // Four channels each post 100 messages and one end, plus the reply: 4 × 101 + 1 = 405 items.
  ASSERT_EQ(batch.size(), 4u * 101 + 1);
  std::vector<std::uint64_t> next(4, 0);
  for (const auto& item : batch) {
    if (const auto* message = std::get_if<Outbox::Message>(&item)) {
      EXPECT_EQ(message->index, next[message->channel]++);
    } else if (const auto* end = std::get_if<Outbox::End>(&item)) {
      EXPECT_EQ(next[end->channel], 100u) << "the end comes after its channel's messages";
    }
  }
  const auto* reply = std::get_if<Outbox::Reply>(&batch.back());
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->call, 7u);
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->json, "null");

  outbox->reply(8, false, "\"late\"");
  EXPECT_EQ(loop.turn(), 1u) << "a post after a drain schedules the next";
  EXPECT_EQ(loop.batches.size(), 2u);

  outbox->reply(9, true, "1");
  outbox->close();
  outbox->reply(10, true, "2");
  // This turn runs whatever was scheduled for replies 9 and 10; the next turn must find nothing
  // and no third batch may arrive, because close() came before the drain ran.
  loop.turn();
  EXPECT_EQ(loop.turn(), 0u);
  EXPECT_EQ(loop.batches.size(), 2u) << "nothing reaches a closed page";
}

}  // namespace
