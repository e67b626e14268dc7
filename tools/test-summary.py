#!/usr/bin/env python3
"""Summary of a ctest run from its JUnit file (ctest --output-junit FILE): how many cases ran,
passed and failed, and every skipped case with the reason its GTEST_SKIP gave, so that a case that
could not run is never counted as a pass. Usage: test-summary.py FILE"""
import re
import sys
import xml.etree.ElementTree as ElementTree


def skip_reason(output):
    """The text between GoogleTest's "file:line: Skipped" line and its "[  SKIPPED ]" line."""
    lines = (output or "").splitlines()
    for i, line in enumerate(lines):
        if re.search(r":\d+: Skipped$", line) or line.strip() == "Skipped":
            reason = []
            for following in lines[i + 1:]:
                if following.startswith("[  SKIPPED ]"):
                    break
                reason.append(following.strip())
            text = " ".join(part for part in reason if part)
            if text:
                return text
    return "no reason given"


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    cases = ElementTree.parse(sys.argv[1]).getroot().iter("testcase")
    passed, failed, skipped = [], [], []
    for case in cases:
        name = case.get("name", "?")
        output = case.findtext("system-out") or ""
        if case.find("failure") is not None or case.find("error") is not None:
            failed.append(name)
        elif case.find("skipped") is not None or case.get("status") in ("notrun", "disabled"):
            skipped.append((name, skip_reason(output)))
        else:
            passed.append(name)
    total = len(passed) + len(failed) + len(skipped)
    print(f"\n== {total} test cases: {len(passed)} passed, {len(failed)} failed, "
          f"{len(skipped)} skipped")
    for name in failed:
        print(f"   FAILED  {name}")
    if skipped:
        print("== Skipped cases and why:")
        for name, reason in skipped:
            print(f"   SKIPPED {name}: {reason}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
