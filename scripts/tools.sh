# Sourced by the checks that run an installed program.
# missing_tool <check> <program> <Debian package>: under VIRETA_REQUIRE_TOOLS (scripts/test)
# or CI a missing program fails the check, as it does in every suite; elsewhere the check
# says it was skipped, and scripts/test's summary would name it.
missing_tool() {
  if [ -n "${VIRETA_REQUIRE_TOOLS:-}${CI:-}" ]; then
    echo "$1: $2 is not installed (Debian package $3; scripts/setup installs it)" >&2
    exit 1
  fi
  echo "$1: skipped, $2 is not installed (Debian package $3)"
  if [ -n "${VIRETA_SKIP_LOG:-}" ]; then echo "$1: $2 not installed" >>"$VIRETA_SKIP_LOG"; fi
  exit 0
}
