# Sourced by the shell tests: check NAME EXPECTED ACTUAL counts a pass or
# prints the failure with both values quoted; summary NAME prints
# "NAME: N passed, N failed" and answers whether all passed.
passed=0
failed=0
check() {
  if [ "$2" == "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
  fi
}
summary() {
  echo "$1: $passed passed, $failed failed"
  [ $failed -eq 0 ]
}
