"""What a result record is rendered into: one submission's results.json and message files,
and a class's three reports (results.md, results.csv, results.html), written from records.

A result folder (what `exercise/grade --one` writes, and what a class's run writes for each
submission before it merges them) holds:

    results.json    the result in exercism's test runner interface, version 2
    gradescope.json the result in Gradescope's autograder format (its bundle's
                    run_autograder copies it to /autograder/results/results.json)
    controlli/      the kit's message of each check, NAME.txt, for the pages to link to
    record.json     the record (record.py), written last
    and the logs of each phase, which the grader writes itself.

A class's report folder holds the three reports, results.xml (JUnit's form, for CI
systems), and one such result folder per
submission, named after it; --merge makes one from any set of result folders.
"""

import collections
import json
import os
import re
import shutil
import unicodedata
import urllib.parse

from . import record

# The format's version, and the largest output of a test it keeps.
RESULTS_VERSION = 2
OUTPUT_CHARS = 500
OUTPUT_CUT_NOTICE = "Output was truncated. Please limit to 500 chars"
# The largest top-level message, and the line that ends one cut to fit.
MESSAGE_CHARS = 65535
MESSAGE_CUT_NOTICE = "\n[... messaggio tagliato: è più lungo di 65535 caratteri]"
NOT_RUN_MESSAGE = "non eseguito: il kit non ha potuto eseguire questo controllo"
# How much of a check's message the page holds, and shows on hover.
PAGE_MESSAGE_CHARS = 20000
PAGE_TITLE_CHARS = 2000

TEMPLATES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "templates")

Rule = collections.namedtuple("Rule", "number name sets it en")


class MergeError(Exception):
    """Results that cannot be merged into one report; its text is the teacher's."""


def read_rules(kit):
    """The kit's rules, from KIT/regole.tsv, in the file's order: a list of Rule.
    Raises OSError when it cannot be read, ValueError when it holds no rule."""
    rules = []
    with open(os.path.join(kit, "regole.tsv"), encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            fields = [x.rstrip("\r") for x in fields] + [""] * 5
            if not fields[0] or fields[0].startswith("#"):
                continue
            rules.append(Rule(*fields[:5]))
    if not rules:
        raise ValueError("no rules in " + os.path.join(kit, "regole.tsv"))
    return rules


# --- results.json ----------------------------------------------------------------------

def cut_output(text):
    """A test's output as the format keeps it: at most 500 characters of what the
    program printed, followed by the format's notice when there was more."""
    if text is None or text == "":
        return None
    if len(text) <= OUTPUT_CHARS:
        return text
    return text[:OUTPUT_CHARS] + "\n\n" + OUTPUT_CUT_NOTICE


def cut_message(text):
    """A top-level message of at most 65535 characters."""
    if len(text) <= MESSAGE_CHARS:
        return text
    return text[:MESSAGE_CHARS - len(MESSAGE_CUT_NOTICE)] + MESSAGE_CUT_NOTICE


def _status_note(rec):
    return rec["status"] + (": " + rec["note"] if rec["note"] else "")


def results(rec):
    """The results.json document (a dict) for the record REC.

    Every check but the excluded rules is a test, in the record's (the rules') order,
    whose test_code is the calls the check made. The top status is "pass" when the kit
    checked the submission and every test passed, "fail" when one did not, and "error"
    when nothing could be checked: a submission that does not build (its message the
    compiler's, rec["error"]) or one that could not be graded (its message the row's
    status and note), and a run that did not end as it should though every test passed
    (its output too long)."""
    tests = []
    for c in rec["checks"]:
        if c["status"] == "disabled":
            continue
        status = {"run": "pass", "fail": "fail", "unstable": "fail"}.get(c["status"], "error")
        message = None
        if status == "fail":
            message = c["message"]
        elif status == "error":
            message = NOT_RUN_MESSAGE
        tests.append({
            "name": c["test"],
            "status": status,
            "message": message,
            "output": cut_output(c["output"]),
            "test_code": "\n".join(c["calls"]),
        })
    top, message = "error", _status_note(rec)
    if rec["status"] == "non compila":
        if rec["error"]:
            message = rec["error"]
        tests = []
    elif tests and record.is_graded(rec["status"]):
        if any(t["status"] != "pass" for t in tests):
            top, message = "fail", None
        elif rec["status"] == "tutte superate":
            top, message = "pass", None
    return {
        "version": RESULTS_VERSION,
        "status": top,
        "message": None if message is None else cut_message(message),
        "tests": tests,
    }


def results_json(rec):
    """The bytes of results.json for the record REC: the same record, the same bytes (no
    date, no path of the grader's)."""
    text = json.dumps(results(rec), ensure_ascii=False, indent=2) + "\n"
    return text.encode("utf-8", "replace")


# --- gradescope.json ---------------------------------------------------------------------

GRADESCOPE_FILE = "gradescope.json"
NOT_BUILT_MESSAGE = "non eseguito: la consegna non compila"


def gradescope(rec):
    """The document (a dict) of Gradescope's autograder results for the record REC.

    Every check but the excluded rules is a test, in the rules' order, named after its
    check: a point for each rule the kit checked and passed, none for the compile step
    (R00), whose test is there with no point, as the reports count it. A test's output is
    the kit's message; a check the kit could not run says so. The top level holds the
    score (the tests' sum, or 0) and the row's status and note as its output; for a
    submission that does not build, the compiler's message after them. Nothing of the
    date or the grader's paths: the same record, the same bytes."""
    not_built = rec["status"] == "non compila"
    tests = []
    for c in rec["checks"]:
        if c["status"] == "disabled":
            continue
        points = 0 if c["rule"] == "R00" else 1
        passed = c["status"] == "run"
        if c["status"] in ("run", "fail", "unstable"):
            output = c["message"]
        else:
            output = NOT_BUILT_MESSAGE if not_built else NOT_RUN_MESSAGE
        tests.append({
            "name": c["test"],
            "score": points if passed else 0,
            "max_score": points,
            "status": "passed" if passed else "failed",
            "output": cut_message(output.rstrip("\n")),
            "output_format": "text",
            "visibility": "visible",
        })
    output = _status_note(rec)
    if not_built and rec["error"]:
        output += "\n\n" + rec["error"]
    return {
        "score": sum(t["score"] for t in tests),
        "output": cut_message(output),
        "visibility": "visible",
        "stdout_visibility": "hidden",
        "tests": tests,
    }


def gradescope_json(rec):
    """The bytes of gradescope.json for the record REC."""
    text = json.dumps(gradescope(rec), ensure_ascii=False, indent=2) + "\n"
    return text.encode("utf-8", "replace")


def write_result(folder, rec):
    """Writes the result folder FOLDER's rendered files from REC, then REC itself:
    controlli/NAME.txt for every check (its message, a line end last), results.json,
    gradescope.json, and record.json last (atomically), an earlier record.json removed
    first. Raises record.DamagedRecord for a record of the wrong shape (before anything
    is written), OSError when the folder cannot be written."""
    record.validate(rec)
    os.makedirs(folder, exist_ok=True)
    # An earlier record goes first: until the new one is written, the folder is a result
    # that was never finished, never an old record beside new files.
    try:
        os.remove(os.path.join(folder, record.FILE))
    except FileNotFoundError:
        pass
    if rec["checks"]:
        os.makedirs(os.path.join(folder, "controlli"), exist_ok=True)
    for c in rec["checks"]:
        text = c["message"]
        if text and not text.endswith("\n"):
            text += "\n"
        with open(os.path.join(folder, c["message_file"]), "wb") as f:
            f.write(text.encode("utf-8", "replace"))
    record.write_atomically(os.path.join(folder, "results.json"), results_json(rec))
    record.write_atomically(os.path.join(folder, GRADESCOPE_FILE), gradescope_json(rec))
    record.write(folder, rec)


# --- the order of the names --------------------------------------------------------------

# Letters that Unicode does not decompose into a base letter and marks.
_LETTERS = {"æ": "ae", "œ": "oe", "ß": "ss", "ø": "o", "ł": "l", "ı": "i", "đ": "d",
            "ð": "d", "þ": "th", "ŀ": "l", "ħ": "h"}


def name_key(name):
    """The key that orders names as a teacher expects, and as sort under an Italian
    locale puts them: the letters whatever their case and accents, and the digits; the
    rest (spaces, dashes, dots, apostrophes) is left out, for order() to break ties with.
    The same on every machine, whatever locales it has."""
    key = []
    # Decomposed, an accented letter is its base letter and marks, which are no letters.
    for c in unicodedata.normalize("NFKD", name.lower()):
        c = _LETTERS.get(c, c)
        if c.isascii():
            if c.isalnum():
                key.append(c)
        elif unicodedata.category(c)[0] in "LN":
            key.append(c)
    return "".join(key)


def folder_names(entries):
    """Each entry's folder in the report, one each even when two names look alike
    (anna/ and anna.zip): the entry's name without its archive's extension, or the whole
    name when that is taken, then the whole name and a number."""
    taken = set()
    folders = []
    for entry in entries:
        shown = record.display_name(entry)
        folder = record.base_name(shown)
        if not folder or folder.startswith("results."):
            folder = "_" + folder
        if folder in taken:
            folder, n = shown, 2
            while folder in taken:
                folder = "%s (%d)" % (shown, n)
                n += 1
        taken.add(folder)
        folders.append(folder)
    return folders


def order(records):
    """The records RECORDS in the teacher's order (equal names in the order given), each
    with the folder of the report it goes in: a list of (folder, record)."""
    ranked = sorted(range(len(records)), key=lambda i: (
        name_key(records[i]["entry"]), records[i]["entry"], i))
    ordered = [records[i] for i in ranked]
    return list(zip(folder_names([r["entry"] for r in ordered]), ordered))


# --- the three reports -------------------------------------------------------------------

def rule_heading(rule):
    """A rule's column: the compile check and the demonstration by what they are, the
    others by number."""
    if rule.number == "R00":
        return "compila"
    if rule.name.startswith("main."):
        return "trascrizione"
    return rule.number


def rule_checked(rule, rules_set):
    return rule.sets != "progetto" or rules_set == "progetto"


# The result words, the same in the three reports.
_WORDS = {"run": "sì", "fail": "no", "disabled": "esclusa"}


def result_word(status):
    return _WORDS.get(status, "non eseguita")


def html_escape(s):
    """Text for HTML text and attributes."""
    return (str(s).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&#39;"))


def csv_field(s, quote=False, sep=","):
    """One CSV field: quoted when it must be, and never read as a formula. A field that a
    spreadsheet would run (it begins with = + - @, a tab or a carriage return) begins
    with a WORD JOINER (U+2060), which shows nothing: the name reads as it is, and is
    text."""
    if s[:1] in ("=", "+", "-", "@", "\t", "\r"):
        s = "\u2060" + s
    if quote or any(c in s for c in sep + '"\n\r') or s.startswith(" ") or s.endswith(" "):
        s = '"' + s.replace('"', '""') + '"'
    return s


def md_cell(s):
    """One Markdown table cell."""
    for c, escaped in (("\\", "\\\\"), ("|", "\\|"), ("<", "&lt;"), ("*", "\\*"),
                       ("_", "\\_"), ("`", "\\`")):
        s = s.replace(c, escaped)
    return s


def url_segment(s):
    """A path segment, percent-encoded."""
    return urllib.parse.quote(s, safe="")


def title(run):
    """The run's description on each report's first line."""
    text = "regole " + run["rules"]
    if not run["box"]:
        text += ", SENZA BOX: il codice è stato eseguito senza isolamento (--no-sandbox)"
    if run["without"]:
        text += (", SENZA I LIMITI DEL BOX INTERO: %s (restano i limiti di ogni processo)"
                 % ", ".join(run["without"]))
    return text


def _row(folder, rec, rules, rules_set):
    """One row of the reports: its name, status, note, the cells of each rule (status,
    word, message) and the rules passed."""
    by_rule = {}
    for c in rec["checks"]:
        by_rule[c["rule"]] = c
    cells = []
    passed = 0
    for rule in rules:
        c = by_rule.get(rule.number)
        status = c["status"] if c else ""
        if not rule_checked(rule, rules_set):
            status = "disabled"
        if status == "unstable":
            status = "fail"
        if status == "run" and rule.number != "R00":
            passed += 1
        message = ""
        if c and status in ("run", "fail"):
            message = c["message"][:PAGE_MESSAGE_CHARS].rstrip("\n")
        cells.append({"status": status, "word": result_word(status), "message": message,
                      "title": message[:PAGE_TITLE_CHARS]})
    return {"name": folder, "folder": folder, "status": rec["status"], "note": rec["note"],
            "cells": cells, "passed": passed, "page": False}


def rule_totals(table, rules):
    """For each rule, how many rows passed it and failed it, and its mark on the page:
    "molti" when at least a quarter of the class failed it, "alcuni" when a tenth did,
    "pochi" when one did, "" when none."""
    totals = []
    for i, rule in enumerate(rules):
        statuses = [row["cells"][i]["status"] for row in table]
        failed = statuses.count("fail")
        mark = ""
        if failed:
            mark = ("molti" if failed * 4 >= len(table) else
                    "alcuni" if failed * 10 >= len(table) else "pochi")
        totals.append({"index": i, "number": rule.number, "heading": rule_heading(rule),
                       "passed": statuses.count("run"), "failed": failed, "mark": mark,
                       "excluded": bool(statuses) and statuses.count("disabled") == len(statuses)})
    return totals


def folder_files(folder):
    """The files of a result folder the student's page links to, in name order: its
    logs and results (not the pages, nor the check's messages, each linked from its
    rule)."""
    try:
        names = sorted(os.listdir(folder))
    except OSError:
        return []
    return [n for n in names if n not in ("index.html", "controlli") and not n.startswith(".")
            and os.path.isfile(os.path.join(folder, n))]


def render_md(rows, run, rules, checked):
    head = "| studente | stato |" + "".join(" %s |" % rule_heading(r) for r in rules)
    lines = ["# Risultati: %s, seme %s (%s)" % (title(run), run["seed"], run["date"]), "",
             head + " superate |", "|---|---|" + "---|" * len(rules) + "---|"]
    notes = []
    for row in rows:
        lines.append("| %s | %s |" % (md_cell(row["name"]), md_cell(row["status"]))
                     + "".join(" %s |" % cell["word"] for cell in row["cells"])
                     + " %d/%d |" % (row["passed"], checked))
        if row["note"]:
            notes.append("- %s: %s" % (md_cell(row["name"]), md_cell(row["note"])))
    if notes:
        lines += ["", "Note:", ""] + notes
    lines += ["", "Regole: results.html; i log di ogni consegna nella sua cartella."]
    return "\n".join(lines) + "\n"


def render_csv(rows, run, rules, checked, sep=","):
    """results.csv, its fields separated by SEP: "," for programs and spreadsheets set
    to English, ";" (results-it.csv) for those set to Italian, whose list separator it
    is, since their decimal separator is the comma."""
    def field(s, quote=False):
        return csv_field(s, quote, sep)

    lines = [sep.join([field("studente (%s)" % title(run), quote=True), "stato"]
                      + [rule_heading(r) for r in rules] + ["superate", "su", "nota"])]
    for row in rows:
        lines.append(sep.join(
            [field(row["name"], quote=True), field(row["status"])]
            + [field(cell["word"]) for cell in row["cells"]]
            + [str(row["passed"]), str(checked), field(row["note"])]))
    # UTF-8's BOM: spreadsheets then read the accents right.
    return "\ufeff" + "\n".join(lines) + "\n"


def render_csv_it(rows, run, rules, checked):
    return render_csv(rows, run, rules, checked, sep=";")


# --- results.xml, JUnit's form -----------------------------------------------------------

# Characters that XML 1.0 does not allow, even as references: they are removed.
_NOT_XML = re.compile("[^\t\n\r\x20-\ud7ff\ue000-\ufffd\U00010000-\U0010ffff]")


def xml_text(s):
    """Text for an XML element: escaped, the characters XML cannot hold removed, a
    carriage return kept as a reference (a parser would read CR LF as LF)."""
    return (_NOT_XML.sub("", s).replace("&", "&amp;").replace("<", "&lt;")
            .replace(">", "&gt;").replace("\r", "&#13;"))


def xml_attribute(s):
    """Text for a double-quoted XML attribute, its tabs and line ends kept as
    references (a parser would read them as spaces)."""
    return (xml_text(s).replace('"', "&quot;").replace("\t", "&#9;").replace("\n", "&#10;"))


def _summary(c):
    """A failure's one line: the message's line that names its rule, or its first."""
    lines = [line for line in c["message"].split("\n") if line.strip()]
    for line in lines:
        if line.startswith(c["rule"] + " "):
            return line
    return lines[0] if lines else result_word(c["status"])


def _junit_cases(rec, rules, rules_set):
    """The test cases of one record: (name, outcome, attributes, text, output) for every
    rule, outcome None (passed), "failure", "error" or "skipped"."""
    by_rule = {c["rule"]: c for c in rec["checks"]}
    not_built = rec["status"] == "non compila"
    cases = []
    for rule in rules:
        c = by_rule.get(rule.number)
        name = c["test"] if c else "%s.%s" % (rule.number, rule.name)
        status = c["status"] if c else None
        if not rule_checked(rule, rules_set) or status == "disabled":
            cases.append((name, "skipped", {"message": "esclusa: regola del progetto"}, "", None))
        elif c is None:
            why = _status_note(rec)
            cases.append((name, "error", {"message": why, "type": "non valutata"}, why, None))
        elif status == "run":
            cases.append((name, None, {}, "", c["output"]))
        elif status in ("fail", "unstable"):
            text = c["message"]
            if rule.number == "R00" and rec["error"]:
                text = rec["error"]
            kind = "unstable" if status == "unstable" else (c["cause"] or "wrong")
            cases.append((name, "failure", {"message": _summary(c), "type": kind}, text,
                          c["output"]))
        else:
            why = NOT_BUILT_MESSAGE if not_built else NOT_RUN_MESSAGE
            cases.append((name, "error", {"message": why, "type": "notrun"}, why, None))
    return cases


def render_junit(rows, run, rules):
    """results.xml: the class in JUnit's XML, as CI systems read it. One testsuite a
    student (named as the reports name the row), one testcase a rule, in the rules'
    order: a failure for a rule not passed (its type the judge's cause, its text the
    kit's message), an error for a rule the kit could not check, skipped for a rule
    outside the set. The record keeps no durations: every time is 0, and the same records
    give the same bytes."""
    suites = []
    totals = collections.Counter()
    for folder, rec in rows:
        cases = _junit_cases(rec, rules, run["rules"])
        count = collections.Counter(outcome for _, outcome, _, _, _ in cases)
        count["tests"] = len(cases)
        totals.update(count)
        stamp = ""
        if rec["date"]:
            stamp = ' timestamp="%s:00"' % rec["date"][:-len(" UTC")].replace(" ", "T")
        lines = ['  <testsuite name="%s" tests="%d" failures="%d" errors="%d" skipped="%d" '
                 'time="0"%s>' % (xml_attribute(folder), count["tests"], count["failure"],
                                  count["error"], count["skipped"], stamp)]
        for name, outcome, attributes, text, output in cases:
            head = '    <testcase name="%s" classname="%s" time="0"' % (
                xml_attribute(name), xml_attribute(folder))
            inner = []
            if outcome:
                attrs = "".join(' %s="%s"' % (k, xml_attribute(v))
                                for k, v in sorted(attributes.items()))
                if text:
                    inner.append("      <%s%s>%s</%s>" % (outcome, attrs, xml_text(text),
                                                          outcome))
                else:
                    inner.append("      <%s%s/>" % (outcome, attrs))
            if output:
                inner.append("      <system-out>%s</system-out>" % xml_text(output))
            if inner:
                lines += [head + ">"] + inner + ["    </testcase>"]
            else:
                lines.append(head + "/>")
        lines.append("  </testsuite>")
        suites += lines
    head = ['<?xml version="1.0" encoding="UTF-8"?>',
            '<testsuites name="%s" tests="%d" failures="%d" errors="%d" skipped="%d" time="0">'
            % (xml_attribute("Risultati: %s, seme %s (%s)" % (title(run), run["seed"],
                                                             run["date"])),
               totals["tests"], totals["failure"], totals["error"], totals["skipped"])]
    return "\n".join(head + suites + ["</testsuites>"]) + "\n"


_SETS = {"entrambi": "progetto, esercizio", "due-forme": "progetto, esercizio (due forme)",
         "progetto": "progetto"}


def _environment():
    import jinja2
    from markupsafe import Markup

    def finalize(value):
        # Every value the template prints is escaped as html_escape escapes it.
        if isinstance(value, Markup):
            return value
        return Markup(html_escape(value))

    env = jinja2.Environment(
        loader=jinja2.FileSystemLoader(TEMPLATES), autoescape=True, finalize=finalize,
        trim_blocks=True, lstrip_blocks=True, keep_trailing_newline=True,
        undefined=jinja2.StrictUndefined)
    env.filters["url"] = url_segment
    return env


def _page_rules(rules):
    return [{"number": r.number, "test": "%s.%s" % (r.number, r.name),
             "sets": _SETS.get(r.sets, r.sets), "it": r.it, "en": r.en,
             "heading": rule_heading(r)} for r in rules]


def _mean(table):
    """The mean of the rules passed, with the comma an Italian reader expects."""
    if not table:
        return "–"
    return ("%.1f" % (sum(row["passed"] for row in table) / len(table))).replace(".", ",")


def render_html(rows, run, rules, checked):
    page = _environment().get_template("results.html.j2")
    totals = rule_totals(rows, rules)
    worst = sorted((t for t in totals if t["failed"]), key=lambda t: -t["failed"])
    return page.render(
        title=title(run), run=run, rows=rows, checked=checked, count=len(rows),
        rules=_page_rules(rules), totals=totals, worst=worst, mean=_mean(rows),
        all_passed=sum(1 for row in rows if row["status"] == "tutte superate"))


def render_student(row, rec, run, rules, checked, files):
    """A student's own page, index.html in their result folder: their files, each rule's
    result and message, the note."""
    page = _environment().get_template("student.html.j2")
    submitted = sorted(((rec.get("graded_from") or {}).get("files") or {}).items())
    messages = {c["rule"]: c for c in rec["checks"]}
    return page.render(
        run=run, row=row, rec=rec, checked=checked, files=files,
        submitted=[(name, str(digest)) for name, digest in submitted],
        rules=[dict(r, cell=cell, check=messages.get(r["number"]))
               for r, cell in zip(_page_rules(rules), row["cells"])])


def write_reports(report_dir, rows, run, rules):
    """Writes results.md, results.csv, results-it.csv (the same with ";"), results.html
    and results.xml (JUnit's form, see render_junit) into REPORT_DIR from ROWS, a list of
    (folder, record) in the order the reports show them (see order()), and each
    student's page, index.html in their folder. RUN says of the whole run: {"rules":
    set, "seed": text, "box": bool, "without": [caps], "date": text}; RULES are the
    kit's (read_rules). The score counts the rules; the compile step, R00, has its
    column but no point."""
    checked = sum(1 for r in rules if r.number != "R00" and rule_checked(r, run["rules"]))
    table = [_row(folder, rec, rules, run["rules"]) for folder, rec in rows]
    # Each student's page, in their folder; the class's page links the name to it.
    for row, (folder, rec) in zip(table, rows):
        path = os.path.join(report_dir, folder)
        if os.path.isdir(path) and not os.path.islink(path):
            text = render_student(row, rec, run, rules, checked, folder_files(path))
            record.write_atomically(os.path.join(path, "index.html"), text.encode("utf-8"))
            row["page"] = True
    for name, render in (("results.md", render_md), ("results.csv", render_csv),
                         ("results-it.csv", render_csv_it), ("results.html", render_html)):
        text = render(table, run, rules, checked)
        record.write_atomically(os.path.join(report_dir, name), text.encode("utf-8"))
    record.write_atomically(os.path.join(report_dir, "results.xml"),
                            render_junit(rows, run, rules).encode("utf-8"))


# --- --merge -----------------------------------------------------------------------------

def run_of(records, default_rules, default_seed, without=()):
    """What the reports say of the whole run, from the finished records among RECORDS: the
    rules set, the seed ("diversi" when they were graded with different seeds), whether
    every one was graded in the box, every cap of the box one of them was graded without
    (after the run's own WITHOUT), and the date the last of them was graded (now, when
    none is finished). Raises MergeError when they were graded with different rules sets."""
    rules_set = seed = date = None
    box = True
    caps = list(without)
    for rec in records:
        if rec["rules"] is None:
            continue
        if rules_set is not None and rec["rules"] != rules_set:
            raise MergeError(
                "i risultati sono di insiemi di regole diversi (%s, %s) / "
                "the results are of different rules sets" % (rules_set, rec["rules"]))
        rules_set = rules_set or rec["rules"]
        if seed is None or seed == rec["seed"]:
            seed = rec["seed"]
        else:
            seed = "diversi"
        box = box and rec["box"]
        caps += [c for c in rec["without"] if c not in caps]
        if date is None or rec["date"] > date:
            date = rec["date"]
    return {"rules": rules_set or default_rules, "seed": seed or default_seed, "box": box,
            "without": caps, "date": date or record.now()}


def merge(folders, report_dir, rules, default_rules="progetto", default_seed="",
          without=()):
    """Merges the result folders FOLDERS into the reports of REPORT_DIR (a folder the
    caller has emptied): each folder copied into the report's folder of its submission
    (unless it is that folder already), then the three reports, dated when the last of the
    results was graded, so that the same results give the same reports whenever they are
    merged. A folder without a finished record is a row "non valutata" (record.read).
    Raises MergeError, before anything is copied, when the results were graded with
    different rules sets. DEFAULT_RULES and DEFAULT_SEED stand for a set of results none
    of which was finished; WITHOUT are caps the run itself had not. Returns the rows, a
    list of (folder, record) in the reports' order."""
    records = [record.read(f) for f in folders]
    run = run_of(records, default_rules, default_seed, without)
    by_identity = {id(rec): f for rec, f in zip(records, folders)}
    rows = order(records)
    for folder, rec in rows:
        source = by_identity[id(rec)]
        target = os.path.join(report_dir, folder)
        if os.path.isdir(source) and not (
                os.path.exists(target) and os.path.samefile(source, target)):
            shutil.copytree(source, target, symlinks=True, dirs_exist_ok=True)
    write_reports(report_dir, rows, run, rules)
    return rows
