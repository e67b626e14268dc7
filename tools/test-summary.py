#!/usr/bin/env python3
"""Summary of a ctest run from its JUnit file (ctest --output-junit FILE): every GoogleTest case of
every test program, how many passed, failed and were skipped, and every skipped case with the reason
its GTEST_SKIP gave, so that a case that could not run is never counted as a pass. ctest runs one
test per program (the programs' shared fixtures are built once per program); the cases are read
from each program's GoogleTest output. Usage: test-summary.py FILE"""
import re
import sys
import xml.etree.ElementTree as ElementTree

RESULT = re.compile(r"^\[\s+(OK|FAILED|SKIPPED)\s+\] (\S+\.\S+) \(\d+ ms\)$")
SKIP_LINE = re.compile(r":\d+: Skipped$")


def cases_of(program, output):
    """(case, result, reason) for every case a program's output reports."""
    found = []
    reason, collecting = [], False
    for line in (output or "").splitlines():
        if SKIP_LINE.search(line) or line.strip() == "Skipped":
            reason, collecting = [], True
            continue
        match = RESULT.match(line.strip())
        if match:
            result, case = match.groups()
            text = " ".join(part.strip() for part in reason if part.strip()) if result == "SKIPPED" else ""
            found.append((f"{program}.{case}", result, text or "no reason given"))
            reason, collecting = [], False
        elif collecting:
            reason.append(line)
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    passed, failed, skipped, programs_failed = 0, [], [], []
    for program in ElementTree.parse(sys.argv[1]).getroot().iter("testcase"):
        name = program.get("name", "?")
        output = program.findtext("system-out") or ""
        for case, result, reason in cases_of(name, output):
            if result == "OK":
                passed += 1
            elif result == "FAILED":
                failed.append(case)
            else:
                skipped.append((case, reason))
        if program.find("failure") is not None or program.find("error") is not None:
            programs_failed.append(name)
    total = passed + len(failed) + len(skipped)
    print(f"\n== {total} test cases: {passed} passed, {len(failed)} failed, {len(skipped)} skipped")
    for case in failed:
        print(f"   FAILED  {case}")
    for name in programs_failed:
        print(f"   FAILED  program {name} (see its output above)")
    if skipped:
        print("== Skipped cases and why:")
        for case, reason in skipped:
            print(f"   SKIPPED {case}: {reason}")
    # The closing line, in the form test runners end with.
    print(f"cases: {passed} passed, {len(failed)} failed, {len(skipped)} skipped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
