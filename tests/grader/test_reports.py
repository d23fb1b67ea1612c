"""The result record and what is rendered from it: results.json against exercism's
interface, the three reports against their golden files, and --merge's facts.

The fixtures are hand-made records, one a case, in records/ (the rules they were graded
with in records/regole.tsv, a kit's rules file of five rules); a class of all of them is
merged into the reports of records/reports/. GRADER_UPDATE_GOLDEN=1 rewrites those.
"""

import csv
import json
import os
import pathlib
import re
import shutil
import sys

import pytest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "exercise"))
sys.path.insert(0, str(HERE))

from grader import record, reports  # noqa: E402
import exercism  # noqa: E402

RECORDS = HERE / "records"
GOLDEN = RECORDS / "reports"
RULES = reports.read_rules(RECORDS)
ORDER = [r.number for r in RULES]
CASES = sorted(p.stem for p in RECORDS.glob("*.json"))


def fixture(case):
    with open(RECORDS / (case + ".json"), encoding="utf-8") as f:
        return json.load(f)


def result_folder(tmp_path, case):
    """The result folder of the fixture CASE, as the grader writes it (a damaged record
    copied as it is), named after the case."""
    folder = tmp_path / case
    folder.mkdir()
    rec = fixture(case)
    try:
        reports.write_result(str(folder), rec)
    except record.DamagedRecord:
        shutil.copy(RECORDS / (case + ".json"), folder / record.FILE)
    return folder


def results_of(folder):
    with open(folder / "results.json", encoding="utf-8") as f:
        return json.load(f)


# --- results.json ------------------------------------------------------------------------

# Each fixture's top-level status, as the interface defines it.
TOP_STATUS = {
    "tutte-superate": "pass",
    "una-fallita": "fail",
    "instabile": "fail",
    "output-lungo": "fail",
    "senza-box": "fail",
    "Elodie": "pass",
    "nota-con-punto-e-virgola": "pass",
    "non-compila": "error",
    "vuota": "error",
    "danneggiato": "error",
}


@pytest.mark.parametrize("case", CASES)
def test_results_json_follows_the_interface(tmp_path, case):
    """Every fixture's results.json, rendered from the record read back from its folder
    (a damaged one as the row "non valutata"), passes the checker, with its status."""
    rec = record.read(str(result_folder(tmp_path, case)))
    doc = json.loads(reports.results_json(rec))
    assert exercism.check(doc, ORDER) == []
    assert doc["status"] == TOP_STATUS[case], case


@pytest.mark.parametrize("case", [c for c in CASES if c != "danneggiato"])
def test_each_test_shows_the_calls_it_made(tmp_path, case):
    """test_code is every test's calls, passed tests' too, and excluded rules are no
    test: the tests are the record's checks but those, in their order."""
    rec = fixture(case)
    doc = results_of(result_folder(tmp_path, case))
    checks = [c for c in rec["checks"] if c["status"] != "disabled"]
    if doc["status"] == "error" and rec["status"] == "non compila":
        checks = []
    assert [t["name"] for t in doc["tests"]] == [c["test"] for c in checks]
    for test, c in zip(doc["tests"], checks):
        assert test["test_code"] == "\n".join(c["calls"]), test["name"]


@pytest.mark.parametrize("case, index, status", [
    ("una-fallita", 0, "pass"), ("una-fallita", 1, "fail"), ("instabile", 2, "fail")])
def test_a_tests_status_and_message_are_its_checks(tmp_path, case, index, status):
    """A check that passed has no message; one that failed, or gave two results at one
    seed (unstable), is a failure with the kit's message."""
    check = fixture(case)["checks"][index]
    test = results_of(result_folder(tmp_path, case))["tests"][index]
    assert (test["status"], test["message"]) == (
        status, None if status == "pass" else check["message"])


def test_a_submission_that_does_not_build_is_an_error_with_the_compilers_message(tmp_path):
    rec = fixture("non-compila")
    doc = results_of(result_folder(tmp_path, "non-compila"))
    assert doc["status"] == "error"
    assert doc["message"] == rec["error"]
    assert doc["tests"] == []


def test_a_long_compiler_message_is_cut_to_the_interfaces_limit():
    rec = fixture("non-compila")
    rec["error"] = "automobile.cpp:1:1: error: è\n" * 3000
    doc = json.loads(reports.results_json(rec))
    assert exercism.check(doc, ORDER) == []
    assert len(doc["message"]) == reports.MESSAGE_CHARS
    assert doc["message"].startswith(rec["error"][:60000])
    assert doc["message"].endswith(reports.MESSAGE_CUT_NOTICE)


def test_output_is_what_the_program_printed_cut_with_the_notice(tmp_path):
    rec = fixture("output-lungo")
    printed = rec["checks"][4]["output"]
    assert len(printed) > reports.OUTPUT_CHARS
    test = results_of(result_folder(tmp_path, "output-lungo"))["tests"][4]
    assert test["output"] == (printed[:reports.OUTPUT_CHARS] + "\n\n"
                               + reports.OUTPUT_CUT_NOTICE)


def test_output_is_the_programs_bytes_not_the_kits_rendering(tmp_path):
    """The failing test's output is the record's output ("Fiat AB123CD" and a line end),
    never the message's rendering of it (· for a space, ⏎ for a line end)."""
    test = results_of(result_folder(tmp_path, "una-fallita"))["tests"][1]
    assert test["output"] == "Fiat AB123CD\n"
    assert test["message"] == fixture("una-fallita")["checks"][1]["message"]


def test_same_record_same_bytes(tmp_path):
    """results.json holds no date and no path: the same record, graded again at another
    time into another folder, gives the same bytes."""
    rec = fixture("una-fallita")
    later = dict(rec, date="2030-12-31 23:59 UTC")
    reports.write_result(str(tmp_path / "a"), rec)
    reports.write_result(str(tmp_path / "b" / "c"), later)
    assert (tmp_path / "a/results.json").read_bytes() == \
        (tmp_path / "b/c/results.json").read_bytes()


def test_message_files_hold_each_checks_message(tmp_path):
    rec = fixture("una-fallita")
    folder = result_folder(tmp_path, "una-fallita")
    for c in rec["checks"]:
        text = (folder / c["message_file"]).read_text(encoding="utf-8")
        assert text == (c["message"] + "\n" if c["message"] else ""), c["test"]


# --- the checker's own guards ------------------------------------------------------------

def _valid():
    return json.loads(reports.results_json(fixture("una-fallita")))


def _set(path, value):
    def change(doc):
        *keys, last = path
        target = doc
        for key in keys:
            target = target[key]
        if value is _DELETE:
            del target[last]
        else:
            target[last] = value
    return change


_DELETE = object()


def _swap_tests(doc):
    doc["tests"][0], doc["tests"][1] = doc["tests"][1], doc["tests"][0]


def _all_pass(doc):
    for test in doc["tests"]:
        test["status"], test["message"] = "pass", None


# Each breaks one rule of the interface, and the checker names it.
BROKEN = {
    "version 3": (_set(["version"], 3), "version"),
    "version not a whole number": (_set(["version"], 2.0), "version"),
    "a member of another format": (_set(["score"], 1), "'score'"),
    "unknown status": (_set(["status"], "passed"), "status is"),
    "error without message": (_set(["status"], "error"), "without its message"),
    "message on fail": (_set(["message"], "x"), "a message for status fail"),
    "pass with a failure": (_set(["status"], "pass"), "status pass"),
    "fail with every test passed": (_all_pass, "status fail with every test"),
    "no tests": (_set(["tests"], _DELETE), "without tests"),
    "task_id": (_set(["tests", 0, "task_id"], 1), "task_id"),
    "test without test_code": (_set(["tests", 0, "test_code"], _DELETE), "no test_code"),
    "failed test without message": (_set(["tests", 1, "message"], None), "without its message"),
    "passed test with a message": (_set(["tests", 0, "message"], "ok"), "a message for a test"),
    "output too long": (_set(["tests", 1, "output"], "x" * 501), "no notice"),
    "output cut too late": (
        _set(["tests", 1, "output"], "x" * 501 + "\n" + exercism.OUTPUT_NOTICE),
        "before its notice"),
    "tests out of order": (_swap_tests, "out of the order"),
    "a test not defined": (_set(["tests", 0, "name"], "R99.altro"), "not one of the tests"),
    "message too long": (
        lambda d: (_set(["status"], "error")(d), _set(["message"], "x" * 65536)(d)),
        "more than 65535"),
}


@pytest.mark.parametrize("fault", sorted(BROKEN))
def test_checker_refuses(fault):
    doc = _valid()
    assert exercism.check(doc, ORDER) == []
    change, words = BROKEN[fault]
    change(doc)
    problems = exercism.check(doc, ORDER)
    assert any(words in p for p in problems), problems


def test_checker_command_names_the_file_and_its_problem(tmp_path, capsys):
    good = tmp_path / "good.json"
    good.write_bytes(reports.results_json(fixture("tutte-superate")))
    bad = tmp_path / "bad.json"
    bad.write_text('{"version": 2, "status": "pass", "tests": []}')
    rules = str(RECORDS / "regole.tsv")
    assert exercism.main(["--rules", rules, str(good)]) == 0
    assert exercism.main(["--rules", rules, str(good), str(bad)]) == 1
    assert capsys.readouterr().out == (
        "%s: status pass with a test that did not pass, or none\n" % bad)


# --- the record --------------------------------------------------------------------------

def test_record_round_trips_with_any_text_in_its_note(tmp_path):
    rec = fixture("nota-con-punto-e-virgola")
    assert ";" in rec["note"]
    record.write(str(tmp_path), rec)
    (tmp_path / "results.json").write_bytes(reports.results_json(rec))
    assert record.read(str(tmp_path)) == rec
    assert sorted(os.listdir(tmp_path)) == ["record.json", "results.json"]  # no temporary


def test_a_damaged_record_is_not_written(tmp_path):
    rec = fixture("tutte-superate")
    rec["checks"][0]["status"] = "passata"
    with pytest.raises(record.DamagedRecord, match="status"):
        reports.write_result(str(tmp_path), rec)
    assert os.listdir(tmp_path) == []


def test_a_result_written_again_is_unfinished_until_its_record_is(tmp_path):
    """A folder graded again whose new files cannot all be written reads as unfinished,
    never as the earlier record beside some of the new files."""
    folder = result_folder(tmp_path, "tutte-superate")
    shutil.rmtree(folder / "controlli")
    (folder / "controlli").write_text("un file, non una cartella\n")
    with pytest.raises(OSError):
        reports.write_result(str(folder), fixture("una-fallita"))
    assert record.read(str(folder))["note"] == "manca il risultato (record.json)"


def test_new_record_names_the_entry_as_the_reports_show_it():
    rec = record.new("Anna\nRossi.ZIP", "progetto", 42, True, "tutte superate",
                     date="2027-01-05 04:30 UTC")
    assert (rec["entry"], rec["name"], rec["seed"]) == ("Anna?Rossi.ZIP", "Anna?Rossi", "42")


_VERDICT = {"verdict": 1, "rule": "R01", "status": "fail", "cause": "wrong",
            "message": "Regole: progetto\nR01 ...", "calls": ["a.MostraStato();"],
            "expected": "Fiat 1\n", "got": "Fiat\n", "hint": "il colore", "output": "Fiat\n"}


@pytest.mark.parametrize("status, check_status", [
    ("pass", "run"), ("fail", "fail"), ("unstable", "unstable")])
def test_a_check_is_the_judges_verdict(status, check_status):
    c = record.check_from_verdict("R01.MostraStato.auto-nuova", dict(_VERDICT, status=status))
    assert c["status"] == check_status
    assert {k: c[k] for k in ("cause", "message", "calls", "expected", "got", "hint",
                              "output")} == {k: _VERDICT[k] for k in (
        "cause", "message", "calls", "expected", "got", "hint", "output")}
    assert c["message_file"] == "controlli/R01.MostraStato.auto-nuova.txt"


@pytest.mark.parametrize("change", [
    {"status": "superata"}, {"status": None}, {"calls": "a.MostraStato();"},
    {"calls": [1]}, {"output": 3}, {"message": ["x"]}], ids=[
    "unknown-status", "no-status", "calls-a-text", "calls-no-texts", "output-a-number",
    "message-a-list"])
def test_a_verdict_of_another_shape_is_refused(change):
    with pytest.raises(record.DamagedRecord):
        record.check_from_verdict("R01.MostraStato.auto-nuova", dict(_VERDICT, **change))


def _no_folder(folder):
    shutil.rmtree(folder)


def _job(state):
    def make(folder):
        os.remove(folder / record.FILE)
        (folder / record.JOB_STATE_FILE).write_text(state + "\n")
    return make


# How an unfinished result reads, whatever the record it had.
UNFINISHED = {
    "no folder": (_no_folder, "manca la cartella del risultato"),
    "no record": (lambda f: os.remove(f / record.FILE), "manca il risultato (record.json)"),
    "no results.json": (lambda f: os.remove(f / "results.json"),
                        "manca il risultato (results.json)"),
    "not JSON": (lambda f: (f / record.FILE).write_text('{"record": 1,'),
                 "il risultato è danneggiato (record.json)"),
    "not UTF-8": (lambda f: (f / record.FILE).write_bytes(b'{"record": 1, "\xff": 0}'),
                  "il risultato è danneggiato (record.json)"),
    "cancelled": (_job("CANCELLED by 0"), "il job è finito con CANCELLED by 0 (annullato)"),
    "timeout": (_job("TIMEOUT"), "il job è finito con TIMEOUT (tempo del job scaduto)"),
    "failed": (_job("FAILED"), "il job è finito con FAILED (un errore)"),
    "out of memory": (_job("OUT_OF_MEMORY"),
                      "il job è finito con OUT_OF_MEMORY (memoria esaurita)"),
    "node": (_job("NODE_FAIL"), "il job è finito con NODE_FAIL (il nodo si è fermato)"),
    "preempted": (_job("PREEMPTED"), "il job è finito con PREEMPTED (sospeso per un altro job)"),
    "other state": (_job("BOOT_FAIL"), "il job è finito con BOOT_FAIL"),
}


@pytest.mark.parametrize("how", sorted(UNFINISHED))
def test_an_unfinished_result_reads_as_not_graded(tmp_path, how):
    folder = result_folder(tmp_path, "tutte-superate")
    record.mark_started(str(folder), "Anna Maria Rossi.zip")
    damage, note = UNFINISHED[how]
    damage(folder)
    rec = record.read(str(folder))
    expected_name = "tutte-superate" if how == "no folder" else "Anna Maria Rossi"
    assert (rec["name"], rec["status"], rec["note"]) == (expected_name, "non valutata", note)
    assert rec["rules"] is None and rec["checks"] == []


@pytest.mark.parametrize("field, value", [
    ("record", 2), ("record", True), ("rules", "tutte"), ("seed", "12a"), ("seed", 12),
    ("box", 1), ("date", "ieri"), ("status", ""), ("note", None),
    pytest.param("checks", {}, id="checks-an-object"),
    ("without", "memoria"), ("error", 3),
    pytest.param("checks", [record.check("R01.a", "run"), record.check("R01.b", "fail")],
                 id="two-checks-of-one-rule"),
])
def test_a_record_of_the_wrong_shape_is_damaged(tmp_path, field, value):
    folder = result_folder(tmp_path, "tutte-superate")
    rec = fixture("tutte-superate")
    rec[field] = value
    (folder / record.FILE).write_text(json.dumps(rec))
    assert record.read(str(folder))["note"] == "il risultato è danneggiato (record.json)"


# --- the order of the names, and the folders ---------------------------------------------

def test_names_in_the_teachers_order():
    """Letters whatever their case and accents; spaces, dashes and dots only break ties;
    equal names in the order given."""
    names = ["Zoe", "élodie", "Emma", "anna", "Çelik Ünal", "-trattino", "Anna", "ceLIK",
             "Œdipo", "Straße", "strasse", "Łukasz", "Luca", "Øyvind", "oz", "anna b",
             "Mario2", "Mario10"]
    rows = reports.order([{"entry": n} for n in names])
    assert [rec["entry"] for _, rec in rows] == [
        "Anna", "anna", "anna b", "ceLIK", "Çelik Ünal", "élodie", "Emma", "Luca",
        "Łukasz", "Mario10", "Mario2", "Œdipo", "Øyvind", "oz", "Straße", "strasse",
        "-trattino", "Zoe"]


def test_each_submission_has_its_own_folder():
    entries = ["anna", "anna.zip", "anna.tar.gz", "results.csv", "", "Bea.TGZ", "a\tb"]
    assert reports.folder_names(entries) == [
        "anna", "anna.zip", "anna.tar.gz", "_results.csv", "_", "Bea", "a?b"]
    assert reports.folder_names(["x.zip", "x", "x.zip"]) == ["x", "x (2)", "x.zip"]


# --- the reports -------------------------------------------------------------------------

def _class(tmp_path, cases=CASES):
    return [str(result_folder(tmp_path / "risultati", c)) for c in cases]


def _first_difference(expected, actual):
    e, a = expected.split("\n"), actual.split("\n")
    for n, (x, y) in enumerate(zip(e, a), 1):
        if x != y:
            return n, x, y
    n = min(len(e), len(a)) + 1
    return n, "\n".join(e[n - 1:n]) or "(the end)", "\n".join(a[n - 1:n]) or "(the end)"


@pytest.mark.parametrize("name", ["results.md", "results.csv", "results-it.csv", "results.html",
                                  "results.xml", "Çelik Ünal/index.html", "vuota/index.html"])
def test_reports_of_a_class(tmp_path, name):
    """The class of every fixture, merged: its reports byte for byte (the seeds differ,
    one was graded without the box and one without two caps of the whole box), and two
    students' pages."""
    (tmp_path / "risultati").mkdir()
    reports.merge(_class(tmp_path), str(tmp_path / "report"), RULES)
    actual = (tmp_path / "report" / name).read_bytes()
    golden = GOLDEN / name
    if os.environ.get("GRADER_UPDATE_GOLDEN") == "1":
        golden.parent.mkdir(parents=True, exist_ok=True)
        golden.write_bytes(actual)
    expected = golden.read_bytes()
    if actual != expected:
        n, want, got = _first_difference(expected.decode("utf-8", "replace"),
                                         actual.decode("utf-8", "replace"))
        pytest.fail("%s differs from its golden file %s at line %d:\n  expected: %s\n"
                    "  actual:   %s\nIf the change is meant, rewrite the golden files with "
                    "GRADER_UPDATE_GOLDEN=1 and review their diff." % (
                        name, golden, n, want, got), pytrace=False)


def test_merge_gives_the_same_reports_in_any_order_and_again(tmp_path):
    (tmp_path / "risultati").mkdir()
    folders = _class(tmp_path)
    reports.merge(folders, str(tmp_path / "uno"), RULES)
    reports.merge(folders[::-1], str(tmp_path / "due"), RULES)
    # A merged report's folders are results themselves.
    merged = sorted(str(p) for p in (tmp_path / "uno").iterdir() if p.is_dir())
    reports.merge(merged, str(tmp_path / "tre"), RULES)
    for name in ("results.md", "results.csv", "results-it.csv", "results.html", "results.xml",
                 "Çelik Ünal/index.html"):
        first = (tmp_path / "uno" / name).read_bytes()
        assert (tmp_path / "due" / name).read_bytes() == first, name
        assert (tmp_path / "tre" / name).read_bytes() == first, name
    assert (tmp_path / "uno" / "Çelik Ünal" / "controlli" /
            "R01.MostraStato.auto-nuova.txt").is_file()


def test_merge_of_a_missing_folder_is_its_row(tmp_path):
    rows = reports.merge([str(tmp_path / "nessuno")], str(tmp_path), RULES)
    assert [(f, r["status"], r["note"]) for f, r in rows] == [
        ("nessuno", "non valutata", "manca la cartella del risultato")]
    assert sorted(p.name for p in tmp_path.iterdir()) == [
        "results-it.csv", "results.csv", "results.html", "results.md", "results.xml"]


def _records(*changes):
    recs = []
    for n, change in enumerate(changes):
        rec = fixture("tutte-superate")
        rec["entry"] = rec["name"] = "s%d" % n
        rec.update(change)
        recs.append(rec)
    return recs


# What the reports say of the whole run, from its records.
RUNS = {
    "one seed": (_records({}, {}), {"seed": "1234567890", "box": True, "without": []}),
    "two seeds": (_records({}, {"seed": "7"}, {}), {"seed": "diversi"}),
    "one unboxed": (_records({}, {"box": False}), {"box": False}),
    "caps once each": (
        _records({"without": ["memoria del box"]},
                 {"without": ["processi del box", "memoria del box"]}),
        {"without": ["memoria del box", "processi del box"]}),
    "the last date": (
        _records({"date": "2027-01-05 04:30 UTC"}, {"date": "2027-01-06 00:01 UTC"},
                 {"date": "2026-12-31 23:59 UTC"}),
        {"date": "2027-01-06 00:01 UTC"}),
    "none finished": (
        [record.not_graded("/nessuna", "manca la cartella del risultato")],
        {"rules": "esercizio", "seed": "55", "box": True, "without": []}),
}


@pytest.mark.parametrize("case", sorted(RUNS))
def test_the_runs_facts(case):
    records, expected = RUNS[case]
    run = reports.run_of(records, "esercizio", "55")
    assert {k: run[k] for k in expected} == expected


def test_merge_refuses_results_of_different_rules_sets(tmp_path):
    (tmp_path / "risultati").mkdir()
    folders = _class(tmp_path, ["tutte-superate", "una-fallita"])
    rec = fixture("una-fallita")
    rec["rules"] = "esercizio"
    record.write(folders[1], rec)
    (tmp_path / "report").mkdir()
    with pytest.raises(reports.MergeError, match=r"^i risultati sono di insiemi di regole "
                       r"diversi \(progetto, esercizio\) / the results are of different"):
        reports.merge(folders, str(tmp_path / "report"), RULES)
    assert os.listdir(tmp_path / "report") == []


def test_rules_outside_the_set_are_excluded(tmp_path):
    """Under esercizio the rule of progetto alone is "esclusa", and not counted."""
    rec = fixture("tutte-superate")
    rec["rules"] = "esercizio"
    rec["checks"][3]["status"] = "disabled"
    run = reports.run_of([rec], "progetto", "")
    reports.write_reports(str(tmp_path), [("anna", rec)], run, RULES)
    row = (tmp_path / "results.csv").read_text(encoding="utf-8").split("\n")[1]
    assert row == '"anna",tutte superate,sì,sì,sì,esclusa,sì,3,3,'
    assert '<td class="excluded">esclusa</td>' in (tmp_path / "results.html").read_text()
    assert "R03" not in [t["name"][:3] for t in json.loads(reports.results_json(rec))["tests"]]


# --- the teacher's page, and each student's ----------------------------------------------

def _merged(tmp_path, cases=CASES):
    (tmp_path / "risultati").mkdir()
    report = tmp_path / "report"
    rows = reports.merge(_class(tmp_path, cases), str(report), RULES)
    return report, rows


def test_the_totals_count_who_passed_and_failed_each_rule(tmp_path):
    report, rows = _merged(tmp_path)
    table = [reports._row(f, r, RULES, "progetto") for f, r in rows]
    totals = {t["heading"]: (t["passed"], t["failed"], t["mark"])
              for t in reports.rule_totals(table, RULES)}
    # Of ten, seven built: R01 failed by Çelik, R02 by emma (unstable), the transcript
    # by two; the compile step failed by the one that does not build; the damaged and the
    # empty one passed nothing.
    assert totals == {"compila": (7, 1, "alcuni"), "R01": (6, 1, "alcuni"),
                      "R02": (6, 1, "alcuni"), "R03": (7, 0, ""),
                      "trascrizione": (5, 2, "alcuni")}
    page = (report / "results.html").read_text(encoding="utf-8")
    foot = page[page.index("<tfoot>"):page.index("</tfoot>")]
    assert re.findall(r'<td class="total" title="[^"]*">([^<]*)</td>', foot) == [
        "7", "6", "6", "7", "5", "media 2,4"]
    assert "<strong>trascrizione</strong> (2 su 10), <strong>compila</strong> (1 su 10)" in page


@pytest.mark.parametrize("count, failed, mark", [
    (40, 0, ""), (40, 1, "pochi"), (40, 4, "alcuni"), (40, 9, "alcuni"), (40, 10, "molti"),
    (3, 1, "molti"), (1, 1, "molti")])
def test_a_rule_is_marked_by_the_share_that_failed_it(count, failed, mark):
    cell = {"status": "fail"}
    table = [{"cells": [cell if i < failed else {"status": "run"}]} for i in range(count)]
    assert reports.rule_totals(table, RULES[:1])[0]["mark"] == mark


def test_each_name_links_to_its_own_page_and_a_missing_folder_to_none(tmp_path):
    report, rows = _merged(tmp_path, ["una-fallita", "nota-con-punto-e-virgola"])
    reports.merge([str(report / f) for f, _ in rows] + [str(tmp_path / "nessuno")],
                  str(tmp_path / "di-nuovo"), RULES)
    page = (tmp_path / "di-nuovo" / "results.html").read_text(encoding="utf-8")
    assert '<a href="%C3%87elik%20%C3%9Cnal/index.html">Çelik Ünal</a>' in page
    assert '<tr><th scope="row">nessuno</th>' in page
    assert not (tmp_path / "di-nuovo" / "nessuno").exists()
    student = (tmp_path / "di-nuovo" / "-trattino" / "index.html").read_text(encoding="utf-8")
    # The note, escaped; the files submitted; the folder's files linked, not the page.
    assert ("<p>Nota: il box ha raggiunto il limite di 128 processi; poi ha continuato — "
            "&quot;senza&quot; | *danni* &lt;b&gt;</p>") in student
    assert "<li><code>automobile.cpp</code>" in student
    assert re.findall(r'<li><a href="([^"]+)">', student) == [
        "gradescope.json", "record.json", "results.json"]


def test_each_students_page_holds_every_rules_message(tmp_path):
    report, rows = _merged(tmp_path, ["una-fallita"])
    rec = fixture("una-fallita")
    student = (report / "Çelik Ünal" / "index.html").read_text(encoding="utf-8")
    for c in rec["checks"]:
        assert 'href="%s"' % c["message_file"] in student, c["test"]
    assert reports.html_escape(rec["checks"][1]["message"]) in student


def test_the_semicolon_csv_holds_the_same_cells(tmp_path):
    """results-it.csv, for spreadsheets set to Italian, is results.csv with ";" between
    its cells: the same cells, a note with ";" and no quote too."""
    report, rows = _merged(tmp_path)
    rec = fixture("tutte-superate")
    rec["note"] = "il box ha raggiunto il limite; poi ha continuato"
    rows.append(("zz", rec))
    reports.write_reports(str(report), rows, reports.run_of([r for _, r in rows], "", ""),
                          RULES)
    with open(report / "results.csv", encoding="utf-8-sig", newline="") as f:
        commas = list(csv.reader(f))
    with open(report / "results-it.csv", encoding="utf-8-sig", newline="") as f:
        semicolons = list(csv.reader(f, delimiter=";"))
    assert semicolons == commas
    assert commas[-1][-1] == rec["note"]
    assert (report / "results-it.csv").read_bytes().startswith(b"\xef\xbb\xbf\"studente")
