#!/usr/bin/env python3
"""A checker of a JUnit XML file, as CI systems read it.

Written from the format's own rules, not from the grader's code:
- the file is well-formed XML 1.0 in UTF-8: no character XML does not allow (control
  characters other than tab, line feed and carriage return), raw or as a reference;
- the root is `testsuites`, holding `testsuite` elements, or a single `testsuite`;
- a testsuite has `name`, `tests`, `failures`, `errors`, `skipped` and `time`, and an
  optional `timestamp` (a date and time, 2027-01-05T04:30:00, no time zone); its counts
  are those of its test cases; a testsuites' counts, when it has them, its suites' sums;
- a testcase has `name`, `classname` and `time`, and holds at most one of `failure`
  (attributes `message` and `type`), `error` and `skipped`, besides `system-out` and
  `system-err`;
- times are numbers of seconds, not negative; counts whole numbers.

    junit.py RESULTS.XML...

prints each problem as FILE: PROBLEM and exits 1 when there is one, 0 otherwise.
"""

import argparse
import re
import sys
import xml.etree.ElementTree as ET

SUITE_ATTRIBUTES = ("name", "tests", "failures", "errors", "skipped", "time")
CASE_ATTRIBUTES = ("name", "classname", "time")
OUTCOMES = ("failure", "error", "skipped")
CASE_CHILDREN = OUTCOMES + ("system-out", "system-err")
COUNTS = (("tests", None), ("failures", "failure"), ("errors", "error"),
          ("skipped", "skipped"))
_TIME = re.compile(r"[0-9]+(\.[0-9]+)?\Z")
_COUNT = re.compile(r"[0-9]+\Z")
_TIMESTAMP = re.compile(r"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\Z")


def _suite(suite, where, problems):
    """Checks one testsuite; returns its counts as a dict."""
    for key in SUITE_ATTRIBUTES:
        if key not in suite.attrib:
            problems.append("%s: no %s" % (where, key))
    stamp = suite.get("timestamp")
    if stamp is not None and not _TIMESTAMP.match(stamp):
        problems.append("%s: timestamp %r is not a date and time" % (where, stamp))
    if suite.get("time") is not None and not _TIME.match(suite.get("time")):
        problems.append("%s: time %r is not seconds" % (where, suite.get("time")))
    found = {"tests": 0, "failures": 0, "errors": 0, "skipped": 0}
    for i, case in enumerate(suite.findall("testcase")):
        here = "%s, testcase %d (%s)" % (where, i, case.get("name"))
        for key in CASE_ATTRIBUTES:
            if key not in case.attrib:
                problems.append("%s: no %s" % (here, key))
        if case.get("time") is not None and not _TIME.match(case.get("time")):
            problems.append("%s: time %r is not seconds" % (here, case.get("time")))
        outcomes = [child.tag for child in case if child.tag in OUTCOMES]
        for child in case:
            if child.tag not in CASE_CHILDREN:
                problems.append("%s: an element %s that a testcase does not hold"
                                % (here, child.tag))
        if len(outcomes) > 1:
            problems.append("%s: more than one of failure, error, skipped" % here)
        failure = case.find("failure")
        if failure is not None:
            for key in ("message", "type"):
                if key not in failure.attrib:
                    problems.append("%s: a failure without its %s" % (here, key))
        found["tests"] += 1
        for count, tag in COUNTS[1:]:
            found[count] += tag in outcomes[:1]
    for count, _ in COUNTS:
        value = suite.get(count)
        if value is None:
            continue
        if not _COUNT.match(value):
            problems.append("%s: %s %r is not a whole number" % (where, count, value))
        elif int(value) != found[count]:
            problems.append("%s: %s is %s, but it holds %d" % (where, count, value,
                                                               found[count]))
    return found


def check_bytes(data):
    """The problems of the XML document DATA (bytes), a list of texts."""
    try:
        root = ET.fromstring(data)
    except ET.ParseError as error:
        return ["not well-formed XML: %s" % error]
    problems = []
    if root.tag == "testsuite":
        suites = [root]
    elif root.tag == "testsuites":
        suites = list(root)
        for child in suites:
            if child.tag != "testsuite":
                problems.append("an element %s in testsuites" % child.tag)
        suites = [s for s in suites if s.tag == "testsuite"]
    else:
        return ["the root is %s, not testsuites or testsuite" % root.tag]
    totals = {"tests": 0, "failures": 0, "errors": 0, "skipped": 0}
    for i, suite in enumerate(suites):
        found = _suite(suite, "testsuite %d (%s)" % (i, suite.get("name")), problems)
        for key in totals:
            totals[key] += found[key]
    if root.tag == "testsuites":
        for count, _ in COUNTS:
            value = root.get(count)
            if value is not None and (not _COUNT.match(value) or int(value) != totals[count]):
                problems.append("testsuites: %s is %s, but its suites hold %d" % (
                    count, value, totals[count]))
    return problems


def check_file(path):
    try:
        with open(path, "rb") as f:
            return check_bytes(f.read())
    except OSError as error:
        return ["cannot be read: %s" % error]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("files", nargs="+")
    args = parser.parse_args(argv)
    bad = 0
    for path in args.files:
        for problem in check_file(path):
            print("%s: %s" % (path, problem))
            bad = 1
    return bad


if __name__ == "__main__":
    sys.exit(main())
