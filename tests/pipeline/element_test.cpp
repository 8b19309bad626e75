/*
 * Checks how frames and their reference counts pass between linked elements. Forward adds a hold
 * for each link just before handing the frame over, then drops the sender's own hold, while a
 * filter processes a frame on Receive, queues it, and forwards the oldest one on Run. The tests
 * call Receive and Run by hand, without a scene, so the count can be read between two steps.
 */
#include <gtest/gtest.h>

#include <memory>

#include "pipeline/element.h"
#include "support/test_elements.h"

namespace {

using hvtest::TestSink;
using hvtest::TestSource;
using hvtest::Trace;
using hvtest::TracingElement;

// Notes the count each frame arrives with. OnReceive returns 0, yet the frames are still queued,
// so its result does not decide whether Receive queues.
class CountingFilter : public CFilter {
 public:
  int OnReceive(VideoFrame* frame) override {
    seen.push_back(frame->refCount);
    return 0;
  }
  std::vector<int> seen;
};

TEST(Element, RootDefaults) {
  CElement e;
  VideoFrame frame = {};
  EXPECT_EQ(e.Start(), 1);
  EXPECT_EQ(e.CanAccept(), 0);
  EXPECT_EQ(e.HasWork(), 0);
  EXPECT_EQ(e.Receive(&frame), 0);
  EXPECT_EQ(e.GetLinkCount(), 0);
  EXPECT_EQ(e.AllLinksCanAccept(), 1);  // no links
}

TEST(Element, ThirtyLinksAtMost) {
  CElement e, target;
  // The limit counts links, not distinct targets: the same element fills all thirty places.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(e.Link(&target), 1) << i;
  EXPECT_EQ(e.Link(&target), 0);
  EXPECT_EQ(e.GetLinkCount(), 30);
}

TEST(Element, ForwardCounts) {
  struct Case {
    int links;
    std::vector<int> seenByLinks;
    int after;
  };
  // The count starts at 5.
  const Case cases[] = {
      {0, {}, 4},
      {1, {6}, 5},
      {2, {6, 7}, 6},
  };
  for (const auto& c : cases) {
    TracingElement sender(nullptr, 0);
    std::vector<std::unique_ptr<TracingElement>> targets;
    for (int i = 0; i < c.links; ++i) {
      targets.push_back(std::make_unique<TracingElement>(nullptr, i + 1));
      sender.Link(targets.back().get());
    }
    VideoFrame frame = {};
    frame.refCount = 5;
    // With two links the count goes 5 to 6 for the first, 6 to 7 for the second, then back to 6 as
    // the sender lets go. With none, only that last step happens: 5 to 4.
    sender.Forward(&frame);
    std::vector<int> seen;
    for (const auto& t : targets) {
      ASSERT_EQ(t->received.size(), 1u);
      seen.push_back(t->refCountsSeen[0]);
    }
    EXPECT_EQ(seen, c.seenByLinks) << c.links;
    EXPECT_EQ(frame.refCount, c.after) << c.links;
  }
}

TEST(Element, SameElementLinkedTwiceIsFedTwice) {
  TracingElement sender(nullptr, 0), target(nullptr, 1);
  sender.Link(&target);
  sender.Link(&target);
  VideoFrame frame = {};
  frame.refCount = 1;
  // One hold for each of the two links, less the sender's own: 1 + 2 - 1 = 2.
  sender.Forward(&frame);
  EXPECT_EQ(target.received.size(), 2u);
  EXPECT_EQ(frame.refCount, 2);
}

TEST(Element, AllLinksCanAcceptStopsAtFirstRefusal) {
  Trace trace;
  TracingElement sender(nullptr, 0), a(&trace, 1), b(&trace, 2), c(&trace, 3);
  sender.Link(&a);
  sender.Link(&b);
  sender.Link(&c);
  b.canAccept = 0;
  EXPECT_EQ(sender.AllLinksCanAccept(), 0);
  EXPECT_EQ(trace, (Trace{"CanAccept 1", "CanAccept 2"}));
  trace.clear();
  b.canAccept = 1;
  EXPECT_EQ(sender.AllLinksCanAccept(), 1);
  EXPECT_EQ(trace, (Trace{"CanAccept 1", "CanAccept 2", "CanAccept 3"}));
}

TEST(Filter, ReceiveProcessesThenQueues) {
  CountingFilter filter;
  VideoFrame frames[20] = {};
  EXPECT_EQ(filter.Start(), 1);
  EXPECT_EQ(filter.HasWork(), 0);
  EXPECT_EQ(filter.CanAccept(), 1);
  for (int i = 0; i < 19; ++i) {
    frames[i].refCount = i;
    ASSERT_EQ(filter.Receive(&frames[i]), 1);
  }
  EXPECT_EQ(filter.CanAccept(), 0);
  // OnReceive runs before the queue is tried, so the refused frame is seen too: 20 seen, 19
  // queued.
  EXPECT_EQ(filter.Receive(&frames[19]), 0);  // processed, not queued
  EXPECT_EQ(filter.seen.size(), 20u);
  EXPECT_EQ(filter.HasWork(), 1);
  filter.Stop();
  filter.Close();
  EXPECT_EQ(filter.HasWork(), 1);  // Stop and Close leave the queue alone
}

TEST(Filter, RunForwardsOldestAndEmptyRunDoesNothing) {
  CountingFilter filter;
  TracingElement target(nullptr, 1);
  filter.Link(&target);
  filter.Run();  // empty queue
  EXPECT_TRUE(target.received.empty());
  VideoFrame a = {}, b = {};
  a.refCount = b.refCount = 2;
  filter.Receive(&a);
  filter.Receive(&b);
  filter.Run();
  ASSERT_EQ(target.received.size(), 1u);
  EXPECT_EQ(target.received[0], &a);
  EXPECT_EQ(a.refCount, 2);  // +1 for the link, -1 for the filter's own hold
}

// Source -> filter -> filter -> display: the display is left with one below
// what the device gave.
TEST(Filter, ChainEndsOneBelowTheDevicesCount) {
  VideoFrame frame = {};
  TestSource source(&frame);
  CountingFilter first, second;
  TestSink display;
  source.Link(&first);
  first.Link(&second);
  second.Link(&display);
  // The first filter sees 2, its own hold on top of the source's, and 1 is left once the source
  // lets go.
  source.Run();
  EXPECT_EQ(frame.refCount, 1);  // held by the first filter
  first.Run();
  EXPECT_EQ(frame.refCount, 1);
  // The count rises to 2 for the display, which drops its hold within Receive and notes 1. The
  // second filter's drop then makes it 0.
  second.Run();
  EXPECT_EQ(display.frames, 1);
  EXPECT_EQ(display.lastRefCount, 1);  // the second filter's hold ends after Receive
  EXPECT_EQ(frame.refCount, 0);
  EXPECT_EQ(first.seen, (std::vector<int>{2}));
  EXPECT_EQ(second.seen, (std::vector<int>{2}));
}

}  // namespace
