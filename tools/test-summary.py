#!/usr/bin/env python3
"""Summary of a test run from the GoogleTest result files the test programs write
(build/test-results/<program>.xml, one per ctest test): how many cases ran, passed, failed and were
skipped, and every skipped case with the reason its GTEST_SKIP gave, so that a case that could not
run is never counted as a pass. Usage: test-summary.py RESULTS_FOLDER"""
import glob
import os
import sys
import xml.etree.ElementTree as ElementTree


def main():
    if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
        print(__doc__, file=sys.stderr)
        return 2
    passed, failed, skipped = 0, [], []
    for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.xml"))):
        program = os.path.splitext(os.path.basename(path))[0]
        for case in ElementTree.parse(path).getroot().iter("testcase"):
            name = f"{program}.{case.get('classname', '?')}.{case.get('name', '?')}"
            if case.find("failure") is not None:
                failed.append(name)
            elif case.get("result") == "skipped" or case.find("skipped") is not None:
                reason = case.find("skipped")
                text = (reason.get("message") if reason is not None else "") or "no reason given"
                skipped.append((name, " ".join(text.split())))
            elif case.get("status") == "run":
                passed += 1
    total = passed + len(failed) + len(skipped)
    print(f"\n== {total} test cases: {passed} passed, {len(failed)} failed, {len(skipped)} skipped")
    for name in failed:
        print(f"   FAILED  {name}")
    if skipped:
        print("== Skipped cases and why:")
        for name, reason in skipped:
            print(f"   SKIPPED {name}: {reason}")
    # The closing line, in the form test runners end with.
    print(f"cases: {passed} passed, {len(failed)} failed, {len(skipped)} skipped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
