// Exceptions that reach the top of the engine: their fatal box, and the
// plain line when even the box cannot be shown.
#include "core/script_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "core/script.h"
#include "interpreter_world.h"
#include "test_backend.h"

namespace velm {
namespace {

// Fills in the script state by hand instead of loading files. The first line takes bytes 0 to 6,
// so cursor 9 lies in the second, and with all file ends at the script's length it belongs to the
// first file. That is where the boxes' line:2 comes from.
class FatalExceptionTest : public ::testing::Test {
 protected:
  FatalExceptionTest() {
    test::ResetInterpreterWorld();
    const std::string bytes = "*start\nmov %0, 1\n";
    scriptBuffer.assign(bytes.data(), bytes.size());
    scriptLength = int32_t(bytes.size());
    for (int32_t& end : scriptFileEnds) end = scriptLength;
    scriptCursor = 9;
  }
  ~FatalExceptionTest() override { test::ResetInterpreterWorld(); }

  test::BackendScope scope_;
};

TEST_F(FatalExceptionTest, ShowsTheFatalBoxAndEndsWithStatusOne) {
  struct Case {
    std::function<void()> report;
    std::string message;
  };
  // Longer than the message keeps: of the 400 bytes, the box must show the first 255.
  const std::string longWhat(400, 'w');
  const Case cases[] = {
      {[] { FatalOutOfMemory(); }, "メモリが足りません。"},
      {[] { FatalException("vector::_M_realloc_insert"); },
       "予期しないエラーが発生しました。:vector::_M_realloc_insert"},
      {[] { FatalException(nullptr); }, "予期しないエラーが発生しました。:unknown"},
      {[&] { FatalException(longWhat.c_str()); }, "予期しないエラーが発生しました。:" + std::string(255, 'w')},
  };
  for (const Case& c : cases) {
    test::RecordedBox box = test::ExpectFatal(scope_, c.report);
    EXPECT_EQ(box.title, "エラー");
    EXPECT_EQ(test::Message(box), c.message);
    // Where the script was, as every fatal box says.
    EXPECT_NE(box.text.find("line:2\n"), std::string::npos) << box.text;
  }
}

// A box that runs out of memory itself.
class FailingBoxBackend : public test::TestBackend {
 public:
  // Counts the attempt before throwing, so the test can tell that the box was tried, and tried
  // only once.
  int MessageBox(platform::WindowHandle, const std::string&, const std::string&, uint32_t) override {
    ++attempts;
    throw std::bad_alloc();
  }
  int attempts = 0;
};

TEST_F(FatalExceptionTest, AReportThatFailsTooEndsWithALineAndStatusOne) {
  FailingBoxBackend failing;
  platform::SetBackend(&failing);
  ::testing::internal::CaptureStderr();
  // Stays -1 if the call returns without a ProcessExit, which then fails the check for status 1.
  int code = -1;
  try {
    FatalOutOfMemory();
  } catch (const test::ProcessExit& e) {
    code = e.code;
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The fixture's backend goes back in before the local one is destroyed, so the global pointer
  // does not outlive its target.
  platform::SetBackend(&scope_.backend);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(failing.attempts, 1);
  EXPECT_EQ(err, "velm: メモリが足りません。\n");
}

}  // namespace
}  // namespace velm
