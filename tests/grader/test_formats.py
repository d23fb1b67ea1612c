"""The formats other tools read, rendered from the result records: Gradescope's
autograder results (gradescope.json in each result folder) and its bundle, and the
class's JUnit XML (results.xml), each checked against its published format by a checker
of its own (gradescope.py, junit.py) and against what the records say.

The fixtures are test_reports.py's hand-made records (records/), graded with the five
rules of records/regole.tsv.
"""

import json
import os
import pathlib
import shutil
import stat
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

import pytest

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parents[1]
sys.path.insert(0, str(REPO / "exercise"))
sys.path.insert(0, str(HERE))

from grader import record, reports  # noqa: E402
import gradescope  # noqa: E402
import junit  # noqa: E402
from test_reports import CASES, RULES, fixture, result_folder  # noqa: E402

BUNDLE = REPO / "exercise" / "gradescope"


def gradescope_of(tmp_path, case):
    """The gradescope.json of the fixture CASE's result folder, read back as the grader
    reads it (a damaged record as the row "non valutata")."""
    folder = result_folder(tmp_path, case)
    rec = record.read(str(folder))
    if rec["status"] == record.NOT_GRADED:
        (folder / reports.GRADESCOPE_FILE).write_bytes(reports.gradescope_json(rec))
    return json.loads((folder / reports.GRADESCOPE_FILE).read_text(encoding="utf-8"))


# --- Gradescope's results ----------------------------------------------------------------

# Each fixture's score, and its tests' (name's rule, score, max_score, status): a point a
# rule passed, none for the compile step, the excluded rules no test.
SCORES = {
    "tutte-superate": (4, "R00 0/0 passed, R01 1/1 passed, R02 1/1 passed, R03 1/1 passed, "
                          "R04 1/1 passed"),
    "una-fallita": (3, "R00 0/0 passed, R01 0/1 failed, R02 1/1 passed, R03 1/1 passed, "
                       "R04 1/1 passed"),
    "instabile": (3, "R00 0/0 passed, R01 1/1 passed, R02 0/1 failed, R03 1/1 passed, "
                     "R04 1/1 passed"),
    "non-compila": (0, "R00 0/0 failed, R01 0/1 failed, R02 0/1 failed, R03 0/1 failed, "
                       "R04 0/1 failed"),
    "vuota": (0, ""),
    "danneggiato": (0, ""),
}


@pytest.mark.parametrize("case", CASES)
def test_gradescope_results_follow_the_format(tmp_path, case):
    doc = gradescope_of(tmp_path, case)
    assert gradescope.check(doc) == [], case
    assert doc["score"] == sum(t["score"] for t in doc["tests"])
    assert all(0 <= t["score"] <= t["max_score"] for t in doc["tests"]), case


@pytest.mark.parametrize("case", sorted(SCORES))
def test_gradescope_scores_each_rule(tmp_path, case):
    doc = gradescope_of(tmp_path, case)
    tests = ", ".join("%s %g/%g %s" % (t["name"][:3], t["score"], t["max_score"], t["status"])
                      for t in doc["tests"])
    assert (doc["score"], tests) == SCORES[case]


def test_gradescope_score_is_the_reports_count(tmp_path):
    """The score is the number of rules passed, as results.csv counts them."""
    (tmp_path / "risultati").mkdir()
    folders = [str(result_folder(tmp_path / "risultati", c)) for c in CASES]
    rows = reports.merge(folders, str(tmp_path / "report"), RULES)
    csv = (tmp_path / "report" / "results.csv").read_text(encoding="utf-8-sig").split("\n")
    for (folder, rec), line in zip(rows, csv[1:]):
        passed = int(line.rsplit(",", 3)[1])
        assert reports.gradescope(rec)["score"] == passed, folder


def test_gradescope_output_is_the_kits_message(tmp_path):
    rec = fixture("una-fallita")
    doc = gradescope_of(tmp_path, "una-fallita")
    assert doc["tests"][1]["output"] == rec["checks"][1]["message"]
    assert doc["tests"][1]["output_format"] == "text"   # the kit's columns kept
    # A passed check's message (the form the car follows) is shown too.
    tutte = fixture("tutte-superate")
    assert gradescope_of(tmp_path, "tutte-superate")["tests"][2]["output"] == \
        tutte["checks"][2]["message"].rstrip("\n")
    assert doc["output"] == "1 regola non superata"


def test_gradescope_a_submission_that_does_not_build_shows_the_compilers_message(tmp_path):
    rec = fixture("non-compila")
    doc = gradescope_of(tmp_path, "non-compila")
    assert doc["output"] == "non compila\n\n" + rec["error"]
    assert [t["output"] for t in doc["tests"][1:]] == [reports.NOT_BUILT_MESSAGE] * 4


def test_gradescope_unchecked_and_excluded_rules(tmp_path):
    """A check the kit could not run fails, saying so; an excluded rule is no test."""
    rec = fixture("tutte-superate")
    rec["rules"] = "esercizio"
    rec["checks"][3]["status"] = "disabled"
    rec["checks"][4]["status"] = "notrun"
    rec["status"] = "si interrompe"
    doc = reports.gradescope(rec)
    assert [t["name"][:3] for t in doc["tests"]] == ["R00", "R01", "R02", "R04"]
    assert (doc["tests"][3]["output"], doc["tests"][3]["status"]) == (
        reports.NOT_RUN_MESSAGE, "failed")
    assert doc["score"] == 2


def test_gradescope_not_graded_says_why(tmp_path):
    doc = gradescope_of(tmp_path, "danneggiato")
    assert (doc["score"], doc["tests"]) == (0, [])
    assert doc["output"] == "non valutata: il risultato è danneggiato (record.json)"


def test_gradescope_same_record_same_bytes(tmp_path):
    rec = fixture("una-fallita")
    assert reports.gradescope_json(rec) == reports.gradescope_json(
        dict(rec, date="2030-12-31 23:59 UTC"))


def _valid():
    return reports.gradescope(fixture("una-fallita"))


def _change(*path, value=None, delete=False):
    def change(doc):
        target = doc
        for key in path[:-1]:
            target = target[key]
        if delete:
            del target[path[-1]]
        else:
            target[path[-1]] = value
    return change


def _scores_gone(doc):
    del doc["score"]
    del doc["tests"][0]["score"]


# Each breaks one rule of the format, and the checker names it.
GRADESCOPE_BROKEN = {
    "score a text": (_change("score", value="3"), "score is '3'"),
    "score true": (_change("score", value=True), "score is True"),
    "no score anywhere": (_scores_gone, "no score at the top level"),
    "unknown visibility": (_change("visibility", value="public"), "visibility is 'public'"),
    "unknown stdout visibility": (_change("stdout_visibility", value="shown"),
                                  "stdout_visibility"),
    "member of another format": (_change("status", value="fail"), "'status'"),
    "test status pass": (_change("tests", 1, "status", value="fail"), "passed or failed"),
    "test without max_score": (_change("tests", 1, "max_score", delete=True), "no max_score"),
    "test without name": (_change("tests", 1, "name", delete=True), "no name"),
    "test output a list": (_change("tests", 1, "output", value=["x"]), "output is"),
    "unknown output format": (_change("tests", 1, "output_format", value="markdown"),
                              "output_format"),
    "test member of another format": (_change("tests", 1, "message", value="x"), "'message'"),
    "tests an object": (_change("tests", value={}), "tests is not a list"),
}


@pytest.mark.parametrize("fault", sorted(GRADESCOPE_BROKEN))
def test_gradescope_checker_refuses(fault):
    doc = _valid()
    assert gradescope.check(doc) == []
    change, words = GRADESCOPE_BROKEN[fault]
    change(doc)
    problems = gradescope.check(doc)
    assert any(words in p for p in problems), problems


def test_gradescope_a_top_level_score_is_optional_when_every_test_has_one():
    doc = _valid()
    del doc["score"]
    assert gradescope.check(doc) == []


# --- the autograder bundle ---------------------------------------------------------------

def _bundle(tmp_path, *args):
    target = tmp_path / "autograder.zip"
    done = subprocess.run([sys.executable, str(BUNDLE / "make-bundle"), *args, str(target)],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return target


def test_bundle_holds_the_scripts_at_its_root_and_the_kit(tmp_path):
    target = _bundle(tmp_path, "--rules", "esercizio")
    with zipfile.ZipFile(target) as bundle:
        names = bundle.namelist()
        for script in ("setup.sh", "run_autograder"):
            info = bundle.getinfo(script)
            assert stat.S_IMODE(info.external_attr >> 16) == 0o755, script
            assert bundle.read(script).startswith(b"#!"), script
        assert bundle.read("regole-scelte") == b"esercizio\n"
        assert stat.S_IMODE(bundle.getinfo("exercise/grade").external_attr >> 16) == 0o755
    for needed in ("exercise/CMakeLists.txt", "exercise/regole.tsv",
                   "exercise/grader/reports.py", "exercise/grader/templates/results.html.j2",
                   "tests/expected_transcript.txt"):
        assert needed in names, needed
    assert not [n for n in names if "__pycache__" in n or n.startswith("exercise/build")
                or n.startswith("exercise/gradescope/")]


def test_bundle_same_kit_same_bytes(tmp_path):
    first = _bundle(tmp_path).read_bytes()
    assert _bundle(tmp_path).read_bytes() == first


def _autograder(tmp_path, grade_script):
    """An /autograder folder whose kit's grade is GRADE_SCRIPT, a stand-in that shows
    what run_autograder asked of it; run_autograder run on it."""
    root = tmp_path / "autograder"
    (root / "source" / "exercise").mkdir(parents=True)
    (root / "submission").mkdir()
    shutil.copy(BUNDLE / "run_autograder", root / "source")
    (root / "source" / "regole-scelte").write_text("esercizio\n")
    grade = root / "source" / "exercise" / "grade"
    grade.write_text(grade_script)
    grade.chmod(0o755)
    done = subprocess.run([str(root / "source" / "run_autograder")], capture_output=True,
                          text=True, env=dict(os.environ, AUTOGRADER_ROOT=str(root)))
    return root, done


def test_run_autograder_copies_the_graders_gradescope_results(tmp_path):
    written = reports.gradescope_json(fixture("una-fallita")).decode()
    root, done = _autograder(tmp_path, "#!/bin/sh\n"
                             'echo "$@" >"$AUTOGRADER_ROOT/args"\n'
                             'for out; do :; done\nmkdir -p "$out"\n'
                             "cat >\"$out/gradescope.json\" <<'EOF'\n" + written + "EOF\n")
    assert done.returncode == 0, done.stdout + done.stderr
    args = (root / "args").read_text().split()
    assert args[:3] == ["--one", "--rules", "esercizio"]
    assert args[-2:] == [str(root / "submission"), str(root / "results" / "grade")]
    assert (root / "results" / "results.json").read_text() == written


def test_run_autograder_reports_a_grader_that_could_not_run(tmp_path):
    root, done = _autograder(tmp_path, "#!/bin/sh\necho 'grade: no compiler' >&2\nexit 2\n")
    assert done.returncode == 0
    assert "exited 2" in done.stdout
    doc = json.loads((root / "results" / "results.json").read_text())
    assert gradescope.check(doc) == []
    assert (doc["score"], doc["tests"]) == (0, [])
    assert doc["output"].startswith("errore del correttore")


# --- JUnit's XML -------------------------------------------------------------------------

GOLDEN_XML = HERE / "records" / "reports" / "results.xml"


def test_junit_golden_class_follows_the_format():
    """The golden class's results.xml (test_reports.py keeps it equal to what the class's
    records render) passes the checker."""
    assert junit.check_bytes(GOLDEN_XML.read_bytes()) == []


def _junit(recs, rules_set="progetto"):
    rows = reports.order(recs)
    run = reports.run_of(recs, rules_set, "")
    text = reports.render_junit(rows, run, RULES)
    assert junit.check_bytes(text.encode("utf-8")) == [], text
    return ET.fromstring(text.encode("utf-8"))


def _outcomes(suite):
    """Each testcase as its rule and outcome: R01 pass, R02 failure:wrong, ..."""
    found = []
    for case in suite.findall("testcase"):
        outcome = [c for c in case if c.tag in junit.OUTCOMES]
        word = "pass"
        if outcome:
            word = outcome[0].tag + (":" + outcome[0].get("type") if outcome[0].get("type")
                                     else "")
        found.append("%s %s" % (case.get("name")[:3], word))
    return ", ".join(found)


# Each fixture's test cases: one a rule, in the rules' order.
JUNIT_CASES = {
    "una-fallita": "R00 pass, R01 failure:wrong, R02 pass, R03 pass, R04 pass",
    "instabile": "R00 pass, R01 pass, R02 failure:unstable, R03 pass, R04 pass",
    "non-compila": "R00 failure:wrong, R01 error:notrun, R02 error:notrun, R03 error:notrun, "
                   "R04 error:notrun",
    "vuota": "R00 error:non valutata, R01 error:non valutata, R02 error:non valutata, "
             "R03 error:non valutata, R04 error:non valutata",
}


@pytest.mark.parametrize("case", sorted(JUNIT_CASES))
def test_junit_a_testcase_a_rule(case):
    suite = _junit([fixture(case)]).find("testsuite")
    assert _outcomes(suite) == JUNIT_CASES[case]
    assert suite.get("name") == fixture(case)["name"]


def test_junit_failure_holds_the_kits_message_and_the_programs_output():
    rec = fixture("una-fallita")
    case = _junit([rec]).find("testsuite").findall("testcase")[1]
    failure = case.find("failure")
    assert failure.text == rec["checks"][1]["message"]
    assert failure.get("message") == "R01 MostraStato.auto-nuova: Un'auto nuova scrive 4 righe."
    assert case.find("system-out").text == "Fiat AB123CD\n"
    assert case.get("classname") == rec["name"]


def test_junit_a_car_that_does_not_build_fails_with_the_compilers_message():
    rec = fixture("non-compila")
    failure = _junit([rec]).find("testsuite").find("testcase").find("failure")
    assert failure.text == rec["error"]


def test_junit_excluded_rules_are_skipped():
    rec = fixture("tutte-superate")
    rec["rules"] = "esercizio"
    rec["checks"][3]["status"] = "disabled"
    suite = _junit([rec], "esercizio").find("testsuite")
    assert _outcomes(suite) == "R00 pass, R01 pass, R02 pass, R03 skipped, R04 pass"
    assert suite.get("skipped") == "1"


def test_junit_control_characters_are_removed_and_line_ends_kept():
    """A message and an output with characters XML cannot hold (NUL, ESC, a form feed)
    read back without them, their tabs and line ends (CR LF too) kept, in the text and in
    the failure's one-line message."""
    rec = fixture("una-fallita")
    rec["checks"][1]["message"] = "R01 x:\tatteso \x00 e \x1b[31m\x0c\nriga\r\n"
    rec["checks"][1]["output"] = "\x00\x01Fiat\x7f\r\n"
    case = _junit([rec]).find("testsuite").findall("testcase")[1]
    assert case.find("failure").text == "R01 x:\tatteso  e [31m\nriga\r\n"
    assert case.find("failure").get("message") == "R01 x:\tatteso  e [31m"
    assert case.find("system-out").text == "Fiat\x7f\r\n"


def test_junit_same_records_same_bytes():
    recs = [fixture(c) for c in ("una-fallita", "tutte-superate", "non-compila")]
    rows = reports.order(recs)
    run = reports.run_of(recs, "progetto", "")
    assert reports.render_junit(rows, run, RULES) == reports.render_junit(
        reports.order(recs[::-1]), run, RULES)


def _junit_doc():
    rec = fixture("una-fallita")
    return reports.render_junit(reports.order([rec]), reports.run_of([rec], "progetto", ""),
                                RULES)


# Each breaks one rule of the format, and the checker names it.
JUNIT_BROKEN = {
    "a control character": (lambda t: t.replace("Fiat AB123CD", "Fiat\x01AB123CD", 1),
                            "not well-formed"),
    "a control character's reference": (lambda t: t.replace("Fiat AB123CD", "Fiat&#1;", 1),
                                        "not well-formed"),
    "suite counts wrong": (lambda t: t.replace('failures="1"', 'failures="0"'),
                           "failures is 0, but it holds 1"),
    "totals wrong": (lambda t: t.replace('<testsuites name=', '<testsuites tests="9" name=', 1)
                     .replace(' tests="5" failures="1" errors="0" skipped="0" time="0">', ' '
                              'failures="1" errors="0" skipped="0" time="0">', 1),
                     "testsuites: tests is 9"),
    "no classname": (lambda t: t.replace(' classname="', ' class="', 1), "no classname"),
    "negative time": (lambda t: t.replace('time="0"/>', 'time="-1"/>', 1), "is not seconds"),
    "timestamp with a zone": (lambda t: t.replace(':30:00"', ':30:00Z"', 1), "timestamp"),
    "failure without type": (lambda t: t.replace(' type="wrong"', "", 1), "without its type"),
    "two outcomes": (lambda t: t.replace("</failure>", "</failure><skipped/>", 1),
                     "more than one"),
    "another root": (lambda t: t.replace("<testsuites ", "<results ", 1)
                     .replace("</testsuites>", "</results>"), "the root is results"),
}


@pytest.mark.parametrize("fault", sorted(JUNIT_BROKEN))
def test_junit_checker_refuses(fault):
    text = _junit_doc()
    assert junit.check_bytes(text.encode()) == []
    change, words = JUNIT_BROKEN[fault]
    broken = change(text)
    assert broken != text, fault
    problems = junit.check_bytes(broken.encode())
    assert any(words in p for p in problems), problems


@pytest.mark.parametrize("submission, full", [("anna-maria-rossi", True), ("non-compila", False)])
def test_bundle_grades_a_submission_as_gradescope_runs_it(tmp_path, submission, full):
    """The zip unpacked as Gradescope unpacks it, the student's files in submission/:
    run_autograder grades them with the kit (in the box where bubblewrap can make one)
    and leaves a results.json of the format, every point for a right car, none for one
    that does not build, with the compiler's words."""
    for tool in ("cmake", "c++"):
        if shutil.which(tool) is None:
            pytest.skip("%s is missing: the kit cannot be built here" % tool)
    root = tmp_path / "autograder"
    (root / "source").mkdir(parents=True)
    with zipfile.ZipFile(_bundle(tmp_path)) as bundle:
        for info in bundle.infolist():
            bundle.extract(info, root / "source")
            os.chmod(root / "source" / info.filename, info.external_attr >> 16 & 0o777)
    files = [p for p in (HERE / "submissions" / "fixtures" / submission).iterdir() if p.is_dir()]
    shutil.copytree(files[0], root / "submission")
    done = subprocess.run([str(root / "source" / "run_autograder")], capture_output=True,
                          text=True, env=dict(os.environ, AUTOGRADER_ROOT=str(root)))
    assert done.returncode == 0, done.stdout + done.stderr
    results = root / "results" / "results.json"
    assert gradescope.check_file(str(results)) == [], done.stdout
    doc = json.loads(results.read_text(encoding="utf-8"))
    most = sum(t["max_score"] for t in doc["tests"])
    assert most >= 10
    if full:
        assert (doc["score"], doc["output"]) == (most, "tutte superate"), done.stdout
    else:
        assert doc["score"] == 0
        assert doc["output"].startswith("non compila\n\n") and "error:" in doc["output"]
