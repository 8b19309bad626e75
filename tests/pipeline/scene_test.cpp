/*
 * Checks the life of a scene's element list and the scheduler's pass over it. Tracing elements
 * write their calls into a shared Trace, so a test compares the whole order of calls at once. A
 * pass goes through the list in order, asks an element for work, then asks its links whether they
 * accept, and only then runs it; it returns 1 when it got to the end and 0 when a fault cut it
 * short. It also says when the next pass is due, in a record that outlives the scene and so has to
 * be emptied before each case.
 */
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/log_file.h"
#include "os/headless/fake_clock.h"
#include "os/owner.h"
#include "os/wake.h"
#include "pipeline/scene.h"
#include "support/faults.h"
#include "support/test_elements.h"
#include "support/test_support.h"

namespace {

using hvtest::Trace;
using hvtest::TracingElement;

// A scene of n tracing elements numbered from 1 in list order.
struct TracedScene {
  // The scene owns the elements. The vector keeps plain pointers for the tests to reach them by,
  // and these dangle after DeleteAll.
  explicit TracedScene(int n) {
    for (int i = 1; i <= n; ++i) {
      gsl::owner<TracingElement*> e = new TracingElement(&trace, i);
      elements.push_back(e);
      scene.Add(e);
    }
  }
  // Runs before the members go, so the trace is still there when the elements write their deletion
  // into it. After a test's own DeleteAll the list is empty and this call finds nothing to delete.
  ~TracedScene() { scene.DeleteAll(); }
  Trace trace;
  CScene scene;
  std::vector<TracingElement*> elements;
};

TEST(Scene, AddRefusesNullAndTheFiftyFirst) {
  CScene scene;
  EXPECT_EQ(scene.Add(nullptr), 0);
  EXPECT_EQ(scene.Count(), 0);
  for (int i = 0; i < 50; ++i) {
    gsl::owner<CElement*> e = new CElement;
    ASSERT_EQ(scene.Add(e), 1);
  }
  // Lives on the stack, so the refused Add must not keep it: DeleteAll below would otherwise
  // delete it.
  CElement extra;
  EXPECT_EQ(scene.Add(&extra), 0);
  EXPECT_EQ(scene.Count(), 50);
  scene.DeleteAll();
  EXPECT_EQ(scene.Count(), 0);
}

TEST(Scene, EmptySceneStartsAndPasses) {
  CScene scene;
  EXPECT_EQ(scene.StartAll(), 1);
  EXPECT_EQ(RunScenePass(&scene), 1);
}

TEST(Scene, StartRollBack) {
  struct Case {
    int elements;
    int failing;  // 1-based, 0 = none
    int result;
    Trace trace;
  };
  // The element that fails gets neither Stop nor Close. Those started before it are all stopped,
  // last first, and only then closed, last first: a failure at 3 gives Stop 2, Stop 1, Close 2,
  // Close 1.
  const Case cases[] = {
      {3, 0, 1, {"Start 1", "Start 2", "Start 3"}},
      {3, 3, 0, {"Start 1", "Start 2", "Start 3", "Stop 2", "Stop 1", "Close 2", "Close 1"}},
      {3, 2, 0, {"Start 1", "Start 2", "Stop 1", "Close 1"}},
      {3, 1, 0, {"Start 1"}},
  };
  for (const auto& c : cases) {
    TracedScene s(c.elements);
    if (c.failing) s.elements[c.failing - 1]->startResult = 0;
    EXPECT_EQ(s.scene.StartAll(), c.result) << c.failing;
    EXPECT_EQ(s.trace, c.trace) << c.failing;
  }
}

TEST(Scene, StopAllStopsEverythingThenCloses) {
  TracedScene s(3);
  // Nothing was started here, yet every element is stopped and closed: StopAll does not depend on
  // an earlier StartAll.
  s.scene.StopAll();
  EXPECT_EQ(s.trace, (Trace{"Stop 3", "Stop 2", "Stop 1", "Close 3", "Close 2", "Close 1"}));
}

TEST(Scene, DeleteAllInListOrder) {
  TracedScene s(3);
  // Deletion goes forward through the list, while stopping and closing go backward.
  s.scene.DeleteAll();
  EXPECT_EQ(s.trace, (Trace{"Delete 1", "Delete 2", "Delete 3"}));
  EXPECT_EQ(s.scene.Count(), 0);
}

TEST(Scheduler, RunsOnlyWithWorkAndAcceptingLinks) {
  TracedScene s(3);
  // 1: no work. 2: work, its link (3) refuses. 3: work, no links.
  s.elements[1]->hasWork = 1;
  s.elements[1]->Link(s.elements[2]);
  s.elements[2]->canAccept = 0;
  s.elements[2]->hasWork = 1;
  // A refusing link holds back only the element before it: the pass goes on and still counts as
  // complete. Element 3 runs although it accepts nothing, since its canAccept matters only to
  // those that feed it.
  EXPECT_EQ(RunScenePass(&s.scene), 1);
  EXPECT_EQ(s.trace, (Trace{"HasWork 1", "HasWork 2", "CanAccept 3", "HasWork 3", "Run 3"}));
  // Once the link accepts, 2 runs in the next pass.
  s.trace.clear();
  s.elements[2]->canAccept = 1;
  EXPECT_EQ(RunScenePass(&s.scene), 1);
  EXPECT_EQ(s.trace, (Trace{"HasWork 1", "HasWork 2", "CanAccept 3", "Run 2", "HasWork 3", "Run 3"}));
}

// An element that says during HasWork when its next work is due, as the
// video source and the display do.
class SayingElement : public TracingElement {
 public:
  // The time is said on every HasWork call, whether or not the element then reports work.
  SayingElement(Trace* trace, int id, uint32_t says) : TracingElement(trace, id), says_(says) {}
  int HasWork() override {
    os::WorkDueIn(says_);
    return TracingElement::HasWork();
  }

 private:
  uint32_t says_;
};

TEST(Scheduler, APassSaysWhenTheNextOneIsDue) {
  struct Case {
    const char* name;
    int hasWork;    // of the first element
    int canAccept;  // of its one link
    int saysMs;     // what the second element says in its HasWork, -1 nothing
    uint32_t due;   // what the host takes afterwards
  };
  // The earliest time said wins. A pass in which an element ran says 0, which beats 25; otherwise
  // the scene's 1000 stands against what the elements said, so 25 gives 25 and 5000 gives 1000.
  const Case cases[] = {
      {"an element ran: the next pass at once", 1, 1, -1, 0},
      {"an element ran, another said later", 1, 1, 25, 0},
      {"nothing to do, nothing said: the scene's bound", 0, 1, -1, 1000},
      {"work, but its link refuses: the scene's bound", 1, 0, -1, 1000},
      {"nothing to do, an element said sooner", 0, 1, 25, 25},
      {"nothing ran, an element said later than the bound", 0, 1, 5000, 1000},
  };
  os::headless::FakeClock::Install();
  // The clock stands still from the saying to the take, so the due time comes back unchanged.
  os::headless::FakeClock::SetMilliseconds(4000);
  for (const Case& c : cases) {
    Trace trace;
    CScene scene;
    gsl::owner<TracingElement*> first = new TracingElement(&trace, 1);
    TracingElement* second = c.saysMs >= 0 ? new SayingElement(&trace, 2, static_cast<uint32_t>(c.saysMs))
                                           : new TracingElement(&trace, 2);
    first->hasWork = c.hasWork;
    second->canAccept = c.canAccept;
    first->Link(second);
    scene.Add(first);
    scene.Add(second);
    uint32_t due = 12345;
    os::TakeWorkDue(&due);  // what earlier cases left
    EXPECT_EQ(RunScenePass(&scene), 1) << c.name;
    ASSERT_TRUE(os::TakeWorkDue(&due)) << c.name;
    EXPECT_EQ(due, c.due) << c.name;
    // Taken: said again only by the next pass.
    EXPECT_FALSE(os::TakeWorkDue(&due)) << c.name;
    scene.DeleteAll();
  }
  os::headless::FakeClock::Uninstall();
}

// The callback below captures nothing and reaches the scene and its trace through these two. They
// point at locals of the test and hold only while it runs.
CScene* gGrowingScene = nullptr;
Trace* gGrowingTrace = nullptr;

TEST(Scheduler, CountIsReadAtEveryStep) {
  // An element added during the pass is visited in the same pass.
  TracedScene s(1);
  gGrowingScene = &s.scene;
  gGrowingTrace = &s.trace;
  s.elements[0]->hasWork = 1;
  s.elements[0]->onRun = [](TracingElement*) {
    // The scene owns the new element and deletes it with the rest; it is not in the fixture's
    // vector.
    gsl::owner<TracingElement*> e = new TracingElement(gGrowingTrace, 2);
    gGrowingScene->Add(e);
  };
  EXPECT_EQ(RunScenePass(&s.scene), 1);
  EXPECT_EQ(s.trace, (Trace{"HasWork 1", "Run 1", "HasWork 2"}));
}

class SchedulerFaults : public testing::Test {
 protected:
  void SetUp() override {
    // The tests compare the log from its first character, so an entry left by an earlier test
    // would make them fail.
    hvtest::RemoveLog();
    os::headless::FakeClock::Install();
    os::headless::FakeClock::SetCalendarSeconds(1797502053);  // Thu Dec 17 10:07:33 2026 UTC
  }
  void TearDown() override {
    os::headless::FakeClock::Uninstall();
    hvtest::RemoveLog();
  }
};

struct FaultRow {
  const char* name;
  void (*fault)(TracingElement*);
  // The start of the log entry, up to the address, which differs from build to build.
  const char* line;
};

TEST_F(SchedulerFaults, FaultEndsThePassAndTheNextPassRunsEverything) {
  const FaultRow rows[] = {
      {"divide", [](TracingElement*) { hv_fault_divide_by_zero(); }, "Integer Divide by Zero exception at address 0x"},
      {"null write", [](TracingElement*) { hv_fault_write_null(); }, "Access violation exception at address 0x"},
  };
  for (const auto& row : rows) {
    hvtest::RemoveLog();
    TracedScene s(3);
    for (auto* e : s.elements) e->hasWork = 1;
    s.elements[1]->onRun = row.fault;
    // Element 3 is not even asked for work: the fault in 2 ends the whole pass, not just that
    // element's turn.
    EXPECT_EQ(RunScenePass(&s.scene), 0) << row.name;
    EXPECT_EQ(s.trace, (Trace{"HasWork 1", "Run 1", "HasWork 2", "Run 2"})) << row.name;
    const std::string log = hvtest::ReadText(hvtest::LogPath());
    // Searching backward from position 0 can match only there, so this tests that the log begins
    // with the text.
    EXPECT_EQ(log.rfind(row.line, 0), 0u) << log;
    EXPECT_NE(log.find(" at time Thu Dec 17 10:07:33 2026\r\n\r\r\n"), std::string::npos) << log;
    // The scene is untouched and the next pass visits every element.
    s.trace.clear();
    s.elements[1]->onRun = nullptr;
    EXPECT_EQ(RunScenePass(&s.scene), 1) << row.name;
    EXPECT_EQ(s.trace, (Trace{"HasWork 1", "Run 1", "HasWork 2", "Run 2", "HasWork 3", "Run 3"})) << row.name;
  }
}

TEST_F(SchedulerFaults, ExactCrashLineWithTheFaultingAddress) {
  TracedScene s(1);
  s.elements[0]->hasWork = 1;
  s.elements[0]->onRun = [](TracingElement*) { hv_fault_divide_by_zero(); };
  EXPECT_EQ(RunScenePass(&s.scene), 0);
  char hex[32];
  // The address is expected in lower-case hex without leading zeros.
  std::snprintf(hex, sizeof hex, "0x%llx",
                static_cast<unsigned long long>(hvtest::AddressOf(hv_fault_divide_by_zero_at)));
  EXPECT_EQ(hvtest::ReadText(hvtest::LogPath()), std::string("Integer Divide by Zero exception at address ") + hex +
                                                     " at time Thu Dec 17 10:07:33 2026\r\n\r\r\n");
}

TEST_F(SchedulerFaults, ThousandsOfFaultingPasses) {
  TracedScene s(2);
  s.elements[0]->hasWork = 1;
  s.elements[0]->onRun = [](TracingElement*) { hv_fault_write_null(); };
  int zeros = 0;
  for (int i = 0; i < 2000; ++i) zeros += RunScenePass(&s.scene) == 0;
  EXPECT_EQ(zeros, 2000);
  const std::string log = hvtest::ReadText(hvtest::LogPath());
  std::size_t lines = 0;
  // Each entry ends in "\r\n\r\r\n" and so holds the searched text once; the step of 3 moves past
  // the match.
  for (std::size_t at = 0; (at = log.find("\r\r\n", at)) != std::string::npos; at += 3) ++lines;
  EXPECT_EQ(lines, 2000u);
  // After 2000 faults the same element runs to the end again, so recovery does not wear out.
  s.elements[0]->onRun = nullptr;
  EXPECT_EQ(RunScenePass(&s.scene), 1);
}

}  // namespace
