"""One submission's result record: record.json in its result folder.

The record is the one account of a graded submission that every other format is rendered
from: results.json for the test runners, gradescope.json for Gradescope, the submission's
row of results.md, results.csv, results-it.csv and results.html, its testsuite in
results.xml, its own page (index.html), and --merge, which reads records only. It is written once, atomically
(a temporary name, then a rename), and last of the result folder's files, so that a folder
without a valid record.json is a result that was never finished.

Shape (version 1; keys are English, the values a teacher or learner reads are Italian):

    {
      "record": 1,
      "name": "Anna Maria Rossi",       the entry's name as the reports show it
      "entry": "Anna Maria Rossi.zip",  the entry in the teacher's folder
      "rules": "progetto" | "esercizio",
      "seed": "1234567890",             the checks' seed, 1 to 19 digits
      "box": true,                      graded inside the box (false with --no-sandbox)
      "without": ["memoria del box"],   caps of the whole box this machine did not allow
      "date": "2027-01-05 04:30 UTC",   when it was graded
      "graded_from": {...} | null,      what was graded (files' and kit's digests), free form
      "status": "tutte superate",       the row's status
      "note": "",                       the row's note, "" when none; any text, ";" too
      "error": null | "...",            the compiler's message, in the teacher's paths, when
                                        nothing could be checked (results.json's message)
      "checks": [                       in the rules' order (the kit's regole.tsv)
        {"test": "R00.compila", "rule": "R00",
         "status": "run" | "fail" | "disabled" | "notrun" | "unstable",
         "cause": null | "wrong" | "timeout" | ..., as the judge's verdict has it,
         "message": "the kit's Italian text", "calls": ["a.SetSerbatoio(44);"],
         "expected": null, "got": null, "hint": null,
         "output": null | "what the program itself printed",
         "message_file": "controlli/R00.compila.txt"}
      ]
    }

A folder whose record is missing or damaged reads as a row "non valutata" whose note says
why (the folder is missing, the record is missing, a Slurm task ended without one as its
stato-job file says, the record is damaged), named after the entry the folder was given
at the start (its `consegna` file, see mark_started) or after the folder itself.
"""

import datetime
import json
import os
import re
import tempfile
import unicodedata

VERSION = 1
FILE = "record.json"
# Written when a submission's grading starts: the entry's name, for a result that never
# finished to be named in the reports.
STARTED_FILE = "consegna"
# Written by the Slurm merge job into the folder of a task that ended without a record.
JOB_STATE_FILE = "stato-job"

RULES_SETS = ("progetto", "esercizio")
CHECK_STATUSES = ("run", "fail", "disabled", "notrun", "unstable")
NOT_GRADED = "non valutata"
# The statuses of a row whose submission the kit checked; the others say why it could not.
GRADED_STATUSES = ("tutte superate", "non compila", "tempo scaduto", "si interrompe",
                   "output troppo lungo")

_TEST = re.compile(r"R[0-9]+\.[A-Za-z0-9_.-]+\Z")
_SEED = re.compile(r"[0-9]{1,19}\Z")
_DATE = re.compile(r"[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2} UTC\Z")
# How Slurm says a task ended, in a teacher's words.
_JOB_STATES = (
    ("CANCELLED", "annullato", True),
    ("TIMEOUT", "tempo del job scaduto", False),
    ("FAILED", "un errore", False),
    ("OUT_OF_MEMORY", "memoria esaurita", False),
    ("NODE_FAIL", "il nodo si è fermato", False),
    ("PREEMPTED", "sospeso per un altro job", False),
)


class DamagedRecord(ValueError):
    """A record that breaks the shape above; its text says which field."""


def display_name(name):
    """A name as the reports show it: control characters (a newline in a folder's name)
    become "?", and bytes that are no UTF-8 (a file name decoded with surrogateescape)
    become U+FFFD."""
    name = name.encode("utf-8", "surrogateescape").decode("utf-8", "replace")
    return "".join("?" if unicodedata.category(c) == "Cc" else c for c in name)


def base_name(entry):
    """The entry's name without its archive's extension (.zip, .tar.gz, .tgz, any case)."""
    lower = entry.lower()
    for extension in (".tar.gz", ".tgz", ".zip"):
        if lower.endswith(extension):
            return entry[:-len(extension)]
    return entry


def is_graded(status):
    """Whether a row's status says the kit checked the submission."""
    return status in GRADED_STATUSES or "non superat" in status


def now():
    """The date a record carries: UTC, to the minute."""
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")


def check(test, status, message="", calls=(), cause=None, expected=None, got=None,
          hint=None, output=None):
    """One check of the record, its message file named after its test."""
    return {
        "test": test, "rule": test.split(".", 1)[0], "status": status, "cause": cause,
        "message": message, "calls": list(calls), "expected": expected, "got": got,
        "hint": hint, "output": output, "message_file": message_file(test),
    }


# A status of the judge's verdict, and the check's.
_VERDICT_STATUSES = {"pass": "run", "fail": "fail", "unstable": "unstable"}


def check_from_verdict(test, verdict):
    """The check TEST as the judge's verdict document VERDICT (parsed) decided it: its
    status, cause, message, calls, expected, got, hint and output, as data, never read
    back from the message. Raises DamagedRecord for a document of another shape."""
    if not isinstance(verdict, dict) or verdict.get("status") not in _VERDICT_STATUSES:
        raise DamagedRecord("%s: the verdict has no status of the judge's" % test)
    calls = verdict.get("calls")
    if calls is None:
        calls = []
    fields = [verdict.get(k) for k in ("cause", "expected", "got", "hint", "output")]
    message = verdict.get("message") or ""
    if not (_text(message) and isinstance(calls, list) and all(_text(x) for x in calls)
            and all(x is None or _text(x) for x in fields)):
        raise DamagedRecord("%s: the verdict's texts are not texts" % test)
    return check(test, _VERDICT_STATUSES[verdict["status"]], message, calls, *fields)


def message_file(test):
    """The check's message file, relative to the result folder."""
    return "controlli/%s.txt" % test


def new(entry, rules, seed, box, status, note="", checks=(), error=None, without=(),
        graded_from=None, date=None):
    """A record for the entry ENTRY (its name in the teacher's folder), dated now unless
    DATE is given. Raises DamagedRecord when a field breaks the shape."""
    entry = display_name(entry)
    rec = {
        "record": VERSION,
        "name": base_name(entry),
        "entry": entry,
        "rules": rules,
        "seed": str(seed),
        "box": bool(box),
        "without": list(without),
        "date": date or now(),
        "graded_from": graded_from,
        "status": status,
        "note": note,
        "error": error,
        "checks": list(checks),
    }
    validate(rec)
    return rec


def _text(value):
    return isinstance(value, str) and not any(0xD800 <= ord(c) <= 0xDFFF for c in value)


def validate(rec):
    """Raises DamagedRecord unless REC has the record's shape."""
    def need(ok, what):
        if not ok:
            raise DamagedRecord(what)

    need(isinstance(rec, dict), "not an object")
    need(rec.get("record") == VERSION and type(rec.get("record")) is int,
         "record is not %d" % VERSION)
    for key in ("name", "entry", "status"):
        need(_text(rec.get(key)) and rec[key] != "", "%s is not a text" % key)
    need(_text(rec.get("note")), "note is not a text")
    need(rec.get("rules") in RULES_SETS, "rules is not a rules set")
    need(isinstance(rec.get("seed"), str) and _SEED.match(rec["seed"]), "seed is not a number")
    need(isinstance(rec.get("box"), bool), "box is not true or false")
    need(isinstance(rec.get("without"), list) and all(_text(c) and c for c in rec["without"]),
         "without is not a list of texts")
    need(isinstance(rec.get("date"), str) and _DATE.match(rec["date"]), "date is not a date")
    need(rec.get("graded_from") is None or isinstance(rec["graded_from"], dict),
         "graded_from is not an object")
    need(rec.get("error") is None or _text(rec["error"]), "error is not a text")
    checks = rec.get("checks")
    need(isinstance(checks, list), "checks is not a list")
    rules = set()
    for c in checks:
        need(isinstance(c, dict), "a check is not an object")
        test = c.get("test")
        need(isinstance(test, str) and _TEST.match(test), "a check's test is not a name")
        need(c.get("rule") == test.split(".", 1)[0], "%s: rule is not its test's" % test)
        need(c["rule"] not in rules, "%s: a second check of its rule" % test)
        rules.add(c["rule"])
        need(c.get("status") in CHECK_STATUSES, "%s: status is not a check's" % test)
        need(c.get("message_file") == message_file(test), "%s: message_file" % test)
        need(_text(c.get("message")), "%s: message is not a text" % test)
        need(isinstance(c.get("calls"), list) and all(_text(x) for x in c["calls"]),
             "%s: calls is not a list of texts" % test)
        for key in ("cause", "expected", "got", "hint", "output"):
            need(c.get(key) is None or _text(c[key]), "%s: %s is not a text" % (test, key))


def dumps(rec):
    """The record's bytes: UTF-8 JSON, keys in the shape's order, a line end last."""
    return (json.dumps(rec, ensure_ascii=False, indent=2) + "\n").encode("utf-8")


def write_atomically(path, data):
    """Writes the bytes DATA to PATH under a temporary name in its folder, then renames
    it: a reader sees the old file or the whole new one, never a part."""
    folder = os.path.dirname(path) or "."
    fd, temporary = tempfile.mkstemp(prefix=".", suffix=".new", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except FileNotFoundError:
            pass
        raise


def write(folder, rec):
    """Validates REC and writes it as FOLDER/record.json, atomically. Raises
    DamagedRecord for a record of the wrong shape (nothing is written), OSError when the
    folder cannot be written."""
    validate(rec)
    os.makedirs(folder, exist_ok=True)
    write_atomically(os.path.join(folder, FILE), dumps(rec))


def mark_started(folder, entry):
    """Notes in FOLDER the entry graded there, for a result that never finishes to be
    named after it."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, STARTED_FILE), "w", encoding="utf-8") as f:
        f.write(display_name(entry) + "\n")


def _small_text(path, limit):
    with open(path, "rb") as f:
        return f.read(limit).decode("utf-8", "replace")


def job_ended(state):
    """The note of a Slurm task that ended without its record, from its job state."""
    note = "il job è finito con " + state
    for word, meaning, prefix in _JOB_STATES:
        if state == word or (prefix and state.startswith(word)):
            note += " (%s)" % meaning
            break
    return note


def not_graded(folder, why):
    """The record of a result that was never finished: status "non valutata", the note
    WHY, named after the entry the folder was started for, or the folder's own name."""
    entry = ""
    try:
        first = _small_text(os.path.join(folder, STARTED_FILE), 4096).split("\n", 1)[0]
        entry = display_name(first)
    except OSError:
        pass
    if not entry:
        entry = display_name(os.path.basename(os.path.normpath(folder)))
    return {
        "record": VERSION, "name": base_name(entry), "entry": entry, "rules": None,
        "seed": None, "box": None, "without": [], "date": None, "graded_from": None,
        "status": NOT_GRADED, "note": why, "error": None, "checks": [],
    }


def read(folder):
    """The record of the result folder FOLDER. A folder that is missing, or holds no
    valid record (or no results.json beside it), reads as a record "non valutata"
    (see not_graded) whose rules, seed, box and date are None.

    A valid record's seed or date of the wrong form would be read as missing: they are
    checked with the rest, and the record is then damaged."""
    if not os.path.isdir(folder):
        return not_graded(folder, "manca la cartella del risultato")
    path = os.path.join(folder, FILE)
    if not os.path.isfile(path) or os.path.islink(path):
        state_file = os.path.join(folder, JOB_STATE_FILE)
        if os.path.isfile(state_file):
            try:
                state = _small_text(state_file, 100).replace("\n", "")
            except OSError:
                state = ""
            return not_graded(folder, job_ended(state))
        return not_graded(folder, "manca il risultato (record.json)")
    try:
        with open(path, "rb") as f:
            rec = json.loads(f.read(64 << 20).decode("utf-8"))
        validate(rec)
    except (OSError, ValueError):
        return not_graded(folder, "il risultato è danneggiato (record.json)")
    results = os.path.join(folder, "results.json")
    if not os.path.isfile(results) or os.path.getsize(results) == 0:
        return not_graded(folder, "manca il risultato (results.json)")
    return rec
