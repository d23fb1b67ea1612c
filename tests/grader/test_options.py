"""The runs without the box's parts, and with the other rules set: what their reports say."""
import os
import re

import pytest

from conftest import case, check_results_json, compare_rows, path_without, rows_by_name, rules, run_grade


def project_class(tmp_path):
    (tmp_path / "consegne").mkdir()
    case("fixtures", "progetto").place(tmp_path / "consegne")
    return tmp_path / "consegne"


def first_line(path):
    return path.read_text(encoding="utf-8").split("\n", 1)[0]


def test_no_sandbox_says_so_on_every_report_and_names_the_seed(source_dir, tmp_path):
    run_grade("--no-sandbox", "--seed", "12345", project_class(tmp_path), tmp_path / "report")
    report = tmp_path / "report"
    for name in ("results.md", "results.csv"):
        assert "SENZA BOX" in first_line(report / name), \
            f"{name} does not say that the code ran without the box: {first_line(report / name)}"
    assert "SENZA BOX" in (report / "results.html").read_text(encoding="utf-8"), \
        "results.html does not say that the code ran without the box"
    assert ", seme 12345 (" in first_line(report / "results.md"), \
        f"results.md's first line does not name the seed given: {first_line(report / 'results.md')}"
    compare_rows(report, [case("fixtures", "progetto")])


@pytest.fixture(scope="module")
def esercizio(source_dir, tmp_path_factory):
    """The project's car graded under the rules esercizio: the report."""
    folder = tmp_path_factory.mktemp("esercizio")
    run_grade("--no-sandbox", "--rules", "esercizio", project_class(folder), folder / "report")
    return folder / "report"


def test_rules_esercizio_checks_its_rules_and_shows_the_others_excluded(esercizio):
    report = esercizio
    # The project's car: every rule of the set passed, those of progetto alone excluded,
    # as regole.tsv gives them; the score counts the rules, not the compile step.
    row = rows_by_name(report / "results.csv")["progetto"]
    cells = list(row.values())[2:2 + len(rules())]
    wanted = ["esclusa" if rule_set == "progetto" else "sì" for _, _, rule_set in rules()]
    checked = sum(1 for number, _, rule_set in rules() if rule_set != "progetto" and number != "R00")
    got = (row["stato"], cells, row["superate"], row["su"])
    assert got == ("tutte superate", wanted, str(checked), str(checked)), f"the project's car under esercizio: {row}"
    page = (report / "results.html").read_text(encoding="utf-8")
    shown, excluded = page.count(">sì<"), page.count(">esclusa<")
    assert shown == checked + 1 and excluded > 0, \
        (f"results.html shows {shown} cells passed and {excluded} excluded, not the {checked} rules "
         "of esercizio and the compile step passed")


def test_rules_esercizio_results_json_lists_only_the_rules_of_the_set(esercizio):
    doc = check_results_json(esercizio / "progetto" / "results.json")
    excluded = {number for number, _, rule_set in rules() if rule_set == "progetto"}
    listed = [t["name"] for t in doc["tests"] if t["name"][:3] in excluded]
    assert not listed and doc["status"] == "pass", \
        f"under esercizio, results.json lists the excluded {listed} (status {doc['status']})"
    wanted = [f"{number}.{name}" for number, name, rule_set in rules() if rule_set != "progetto"]
    assert [t["name"] for t in doc["tests"]] == wanted


def test_without_cgroup_tools_the_reports_name_the_caps_missing(source_dir, tmp_path):
    # On cgroup v2 the teacher's grader asks systemd for its scope with busctl; as root
    # there, it needs no program at all, and no PATH takes its cgroups away.
    if os.geteuid() == 0 and os.path.exists("/sys/fs/cgroup/cgroup.controllers") \
            and not os.path.isdir("/sys/fs/cgroup/memory"):
        pytest.skip("as root on cgroup v2 the grader needs no program for its cgroups")
    path = path_without(tmp_path, "cgcreate", "cgexec", "cgset", "cgget", "cgdelete", "busctl")
    run_grade("--no-sandbox", project_class(tmp_path), tmp_path / "report", env={"PATH": path})
    first = first_line(tmp_path / "report" / "results.md")
    assert "SENZA I LIMITI DEL BOX INTERO: memoria del box, processi del box, CPU del box" in first, \
        f"without cgroup-tools, results.md's first line does not name the caps missing: {first}"
    compare_rows(tmp_path / "report", [case("fixtures", "progetto")])
    # A merge of its result, as a Slurm run makes, names the same caps.
    run_grade("--merge", tmp_path / "report" / "progetto", tmp_path / "unione")
    merged = first_line(tmp_path / "unione" / "results.md")
    undated = re.compile(r" \([0-9: UTC-]+\)$")
    assert undated.sub("", merged) == undated.sub("", first), \
        f"--merge's results.md begins with\n  {merged}\nnot as the class's run did:\n  {first}"
