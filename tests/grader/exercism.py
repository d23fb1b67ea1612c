#!/usr/bin/env python3
"""A checker of results.json against exercism's test runner interface, version 2.

Written from the interface's own rules, not from the grader's code:
- the top level is an object with `version` 2, `status` one of pass, fail, error,
  `message` (a text, required for error, and of at most 65,535 characters; null or absent
  otherwise) and `tests` (required for pass and fail);
- pass means every test passed (and there is one), fail that some test did not;
- each test has a `name`, a `status` (pass, fail or error), a `message` for fail and
  error (none for pass), an `output` of at most 500 characters, or cut with the notice
  "Output was truncated. Please limit to 500 chars", and `test_code`, the code the test
  ran, shown to the student on success and failure;
- no member of another version (`task_id` is version 3's);
- the tests appear in the order in which they are defined: given that order (the rules'
  numbers, R00 R01 ...), a test's name begins with one of them, in that order.

    exercism.py [--rules REGOLE.TSV] RESULTS.JSON...

prints each problem as FILE: PROBLEM and exits 1 when there is one, 0 otherwise.
"""

import argparse
import json
import sys

TOP_MEMBERS = {"version", "status", "message", "tests"}
TEST_MEMBERS = {"name", "status", "message", "output", "test_code"}
STATUSES = ("pass", "fail", "error")
MESSAGE_CHARS = 65535
OUTPUT_CHARS = 500
OUTPUT_NOTICE = "Output was truncated. Please limit to 500 chars"


def _text(value):
    return isinstance(value, str) and value != ""


def check_output(output):
    """The problem of a test's output, or None."""
    if output is None:
        return None
    if not isinstance(output, str):
        return "output is a %s, not a text" % type(output).__name__
    if len(output) <= OUTPUT_CHARS:
        return None
    if not output.endswith(OUTPUT_NOTICE):
        return "output has %d characters, more than %d, and no notice of its cut" % (
            len(output), OUTPUT_CHARS)
    kept = output[:-len(OUTPUT_NOTICE)].rstrip()
    if len(kept) > OUTPUT_CHARS:
        return "output keeps %d characters before its notice, more than %d" % (
            len(kept), OUTPUT_CHARS)
    return None


def check(doc, order=None):
    """The problems of the results.json document DOC (parsed), a list of texts. ORDER,
    when given, is the definitions' order: a list of prefixes that the tests' names begin
    with (up to their first dot), each test at or after the one before it."""
    problems = []
    if not isinstance(doc, dict):
        return ["the document is not an object"]
    for key in sorted(set(doc) - TOP_MEMBERS):
        problems.append("a member %r that version 2 does not have" % key)
    version = doc.get("version")
    if type(version) is not int or version != 2:
        problems.append("version is %r, not the number 2" % (version,))
    status = doc.get("status")
    if status not in STATUSES:
        problems.append("status is %r, not pass, fail or error" % (status,))
    message = doc.get("message")
    if status == "error":
        if not _text(message):
            problems.append("status error without its message")
    elif message is not None:
        problems.append("a message for status %s, which has none" % status)
    if isinstance(message, str) and len(message) > MESSAGE_CHARS:
        problems.append("message has %d characters, more than %d" % (len(message), MESSAGE_CHARS))

    tests = doc.get("tests")
    if tests is None:
        if status in ("pass", "fail"):
            problems.append("status %s without tests" % status)
        return problems
    if not isinstance(tests, list):
        return problems + ["tests is not a list"]
    failed = False
    position = 0
    names = set()
    for i, test in enumerate(tests):
        if not isinstance(test, dict):
            problems.append("test %d is not an object" % i)
            continue
        name = test.get("name")
        where = "test %d (%s)" % (i, name)
        for key in sorted(set(test) - TEST_MEMBERS):
            problems.append("%s: a member %r that version 2 does not have" % (where, key))
        if not _text(name):
            problems.append("%s: no name" % where)
        elif name in names:
            problems.append("%s: a second test of that name" % where)
        else:
            names.add(name)
        test_status = test.get("status")
        if test_status not in STATUSES:
            problems.append("%s: status %r, not pass, fail or error" % (where, test_status))
        if test_status != "pass":
            failed = True
        test_message = test.get("message")
        if test_status in ("fail", "error") and not _text(test_message):
            problems.append("%s: status %s without its message" % (where, test_status))
        if test_status == "pass" and test_message is not None:
            problems.append("%s: a message for a test that passed" % where)
        if not isinstance(test.get("test_code"), str):
            problems.append("%s: no test_code" % where)
        problem = check_output(test.get("output"))
        if problem:
            problems.append("%s: %s" % (where, problem))
        if order is not None and _text(name):
            prefix = name.split(".", 1)[0]
            if prefix not in order:
                problems.append("%s: not one of the tests defined" % where)
            elif order.index(prefix) < position:
                problems.append("%s: out of the order in which the tests are defined" % where)
            else:
                position = order.index(prefix)
    if status == "pass" and (failed or not tests):
        problems.append("status pass with a test that did not pass, or none")
    if status == "fail" and not failed:
        problems.append("status fail with every test passed")
    return problems


def rules_order(path):
    """The rules' numbers of a kit's regole.tsv, in the file's order."""
    order = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            number = line.split("\t", 1)[0].strip()
            if number and not number.startswith("#"):
                order.append(number)
    return order


def check_file(path, order=None):
    """The problems of the file PATH: not UTF-8 JSON, or check()'s."""
    try:
        with open(path, "rb") as f:
            doc = json.loads(f.read().decode("utf-8"))
    except (OSError, ValueError) as error:
        return ["not a UTF-8 JSON document: %s" % error]
    return check(doc, order)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--rules", help="the kit's regole.tsv: the tests' order")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args(argv)
    order = rules_order(args.rules) if args.rules else None
    bad = 0
    for path in args.files:
        for problem in check_file(path, order):
            print("%s: %s" % (path, problem))
            bad = 1
    return bad


if __name__ == "__main__":
    sys.exit(main())
