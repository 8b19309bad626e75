#include <gtest/gtest.h>

#include "pipeline/frame_queue.h"

namespace {

TEST(FrameQueue, HoldsNineteenAndKeepsOrderAcrossTheWrap) {
  CFrameQueue queue;
  VideoFrame frames[40] = {};
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(queue.Pop(), nullptr);
  for (int i = 0; i < 19; ++i) ASSERT_EQ(queue.Push(&frames[i]), 1) << i;
  EXPECT_TRUE(queue.IsFull());
  EXPECT_EQ(queue.Push(&frames[19]), 0);  // the 20th is refused
  EXPECT_EQ(queue.Pop(), &frames[0]);
  EXPECT_EQ(queue.Push(&frames[19]), 1);  // room again after one pop
  EXPECT_EQ(queue.Push(&frames[20]), 0);
  // Drain and refill so that the indices wrap from slot 19 to slot 0 several times.
  int next = 1;
  int pushed = 20;
  for (int round = 0; round < 100; ++round) {
    ASSERT_EQ(queue.Pop(), &frames[next % 40]);
    next++;
    ASSERT_EQ(queue.Push(&frames[pushed % 40]), 1);
    pushed++;
  }
  while (VideoFrame* f = queue.Pop()) {
    ASSERT_EQ(f, &frames[next % 40]);
    next++;
  }
  EXPECT_EQ(next, pushed);
  EXPECT_TRUE(queue.IsEmpty());
}

TEST(FrameQueue, ClearEmpties) {
  CFrameQueue queue;
  VideoFrame frame = {};
  queue.Push(&frame);
  queue.Push(&frame);
  queue.Clear();
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(queue.Pop(), nullptr);
}

}  // namespace
