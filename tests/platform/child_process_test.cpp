// Starting child processes: standard handles, the handles a child inherits,
// the kill-on-close job, the suspended start and the wait with a time-out.
// The child is the stand-in javaw.exe (see tests/fakes).
#include "platform/child_process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/test_env.h"
#include "common/wait.h"
#include "fakes/fake_javaw.h"
#include "platform/handle.h"
#include "platform/text.h"

namespace {

using platform::ChildProcess;
using platform::ChildProcessOptions;
using platform::Handle;

std::wstring fake() { return platform::to_wide(fakes::javaw_path()); }

ChildProcessOptions fake_options(const std::wstring& arguments = L"-version") {
    ChildProcessOptions o;
    o.command_line = L"\"" + fake() + L"\" " + arguments;
    return o;
}

// A pipe whose read end stays with the test.
struct Pipe {
    Handle read, write;
    Pipe() { EXPECT_TRUE(CreatePipe(read.put(), write.put(), nullptr, 0)); }
};

std::string read_all(HANDLE pipe) {
    std::string out;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    return out;
}

// True when the pipe's every write end is closed: a read then fails at once
// instead of waiting.
bool writers_gone(HANDLE read) {
    DWORD available = 0;
    return !PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr) && GetLastError() == ERROR_BROKEN_PIPE;
}

class ChildProcessTest : public ::testing::Test {
protected:
    fakes::Switches switches_;
};

TEST_F(ChildProcessTest, HandsOverStandardHandlesAndTheWorkingFolder) {
    std::string folder = testenv::temp_folder("child 目录");
    std::string record = folder + "\\record.bin";
    switches_.set("TAVRO_FAKE_RECORD", record).set("TAVRO_FAKE_EXIT", "7");
    Pipe out, err;
    ChildProcessOptions o = fake_options(L"-version \"two words\"");
    o.application = fake();
    o.working_folder = platform::to_wide(folder);
    o.std_output = out.write.get();
    o.std_error = err.write.get();
    ChildProcess child;
    ASSERT_TRUE(child.start(o)) << child.error();
    EXPECT_NE(child.id(), 0u);
    out.write.reset();  // the child holds the only write ends now
    err.write.reset();
    EXPECT_EQ(read_all(out.read.get()), fakes::expected_stdout());
    EXPECT_EQ(read_all(err.read.get()), fakes::expected_stderr());
    ASSERT_TRUE(child.wait(60000)) << "waited 60 s for the child to end";
    EXPECT_FALSE(child.running());
    EXPECT_EQ(child.exit_code(), 7u);

    fakes::Record r = fakes::parse_record(testenv::read_file(record));
    EXPECT_EQ(r.working_folder, folder);
    ASSERT_EQ(r.argv.size(), 3u);
    EXPECT_EQ(r.argv[2], "two words");
}

TEST_F(ChildProcessTest, InheritsOnlyItsStandardHandles) {
    // Lives until the test ends it: still there at every check however
    // slowly this machine starts it.
    switches_.set("TAVRO_FAKE_QUIET", "1").set("TAVRO_FAKE_LINGER_MS", "120000");
    Pipe out, bystander;
    // Inheritable, but not the child's: it must not be handed down.
    SetHandleInformation(bystander.write.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    ChildProcessOptions o = fake_options();
    o.std_output = out.write.get();
    ChildProcess child;
    ASSERT_TRUE(child.start(o));
    out.write.reset();
    bystander.write.reset();
    EXPECT_TRUE(child.running());
    EXPECT_TRUE(writers_gone(bystander.read.get())) << "the child inherited a handle that is not one of its own";
    EXPECT_FALSE(writers_gone(out.read.get()));
    child.terminate(1);
    EXPECT_TRUE(child.wait(60000)) << "waited 60 s for the ended child to go";
}

TEST_F(ChildProcessTest, WaitTimesOutAndTerminateEndsIt) {
    // Lives until the test ends it, however slowly this machine starts it.
    switches_.set("TAVRO_FAKE_QUIET", "1").set("TAVRO_FAKE_LINGER_MS", "120000");
    ChildProcess child;
    ASSERT_TRUE(child.start(fake_options()));
    DWORD start = GetTickCount();
    EXPECT_FALSE(child.wait(300));
    EXPECT_GE(GetTickCount() - start, 250u);
    EXPECT_TRUE(child.running());
    EXPECT_EQ(child.exit_code(), static_cast<uint32_t>(STILL_ACTIVE));
    EXPECT_TRUE(child.terminate(5));
    ASSERT_TRUE(child.wait(60000)) << "waited 60 s for the ended child to go";
    EXPECT_EQ(child.exit_code(), 5u);
}

TEST_F(ChildProcessTest, SuspendedChildRunsOnlyAfterResume) {
    const std::string folder = testenv::temp_folder("suspended");
    const std::string record = folder + "\\record.bin", sibling_record = folder + "\\sibling.bin";
    switches_.set("TAVRO_FAKE_QUIET", "1").set("TAVRO_FAKE_RECORD", record);
    ChildProcessOptions o = fake_options();
    o.suspended = true;
    ChildProcess child;
    ASSERT_TRUE(child.start(o));
    // The same program started after it, not suspended, writes its record:
    // by then the first would have written its own, had it run.
    switches_.set("TAVRO_FAKE_RECORD", sibling_record);
    ChildProcess sibling;
    ASSERT_TRUE(sibling.start(fake_options()));
    ASSERT_TRUE(waits::until_unpumped("the child started after the suspended one to write its record",
                                      [&] { return fakes::parse_record(testenv::read_file(sibling_record)).found; }));
    EXPECT_TRUE(sibling.wait(waits::kPatienceMs)) << "the child started after the suspended one did not end";
    EXPECT_TRUE(child.running());
    EXPECT_TRUE(testenv::read_file(record).empty()) << "a suspended child ran";
    child.resume();
    ASSERT_TRUE(child.wait(60000)) << "waited 60 s for the resumed child to end";
    EXPECT_FALSE(testenv::read_file(record).empty());
}

TEST_F(ChildProcessTest, KillOnCloseJobTakesWhatTheChildStarted) {
    // The child starts a helper that inherits its standard output and lives
    // 120 s; the pipe breaks only when both are gone.
    const std::string record = testenv::temp_folder("job") + "\\record.bin";
    switches_.set("TAVRO_FAKE_QUIET", "1")
        .set("TAVRO_FAKE_SPAWN_MS", "120000")
        .set("TAVRO_FAKE_LINGER_MS", "120000")
        .set("TAVRO_FAKE_RECORD", record);
    Pipe out;
    Handle helper;
    {
        ChildProcessOptions o = fake_options();
        o.std_output = out.write.get();
        o.kill_on_close = true;
        ChildProcess child;
        ASSERT_TRUE(child.start(o));
        out.write.reset();
        ASSERT_TRUE(child.in_job());
        // The child names its helper once the helper has started.
        fakes::Record r;
        ASSERT_TRUE(waits::until_unpumped("the child to start its helper", [&] {
            r = fakes::parse_record(testenv::read_file(record));
            return r.found;
        }));
        ASSERT_NE(r.spawned, 0u) << "the child could not start its helper";
        helper.reset(OpenProcess(SYNCHRONIZE, FALSE, r.spawned));
        ASSERT_TRUE(helper) << "the helper had ended before the job closed";
        EXPECT_TRUE(child.running());
        EXPECT_FALSE(writers_gone(out.read.get()));
    }  // the job closes with its owner
    EXPECT_EQ(WaitForSingleObject(helper.get(), waits::kPatienceMs), WAIT_OBJECT_0)
        << "the helper outlived the job (waited 60 s)";
    EXPECT_TRUE(waits::until_unpumped_every(20, "the child and its helper to let go of the pipe with the job",
                                            [&] { return writers_gone(out.read.get()); }));
}

TEST_F(ChildProcessTest, MissingProgramFailsWithTheSystemError) {
    ChildProcessOptions o;
    o.command_line = L"\"C:\\no\\such\\program.exe\"";
    ChildProcess child;
    EXPECT_FALSE(child.start(o));
    EXPECT_NE(child.error(), 0u);
    EXPECT_FALSE(child.started());
    EXPECT_FALSE(child.wait(0));
    EXPECT_FALSE(child.running());
}

}  // namespace
