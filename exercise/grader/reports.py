"""What a result record is rendered into: one submission's results.json and message files,
and a class's three reports (results.md, results.csv, results.html), written from records.

A result folder (what `exercise/grade --one` writes, and what a class's run writes for each
submission before it merges them) holds:

    results.json  the result in exercism's test runner interface, version 2
    controlli/    the kit's message of each check, NAME.txt, for the pages to link to
    record.json   the record (record.py), written last
    and the logs of each phase, which the grader writes itself.

A class's report folder holds the three reports and one such result folder per
submission, named after it; --merge makes one from any set of result folders.
"""

import collections
import os

from . import record

# The format's version, and the largest output of a test it keeps.
RESULTS_VERSION = 2
OUTPUT_CHARS = 500
OUTPUT_CUT_NOTICE = "Output was truncated. Please limit to 500 chars"
MESSAGE_CHARS = 65535

Rule = collections.namedtuple("Rule", "number name sets it en")


class MergeError(Exception):
    """Results that cannot be merged into one report; its text is the teacher's."""


def read_rules(kit):
    """The kit's rules, from KIT/regole.tsv, in the file's order."""
    raise NotImplementedError


def results_json(rec):
    """The bytes of results.json for the record REC."""
    raise NotImplementedError


def write_result(folder, rec):
    """Writes the result folder FOLDER's rendered files from REC, then REC itself:
    controlli/NAME.txt for every check, results.json, and record.json last (atomically).
    Raises OSError when the folder cannot be written."""
    raise NotImplementedError


def name_key(name):
    """The key that orders names as a teacher expects (and as an Italian locale's sort
    does): letters whatever their case and accents, digits, the rest ignored."""
    raise NotImplementedError


def order(records):
    """The records RECORDS in the teacher's order, each with the folder of the report it
    goes in: a list of (folder, record)."""
    raise NotImplementedError


def write_reports(report_dir, rows, run, rules):
    """Writes results.md, results.csv and results.html into REPORT_DIR from ROWS, a list
    of (folder, record) in the order the reports show them (see order()). RUN says of the
    whole run: {"rules": set, "seed": text, "box": bool, "without": [caps], "date": text};
    RULES are the kit's (read_rules)."""
    raise NotImplementedError


def merge(folders, report_dir, rules, default_rules="progetto", default_seed=""):
    """Merges the result folders FOLDERS into the reports of REPORT_DIR (a folder the
    caller has emptied): each folder copied into the report's folder of its submission
    (unless it is that folder already), then the three reports, dated when the last of the
    results was graded. Raises MergeError, before writing anything, when the results were
    graded with different rules sets. DEFAULT_RULES and DEFAULT_SEED stand for a set of
    results none of which was finished."""
    raise NotImplementedError
