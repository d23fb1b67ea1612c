#!/usr/bin/env python3
"""A checker of a results.json against Gradescope's autograder format.

Written from the format's own rules, not from the grader's code:
- the top level is an object of the members `score`, `execution_time`, `output`,
  `visibility`, `stdout_visibility`, `extra_data` and `tests`, all
  optional, except that `score` is required unless every test has one;
- `score`, `execution_time`, a test's `score` and `max_score` are numbers (not true or
  false); `output`, `name` and `number` texts; `tags` a list of texts; `extra_data` an
  object;
- `tests` is a list of objects with `name`, `score`, `max_score` and `output`, and the
  optional `status` (passed or failed), `number`, `tags`, `visibility`, `extra_data`,
  `name_format` and `output_format`;
- a visibility is one of hidden, after_due_date, after_published, visible; a format one
  of text, html, simple_format, md, ansi.

    gradescope.py RESULTS.JSON...

prints each problem as FILE: PROBLEM and exits 1 when there is one, 0 otherwise.
"""

import argparse
import json
import sys

TOP_MEMBERS = {"score", "execution_time", "output", "visibility",
               "stdout_visibility", "extra_data", "tests"}
TEST_MEMBERS = {"score", "max_score", "name", "output", "status", "number", "tags",
                "visibility", "extra_data", "name_format", "output_format"}
TEST_REQUIRED = ("name", "max_score", "output")
VISIBILITIES = ("hidden", "after_due_date", "after_published", "visible")
FORMATS = ("text", "html", "simple_format", "md", "ansi")
STATUSES = ("passed", "failed")


def _number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def _members(where, obj, allowed, types, problems):
    """The problems of OBJ's members: unknown ones, and each known one of its type."""
    for key in sorted(set(obj) - allowed):
        problems.append("%s: a member %r that the format does not have" % (where, key))
    for key, (ok, what) in types.items():
        if key in obj and not ok(obj[key]):
            problems.append("%s: %s is %r, not %s" % (where, key, obj[key], what))


_TYPES = {
    "score": (_number, "a number"),
    "max_score": (_number, "a number"),
    "execution_time": (_number, "a number"),
    "output": (lambda v: isinstance(v, str), "a text"),
    "name": (lambda v: isinstance(v, str) and v != "", "a text"),
    "number": (lambda v: isinstance(v, str), "a text"),
    "tags": (lambda v: isinstance(v, list) and all(isinstance(t, str) for t in v),
             "a list of texts"),
    "extra_data": (lambda v: isinstance(v, dict), "an object"),
    "visibility": (lambda v: v in VISIBILITIES, "one of " + ", ".join(VISIBILITIES)),
    "stdout_visibility": (lambda v: v in VISIBILITIES, "one of " + ", ".join(VISIBILITIES)),
    "status": (lambda v: v in STATUSES, "passed or failed"),
    "output_format": (lambda v: v in FORMATS, "one of " + ", ".join(FORMATS)),
    "name_format": (lambda v: v in FORMATS, "one of " + ", ".join(FORMATS)),
}


def check(doc):
    """The problems of the results document DOC (parsed), a list of texts."""
    if not isinstance(doc, dict):
        return ["the document is not an object"]
    problems = []
    _members("the top level", doc, TOP_MEMBERS,
             {k: v for k, v in _TYPES.items() if k in TOP_MEMBERS}, problems)
    tests = doc.get("tests", [])
    if not isinstance(tests, list):
        return problems + ["tests is not a list"]
    every_scored = True
    for i, test in enumerate(tests):
        if not isinstance(test, dict):
            problems.append("test %d is not an object" % i)
            every_scored = False
            continue
        where = "test %d (%s)" % (i, test.get("name"))
        _members(where, test, TEST_MEMBERS,
                 {k: v for k, v in _TYPES.items() if k in TEST_MEMBERS}, problems)
        for key in TEST_REQUIRED:
            if key not in test:
                problems.append("%s: no %s" % (where, key))
        every_scored = every_scored and "score" in test
    if "score" not in doc and not (tests and every_scored):
        problems.append("no score at the top level, and a test without one")
    return problems


def check_file(path):
    """The problems of the file PATH: not UTF-8 JSON, or check()'s."""
    try:
        with open(path, "rb") as f:
            doc = json.loads(f.read().decode("utf-8"))
    except (OSError, ValueError) as error:
        return ["not a UTF-8 JSON document: %s" % error]
    return check(doc)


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
