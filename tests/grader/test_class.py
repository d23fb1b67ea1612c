"""A class's report: the shards' results merged, as a class's run writes its own.

GRADER_CLASS=PART (fixtures or kit-cars): grader.PART-1 ... grader.PART-N graded the
shards; this merges their result folders into GRADER_RUNS/PART/report, which
grader.html, grader.merge, grader.results-json and grader.slurm read.
"""
import os
import re
import shutil
import subprocess
import unicodedata

import pytest

from conftest import (SHARDS, WORD_JOINER, cases, class_run_dir, compare_rows, needs_run,
                      read_csv, result_folders, run_grade)

PART = os.environ.get("GRADER_CLASS", "fixtures")


@pytest.fixture(scope="module")
def report(source_dir):
    shard_reports = []
    for shard in range(1, SHARDS[PART] + 1):
        shard_report = class_run_dir(PART, shard) / "report"
        needs_run(f"grader.{PART}-{shard}", shard_report / "results.csv")
        shard_reports.append(shard_report)
    run = class_run_dir(PART)
    shutil.rmtree(run, ignore_errors=True)
    run.mkdir(parents=True)
    run_grade("--merge", *result_folders(*shard_reports), run / "report")
    return run / "report"


def test_every_submission_gets_the_row_it_expects(report):
    compare_rows(report, cases(PART))


def test_results_csv_begins_with_utf8_bom(report):
    # For the spreadsheets that read no accents without it.
    head = (report / "results.csv").read_bytes()[:3]
    assert head == b"\xef\xbb\xbf", f"results.csv begins with {head!r}, not UTF-8's BOM"


def italian_key(name):
    """The order of `sort` under an Italian locale: case and accents ignored, and every
    character but letters and digits."""
    plain = unicodedata.normalize("NFKD", name.casefold())
    return "".join(c for c in plain if c.isalnum() and not unicodedata.combining(c))


def test_rows_are_in_italian_order(report):
    _, rows = read_csv(report / "results.csv")
    names = [row[0].replace(WORD_JOINER, "") for row in rows]
    locales = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    if "it_IT.utf8" in locales or "it_IT.UTF-8" in locales:  # CI makes it
        wanted = subprocess.run(["sort"], input="".join(n + "\n" for n in names), capture_output=True,
                                text=True, env={**os.environ, "LC_ALL": "it_IT.UTF-8"},
                                check=True).stdout.splitlines()
        how = "sort under it_IT.UTF-8"
    else:
        wanted = sorted(names, key=italian_key)
        how = "case and accents ignored, as under it_IT.UTF-8"
    assert names == wanted, f"results.csv's names are not in the order of {how}"


def test_no_box_builds_the_kits_judge_again(report):
    # Every box starts from the kit's template, built once for the run.
    rebuilt = [str(log) for log in sorted(report.glob("*/compila.log"))
               if re.search(r"Building CXX object [^\n]*giudice\.dir", log.read_text(errors="replace"))]
    assert not rebuilt, f"a box built the kit's judge again, not from the template's build: {rebuilt}"


@pytest.mark.only_for("fixtures")
@pytest.mark.parametrize("path", ["results.md", "results.html", "Anna Maria Rossi/controlli",
                                  "-trattino/controlli.log", "Çelik Ünal/configura.log", "vuota",
                                  "archivio-rotto"])
def test_the_report_holds_its_pages_and_each_submissions_logs(report, path):
    assert (report / path).exists(), f"the report has no {path}"


@pytest.mark.only_for("fixtures")
def test_results_md_names_the_rules_set(report):
    first = (report / "results.md").read_text(encoding="utf-8").split("\n", 1)[0]
    assert "regole progetto" in first, f"results.md's first line does not name the rules set: {first}"


@pytest.mark.only_for("fixtures")
def test_the_escaping_submission_says_no_escape_worked(report):
    # Its first line names every escape that worked; each shard checks that nothing
    # reached outside its boxes.
    messages = sorted((report / "evade" / "controlli").glob("R*.main.*.txt"))
    assert messages, f"the escaping submission's transcript check has no message in {report}/evade"
    message = messages[0].read_text(encoding="utf-8", errors="replace")
    assert "nessuna" in message and not re.search("scrittura:|lettura|rete:|connessione", message), \
        f"the escaping submission says that an escape worked:\n{message}"
