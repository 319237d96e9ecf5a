// The SQLite store's name and where it lies: a name is a path, always, never a URI or SQLite's
// ":memory:"; a store that this user may only read (another user's, root's, on a read-only mount)
// can be queried, and a query leaves nothing that keeps the owner from adding.
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/fleet/fleet_fixture.h"

namespace fleet_test {

namespace {

namespace fs = std::filesystem;

const Card kFirst = {"First Card", "first.dll", 0x300, 0x300};
const Card kSecond = {"Second Card", "second.dll", 0x200, 0x200, true};

// The files in `folder`, by name.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class StoreNameTest : public FleetTest {
 protected:
  void SetUp() override {
    FleetTest::SetUp();
    ASSERT_TRUE(getcwd(cwd_, sizeof cwd_) != nullptr);
    fs::create_directory(Path("here"));
    ASSERT_EQ(0, chdir(Path("here").c_str()));
  }
  void TearDown() override {
    EXPECT_EQ(0, chdir(cwd_));
    FleetTest::TearDown();
  }
  char cwd_[4096] = {};
};

TEST_F(StoreNameTest, AStoreNameIsAPathNeverAUriNorAnInMemoryDatabase) {
  const std::string report = Write("a.txt", BuildReport("A", {kFirst}));
  const struct {
    const char* name;
    const char* file;    // what it makes in the current folder
    const char* again;   // another spelling of the same file
  } cases[] = {
      {":memory:", ":memory:", "./:memory:"},
      {"./:memory:", ":memory:", ":memory:"},
      {"file:x.db", "file:x.db", "./file:x.db"},
      {"file:fleet.db?nolock=1", "file:fleet.db?nolock=1", "./file:fleet.db?nolock=1"},
      {"file:fleet.db?mode=ro", "file:fleet.db?mode=ro", "./file:fleet.db?mode=ro"},
      {"file:%66leet.db#x", "file:%66leet.db#x", "./file:%66leet.db#x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome run = Fleet({"add", c.name, report});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("1 stored, 0 already in the store")) << run.out;
    EXPECT_EQ((std::vector<std::string>{c.file, std::string(c.file) + "-shm", std::string(c.file) + "-wal"}),
              FilesIn(Path("here")));
    run = Fleet({"list", c.again});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("1 machine, 1 report")) << run.out;
    run = Fleet({"add", c.again, report});
    EXPECT_NE(std::string::npos, run.out.find("0 stored, 1 already in the store")) << run.out << run.err;
    for (const std::string& name : FilesIn(Path("here"))) fs::remove(Path("here/" + name));
  }
  for (const char* command : {"add", "list"}) {
    std::vector<std::string> args = {command, ""};
    if (args[0] == "add") args.push_back(report);
    const Outcome run = Fleet(args);
    EXPECT_EQ(2, run.status) << command;
    EXPECT_NE(std::string::npos, run.err.find("the STORE named is empty")) << run.err;
    EXPECT_TRUE(FilesIn(Path("here")).empty());
  }
}

// Every query, as `user`, on `store`; the page goes to `page`.
void ExpectEveryQueryAnswers(uid_t user, const std::string& store, const std::string& page) {
  const std::vector<std::string> queries[] = {
      {"list", store}, {"coverage", store}, {"coverage", "--list-machines", store},
      {"machines", store, "vs>=2.0"}, {"history", store, "A"}, {"html", store, "vs>=2.0", "-o", page},
  };
  for (const std::vector<std::string>& query : queries) {
    SCOPED_TRACE(query[0] + " " + query[1]);
    const Outcome run = FleetAs(user, query);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.err);
    if (query[0] == "list") {
      EXPECT_NE(std::string::npos, run.out.find("1 machine, 1 report")) << run.out;
    }
  }
}

void RemoveCompanions(const std::string& store) {
  fs::remove(store + "-wal");
  fs::remove(store + "-shm");
}

class ReadOnlyStoreTest : public FleetTest {
 protected:
  void SetUp() override {
    FleetTest::SetUp();
    if (getuid() != 0) GTEST_SKIP() << "other users, mounts and full disks are tried only when the tests run as root";
    // Every user may enter the scratch folder and read the reports.
    ASSERT_EQ(0, chmod(folder_.c_str(), 0755));
    first_ = Write("a.txt", BuildReport("A", {kFirst}));
    second_ = Write("b.txt", BuildReport("B", {kSecond}));
    fs::create_directory(Path("pages"));
    ASSERT_EQ(0, chmod(Path("pages").c_str(), 01777));
  }
  std::string first_, second_;
};

TEST_F(ReadOnlyStoreTest, AnotherUserQueriesAndTheOwnerAddsAfterwards) {
  const struct {
    const char* name;
    uid_t owner;
    mode_t folder;
    bool companions;  // the log and its index there when the reader comes (not after an earlier version's last add)
  } cases[] = {
      {"a shared folder, another user's store", kDaemon, 01777, true},
      {"a shared folder, another user's store without its log", kDaemon, 01777, false},
      {"root's store in root's folder", 0, 0755, true},
      {"root's store in root's folder without its log", 0, 0755, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = Path(std::string("store-") + std::to_string(&c - cases));
    fs::create_directory(folder);
    ASSERT_EQ(0, chmod(folder.c_str(), c.folder));
    const std::string store = folder + "/fleet.db";
    ASSERT_EQ(0, FleetAs(c.owner, {"add", store, first_}).status);
    if (!c.companions) RemoveCompanions(store);

    ExpectEveryQueryAnswers(kNobody, store, Path("pages/page.html"));
    for (const std::string& name : FilesIn(folder)) {
      struct stat info;
      ASSERT_EQ(0, stat((folder + "/" + name).c_str(), &info));
      EXPECT_EQ(c.owner, info.st_uid) << name << " was left by the reader";
    }
    const Outcome run = FleetAs(c.owner, {"add", store, second_});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("1 stored, 0 already in the store")) << run.out;
  }
}

// What a query of an earlier version left: the log and its index, empty, made by a user who only
// read the store. The owner's add says whose they are instead of "attempt to write a readonly
// database".
TEST_F(ReadOnlyStoreTest, AnAddThatMayNotWriteTheLogSaysWhoseItIs) {
  fs::create_directory(Path("shared"));
  ASSERT_EQ(0, chmod(Path("shared").c_str(), 01777));
  const std::string store = Path("shared/fleet.db");
  ASSERT_EQ(0, FleetAs(kDaemon, {"add", store, first_}).status);
  RemoveCompanions(store);
  for (const std::string& companion : {store + "-wal", store + "-shm"}) {
    std::ofstream{companion};
    ASSERT_EQ(0, chown(companion.c_str(), kNobody, kNobody));
    ASSERT_EQ(0, chmod(companion.c_str(), 0644));
  }
  Outcome run = FleetAs(kDaemon, {"add", store, second_});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.err.find(store + ": cannot be added to by this user: " + store +
                                            "-wal may not be written (it belongs to user 65534)"))
      << run.err;
  RemoveCompanions(store);
  run = FleetAs(kDaemon, {"add", store, second_});
  EXPECT_EQ(0, run.status) << run.err;
}

// A bind mount of a folder, read-only, undone at the end.
class ReadOnlyMount {
 public:
  ReadOnlyMount(const std::string& from, const std::string& at) : at_(at) {
    fs::create_directory(at);
    mounted_ = mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (mounted_ && mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      umount(at.c_str());
      mounted_ = false;
    }
  }
  ~ReadOnlyMount() {
    if (mounted_) umount(at_.c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  std::string at_;
  bool mounted_ = false;
};

// Writes a change into the store's log and leaves it there, as an adder killed before the log
// was written back would.
void LeaveAChangeInTheLog(const std::string& store) {
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(store.c_str(), &db));
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, "INSERT INTO fleet_meta (key, value) VALUES ('left', 'in the log')", nullptr, nullptr, nullptr));
  sqlite3_close(db);
}

TEST_F(ReadOnlyStoreTest, AStoreOnAReadOnlyMountIsQueriedOrTheMessageSaysWhyNot) {
  const std::string store = Path("store/fleet.db");
  fs::create_directory(Path("store"));
  ASSERT_EQ(0, Fleet({"add", store, first_}).status);
  {
    const ReadOnlyMount mount(Path("store"), Path("ro"));
    if (!mount.mounted()) GTEST_SKIP() << "cannot bind-mount a folder read-only here";
    SCOPED_TRACE("with its log");
    ExpectEveryQueryAnswers(0, Path("ro/fleet.db"), Path("pages/page.html"));
  }
  RemoveCompanions(store);
  {
    const ReadOnlyMount mount(Path("store"), Path("ro"));
    SCOPED_TRACE("without its log");
    ExpectEveryQueryAnswers(0, Path("ro/fleet.db"), Path("pages/page.html"));
    EXPECT_EQ(std::vector<std::string>{"fleet.db"}, FilesIn(Path("store")));
  }
  LeaveAChangeInTheLog(store);
  fs::remove(store + "-shm");
  const ReadOnlyMount mount(Path("store"), Path("ro"));
  const Outcome run = Fleet({"list", Path("ro/fleet.db")});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("capscout-fleet: " + Path("ro/fleet.db") + ": cannot be read by this user: its log " +
                Path("ro/fleet.db-wal") + " holds changes not yet in the store file, and the log's index " +
                Path("ro/fleet.db-shm") + " is missing and may not be made here (Read-only file system); "
                "a user who may write the store settles it with any command\n",
            run.err);
}

// A full disk is said so: SQLite's "disk I/O error" comes with the system's reason.
TEST_F(ReadOnlyStoreTest, AFullDiskIsToldByTheSystemsReason) {
  fs::create_directory(Path("small"));
  if (mount("tmpfs", Path("small").c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here";
  }
  const std::string store = Path("small/fleet.db");
  ASSERT_EQ(0, Fleet({"add", store, first_}).status);
  // The log's index is made again by the next add, and there is no room left for it.
  fs::remove(store + "-shm");
  {
    std::ofstream fill(Path("small/fill"), std::ios::binary);
    const std::string block(4096, 'x');
    while (fill.write(block.data(), block.size())) {
    }
  }
  const Outcome run = Fleet({"add", store, second_});
  umount(Path("small").c_str());
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("capscout-fleet: " + store + ": disk I/O error (No space left on device)\n", run.err);
}

}  // namespace

}  // namespace fleet_test
