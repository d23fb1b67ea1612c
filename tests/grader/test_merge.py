"""--merge: the reports of any set of result folders, as a class's run writes its own."""
import re
import shutil

import pytest

from conftest import SHARDS, case, class_report, class_run_dir, needs_run, read_csv, result_folders, run_grade


@pytest.mark.parametrize("shard", range(1, SHARDS["fixtures"] + 1))
def test_merge_of_a_class_runs_results_writes_its_reports(shard, tmp_path):
    # Each shard of the fixtures is a class's run: its result folders, merged in another
    # order, make the same three reports, byte for byte.
    report = class_run_dir("fixtures", shard) / "report"
    needs_run(f"grader.fixtures-{shard}", report / "results.csv")
    run_grade("--merge", *reversed(result_folders(report)), tmp_path / "unione")
    for name in ("results.csv", "results.md", "results.html"):
        assert (tmp_path / "unione" / name).read_bytes() == (report / name).read_bytes(), \
            f"--merge's {name} ({tmp_path / 'unione'}) is not the class run's, {report / name}"


@pytest.mark.parametrize("log", ["Anna Maria Rossi/controlli/R01.MostraStato.auto-nuova.txt",
                                 "Çelik Ünal/compila.log"])
def test_the_merged_report_holds_the_logs(log):
    report = class_report("fixtures")
    assert (report / log).exists(), f"--merge wrote no {log} into {report}"


def damage(result, what):
    """Damages the result folder RESULT as WHAT says, in its record where it has one
    (record.json), or else in the files of a result without it; returns the file named."""
    record = result / "record.json"
    if what == "cut":
        target = record if record.exists() else result / "riga.tsv"
        text = target.read_text(encoding="utf-8")
        target.write_text(text[:len(text) // 2] if record.exists() else "\n".join(text.split("\n")[:-2]) + "\n",
                          encoding="utf-8")
    else:
        target = record if record.exists() else result / "results.json"
        target.unlink()
    return target.name


def test_damaged_unfinished_and_missing_results_are_rows_that_say_so(tmp_path):
    report = class_report("fixtures")
    results = tmp_path / "risultati"
    for folder in ("progetto", "avvolta", "vuota"):
        shutil.copytree(report / folder, results / folder)
    cut = damage(results / "progetto", "cut")
    gone = damage(results / "avvolta", "remove")
    # What a Slurm task leaves when its job ended before the result was written.
    (results / "7").mkdir()
    (results / "7" / "consegna").write_text("Mario Bianchi.zip\n", encoding="utf-8")
    (results / "7" / "stato-job").write_text("TIMEOUT\n", encoding="utf-8")
    run_grade("--merge", results / "progetto", results / "avvolta", results / "vuota", results / "nessuno",
              results / "7", tmp_path / "danni", status=3)  # rows not graded: a partial class
    _, rows = read_csv(tmp_path / "danni" / "results.csv")
    lines = [",".join(row) for row in rows]
    wanted = [
        rf"avvolta,non valutata,.*,manca il risultato \({re.escape(gone)}\)",
        r"Mario Bianchi,non valutata,.*,il job è finito con TIMEOUT \(tempo del job scaduto\)",
        r"nessuno,non valutata,.*,manca la cartella del risultato",
        rf"progetto,non valutata,.*,il risultato è danneggiato \({re.escape(cut)}\)",
        r"vuota,cartella vuota,.*",
    ]
    assert len(rows) == 5, "--merge of five results wrote these rows:\n" + "\n".join(lines)
    for pattern in wanted:
        assert any(re.fullmatch(pattern, line) for line in lines), \
            f"--merge of damaged results has no row {pattern}:\n" + "\n".join(lines)


def test_results_of_two_rules_sets_are_refused(source_dir, tmp_path):
    # A class's table has one set of rules: results graded under another are not merged.
    for rule_set in ("progetto", "esercizio"):
        (tmp_path / rule_set).mkdir()
        case("fixtures", "vuota").place(tmp_path / rule_set)
        run_grade("--no-sandbox", "--rules", rule_set, tmp_path / rule_set, tmp_path / f"report-{rule_set}")
    run_grade("--merge", tmp_path / "report-progetto" / "vuota", tmp_path / "report-esercizio" / "vuota",
              tmp_path / "unione", status=2, says="different rules sets", no_report=True)
