/*
 * Checks how device results and directly raised codes become a pair of code and detail. Code 2
 * means that nothing is pending. Two tests look at the shared instance, while the others work on a
 * local object and leave it alone.
 */
#include <gtest/gtest.h>

#include "diagnostics/pending_error.h"

namespace {

TEST(PendingError, NothingPendingAtLoad) {
  // First test of the program to touch the instance.
  EXPECT_EQ(CPendingError::Instance().GetCode(), 2);
  EXPECT_EQ(CPendingError::Instance().GetDetail(), 0);
  EXPECT_FALSE(CPendingError::Instance().IsPending());
}

TEST(PendingError, DeviceErrorTable) {
  struct Row {
    int result, code, detail;
  };
  const Row rows[] = {
      {0, 2, 0},  {1, 5, 1},  {2, 6, 2},    {3, 7, 3},    {4, 8, 4},    {5, 9, 5},    {6, 10, 6},   {7, 11, 7},
      {8, 12, 8}, {9, 13, 9}, {10, 27, 10}, {11, 22, 11}, {12, 19, 12}, {13, 21, 13}, {14, 20, 14},
  };
  CPendingError e;
  for (const auto& r : rows) {
    // No row expects 99, so result 0 has to overwrite the pair too: it stores 2 and 0.
    e.Set(99, 99);
    e.RaiseDeviceError(r.result);
    EXPECT_EQ(e.GetCode(), r.code) << r.result;
    EXPECT_EQ(e.GetDetail(), r.detail) << r.result;
  }
  // Results beyond the table leave the pending error as it is.
  for (int result : {15, 16, -1, 1000}) {
    e.Set(7, 3);
    e.RaiseDeviceError(result);
    EXPECT_EQ(e.GetCode(), 7) << result;
    EXPECT_EQ(e.GetDetail(), 3) << result;
  }
}

TEST(PendingError, ClearKeepsTheDetailUntilReplaced) {
  CPendingError e;
  e.RaiseDeviceError(3);
  EXPECT_EQ(e.GetCode(), 7);
  e.Clear();
  EXPECT_EQ(e.GetCode(), 2);
  EXPECT_EQ(e.GetDetail(), 3);
  e.RaiseDeviceError(0);
  EXPECT_EQ(e.GetDetail(), 0);
  e.RaiseDeviceError(5);
  e.Clear();
  // Raising a code alone also resets the detail, here the 5 that outlived Clear.
  e.Raise(36);
  EXPECT_EQ(e.GetCode(), 36);
  EXPECT_EQ(e.GetDetail(), 0);
}

TEST(PendingError, OneInstance) { EXPECT_EQ(&CPendingError::Instance(), &CPendingError::Instance()); }

}  // namespace
