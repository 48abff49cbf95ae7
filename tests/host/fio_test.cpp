#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/base/fio.h"
#include "host/msg/msg.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class FioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("hssi_fio_test_" + std::to_string(::getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    gen_reset_dir_paths();
    msg_log_clear();
  }
  void TearDown() override {
    gen_reset_dir_paths();
    fs::remove_all(m_dir);
  }
  std::size_t entries(const fs::path& dir) const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }
  fs::path m_dir;
};

// A regular file is replaced whole, keeping its mode, with no temporary file left; a device is
// written directly and its failure reported.
TEST_F(FioTest, ReplacesWholeOrReportsTheFailure) {
  const fs::path file = m_dir / "out.txt";
  std::ofstream(file) << "old text that is longer";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::string error;
  ASSERT_TRUE(fio_write_output(file.string(), "new", &error)) << error;
  EXPECT_EQ(read_file(file), "new");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(entries(m_dir), 1u);

  EXPECT_FALSE(fio_write_output("/dev/full", "text", &error));
  EXPECT_EQ(error, "No space left on device");
  EXPECT_FALSE(fio_write_output((m_dir / "no" / "such").string(), "text", &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(fio_write_output(m_dir.string(), "text", &error));
  EXPECT_EQ(error, "Is a directory");
}

// An output made piece by piece: every piece lands in order in the file, which replaces the old
// one only when whole; on a device that fails the write is reported and the remaining pieces are
// dropped.
TEST_F(FioTest, WritesAnOutputPieceByPiece) {
  const fs::path file = m_dir / "pieces.txt";
  std::ofstream(file) << "old";
  int made = 0;
  const auto three = [&made](const FIO_PIECE_SINK& sink) {
    for (const char* piece : {"one ", "two ", "three"}) {
      ++made;
      sink(piece);
    }
  };
  std::string error;
  ASSERT_TRUE(fio_write_output(file.string(), three, &error)) << error;
  EXPECT_EQ(read_file(file), "one two three");
  EXPECT_EQ(made, 3);
  EXPECT_EQ(entries(m_dir), 1u);
  EXPECT_FALSE(fio_write_output("/dev/full", three, &error));
  EXPECT_EQ(error, "No space left on device");
  // A missing directory fails before anything is made.
  made = 0;
  EXPECT_FALSE(fio_write_output((m_dir / "no" / "such").string(), three, &error));
  EXPECT_EQ(made, 0);
}

// A name as long as a file name may be is written (its temporary name is cut short), and a
// replaced file keeps its permissions but not its set-user-ID, set-group-ID or sticky bits.
TEST_F(FioTest, LongNamesAndSpecialModeBits) {
  const fs::path longest = m_dir / (std::string(250, 'r') + ".json");
  std::string error;
  ASSERT_TRUE(fio_write_output(longest.string(), "long", &error)) << error;
  EXPECT_EQ(read_file(longest), "long");
  EXPECT_EQ(entries(m_dir), 1u);

  const fs::path tool = m_dir / "tool";
  std::ofstream(tool) << "old";
  ASSERT_EQ(::chmod(tool.c_str(), 07755), 0);
  ASSERT_TRUE(fio_write_output(tool.string(), "new", &error)) << error;
  struct stat st{};
  ASSERT_EQ(::stat(tool.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// A process ended by SIGTERM while it writes an output leaves no temporary file behind, and
// still ends by that signal.
TEST_F(FioTest, TerminatingSignalRemovesTheTemporaryFile) {
  const fs::path out = m_dir / "ddb.txt";
  const pid_t writer = ::fork();
  if (writer == 0) {
    const std::string text(32u << 20, 'x');
    for (;;) fio_write_output(out.string(), text, nullptr);
  }
  ASSERT_GT(writer, 0);
  bool seen = false;
  while (!seen) {
    ASSERT_EQ(::waitpid(writer, nullptr, WNOHANG), 0) << "the writer ended by itself";
    for (const fs::directory_entry& e : fs::directory_iterator(m_dir)) seen = seen || e.path().extension() == ".tmp";
  }
  ASSERT_EQ(::kill(writer, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  for (const fs::directory_entry& e : fs::directory_iterator(m_dir)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// An output named through links is written to the file they lead to, existing or not, and every
// link stays a link: a relative link, a chain of two, a dangling one, a link to a directory on
// the way.
TEST_F(FioTest, WritesThroughLinksToTheirTarget) {
  fs::create_directories(m_dir / "shared");
  std::ofstream(m_dir / "shared" / "run42.json") << "old content";
  fs::create_symlink("shared/run42.json", m_dir / "r.json");
  fs::create_symlink(m_dir / "r.json", m_dir / "r2.json");
  fs::create_symlink("shared/new.json", m_dir / "dangling.json");
  fs::create_directory_symlink("shared", m_dir / "s");
  struct CASE {
    const char* name;
    const char* target;
  };
  const CASE cases[] = {
      {"r.json", "shared/run42.json"},
      {"r2.json", "shared/run42.json"},
      {"dangling.json", "shared/new.json"},
      {"s/../s/other.json", "shared/other.json"},
  };
  for (const CASE& c : cases) {
    const std::string text = std::string("written as ") + c.name;
    std::string error;
    ASSERT_TRUE(fio_write_output((m_dir / c.name).string(), text, &error)) << c.name << ": " << error;
    EXPECT_EQ(read_file(m_dir / c.target), text) << c.name;
  }
  for (const char* link : {"r.json", "r2.json", "dangling.json", "s"}) EXPECT_TRUE(fs::is_symlink(m_dir / link)) << link;
  EXPECT_EQ(entries(m_dir / "shared"), 3u) << "a temporary file was left";

  fs::create_symlink("loop_b", m_dir / "loop_a");
  fs::create_symlink("loop_a", m_dir / "loop_b");
  std::string error;
  EXPECT_FALSE(fio_write_output((m_dir / "loop_a").string(), "x", &error));
  EXPECT_EQ(error, "Too many levels of symbolic links");
}

// A path that leads to an open descriptor of the process (/dev/fd/N, /proc/self/fd/N) is written
// at the descriptor's offset, after what was written there, not replaced; a pipe is written in
// place.
TEST_F(FioTest, WritesDescriptorsAndPipesInPlace) {
  const fs::path file = m_dir / "stdout.txt";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "text report\n", 12), 12);
  std::string error;
  for (const std::string& path : {"/dev/fd/" + std::to_string(fd), "/proc/self/fd/" + std::to_string(fd)}) {
    FIO_OUTPUT_TARGET target;
    ASSERT_TRUE(fio_resolve_output(path, &target, &error)) << path << ": " << error;
    EXPECT_EQ(target.kind, FIO_OUTPUT_TARGET::DESCRIPTOR) << path;
    EXPECT_EQ(target.descriptor, fd) << path;
    ASSERT_TRUE(fio_write_output(path, "{json}\n", &error)) << path << ": " << error;
  }
  ::close(fd);
  EXPECT_EQ(read_file(file), "text report\n{json}\n{json}\n");
  EXPECT_FALSE(fio_write_output("/dev/fd/" + std::to_string(fd), "x", &error));
  EXPECT_EQ(error, "Bad file descriptor");

  const fs::path fifo = m_dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("fifo", m_dir / "fifo_link");
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(fio_write_output((m_dir / "fifo_link").string(), "through the pipe", &error)) << error;
  char buffer[64] = {};
  EXPECT_EQ(::read(reader, buffer, sizeof(buffer)), 16);
  EXPECT_STREQ(buffer, "through the pipe");
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(m_dir / "fifo_link"));
}

// Two spellings of one file are one output, whether the file exists or not; a hard link is the
// same file; devices written in place do not clash.
TEST_F(FioTest, TellsWhenTwoPathsAreOneFile) {
  fs::create_directories(m_dir / "sub");
  std::ofstream(m_dir / "in.hssi") << "design";
  fs::create_hard_link(m_dir / "in.hssi", m_dir / "hard.hssi");
  fs::create_symlink("sub/new.json", m_dir / "new_link.json");
  auto resolve = [&](const std::string& path) {
    FIO_OUTPUT_TARGET t;
    std::string error;
    EXPECT_TRUE(fio_resolve_output(path, &t, &error)) << path << ": " << error;
    return t;
  };
  const std::string d = m_dir.string();
  EXPECT_TRUE(fio_same_output(resolve(d + "/sub/new.json"), resolve(d + "/new_link.json")));
  EXPECT_TRUE(fio_same_output(resolve(d + "/sub/../sub/./new.json"), resolve(d + "/new_link.json")));
  EXPECT_FALSE(fio_same_output(resolve(d + "/sub/new.json"), resolve(d + "/sub/other.json")));
  EXPECT_TRUE(fio_same_output(resolve(d + "/in.hssi"), resolve(d + "/hard.hssi")));
  EXPECT_FALSE(fio_same_output(resolve("/dev/null"), resolve("/dev/null")));
  EXPECT_TRUE(fio_output_is_input(resolve(d + "/hard.hssi"), d + "/in.hssi"));
  EXPECT_TRUE(fio_output_is_input(resolve(d + "/new_link.json"), d + "/sub/new.json"));
  EXPECT_FALSE(fio_output_is_input(resolve(d + "/sub/new.json"), d + "/in.hssi"));
}

// A database file is made in the database directory (made when missing) and replaces a link at
// its name instead of writing through it; a name with a directory is refused; a failed debug
// dump is posted as a warning.
TEST_F(FioTest, WritesDatabaseFilesNeverThroughLinks) {
  const fs::path db = m_dir / "db";
  gen_set_db_dir_path(db.string());
  std::string error;
  ASSERT_TRUE(fio_write_db_file("a.txt", "first", &error)) << error;
  EXPECT_EQ(read_file(db / "a.txt"), "first");

  std::ofstream(m_dir / "victim.txt") << "keep me";
  fs::create_symlink(m_dir / "victim.txt", db / "b.txt");
  ASSERT_TRUE(fio_write_db_file("b.txt", "dump", &error)) << error;
  EXPECT_EQ(read_file(m_dir / "victim.txt"), "keep me");
  EXPECT_FALSE(fs::is_symlink(db / "b.txt"));
  EXPECT_EQ(read_file(db / "b.txt"), "dump");

  for (const char* name : {"../escape.txt", "", "..", "sub/x.txt"}) {
    EXPECT_FALSE(fio_write_db_file(name, "x", &error)) << name;
  }
  EXPECT_FALSE(fs::exists(m_dir / "escape.txt"));
  EXPECT_EQ(entries(db), 2u);

  fs::create_directory(db / "c.txt");
  EXPECT_FALSE(fio_write_debug_file("c.txt", "x"));
  ASSERT_EQ(msg_log().size(), 1u);
  EXPECT_EQ(msg_log()[0].type, MSG_POST_TYPE_WARNING);
  EXPECT_EQ(msg_log()[0].text, "Cannot write the debug file " + (db / "c.txt").string() + ": Is a directory");
}

}  // namespace
