# The optimized tree build/release, as the README's two commands build it;
# sourced, not run. scripts/test.sh, scripts/demo.sh (through
# scripts/run-wizard.sh) and the benchmarks share it, so none of them
# reconfigures the tree another left: it holds the test programs only when
# SV_RELEASE_TESTS=ON (CI sets it, so the optimizer's warnings in test code
# are seen).
release_tree=$root/build/release

build_release_tree() {
  "$root/scripts/build.sh" "$release_tree" Release -DSV_BUILD_TESTS="${SV_RELEASE_TESTS:-OFF}"
}
