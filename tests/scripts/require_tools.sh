#!/usr/bin/env bash
# scripts/format-check and scripts/lint-native on a machine without clang-format and
# clang-tidy: under VIRETA_REQUIRE_TOOLS they fail and name the package; elsewhere they
# say they were skipped and log the skip.
set -uo pipefail
repo=$1
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
# Everything the scripts run except the two programs.
for tool in bash sh env git xargs sed sort cat rm mktemp grep nproc dirname cmake; do
  ln -s "$(command -v "$tool")" "$bin/$tool"
done
failed=0
for check in format-check lint-native; do
  tool=clang-format; [ "$check" = lint-native ] && tool=clang-tidy
  out=$(PATH=$bin VIRETA_REQUIRE_TOOLS=1 CI= "$repo/scripts/$check" 2>&1)
  status=$?
  if [ "$status" -eq 0 ] || ! grep -q "$tool is not installed" <<<"$out"; then
    echo "FAIL: $check without $tool, tools required: exit $status: $out"
    failed=1
  fi
  : >"$bin/skipped"
  out=$(PATH=$bin VIRETA_REQUIRE_TOOLS= CI= VIRETA_SKIP_LOG="$bin/skipped" "$repo/scripts/$check" 2>&1)
  status=$?
  if [ "$status" -ne 0 ] || ! grep -q "skipped, $tool is not installed" <<<"$out" ||
     ! grep -q "$check: $tool not installed" "$bin/skipped"; then
    echo "FAIL: $check without $tool, tools not required: exit $status: $out"
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "ok"
exit $failed
