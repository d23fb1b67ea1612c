"""What the grader refuses before any submission: exit 2, with a message that says why,
nothing of the teacher's removed, and no report."""
import os

from conftest import case, path_without, run_grade


def test_a_missing_folder_of_submissions(tmp_path):
    run_grade(tmp_path / "nessuna", tmp_path / "report", status=2, says="no such folder", no_report=True)


def test_a_report_folder_that_holds_other_files(source_dir, tmp_path):
    (tmp_path / "consegne").mkdir()
    thesis = tmp_path / "altro" / "tesi.txt"
    thesis.parent.mkdir()
    thesis.write_text("da non perdere\n")
    run_grade("--no-sandbox", tmp_path / "consegne", tmp_path / "altro", status=2, says="not empty",
              keeps=thesis)


def test_submissions_inside_the_report_folder_that_grade_would_empty(source_dir, tmp_path):
    report = tmp_path / "report"
    (report / "consegne" / "anna").mkdir(parents=True)
    (report / ".grade-report").write_text("")  # a report of an earlier run
    main = report / "consegne" / "anna" / "main.cpp"
    main.write_text("int main() {}\n")
    run_grade("--no-sandbox", report / "consegne", report, status=2, says="inside the report folder",
              keeps=main)


def test_a_box_that_cannot_start_names_no_sandbox(source_dir, tmp_path):
    # A bubblewrap that cannot make its namespaces, as in a container without them.
    (tmp_path / "bin").mkdir()
    bwrap = tmp_path / "bin" / "bwrap"
    bwrap.write_text("#!/bin/sh\necho 'bwrap: No permissions to create new namespace' >&2\nexit 1\n")
    bwrap.chmod(0o755)
    (tmp_path / "consegne").mkdir()
    case("fixtures", "progetto").place(tmp_path / "consegne")
    run_grade(tmp_path / "consegne", tmp_path / "report", status=2, says="--no-sandbox", no_report=True,
              env={"PATH": f"{tmp_path / 'bin'}:{os.environ['PATH']}"})


def test_no_bubblewrap_grades_nothing_and_names_it(source_dir, tmp_path):
    (tmp_path / "consegne").mkdir()
    case("fixtures", "progetto").place(tmp_path / "consegne")
    run_grade(tmp_path / "consegne", tmp_path / "report", status=2, says="bubblewrap is missing",
              no_report=True, env={"PATH": path_without(tmp_path, "bwrap")})
