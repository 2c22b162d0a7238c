// Runtime: variable scopes, frames, the error state and isolation between threads.
#include "host/core/runtime.h"

#include <gtest/gtest.h>

#include <thread>

namespace host {
namespace {

// What a callee sees of a name.
std::string seen(std::string_view name) {
  // Goes through current(), so the calling thread needs an open RuntimeScope.
  Variable* v = Runtime::current()->find(name);
  return v ? v->value.text() : "(none)";
}

TEST(RuntimeTest, PrivatesAreVisibleToCalleesAndGoneAfterTheFrame) {
  Runtime rt;
  RuntimeScope scope(rt);
  {
    // Takes its runtime from the scope above, whereas FrameScope is handed one.
    PrivateFrame frame("handler");
    frame.declare("lcCursor", Value("<table>"));
    {
      FrameScope callee(rt, "template");
      EXPECT_EQ(seen("LCCURSOR"), "<table>");
      rt.declareLocal("lnLocal").value = Value(1);
      {
        FrameScope deeper(rt, "nested");
        EXPECT_EQ(seen("lnLocal"), "(none)") << "locals are not seen by callees";
        EXPECT_EQ(seen("lcCursor"), "<table>");
      }
    }
  }
  EXPECT_EQ(seen("lcCursor"), "(none)");
}

TEST(RuntimeTest, PrivateHidesAndAssignCreatesInTheCurrentFrame) {
  Runtime rt;
  RuntimeScope scope(rt);
  rt.declarePublic("gx").value = Value("public");
  {
    FrameScope f(rt, "a");
    rt.declarePrivate("gx").value = Value("private");
    EXPECT_EQ(seen("gx"), "private");
    // No newVar is visible yet, so this creates a private of frame "a", which disappears with that
    // frame.
    rt.assign("newVar", Value(5));
    {
      FrameScope g(rt, "b");
      rt.assign("newVar", Value(6));  // assigns the caller's visible private
    }
    EXPECT_EQ(seen("newVar"), "6");
  }
  EXPECT_EQ(seen("gx"), "public");
  EXPECT_EQ(seen("newVar"), "(none)");
  // The first release removes the public; the second finds nothing left under the name.
  EXPECT_TRUE(rt.release("gx"));
  EXPECT_FALSE(rt.release("gx"));
}

TEST(RuntimeTest, ByReferenceCellsAreShared) {
  Runtime rt;
  RuntimeScope scope(rt);
  rt.assign("x", Value(1));
  // Holds the cell itself rather than a copy of its value, so a write through tnParam is a write
  // to x.
  VariableRef cell = rt.findRef("x");
  {
    FrameScope f(rt, "callee");
    rt.bindLocal("tnParam", cell);
    rt.find("tnParam")->value = Value(2);
  }
  // Popping the callee's frame removed only the name tnParam; the cell lives on under x.
  EXPECT_EQ(seen("x"), "2");
}

TEST(RuntimeTest, PendingErrorCarriesRoutineAndLine) {
  Runtime rt;
  RuntimeScope scope(rt);
  FrameScope f(rt, "Process");
  // Set before raise(), which copies the frame's line into the error at that moment.
  rt.frame().line = 12;
  rt.raise(kErrVariableNotFound, "lcName");
  ASSERT_TRUE(rt.hasPending());
  Error e = rt.takePending();
  EXPECT_EQ(e.message, "Variable 'lcName' is not found.");
  EXPECT_EQ(e.routine, "Process");
  EXPECT_EQ(e.line, 12);
  EXPECT_FALSE(rt.hasPending());
}

// Has no constructor taking a Runtime, so extension() default-constructs it.
struct Counter : RuntimeExtension {
  int n = 0;
};

TEST(RuntimeTest, TwoRuntimesOnTwoThreadsShareNothing) {
  auto work = [](const char* mine, std::string* sawOther, int* ext) {
    Runtime rt;
    RuntimeScope scope(rt);
    rt.declarePublic("shared").value = Value(mine);
    // The first pass creates the counter and later ones return the same instance, so n reaches
    // 1000 in each runtime.
    for (int i = 0; i < 1000; ++i) rt.extension<Counter>().n++;
    // Keeps both runtimes alive together for a while, so a value leaking between them would have a
    // chance to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    *sawOther = seen("shared");
    *ext = rt.extension<Counter>().n;
  };
  std::string a, b;
  int ea = 0, eb = 0;
  std::thread t1(work, "one", &a, &ea), t2(work, "two", &b, &eb);
  t1.join();
  t2.join();
  EXPECT_EQ(a, "one");
  EXPECT_EQ(b, "two");
  EXPECT_EQ(ea, 1000);
  EXPECT_EQ(eb, 1000);
  // The scopes were opened on the worker threads; this thread has none.
  EXPECT_EQ(Runtime::current(), nullptr);
}

}  // namespace
}  // namespace host
