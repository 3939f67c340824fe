// A writer's message channel: order, waking and its end, whether its receiver spins or sleeps
// while it waits; and the spin's budget.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "sessions/idle_spin.h"
#include "sessions/peer.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits without sleeping, as a sender that is busy between two bodies does.
void busy_for(Clock::duration pause) {
  for (auto until = Clock::now() + pause; Clock::now() < until;) {
  }
}

// A pop on another thread, so that a receiver that never wakes fails the test instead of
// hanging it.
std::future<std::optional<std::string>> pop_later(MessageChannel& channel) {
  return std::async(std::launch::async, [&channel] { return channel.pop(); });
}

// A receiver that has just taken bodies `gap` apart, so that its next wait spins (short gaps,
// on a machine with processors to spare) or sleeps (long ones).
void settle(MessageChannel& channel, Clock::duration gap) {
  for (int i = 0; i < 4; ++i) {
    auto next = pop_later(channel);
    busy_for(gap);
    ASSERT_TRUE(channel.push("settle"));
    ASSERT_EQ(next.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(next.get(), "settle");
  }
}

TEST(MessageChannel, DeliversInOrderThroughBurstsSpinsAndSleeps) {
  MessageChannel channel;
  constexpr int kBodies = 4000;
  std::thread sender([&] {
    for (int i = 0; i < kBodies; ++i) {
      EXPECT_TRUE(channel.push(std::to_string(i)));
      // Runs of bodies back to back, gaps the receiver spins through, and gaps it sleeps
      // through.
      if (i % 1000 == 999) std::this_thread::sleep_for(3ms);
      else if (i % 50 == 49) busy_for(300us);
      else if (i % 3 == 0) busy_for(15us);
    }
    channel.close_sending();
  });
  for (int i = 0; i < kBodies; ++i) {
    auto body = channel.pop();
    ASSERT_TRUE(body) << i;
    ASSERT_EQ(*body, std::to_string(i));
  }
  EXPECT_FALSE(channel.pop());
  sender.join();
}

TEST(MessageChannel, AWaitingReceiverGetsTheNextBodyAfterShortAndLongGaps) {
  for (auto gap : {Clock::duration(5us), Clock::duration(40us), Clock::duration(30ms)}) {
    MessageChannel channel;
    settle(channel, gap);
    auto next = pop_later(channel);
    std::this_thread::sleep_for(gap);
    ASSERT_TRUE(channel.push("after the gap"));
    ASSERT_EQ(next.wait_for(10s), std::future_status::ready) << gap.count();
    EXPECT_EQ(next.get(), "after the gap");
  }
}

TEST(MessageChannel, EndsWhenTheSendersGoWhileTheReceiverWaits) {
  for (auto gap : {Clock::duration(5us), Clock::duration(40us), Clock::duration(30ms)}) {
    MessageChannel channel;
    settle(channel, gap);
    auto next = pop_later(channel);
    std::this_thread::sleep_for(gap);
    channel.close_sending();
    ASSERT_EQ(next.wait_for(10s), std::future_status::ready) << gap.count();
    EXPECT_FALSE(next.get());
  }
}

TEST(MessageChannel, BodiesQueuedBeforeTheSendersWentAreStillDelivered) {
  MessageChannel channel;
  ASSERT_TRUE(channel.push("first"));
  ASSERT_TRUE(channel.push(""));
  channel.close_sending();
  EXPECT_EQ(channel.pop(), "first");
  EXPECT_EQ(channel.pop(), "");
  EXPECT_FALSE(channel.pop());
  EXPECT_FALSE(channel.pop());
}

TEST(MessageChannel, AnEndedReceiverDropsWhatWasQueuedAndRefusesMore) {
  MessageChannel channel;
  ASSERT_TRUE(channel.push("dropped"));
  channel.close_receiving();
  EXPECT_FALSE(channel.push("refused"));
}

TEST(IdleSpin, BudgetFollowsTheLastIdleSpell) {
  const std::vector<std::pair<Clock::duration, Clock::duration>> cases = {
      {1us, 2us},
      {30us, 60us},
      {50us, IdleSpin::kLongestSpin},
      {IdleSpin::kLongestSpin, IdleSpin::kLongestSpin},
      {IdleSpin::kLongestSpin + 1ns, Clock::duration::zero()},
      {5ms, Clock::duration::zero()},
  };
  for (const auto& [idle, budget] : cases) {
    IdleSpin spin;
    spin.learn(30us);
    spin.learn(idle);
    EXPECT_EQ(spin.budget(), budget) << idle.count();
  }
}

TEST(IdleSpin, WithoutBudgetItGivesUpAtOnce) {
  IdleSpin spin;
  std::atomic<bool> never{false};
  EXPECT_EQ(spin.budget(), Clock::duration::zero());
  EXPECT_FALSE(spin.spin([&] { return never.load(); }));
  spin.learn(1s);
  EXPECT_FALSE(spin.spin([&] { return never.load(); }));
}

TEST(IdleSpin, EndsWhenItsBudgetIsSpentAndSeesWorkThatCame) {
  IdleSpin spin;
  spin.learn(IdleSpin::kLongestSpin);
  std::atomic<bool> never{false};
  EXPECT_FALSE(spin.spin([&] { return never.load(); }));

  std::atomic<bool> ready{true};
  // Work already there is seen wherever the process may spin.
  EXPECT_EQ(spin.spin([&] { return ready.load(); }), IdleSpin::places() > 0);

  if (IdleSpin::places() == 0) GTEST_SKIP() << "too few processors to spin on";
  std::atomic<bool> later{false};
  std::thread setter([&] {
    busy_for(20us);
    later.store(true);
  });
  // The setter may be slow to start on a busy machine: spin again until its work has come.
  bool seen = false;
  for (auto until = Clock::now() + 10s; !seen && Clock::now() < until;) seen = spin.spin([&] { return later.load(); });
  setter.join();
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace kivo
