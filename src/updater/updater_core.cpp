/*
 * Runs the update flow behind the command handlers. check fetches and parses the release
 * description and remembers the offer, while download, install and download_and_install each claim
 * the single busy slot for that offered version. Downloading verifies the signature's trusted
 * comment before the transfer and the whole file after it, then keeps the verified file with its
 * version. Installing hands that file's descriptor to the installer and, on success, clears the
 * offer and the file, so a new check is needed. mutex_ guards offered_, busy_ and the verified
 * file, and is not held during network or install work.
 */
#include "updater/internal/updater_core.h"

#include <cstdlib>

#include "lib/test_seams.h"
#include "platform/http_client.h"
#include "updater/internal/install.h"
#include "updater/internal/minisign.h"

namespace vireta::updater {

namespace {

std::string this_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

// The release description, or nullopt when the server answers 204 (nothing new).
Result<std::optional<std::string>> fetch_release(const Settings& s) {
  std::string body;
  int status = 0;
  bool too_large = false;
  platform::HttpRequest request{.method = "GET",
                                .url = s.endpoint,
                                .headers = {{"Accept", "application/json"}},
                                .timeout = s.check_timeout,
                                .follow_https_redirects = true};
  // Records the status with every piece. Returns false for a non-200 answer or once the total
  // would pass kMaxReleaseBytes, and true only after appending the piece.
  request.on_body = [&](const platform::HttpResponse& head, std::string_view piece) {
    status = head.status;
    if (status != 200) return false;
    too_large = body.size() + piece.size() > kMaxReleaseBytes;
    if (too_large) return false;
    body.append(piece);
    return true;
  };
  auto response = platform::http_perform(request);
  if (too_large) return fail("La descripción de la versión supera 1 MiB");
  // A completed response's status replaces the callback's. If the request failed, the callback's
  // status stands: 0 when no piece arrived, which leads to the network failure below; 500 if a 500
  // piece arrived, which is reported as that status.
  if (response) status = response->status;
  if (status == 204) return std::optional<std::string>();
  if (status != 0 && status != 200)
    return fail("El servidor de actualizaciones respondió con el estado " + std::to_string(status));
  if (!response) return fail(network_failure(response.error()));
  return std::optional<std::string>(std::move(body));
}

}  // namespace

Settings settings_from(const AppConfig& config, std::filesystem::path executable) {
  Settings s{.endpoint = config.updater.endpoint,
             .public_key = config.updater.public_key,
             .current_version = config.version,
             .executable = std::move(executable),
             .platform = this_platform()};
#ifdef VIRETA_TEST_HOOKS
  const char* endpoint = std::getenv("VIRETA_TEST_UPDATE_ENDPOINT");
  // The override is taken only for an http address that check_address accepts with loopback
  // allowed; only then may the key be overridden as well.
  if (endpoint && check_address(endpoint, true) && std::string_view(endpoint).starts_with("http://")) {
    s.endpoint = endpoint;
    s.loopback_http = true;
    if (const char* key = std::getenv("VIRETA_TEST_UPDATE_PUBKEY")) s.public_key = key;
  }
  if (auto t = test_millis("VIRETA_TEST_UPDATE_TIMEOUT_MS")) s.check_timeout = s.download_timeout = *t;
#endif
  return s;
}

// Without an installer, the default writes the package over settings_.executable. It reads
// settings_ during construction, so settings_ must be declared before installer_.
Updater::Updater(Settings settings, Installer installer)
    : settings_(std::move(settings)),
      installer_(installer ? std::move(installer)
                           : [target = settings_.executable](int fd) { return install_executable(fd, target); }) {}

Result<nlohmann::json> Updater::check() {
  if (auto ok = check_address(settings_.endpoint, settings_.loopback_http); !ok) return fail(ok.error());
  const auto current = parse_version(settings_.current_version);
  if (!current) return fail("La versión instalada no es un número de versión: " + settings_.current_version);
  auto body = fetch_release(settings_);
  if (!body) return fail(body.error());
  std::optional<Release> release;
  if (*body) {
    auto parsed = parse_release(**body, *current, settings_.platform, settings_.loopback_http);
    if (!parsed) return fail(parsed.error());
    release = std::move(*parsed);
  }
  std::lock_guard lock(mutex_);
  // Stored even when empty, so a check that finds nothing withdraws an earlier offer and later
  // download or install calls fail until a new offer appears.
  offered_ = release;
  if (!release) return nlohmann::json(nullptr);
  return nlohmann::json{{"version", release->version.text()},
                        {"currentVersion", settings_.current_version},
                        {"date", release->date},
                        {"notes", release->notes},
                        {"host", address_host(settings_.endpoint)}};
}

// busy_ is set here and cleared only through Busy, so one operation runs at a time. Versions are
// compared parsed, so "v1.4.0" matches an offer of 1.4.0. The offer is returned as a copy so the
// work can proceed without the lock.
Result<Release> Updater::begin(std::string_view version) {
  std::lock_guard lock(mutex_);
  if (busy_) return fail("Ya hay una actualización en curso");
  const auto wanted = parse_version(version);
  if (!offered_ || !wanted) return fail("Primero hay que buscar actualizaciones");
  if (offered_->version != *wanted)
    return fail("La versión " + std::string(version) +
                " ya no es la que ofrece el servidor; buscá actualizaciones de nuevo");
  busy_ = true;
  return *offered_;
}

void Updater::end() {
  std::lock_guard lock(mutex_);
  busy_ = false;
}

// Built only after begin succeeds, so every way out of an operation, exceptions included, clears
// busy_ exactly once, and a failed begin never clears another call's slot.
struct Updater::Busy {
  Updater& self;
  ~Busy() { self.end(); }
};

Result<void> Updater::fetch_verified(const Release& release, const DownloadSink& sink) {
  auto key = parse_public_key(settings_.public_key);
  if (!key) return fail(key.error());
  auto sig = parse_signature(release.signature);
  if (!sig) return fail(sig.error());
  // The JSON is not signed; only the trusted comment ties the package to a
  // version, so an older signed package cannot pass for a newer one.
  if (auto ok = verify_comment(*key, *sig); !ok) return fail(ok.error());
  auto signed_version = trusted_version(sig->trusted_comment);
  if (!signed_version) return fail("La firma de la actualización no es válida: " + signed_version.error());
  if (*signed_version != release.version)
    return fail("La firma de la actualización no es válida: es de la versión " + signed_version->text() +
                ", no de la " + release.version.text());
  const auto current = parse_version(settings_.current_version);
  if (!current || *signed_version <= *current)
    return fail("La firma de la actualización no es válida: la versión " + signed_version->text() +
                " no es más nueva que la " + settings_.current_version);

  // The transfer happens only after the comment checks, so a mismatched signature costs no
  // download. release.size, when given, goes along with the hard cap.
  auto file = download_package(release.url, settings_.download_timeout, sink, kMaxPackageBytes, release.size);
  if (!file) return fail(file.error());
  // verified_ is only assigned after verification succeeds, so a failed download or verification
  // leaves any earlier verified file in place.
  if (auto ok = verify_file(*key, *sig, (*file)->fd()); !ok) return fail(ok.error());
  std::lock_guard lock(mutex_);
  verified_ = std::move(*file);
  verified_version_ = release.version;
  return {};
}

Result<void> Updater::install_verified(const Version& version) {
  int fd = -1;
  {
    std::lock_guard lock(mutex_);
    if (!verified_ || verified_version_ != version) return fail("Primero hay que descargar la actualización");
    // The descriptor stays valid after the lock is released because verified_ is replaced or reset
    // only by calls holding the busy slot, which this call already has.
    fd = verified_->fd();
  }
  // Nothing is cleared when the installer fails, so the same verified package can be installed
  // again without downloading.
  if (auto ok = installer_(fd); !ok) return fail(ok.error());
  std::lock_guard lock(mutex_);
  verified_.reset();
  verified_version_.reset();
  offered_.reset();
  return {};
}

Result<void> Updater::download(std::string_view version, const DownloadSink& sink) {
  auto release = begin(version);
  if (!release) return fail(release.error());
  Busy busy{*this};
  return fetch_verified(*release, sink);
}

Result<void> Updater::install(std::string_view version) {
  auto release = begin(version);
  if (!release) return fail(release.error());
  Busy busy{*this};
  return install_verified(release->version);
}

Result<void> Updater::download_and_install(std::string_view version, const DownloadSink& sink) {
  auto release = begin(version);
  if (!release) return fail(release.error());
  Busy busy{*this};
  if (auto ok = fetch_verified(*release, sink); !ok) return ok;
  return install_verified(release->version);
}

}  // namespace vireta::updater
