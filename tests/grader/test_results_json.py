"""results.json, each submission's result in the test runners' format (version 2), and
--one, which writes one submission's result folder as the class's run does."""
import re

import pytest

from conftest import SEED, case, cases, check_results_json, class_report, need_tool, run_grade

PARTS = ("fixtures", "kit-cars")


@pytest.fixture(scope="module")
def results(source_dir):
    """Every results.json of the class runs, by the submission's folder."""
    found = {}
    for part in PARTS:
        report = class_report(part)
        folders = [p for p in report.iterdir() if p.is_dir()]
        assert len(folders) == len(cases(part)), \
            f"{report} holds {len(folders)} result folders for {len(cases(part))} submissions"
        for folder in folders:
            assert (folder / "results.json").exists(), f"{folder} has no results.json"
            found[folder.name] = folder / "results.json"
    return found


def test_every_result_is_in_the_runners_format(results):
    for path in results.values():
        check_results_json(path)


def test_a_result_holds_no_date_and_no_path_of_the_graders(results):
    # The same submission, the same bytes: no date, no path of the grader's scratch or
    # report (a path that a submission names is its own).
    reports = [str(class_report(part)) for part in PARTS]
    for path in results.values():
        text = path.read_text(encoding="utf-8")
        assert not re.search(r"20[0-9][0-9]-[01][0-9]-[0-3][0-9]|/grade\.[A-Za-z0-9]+/", text) \
            and not any(report in text for report in reports), f"{path} holds a date or a path of the grader's"


@pytest.mark.parametrize("folder, status", [("progetto", "pass"), ("kit-starter", "fail"),
                                            ("non-compila", "error"), ("vuota", "error"),
                                            ("archivio-rotto", "error"), ("file-enorme", "error")])
def test_the_status_of_each_kind_of_submission(results, folder, status):
    assert check_results_json(results[folder])["status"] == status


def test_a_submission_that_does_not_build_has_the_compilers_message_in_the_teachers_paths(results):
    # The runners' top-level error: the compiler's words, with the submission's own paths,
    # never the box's.
    message = check_results_json(results["non-compila"])["message"]
    assert re.search(r"automobile\.cpp:[0-9]+:[0-9]+: error:", message) and "/submission/" not in message, \
        f"non-compila's results.json has not the compiler's message in the teacher's paths:\n{message}"


def test_a_failing_test_has_the_kits_message_and_its_calls(results):
    tests = check_results_json(results["kit-starter"])["tests"]
    assert "R05.SetSerbatoio.serbatoio-pieno" in [t["name"] for t in tests]
    r03 = tests[3]
    assert re.match(r"Regole: progetto\nR03 ", r03["message"] or "") and \
        re.search(r"SetSerbatoio\([0-9]+\);$", r03["test_code"]), \
        f"kit-starter's R03 has not the kit's message and its calls:\n{r03['message']}\n--\n{r03['test_code']}"


@pytest.mark.parametrize("part, name", [("kit-cars", "starter"), ("fixtures", "vuota"),
                                        ("fixtures", "archivio-rotto")])
def test_one_writes_the_class_runs_bytes_twice(part, name, box, template_cache, tmp_path):
    if part == "fixtures":
        need_tool("unzip", "unzip")
    submission = case(part, name)
    entry = submission.place(tmp_path)
    folder = re.sub(r"\.(zip|tar\.gz|tgz)$", "", submission.entry)
    class_json = class_report(part) / folder / "results.json"
    for round in (1, 2):
        out = tmp_path / f"{folder}-{round}"
        run_grade("--one", "--seed", SEED, entry, out, env=template_cache)
        log = out / "compila.log"
        if log.exists():  # its box copies the template that an earlier run left in the cache
            assert not re.search(r"Building CXX object [^\n]*giudice\.dir", log.read_text(errors="replace")), \
                f"--one's box built the kit's judge again: {log}"
        assert (out / "results.json").read_bytes() == class_json.read_bytes(), \
            f"--one {entry}, run {round}, wrote another results.json than the class's run: " \
            f"compare {out / 'results.json'} with {class_json}"


def test_one_refuses_a_missing_submission(source_dir, tmp_path):
    run_grade("--one", tmp_path / "nessuna", tmp_path / "r", status=2, says="no such submission")


def test_one_keeps_a_result_folder_of_other_files(source_dir, tmp_path):
    thesis = tmp_path / "altro" / "tesi.txt"
    thesis.parent.mkdir()
    thesis.write_text("da non perdere\n")
    entry = case("fixtures", "vuota").place(tmp_path)
    run_grade("--one", entry, tmp_path / "altro", status=2, keeps=thesis)
