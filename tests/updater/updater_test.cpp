#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "support/ports.h"
#include "update_standin.h"
#include "updater/internal/minisign.h"

namespace vireta::updater {
namespace {

namespace fs = std::filesystem;
using testing::UpdateStandin;

// Standard padded base64. Each group of up to three bytes becomes a 24-bit number n, and four
// 6-bit slices of n index the alphabet. Example: "Ma" gives the bytes 0x4D and 0x61, so n is
// 0x4D6100, the slices are 19, 22, 4 and 0, and the output is "TWE=".
std::string b64(std::string_view bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // A missing second or third byte adds zero bits, so the last, partial group still lines up on
    // the high bits.
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0) |
                       (i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    // A 6-bit slice that would come only from missing bytes becomes '=' padding.
    out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
  }
  return out;
}

// Deterministic content from (i*131+7) mod 256: byte 0 is 7, byte 1 is 138 and byte 2 is 13. A
// flipped, missing or extra byte makes the result differ from the expected package.
std::string package_bytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  return bytes;
}

// pread from an explicit offset reads the whole file from its start, whatever position the
// descriptor is at, and leaves that position unchanged. It stops at end of file (0) or on error
// (-1) and returns what it has read so far.
std::string read_fd(int fd) {
  std::string out;
  char buf[65536];
  for (off_t off = 0;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, off);
    if (n <= 0) return out;
    out.append(buf, static_cast<size_t>(n));
    off += n;
  }
}

// What the installer saw: the bytes it was handed and where they lay.
struct InstallerSpy {
  // Guards every field below, because the installer can run on another thread (see the std::async
  // test).
  std::mutex mutex;
  int calls = 0;
  std::string bytes;
  fs::path file;
  unsigned folder_mode = 0;

  // The lambda captures this, so the spy must outlive every use of the Updater that holds the
  // installer.
  Updater::Installer installer() {
    return [this](int fd) -> Result<void> {
      std::lock_guard lock(mutex);
      ++calls;
      bytes = read_fd(fd);
      // Resolves the descriptor back to a path through Linux's /proc/self/fd, so the test can
      // inspect the folder the package lay in.
      file = fs::read_symlink("/proc/self/fd/" + std::to_string(fd));
      struct stat st {};
      ::stat(file.parent_path().c_str(), &st);
      // 07777 keeps the permission bits, including setuid, setgid and sticky, and drops the
      // file-type bits, so 0700 compares exactly.
      folder_mode = st.st_mode & 07777;
      return {};
    };
  }
};

// Records every event in the order it arrives. The result goes out through the reference, so
// callers get both the events and the outcome.
std::vector<DownloadEvent> run_install(Updater& updater, const std::string& version, Result<void>& result) {
  std::vector<DownloadEvent> events;
  result = updater.download_and_install(version, [&](const DownloadEvent& e) { events.push_back(e); });
  return events;
}

// ---- the check -------------------------------------------------------------

TEST(UpdateCheck, AnswersAgainstTheServer) {
  // The server starts once and reset clears it for each case. An empty error means the check must
  // succeed. A null expected then means "no update", as for a 204 or a version that is not newer.
  UpdateStandin server;
  const std::string bad_json = "La descripción de la versión no es un JSON válido";
  const struct {
    const char* name;
    Json release;  // published before the check; null: nothing published (204)
    Json script;   // a scripted answer for the description, if any
    std::string current;
    Json expected;      // the answer, when the check succeeds
    std::string error;  // else the failure's text (its beginning)
  } cases[] = {
      {"nothing published: 204", nullptr, nullptr, "0.3.0", nullptr, ""},
      {"the same version", {{"version", "0.3.0"}}, nullptr, "0.3.0", nullptr, ""},
      {"an older version", {{"version", "0.2.9"}}, nullptr, "0.3.0", nullptr, ""},
      {"a pre-release of the running version", {{"version", "0.3.0-rc.1"}}, nullptr, "0.3.0", nullptr, ""},
      {"a newer version",
       {{"version", "0.4.0"}, {"notes", "- Uno\n- Dos"}, {"pubDate", "2026-12-01T12:00:00Z"}},
       nullptr,
       "0.3.0",
       {{"version", "0.4.0"},
        {"currentVersion", "0.3.0"},
        {"date", "2026-12-01T12:00:00Z"},
        {"notes", "- Uno\n- Dos"},
        {"host", "127.0.0.1"}},
       ""},
      {"a newer version without notes or date",
       {{"version", "v1.0.0"}, {"notes", nullptr}, {"pubDate", nullptr}},
       nullptr,
       "0.3.0",
       {{"version", "1.0.0"}, {"currentVersion", "0.3.0"}, {"date", ""}, {"notes", ""}, {"host", "127.0.0.1"}},
       ""},
      {"malformed JSON",
       nullptr,
       {{"status", 200}, {"bodyText", "{\"version\": \"0.4.0\","}},
       "0.3.0",
       nullptr,
       bad_json},
      {"a JSON that is not an object",
       nullptr,
       {{"status", 200}, {"bodyText", "[\"0.4.0\"]"}},
       "0.3.0",
       nullptr,
       bad_json},
      {"no version",
       nullptr,
       {{"status", 200}, {"body", {{"notes", "x"}}}},
       "0.3.0",
       nullptr,
       "La descripción de la versión no tiene un número de versión válido"},
      {"HTTP 500",
       nullptr,
       {{"status", 500}, {"body", {{"error", "boom"}}}},
       "0.3.0",
       nullptr,
       "El servidor de actualizaciones respondió con el estado 500"},
      {"HTTP 404",
       nullptr,
       {{"status", 404}},
       "0.3.0",
       nullptr,
       "El servidor de actualizaciones respondió con el estado 404"},
      {"no package for this platform",
       {{"version", "0.4.0"}, {"platform", "windows-x86_64"}},
       nullptr,
       "0.3.0",
       nullptr,
       "La versión 0.4.0 no tiene paquete para linux-x86_64"},
      {"a package address over plain http",
       {{"version", "0.4.0"}, {"url", "http://cdn.example.org/vireta"}},
       nullptr,
       "0.3.0",
       nullptr,
       "Las actualizaciones solo se descargan por https: http://cdn.example.org/vireta"},
      {"a description over 1 MiB",
       {{"version", "0.4.0"}, {"oversize", true}},
       nullptr,
       "0.3.0",
       nullptr,
       "La descripción de la versión supera 1 MiB"},
      {"a package declared over the maximum",
       {{"version", "0.4.0"}, {"size", 300 << 20}},
       nullptr,
       "0.3.0",
       nullptr,
       "El paquete de la versión 0.4.0 pesa 300 MB; se admiten hasta 256 MB"},
      {"a declared size that is not a size",
       {{"version", "0.4.0"}, {"size", "grande"}},
       nullptr,
       "0.3.0",
       nullptr,
       "El paquete de linux-x86_64 indica un tamaño inválido"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a reset, a release or script left from the previous case would answer this one.
    server.reset();
    if (!c.release.is_null()) {
      Json release = c.release;
      // Checks never download, so a one-character package is enough to make the release
      // publishable.
      release["packageText"] = "x";
      server.publish(release);
    }
    // The scripted step replaces the answer for the description with the case's raw status and
    // body, for answers the publish path cannot produce.
    if (!c.script.is_null()) server.script({{"path", "/updates/latest.json"}, {"responses", {c.script}}});
    Updater updater(server.settings(c.current));
    auto answer = updater.check();
    if (c.error.empty()) {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(*answer, c.expected);
    } else {
      ASSERT_FALSE(answer);
      // Only the beginning is compared, since some failure texts may go on with detail.
      EXPECT_EQ(answer.error().substr(0, c.error.size()), c.error) << answer.error();
    }
  }
}

TEST(UpdateCheck, ReleaseBuildRefusesPlainHttp) {
  UpdateStandin server;
  server.publish({{"version", "0.4.0"}, {"packageText", "x"}});
  auto settings = server.settings();
  // The check must refuse the http endpoint before sending anything, which the empty server log
  // proves.
  settings.loopback_http = false;  // what a release build always has
  auto answer = Updater(settings).check();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Las actualizaciones solo se descargan por https: " + server.endpoint());
  EXPECT_TRUE(server.log().empty()) << "nothing may be asked over plain http";
}

TEST(UpdateCheck, TransportFailuresHaveTexts) {
  UpdateStandin server;
  // The hang step never answers, so the 300 ms check timeout must produce the time-out text and
  // not a generic failure.
  server.script({{"path", "/updates/latest.json"}, {"responses", {{{"hang", true}}}}});
  auto settings = server.settings();
  settings.check_timeout = std::chrono::milliseconds(300);
  auto slow = Updater(settings).check();
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error(), "El servidor de actualizaciones no respondió a tiempo");

  // closed_port gives a local port with no listener, so the connection is refused and only the
  // prefix of that text is stable.
  settings.endpoint = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/updates/latest.json";
  auto closed = Updater(settings).check();
  ASSERT_FALSE(closed);
  EXPECT_TRUE(closed.error().starts_with("No se pudo conectar con el servidor de actualizaciones: ")) << closed.error();
}

// ---- download, verification and installation ----------------------------------

TEST(UpdateVerification, OnlyAValidSignatureOfTheOfferedVersionInstalls) {
  UpdateStandin server;
  // 204817 bytes is one more than a multiple of 3, so the base64 ends in "==" and the padding path
  // is exercised.
  const std::string package = package_bytes(200 * 1024 + 17);
  const std::string bad = "La firma de la actualización no es válida: ";
  const struct {
    const char* name;
    Json options;       // added to the published release of 0.4.0
    std::string error;  // "": installs
  } cases[] = {
      {"prehashed ED", Json::object(), ""},
      {"legacy Ed", {{"legacy", true}}, ""},
      {"a flipped package byte", {{"tamper", "package"}}, bad + "el paquete no coincide con la firma"},
      {"a flipped byte, legacy",
       {{"tamper", "package"}, {"legacy", true}},
       bad + "el paquete no coincide con la firma"},
      {"another key's signature", {{"signWith", "other"}}, bad + "la firmó otra clave"},
      {"a wrong key id", {{"tamper", "keyId"}}, bad + "la firmó otra clave"},
      {"a tampered trusted comment", {{"tamper", "comment"}}, bad + "el comentario firmado fue alterado"},
      {"a signed version that differs",
       {{"trustedComment", "version:0.5.0"}},
       bad + "es de la versión 0.5.0, no de la 0.4.0"},
      {"an older package under a newer number",
       {{"trustedComment", "version:0.2.0"}},
       bad + "es de la versión 0.2.0, no de la 0.4.0"},
      {"no version in the trusted comment",
       {{"trustedComment", "timestamp:1765640000\tfile:vireta"}},
       bad + "el comentario firmado no indica una sola versión"},
      {"a truncated signature", {{"tamper", "truncate"}}, bad},
      {"invalid base64", {{"tamper", "base64"}}, bad + "no está codificada en base64"},
      {"a wrong line count", {{"tamper", "lines"}}, bad + "tiene 3 líneas en lugar de 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.reset();
    // update merges the case's options over the base release, adding keys or replacing version or
    // package.
    Json release = {{"version", "0.4.0"}, {"package", b64(package)}};
    release.update(c.options);
    server.publish(release);
    InstallerSpy spy;
    Updater updater(server.settings(), spy.installer());
    auto offer = updater.check();
    // The offer must be non-null, that is, 0.4.0 was actually offered, or the install would fail
    // for a reason other than the signature.
    ASSERT_TRUE(offer && !offer->is_null());
    Result<void> result;
    run_install(updater, "0.4.0", result);
    if (c.error.empty()) {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(spy.calls, 1);
      // EXPECT_TRUE keeps a mismatch from printing both strings of about 200 KiB.
      EXPECT_TRUE(spy.bytes == package) << "the installer must get the verified bytes";
      // The package must have lain in a folder only the owner can enter, and that folder must be
      // deleted after a successful install.
      EXPECT_EQ(spy.folder_mode, 0700u) << spy.file;
      EXPECT_FALSE(fs::exists(spy.file.parent_path())) << "the private folder goes once installed";
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().substr(0, c.error.size()), c.error) << result.error();
      // No failing case may reach the installer.
      EXPECT_EQ(spy.calls, 0);
    }
  }
}

// A trusted comment naming another version must be rejected from the signature alone. No progress
// events and no request under /packages/ may appear.
TEST(UpdateVerification, ABadSignatureIsRefusedBeforeAnythingIsDownloaded) {
  UpdateStandin server;
  server.publish({{"version", "0.4.0"}, {"packageText", "nuevo"}, {"trustedComment", "version:0.2.0"}});
  InstallerSpy spy;
  Updater updater(server.settings(), spy.installer());
  ASSERT_TRUE(updater.check());
  Result<void> result;
  EXPECT_TRUE(run_install(updater, "0.4.0", result).empty());
  EXPECT_FALSE(result);
  for (const auto& entry : server.log()) EXPECT_FALSE(entry["path"].get<std::string>().starts_with("/packages/"));
}

TEST(UpdateVerification, TheConfiguredKeyMustBeUsable) {
  UpdateStandin server;
  server.publish({{"version", "0.4.0"}, {"packageText", "nuevo"}});
  auto settings = server.settings();
  // The check succeeds even with this key, because the key is needed only when a download is
  // verified. The install must then fail with the key's own text.
  settings.public_key = "RWQ=";
  InstallerSpy spy;
  Updater updater(settings, spy.installer());
  ASSERT_TRUE(updater.check());
  Result<void> result;
  run_install(updater, "0.4.0", result);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "La clave pública de actualizaciones no es válida");
  EXPECT_EQ(spy.calls, 0);
}

TEST(UpdateDownload, ReportsStartedProgressAndFinished) {
  UpdateStandin server;
  const std::string package = package_bytes(300 * 1024);
  // Runs once with a Content-Length and once chunked. The started event carries the length only in
  // the first run.
  for (const bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "without a length" : "with a length");
    server.reset();
    server.publish({{"version", "0.4.0"}, {"package", b64(package)}, {"chunked", chunked}});
    InstallerSpy spy;
    Updater updater(server.settings(), spy.installer());
    ASSERT_TRUE(updater.check());
    Result<void> result;
    const auto events = run_install(updater, "0.4.0", result);
    ASSERT_TRUE(result) << result.error();
    // Started, at least one progress event, and finished.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, DownloadEvent::Kind::started);
    EXPECT_EQ(events.front().content_length, chunked ? std::nullopt : std::optional<std::uint64_t>(package.size()));
    EXPECT_EQ(events.back().kind, DownloadEvent::Kind::finished);
    std::uint64_t received = 0;
    // Every event between the first and the last must be progress, and their chunk lengths must
    // add up to the whole 300 KiB.
    for (size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, DownloadEvent::Kind::progress);
      received += events[i].chunk_length;
    }
    EXPECT_EQ(received, package.size());
  }
}

TEST(UpdateDownload, FailedDownloadsInstallNothing) {
  UpdateStandin server;
  const struct {
    const char* name;
    Json step;
    std::string error;
  } cases[] = {
      {"404", {{"status", 404}}, "La descarga de la actualización falló con el estado 404"},
      {"a body cut short",
       {{"status", 200}, {"bodyText", "0123456789abcdef"}, {"cut", true}},
       "Se interrumpió la comunicación con el servidor de actualizaciones: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.reset();
    server.publish({{"version", "0.4.0"}, {"packageText", "nuevo"}});
    // pathPrefix scripts any package path, so the case does not depend on the package's exact
    // address.
    server.script({{"pathPrefix", "/packages/"}, {"responses", {c.step}}});
    InstallerSpy spy;
    Updater updater(server.settings(), spy.installer());
    ASSERT_TRUE(updater.check());
    Result<void> result;
    run_install(updater, "0.4.0", result);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().substr(0, c.error.size()), c.error) << result.error();
    EXPECT_EQ(spy.calls, 0);
  }
}

TEST(UpdateDownload, OneAtATimeAndOnlyTheOfferedVersion) {
  UpdateStandin server;
  // dripMs slows the download, so the second call arrives while the first is still under way.
  server.publish({{"version", "0.4.0"}, {"package", b64(package_bytes(64 * 1024))}, {"dripMs", 200}});
  InstallerSpy spy;
  Updater updater(server.settings(), spy.installer());

  Result<void> early;
  // Before any check there is no offer, so the install is refused.
  run_install(updater, "0.4.0", early);
  EXPECT_EQ(early.error(), "Primero hay que buscar actualizaciones");
  ASSERT_TRUE(updater.check());
  // A version other than the one offered is refused even after a check.
  run_install(updater, "0.5.0", early);
  EXPECT_EQ(early.error(), "La versión 0.5.0 ya no es la que ofrece el servidor; buscá actualizaciones de nuevo");

  // The promise is fulfilled on the first event, so the second call starts only once the first
  // download is running. once stops set_value from being called twice, which would throw.
  std::promise<void> started;
  std::atomic<bool> once{false};
  auto first = std::async(std::launch::async, [&] {
    return updater.download_and_install("0.4.0", [&](const DownloadEvent&) {
      if (!once.exchange(true)) started.set_value();
    });
  });
  started.get_future().wait();
  Result<void> second;
  run_install(updater, "0.4.0", second);
  EXPECT_EQ(second.error(), "Ya hay una actualización en curso");
  auto done = first.get();
  EXPECT_TRUE(done) << done.error();
  EXPECT_EQ(spy.calls, 1);

  // The offer is used up once installed.
  run_install(updater, "0.4.0", second);
  EXPECT_EQ(second.error(), "Primero hay que buscar actualizaciones");
}

TEST(UpdateDownload, DownloadThenInstallAsTwoSteps) {
  UpdateStandin server;
  server.publish({{"version", "0.4.0"}, {"packageText", "nuevo"}});
  InstallerSpy spy;
  Updater updater(server.settings(), spy.installer());
  ASSERT_TRUE(updater.check());
  // Install before download is refused. Download alone must not reach the installer.
  EXPECT_EQ(updater.install("0.4.0").error(), "Primero hay que descargar la actualización");
  auto downloaded = updater.download("0.4.0", [](const DownloadEvent&) {});
  ASSERT_TRUE(downloaded) << downloaded.error();
  EXPECT_EQ(spy.calls, 0);
  auto installed = updater.install("0.4.0");
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(spy.bytes, "nuevo");
}

// TMPDIR pointed at a fresh folder while it lives: where the package is downloaded.
struct TempFolderForDownloads {
  fs::path path;
  // The previous TMPDIR, restored on destruction; empty if none was set.
  std::optional<std::string> saved;
  TempFolderForDownloads() {
    // The folder name is built before TMPDIR changes, so it lies under the old temporary folder.
    // mkdtemp fills in the XXXXXX and creates the folder, and its result is not checked.
    std::string name = (fs::temp_directory_path() / "updater-test-XXXXXX").string();
    path = ::mkdtemp(name.data());
    if (const char* old = std::getenv("TMPDIR")) saved = old;
    ::setenv("TMPDIR", path.c_str(), 1);
  }
  // The error_code overload of remove_all keeps the destructor from throwing.
  ~TempFolderForDownloads() {
    if (saved)
      ::setenv("TMPDIR", saved->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  [[nodiscard]] bool empty() const { return fs::is_empty(path); }
};

TEST(UpdateDownload, AnOversizedPackageIsStoppedAtTheCapAndRemoved) {
  UpdateStandin server;
  TempFolderForDownloads temp;
  const std::string package = package_bytes(100 * 1024);
  // Declared size with 1 MiB of padding: 100 KiB + 1 MiB is about 1.1 MiB against a 100 KiB limit,
  // hence "1,1 MB". With kMaxPackageBytes of padding, 256 MiB + 100 KiB gives "256,1 MB". Chunked
  // cases compare only the prefix, since no length is known in advance.
  const std::uint64_t mib = 1 << 20;
  const std::string over = "La actualización pesa más de lo admitido (";
  const struct {
    const char* name;
    Json options;       // added to the published release of 0.4.0
    std::uint64_t cap;  // no more than this may be received
    std::string error;
  } cases[] = {
      {"the declared size, a longer length",
       {{"size", true}, {"padBytes", mib}},
       package.size(),
       over + "1,1 MB; se admiten hasta 100 KB): se detuvo la descarga"},
      {"the declared size, a longer body without a length",
       {{"size", true}, {"padBytes", mib}, {"chunked", true}},
       package.size(),
       over},
      {"no declared size, a length over the maximum",
       {{"padBytes", kMaxPackageBytes}},
       kMaxPackageBytes,
       over + "256,1 MB; se admiten hasta 256 MB): se detuvo la descarga"},
      {"no declared size, a body without a length past the maximum",
       {{"padBytes", kMaxPackageBytes}, {"chunked", true}},
       kMaxPackageBytes,
       over},
      {"a declared size the package does not reach",
       {{"size", package.size() + 1}},
       package.size() + 1,
       "La actualización descargada pesa 102400 bytes y la versión anuncia 102401"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.reset();
    Json release = {{"version", "0.4.0"}, {"package", b64(package)}};
    release.update(c.options);
    server.publish(release);
    InstallerSpy spy;
    auto settings = server.settings();
    // The cases that go past kMaxPackageBytes stream more than 256 MiB, far beyond the default 10
    // seconds.
    settings.download_timeout = std::chrono::minutes(5);  // the long cases stream 256 MiB
    Updater updater(settings, spy.installer());
    ASSERT_TRUE(updater.check());
    Result<void> result;
    std::uint64_t received = 0;
    // Sums chunk_length over every event. The download must stop at the cap, so received may not
    // exceed it.
    for (const auto& e : run_install(updater, "0.4.0", result)) received += e.chunk_length;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().substr(0, c.error.size()), c.error) << result.error();
    EXPECT_LE(received, c.cap);
    EXPECT_EQ(spy.calls, 0);
    // TMPDIR points here, so any partial package left behind would show up as a non-empty folder.
    EXPECT_TRUE(temp.empty()) << "the partial download must be removed";
  }
}

}  // namespace
}  // namespace vireta::updater
