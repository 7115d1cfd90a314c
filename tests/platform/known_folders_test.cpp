/*
 * Checks that data_home, config_home and cache_home use an XDG variable only when it holds an
 * absolute path and otherwise fall back to fixed places under HOME, and that home_dir still finds
 * an absolute path when HOME is missing or relative. EnvVar scopes each environment change so that
 * no case leaks into the next one or into later tests.
 */
#include "platform/known_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace vireta::platform {
namespace {

namespace fs = std::filesystem;

// Sets (or with nullptr, removes) a variable for one scope.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string because the pointer getenv returns may not survive the
    // setenv that follows.
    if (const char* old = ::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // This puts back the value seen at construction, or removes the variable if it had none.
  ~EnvVar() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(KnownFolders, XdgValuesWhenAbsoluteElseTheirPlaceUnderHome) {
  const struct {
    const char* name;
    const char* data;
    const char* config;
    const char* cache;
    const char* want_data;
    const char* want_config;
    const char* want_cache;
  } cases[] = {
      {"all set", "/d", "/c", "/k", "/d", "/c", "/k"},
      {"none set", nullptr, nullptr, nullptr, "/casa/ana/.local/share", "/casa/ana/.config", "/casa/ana/.cache"},
      {"relative values are ignored", "datos", "", "./k", "/casa/ana/.local/share", "/casa/ana/.config",
       "/casa/ana/.cache"},
  };
  // HOME stays set across all cases, while the three XDG variables are reset at the end of each
  // loop pass because their EnvVars live in the loop body.
  const EnvVar home("HOME", "/casa/ana");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EnvVar data("XDG_DATA_HOME", c.data);
    const EnvVar config("XDG_CONFIG_HOME", c.config);
    const EnvVar cache("XDG_CACHE_HOME", c.cache);
    EXPECT_EQ(data_home(), fs::path(c.want_data));
    EXPECT_EQ(config_home(), fs::path(c.want_config));
    EXPECT_EQ(cache_home(), fs::path(c.want_cache));
  }
}

TEST(KnownFolders, WithoutAUsableHomeThePasswordDatabaseNamesIt) {
  // The cast lets the list deduce const char*. nullptr removes HOME and "relativa" makes it
  // unusable, and in both cases the only check is that some absolute path is found.
  for (const char* value : {static_cast<const char*>(nullptr), "relativa"}) {
    const EnvVar home("HOME", value);
    const auto found = home_dir();
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->is_absolute()) << *found;
  }
}

}  // namespace
}  // namespace vireta::platform
