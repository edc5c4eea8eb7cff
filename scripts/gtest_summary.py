#!/usr/bin/env python3
"""Counts passed and failed tests in GoogleTest JSON reports.

usage: gtest_summary.py REPORT.json  ->  prints "PASSED FAILED SKIPPED"
A missing or unreadable report prints "0 0 0" and exits with 1.
"""
import json
import sys


def count(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        report = json.load(f)
    passed = failed = skipped = 0
    for suite in report.get("testsuites", []):
        for case in suite.get("testsuite", []):
            if case.get("status") != "RUN":
                continue  # disabled or filtered out
            if case.get("failures"):
                failed += 1
            elif case.get("result") == "SKIPPED":
                skipped += 1
            else:
                passed += 1
    return passed, failed, skipped


def main():
    try:
        passed, failed, skipped = count(sys.argv[1])
    except (OSError, ValueError, IndexError):
        print("0 0 0")
        return 1
    print(passed, failed, skipped)
    return 0


if __name__ == "__main__":
    sys.exit(main())
