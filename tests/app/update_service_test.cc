/*
 * Tests the updater end to end: an HTTPS server on the loopback address serves a manifest and a
 * build, and UpdateService fetches, verifies and installs them over a small script in the place of
 * the running program. The service is given the authority that signs the server's certificates, so
 * TLS verification takes part. Tests add their routes before start(), which returns the address
 * that the manifests and the service need. The restart script is tried apart from this, with real
 * processes.
 */
#include "app/update_service.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "base/file_text.h"
#include "base/text.h"
#include "fakes/fake_app_launch.h"
#include "fakes/fake_platform.h"
#include "fakes/temp_dir.h"

namespace tavro::app {
namespace {

namespace fs = std::filesystem;

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return to_hex(digest, length);
}

// A test authority and two server certificates it signs: one for 127.0.0.1 and one for another
// host name. Made once for the whole file with the openssl program.
struct Certificates {
  fakes::TempDir dir;
  fs::path ca, cert, key, other_cert, other_key;
  Certificates() {
    ca = dir / "ca.pem";
    cert = dir / "leaf.pem";
    key = dir / "leaf.key";
    other_cert = dir / "other.pem";
    other_key = dir / "other.key";
    const std::string d = dir.path().string();
    const std::string script =
        "(cd '" + d + "' && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=Tavro Test CA' && "
        "for n in leaf:IP:127.0.0.1 other:DNS:otherhost.invalid; do f=${n%%:*}; san=${n#*:}; "
        "openssl req -newkey rsa:2048 -nodes -keyout $f.key -out $f.csr -subj /CN=$f && "
        "printf 'subjectAltName=%s\\n' $san > $f.ext && "
        "openssl x509 -req -in $f.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out $f.pem -days 2 -extfile $f.ext || exit 1; "
        "done) >/dev/null 2>&1";
    if (std::system(script.c_str()) != 0) throw std::runtime_error("openssl could not make the test certificates");
  }
};

// Made at the first call and shared by later ones. If the constructor throws, the next call tries
// again.
Certificates& certificates() {
  static Certificates certs;
  return certs;
}

// An HTTPS server on a free loopback port with the routes a test gives it.
class TestServer {
 public:
  explicit TestServer(bool other_host = false)
      : server_(other_host ? certificates().other_cert.c_str() : certificates().cert.c_str(),
                other_host ? certificates().other_key.c_str() : certificates().key.c_str()) {}
  ~TestServer() {
    // stop() makes the listening call return so that the join can finish. Destroying a thread that
    // is still joinable would end the test program; joinable() is false when start() was not
    // called.
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  httplib::SSLServer& routes() { return server_; }
  std::string start() {
    // Binding comes before the thread so that the free port is known here. The wait below keeps a
    // test from sending a request before the server is listening.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return "https://127.0.0.1:" + std::to_string(port_);
  }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

// A build in a temporary folder (the running program's stand-in) and a service for it.
struct Updater {
  // program is built from dir, so dir comes first. service comes last and is destroyed first,
  // while the members its callbacks write to still exist.
  fakes::TempDir dir;
  fakes::FakeClock clock;
  fs::path program = dir / "bin" / "tavro";
  std::string old_build = "#!/bin/sh\necho old build\n";
  std::vector<fs::path> restarted;
  std::atomic<int> ended{0};
  std::unique_ptr<UpdateService> service;

  explicit Updater(const std::string& base, bool self_updatable = true) {
    fs::create_directories(program.parent_path());
    std::ofstream(program, std::ios::binary) << old_build;
    fs::permissions(program, fs::perms::owner_all);
    UpdateConfig config;
    config.manifest_url = base + "/version.json";
    config.website_url = base;
    config.tls = {"Tavro/1.1.0", certificates().ca};
    config.updates_dir = dir / "data" / "updates";
    // Shorter than the 4000 ms the stalling server sleeps, so that download is given up before a
    // byte arrives.
    config.download_stall = std::chrono::milliseconds(1500);
    config.exit_delay = std::chrono::milliseconds(10);
    platform::Installation installation;
    installation.executable = program;
    installation.self_updatable = self_updatable;
    if (!self_updatable) installation.refusal = "Updates can only be installed in the packaged build.";
    service = std::make_unique<UpdateService>(
        config, installation, clock, [this](const fs::path& p) { restarted.push_back(p); }, [this] { ++ended; });
  }
  std::string installed() const { return *read_file_text(program); }
};

// An empty digest leaves the sha256 field out altogether, a different case from a wrong digest.
std::string manifest(const std::string& version, const std::string& base, const std::string& digest,
                     const std::string& extra = "") {
  return "{\"version\":\"" + version + "\",\"exe_url\":\"" + base + "/Tavro.bin\",\"notes\":\"Faster scans\"" +
         (digest.empty() ? "" : ",\"sha256\":\"" + digest + "\"") + extra + "}";
}

// A runnable script of 1,200,026 bytes: 25 for the first two lines, 1,200,000 for the comment and
// one line end. It has to be longer than the 1,100,000 bytes after which the chunked download
// below pauses.
const std::string NEW_BUILD = "#!/bin/sh\necho new build\n" + std::string(1200000, '#') + "\n";

TEST(UpdateVersions, AreComparedNumberByNumber) {
  struct Case {
    const char* candidate;
    bool newer;
  };
  for (const Case c : {Case{"v1.2", true}, Case{"1.1", false}, Case{"1.1.0", false}, Case{"1.2.0-beta", false},
                       Case{" 1.1.0.1 ", true}, Case{"2", true}, Case{"1.10.0", true}, Case{"", false},
                       Case{"vv1.1.1", true}, Case{"1..2", false}, Case{"V1.2", false}})
    EXPECT_EQ(is_newer(c.candidate, "1.1.0"), c.newer) << c.candidate;
  EXPECT_EQ(version_numbers("1.2.3.4.5"), (std::vector<long long>{1, 2, 3, 4}));
}

TEST(UpdateCheck, ReadsTheManifestOverVerifiedTls) {
  TestServer server;
  std::string agent;
  std::string body;
  server.routes().Get("/version.json", [&](const httplib::Request& req, httplib::Response& res) {
    agent = req.get_header_value("User-Agent");
    res.set_content(body, "application/json");
  });
  const std::string base = server.start();
  Updater u(base);
  struct Case {
    std::string manifest;
    bool has_update;
  };
  for (const Case& c : {Case{manifest("1.2.0", base, ""), true}, Case{manifest("1.1.0", base, ""), false},
                        Case{manifest("1.0.9", base, ""), false}}) {
    body = c.manifest;
    const Json r = u.service->check_for_update();
    ASSERT_EQ(r["ok"], true) << r.dump();
    EXPECT_EQ(r["has_update"], c.has_update) << c.manifest;
    EXPECT_EQ(r["current"], "1.1.0");
    EXPECT_EQ(r["can_install"], true);
    EXPECT_EQ(r["notes"], "Faster scans");
  }
  EXPECT_EQ(agent, "Tavro/1.1.0");
  // The progress state keeps the version from the last check, here the third case, though it is
  // older than the installed one.
  EXPECT_EQ(u.service->get_update_progress()["latest"], "1.0.9");
  // Defaults for what the manifest leaves out.
  body = "{}";
  const Json d = u.service->check_for_update();
  EXPECT_EQ(d["latest"], "0.0.0");
  EXPECT_EQ(d["exe_url"], base + "/Tavro.exe");
  EXPECT_EQ(d["website_url"], base);
  EXPECT_EQ(d["size_bytes"], 0);
  // A manifest of the wrong shape is a failed check.
  for (const char* bad : {"[1]", "not json", "{\"size_bytes\":\"big\"}", "{\"version\":12}"}) {
    body = bad;
    const Json r = u.service->check_for_update();
    // The texts are an array instead of an object, no JSON at all, a size given as text and a
    // version given as a number. The reply still carries the installed version.
    EXPECT_EQ(r["ok"], false) << bad;
    EXPECT_FALSE(r.value("error", std::string()).empty()) << bad;
    EXPECT_EQ(r["current"], "1.1.0");
  }
}

TEST(UpdateCheck, ACertificateForAnotherHostIsRefused) {
  // The signing authority is the trusted one, so the host name is what has to fail. Version 9.0.0
  // would be an update if the manifest were accepted.
  TestServer server(/*other_host=*/true);
  server.routes().Get("/version.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{\"version\":\"9.0.0\"}", "application/json");
  });
  Updater u(server.start());
  const Json r = u.service->check_for_update();
  EXPECT_EQ(r["ok"], false);
  EXPECT_NE(r["error"].get<std::string>().find("127.0.0.1"), std::string::npos) << r["error"];
  EXPECT_EQ(u.service->download_and_install_update()["ok"], false);
  EXPECT_EQ(u.installed(), u.old_build);
}

TEST(UpdateInstall, EveryFailureLeavesTheInstalledBuildAsItWas) {
  struct Case {
    const char* what;
    std::string manifest;
    std::string payload;
    bool stall = false, cut = false;
    const char* error;
  };
  // The server reads the case it answers for through atomics; a case is never changed once made,
  // so a handler still running for an earlier case (the stalled one) reads nothing that moves.
  std::vector<Case> cases;
  std::atomic<const std::vector<Case>*> table{nullptr};
  std::atomic<size_t> current{0};
  TestServer server;
  server.routes().Get("/version.json", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content((*table.load())[current.load()].manifest, "application/json");
  });
  server.routes().Get("/Tavro.bin", [&](const httplib::Request&, httplib::Response& res) {
    const Case& c = (*table.load())[current.load()];
    if (c.stall) std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    if (c.cut) {
      // Announces the whole build and sends half of it.
      const std::string* payload = &c.payload;
      // The provider is called again with the bytes sent so far as offset. At 0 it writes 600,013
      // of the 1,200,026 bytes; at 600,013 it returns false, which drops the connection short of
      // the announced length.
      res.set_content_provider(payload->size(), "application/octet-stream",
                               [payload](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset >= payload->size() / 2) return false;
                                 sink.write(payload->data(), payload->size() / 2);
                                 return true;
                               });
      return;
    }
    res.set_content(c.payload, "application/octet-stream");
  });
  const std::string base = server.start();
  Updater u(base);
  // Filled after start() because the manifests contain the port. Where the digest is not the point
  // of a row it matches the payload, so tiny has to be rejected for its size.
  cases = {
      {"no digest in the manifest", manifest("1.2.0", base, ""), NEW_BUILD, false, false, "did not pass verification"},
      {"a wrong digest", manifest("1.2.0", base, sha256_hex("other")), NEW_BUILD, false, false, "did not pass verification"},
      {"a download too small", manifest("1.2.0", base, sha256_hex("tiny")), "tiny", false, false, "downloaded file too small (4 bytes)"},
      {"a download cut short", manifest("1.2.0", base, sha256_hex(NEW_BUILD)), NEW_BUILD, false, true, "download failed: transfer closed"},
      {"a server that stalls", manifest("1.2.0", base, sha256_hex(NEW_BUILD)), NEW_BUILD, true, false, "download failed: Operation too slow"},
      {"no newer version", manifest("1.1.0", base, sha256_hex(NEW_BUILD)), NEW_BUILD, false, false, "already up to date"},
  };
  table.store(&cases);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    current.store(i);
    const Json r = u.service->download_and_install_update();
    EXPECT_EQ(r["ok"], false) << c.what;
    EXPECT_NE(r.value("error", std::string()).find(c.error), std::string::npos) << c.what << ": " << r.dump();
    EXPECT_EQ(u.installed(), u.old_build) << c.what;
    EXPECT_TRUE(u.restarted.empty()) << c.what;
    const Json state = u.service->get_update_progress();
    // Having no newer version also gives ok false, but it is no error: the phase is idle.
    EXPECT_EQ(state["phase"], std::string(c.error) == "already up to date" ? "idle" : "error") << c.what;
    // Nothing of the download is left behind.
    std::error_code ec;
    // With the error code, a folder that does not exist gives an empty loop instead of an
    // exception.
    for (const auto& e : fs::directory_iterator(u.dir / "data" / "updates", ec))
      ADD_FAILURE() << c.what << ": left " << e.path();
  }
}

TEST(UpdateInstall, ADevelopmentRunNeverContactsTheServer) {
  // Nothing is expected to listen on port 1, so a connection attempt would give a network error
  // instead of the refusal text.
  Updater u("https://127.0.0.1:1", /*self_updatable=*/false);
  const Json r = u.service->download_and_install_update();
  EXPECT_EQ(r, (Json{{"ok", false}, {"error", "Updates can only be installed in the packaged build."}}));
  EXPECT_EQ(u.service->get_update_progress()["phase"], "idle");
}

TEST(UpdateInstall, AVerifiedBuildReplacesTheInstalledOneAndRestarts) {
  TestServer server;
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  // Made once the port is known; handed to the server thread through an atomic.
  std::string manifest_text;
  std::atomic<const std::string*> published{nullptr};
  server.routes().Get("/version.json", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(*published.load(), "application/json");
  });
  // No length announced (chunked) and no size in the manifest: progress shows megabytes read.
  server.routes().Get("/Tavro.bin", [&](const httplib::Request&, httplib::Response& res) {
    // The first call, at offset 0, sends 1,100,000 bytes. The next one blocks until the test sets
    // release, which holds the download in the middle while its progress is read. Then the
    // remaining 100,026 bytes follow and done() ends the stream.
    res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
      if (offset == 0) {
        sink.write(NEW_BUILD.data(), 1100000);
        return true;
      }
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return release; });
      sink.write(NEW_BUILD.data() + offset, NEW_BUILD.size() - offset);
      sink.done();
      return true;
    });
  });
  const std::string base = server.start();
  manifest_text = manifest("v1.2", base, sha256_hex(NEW_BUILD));
  published.store(&manifest_text);
  Updater u(base);
  fs::create_directories(u.dir / "data" / "updates");
  std::ofstream(u.dir / "data" / "updates" / "Tavro-new-1.exe") << "an earlier download";

  Json result;
  std::thread install([&] { result = u.service->download_and_install_update(); });
  Json seen;
  // Waits about 10 seconds at most. The checks that follow are EXPECT, not ASSERT: returning early
  // would destroy the joinable install thread and end the program.
  for (int i = 0; i < 1000; ++i) {
    seen = u.service->get_update_progress();
    if (seen["msg"] == "Downloading… 1 MB") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(seen["msg"], "Downloading… 1 MB") << seen.dump();
  // With no total size there is no percentage to work out, so the message counts megabytes
  // instead.
  EXPECT_EQ(seen["pct"], 0);
  EXPECT_EQ(seen["phase"], "downloading");
  EXPECT_FALSE(fs::exists(u.dir / "data" / "updates" / "Tavro-new-1.exe")) << "earlier downloads are removed";
  {
    // Changed under the mutex so that the handler cannot miss the wake-up between its check and
    // its wait.
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  install.join();
  EXPECT_EQ(result, (Json{{"ok", true}, {"will_restart", true}}));
  EXPECT_EQ(u.installed(), NEW_BUILD);
  EXPECT_TRUE((fs::status(u.program).permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_EQ(u.restarted, std::vector<fs::path>{u.program});
  const Json state = u.service->get_update_progress();
  EXPECT_EQ(state["phase"], "installing");
  EXPECT_EQ(state["msg"], "Restarting Tavro…");
  for (int i = 0; i < 500 && u.ended.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(u.ended.load(), 1);
}

TEST(UpdateRestart, TheNewBuildStartsOnceTheOldProcessHasEnded) {
  fakes::TempDir dir;
  const fs::path marker = dir / "started";
  const fs::path program = dir / "new build's \"tavro\"";
  std::ofstream(program) << "#!/bin/sh\necho \"$$\" > '" << marker.string() << "'\n";
  fs::permissions(program, fs::perms::owner_all);
  // The restart as the updater asks for it.
  fakes::FakeAppLaunch launch;
  ASSERT_TRUE(restart_after_exit(launch, program, 4242));
  ASSERT_EQ(launch.starts.size(), 1u);
  EXPECT_EQ(launch.starts[0].program, "/bin/sh");
  // With sh -c, the argument after the script becomes $0 and the next one $1: here the program and
  // the process id.
  EXPECT_EQ(launch.starts[0].args, (std::vector<std::string>{"-c", RESTART_SCRIPT, program.string(), "4242"}));
  // The script, waiting for a process that is still running: the program starts only after it ends.
  pid_t old = fork();
  // If exec fails, _exit ends the child without running the test program's exit handlers or
  // flushing its copied buffers.
  if (old == 0) {
    execl("/bin/sleep", "sleep", "3", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(old, 0);
  const std::string id = std::to_string(old);
  pid_t shell = fork();
  if (shell == 0) {
    execl("/bin/sh", "sh", "-c", RESTART_SCRIPT, program.c_str(), id.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(shell, 0);
  EXPECT_FALSE(fs::exists(marker)) << "started before the old process ended";
  int status = 0;
  // The old process is reaped first. Until then an ended child keeps its process id as a zombie,
  // and a script watching that id could still take it for running.
  waitpid(old, &status, 0);
  waitpid(shell, &status, 0);
  EXPECT_TRUE(fs::exists(marker)) << "the new build was not started";
}

}  // namespace
}  // namespace tavro::app
